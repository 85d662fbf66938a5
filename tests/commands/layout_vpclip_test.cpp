// Clipping viewports: which objects may clip, the polygon parameters, the
// refit that keeps the model in place on the sheet, replacing and removing a
// clip, and the typed VPCLIP.
#include <gtest/gtest.h>

#include <functional>

#include "commands/layout/viewports/machines.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::hex;
using test::LayoutSession;

// A 100 x 50 viewport at (50, 25) showing a view height of 200 (1:4).
struct Clip : LayoutSession {
  // Spans x 0..100 and y 0..50 on the sheet, so {10, 10} picks it and {500, 500} misses.
  doc::Handle v;
  doc::Handle ring;  // radius 10, 20 right of the viewport's centre
  Clip() {
    v = viewport("Layout1", {50, 25}, 100, 50, 200, 2);
    (void)(*s.doc_mut())->modify_entity(v, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->view_center = {0, 0}; });
    ring = circle(doc::Space::paper("Layout1"), {70, 25}, 10);
    // The tests read depth() as the number of undo steps made by the commands under test, so the
    // setup edits have to be settled first; otherwise every depth check below would be off.
    settle();
    show("Layout1");
  }
};

// Runs three scripted calls on one viewport: clip to an object, swap that for a polygon, then
// delete. Each call starts from the state the last one left, so their order matters.
TEST(LayoutVpclip, ClipKeepsTheModelInPlace) {
  Clip f;
  auto r = f.run("vpclip", {{"handle", f.v.hex()}, {"object", f.ring.hex()}});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"clip\":\"" + f.ring.hex() + "\",\"viewport\":\"" + f.v.hex() + "\"}");
  const doc::Viewport& got = f.vp(f.v);
  // The viewport shrinks to the bounding box of the circle: radius 10 gives 20 x 20, centred on
  // (70, 25).
  EXPECT_NEAR(got.width, 20, 1e-9);
  EXPECT_NEAR(got.height, 20, 1e-9);
  EXPECT_NEAR(got.center.x, 70, 1e-9);
  EXPECT_NEAR(got.center.y, 25, 1e-9);
  // The scale must stay 1:4, so a height of 20 on the sheet shows 20 * 4 = 80 model units. The
  // centre moved 20 to the right on the sheet, which is 20 * 4 = 80 in the model, so view_center.x
  // goes from 0 to 80 while y stays 0.
  EXPECT_NEAR(got.view_height, 80, 1e-9);
  EXPECT_NEAR(got.view_center.x, 80, 1e-9);
  EXPECT_NEAR(got.view_center.y, 0, 1e-9);
  EXPECT_EQ(got.clip, f.ring);
  // Refitting the view and linking the boundary are undone together, as one step.
  EXPECT_EQ(f.depth(), 1u);

  // A new boundary replaces the old one, which goes.
  auto again = f.run("vpclip", {{"handle", f.v.hex()},
                                {"points", JsonArray{JsonArray{60, 15}, JsonArray{80, 15}, JsonArray{70, 35}}}});
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_FALSE(f.drawing().entity(f.ring));
  const doc::Handle tri = hex(*again->find("clip"));
  // Only three points were passed, without repeating the first; the polyline made from them is
  // closed by its flag.
  EXPECT_TRUE(f.drawing().entity(tri)->kind.get_if<doc::LwPolyline>()->closed);

  // Deleting the clip removes the boundary object too.
  auto gone = f.run("vpclip", {{"handle", f.v.hex()}, {"delete", true}, {"object", "zz"}});
  // "zz" is no hex handle, yet the call succeeds: `delete` takes precedence and `object` is not
  // looked at.
  ASSERT_TRUE(gone);
  EXPECT_EQ(to_json(*gone), "{\"clip\":null,\"viewport\":\"" + f.v.hex() + "\"}");
  EXPECT_FALSE(f.vp(f.v).clip);
  EXPECT_FALSE(f.drawing().entity(tri));
  EXPECT_EQ(f.depth(), 3u);
  // Undo has to bring back both the erased polyline and the viewport's link to it, under the same
  // handle.
  ASSERT_TRUE(f.s.undo());
  EXPECT_EQ(f.vp(f.v).clip, tri);
}

TEST(LayoutVpclip, RefusalsChangeNothing) {
  struct Case {
    // A function rather than ready-made parameters, because each case gets its own Clip and some
    // cases first add an object to it, whose handle is only known then.
    std::function<JsonObject(Clip&)> params;
    std::string message;
  };
  const std::string p = "invalid parameters for `vpclip`: ";
  const std::vector<Case> cases{
      {[](Clip& f) { return JsonObject{{"handle", f.v.hex()}, {"delete", true}}; }, p + "the viewport is not clipped"},
      {[](Clip& f) { return JsonObject{{"handle", f.v.hex()}}; }, p + "pass `object`, `points` or `delete`"},
      {[](Clip& f) { return JsonObject{{"handle", f.v.hex()}, {"object", true}}; }, p + "`object` must be an object handle"},
      {[](Clip& f) {
         // Three distinct points, so the count check passes, but all lie on the line y = x and the
         // enclosed area is zero.
         return JsonObject{{"handle", f.v.hex()}, {"points", JsonArray{JsonArray{0, 0}, JsonArray{1, 1}, JsonArray{3, 3}}}};
       },
       p + "the polygon has no area"},
      {[](Clip& f) {
         return JsonObject{{"handle", f.v.hex()}, {"object", f.line(doc::Space::paper("Layout1"), {0, 0}, {1, 1}).hex()}};
       },
       p + "the object must be a closed polyline, circle, ellipse or spline"},
      {[](Clip& f) {
         return JsonObject{{"handle", f.v.hex()}, {"object", f.viewport("Layout1", {1, 1}, 1, 1, 1, 5).hex()}};
       },
       p + "a viewport can't be a clip boundary"},
      {[](Clip& f) {
         // A circle would be an acceptable shape; it is refused because it lives in model space
         // and not on the viewport's layout.
         const doc::Handle far = f.circle(doc::Space::model(), {0, 0}, 1);
         return JsonObject{{"handle", f.v.hex()}, {"object", far.hex()}};
       },
       p + "object " + "{far} is not in this layout"},
      {[](Clip& f) { return JsonObject{{"handle", f.ring.hex()}, {"object", f.ring.hex()}}; },
       p + "no viewport given (pass `handle` or select a viewport)"},
      {[](Clip&) { return JsonObject{{"object", "1"}}; }, p + "no viewport given (pass `handle` or select a viewport)"},
  };
  for (const Case& c : cases) {
    Clip f;
    JsonObject params = c.params(f);
    // c.params may have added a line, viewport or circle. Settling and counting only after that
    // call makes the checks below measure the refused command alone.
    f.settle();
    const std::size_t before = f.count("Layout1");
    std::string want = c.message;
    // The handle of the model space circle differs from the text in the table, so the five
    // characters of "{far}" are replaced by the handle that was really passed.
    if (const auto at = want.find("{far}"); at != std::string::npos) {
      want.replace(at, 5, params.find("object")->as_string()->data());
    }
    EXPECT_EQ(f.refusal("vpclip", params), want);
    EXPECT_EQ(f.count("Layout1"), before);
    EXPECT_EQ(f.depth(), 0u);
    EXPECT_FALSE(f.vp(f.v).clip);
  }
}

TEST(LayoutVpclip, TargetsAndSecondUse) {
  Clip f;
  // Nothing selected, no handle: the viewport model space is edited through.
  ASSERT_TRUE(f.run("mspace"));
  ASSERT_TRUE(f.run("vpclip", {{"object", f.ring.hex()}}));
  EXPECT_EQ(f.vp(f.v).clip, f.ring);
  // A boundary stands for the viewport it clips; using it twice is refused.
  const doc::Handle other = f.viewport("Layout1", {150, 25}, 40, 40, 40, 3);
  // A boundary belongs to one viewport at most, and both commands that can take an object as a
  // boundary keep to that: vpclip on an existing viewport and mview when making a new one.
  EXPECT_EQ(f.refusal("vpclip", {{"handle", other.hex()}, {"object", f.ring.hex()}}),
            "invalid parameters for `vpclip`: the object already clips a viewport");
  EXPECT_EQ(f.refusal("mview", {{"option", "o"}, {"object", f.ring.hex()}}),
            "invalid parameters for `mview`: the object already clips a viewport");
  f.s.set_selection({f.ring});
  ASSERT_TRUE(f.run("vpclip", {{"delete", true}}));
  EXPECT_FALSE(f.vp(f.v).clip);
}

TEST(LayoutVpclip, VerticesParam) {
  struct Case {
    JsonObject params;
    std::string error;  // empty: accepted
    std::size_t vertices;
  };
  JsonArray many;
  // One entry over the limit, and none of them is a point. The expected error is about the count,
  // which shows that the length is checked before any entry is parsed.
  for (int i = 0; i < 10'001; ++i) many.push_back(JsonValue("nonsense"));
  // The fifth point repeats the first. It is dropped as a closing point, so the accepted cases
  // expect 4 vertices and not 5.
  const JsonArray square{JsonArray{0, 0}, JsonArray{2, 0}, JsonArray{2, 2}, JsonArray{0, 2}, JsonArray{0, 0}};
  // Near-equal points count as one: (0, 1e-13) falls together with (0, 0), which leaves two
  // distinct points of three. A null `bulges` is treated like an absent one, and a bulge of 2e6 is
  // refused with the same message as a value that is no number.
  const std::vector<Case> cases{
      {{}, "`points` ([[x, y], …], at least three) is required", 0},
      {{{"points", many}}, "at most 10000 points", 0},
      {{{"points", "0,0"}}, "`points` must be [[x, y], …]", 0},
      {{{"points", JsonArray{JsonArray{0, 0}, "x"}}}, "`points` must be [[x, y], …]", 0},
      {{{"points", square}, {"bulges", 1}}, "`bulges` must be an array of numbers", 0},
      {{{"points", square}, {"bulges", JsonArray{2e6}}}, "`bulges` must be finite numbers", 0},
      {{{"points", square}, {"bulges", JsonArray{"1"}}}, "`bulges` must be finite numbers", 0},
      {{{"points", JsonArray{JsonArray{0, 0}, JsonArray{1, 0}, JsonArray{0, 1e-13}}}},
       "a polygonal viewport needs at least three distinct points", 0},
      {{{"points", square}, {"bulges", nullptr}}, "", 4},
      {{{"points", square}, {"bulges", JsonArray{0.5}}}, "", 4},
  };
  for (const Case& c : cases) {
    auto r = commands::layout::vertices_param("vpclip", JsonValue(c.params));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(r->size(), c.vertices);
    } else {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().display(), "invalid parameters for `vpclip`: " + c.error);
    }
  }
  auto padded =
      commands::layout::vertices_param("x", JsonValue(JsonObject{{"points", square}, {"bulges", JsonArray{0.5}}}));
  // Bulges belong to vertices by index, and a list shorter than the points is filled up with 0,
  // meaning straight segments.
  EXPECT_EQ((*padded)[0].bulge, 0.5);
  EXPECT_EQ((*padded)[3].bulge, 0);
  // The output is in normal form: the repeated closing point stays out and there is one bulge for
  // each point, including the zeros that were filled in.
  EXPECT_EQ(to_json(commands::layout::points_json(*padded)),
            R"({"bulges":[0.5,0.0,0.0,0.0],"points":[[0.0,0.0],[2.0,0.0],[2.0,2.0],[0.0,2.0]]})");
}

// [SECTION] Typed VPCLIP

TEST(LayoutVpclipTyped, ObjectPolygonAndDelete) {
  Clip f;
  f.type("vpclip");
  EXPECT_EQ(f.prompt(), "VPCLIP Select viewport to clip:");
  std::size_t mark = f.s.history.size();
  // A miss only prints a message; the command keeps asking for a viewport, so the next click is
  // still taken as that answer.
  f.click({500, 500});
  EXPECT_EQ(f.since(mark).back(), "No viewport found there.");
  f.click({10, 10});
  // Delete is not offered here because the viewport has no clip yet; compare the prompt of the
  // second run below.
  EXPECT_EQ(f.prompt(), "VPCLIP Select clipping object or [Polygonal] <Polygonal>:");
  f.click({80, 25});  // on the circle
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.vp(f.v).clip, f.ring);
  EXPECT_EQ(f.depth(), 1u);

  // The boundary selected first: VPCLIP starts at the object prompt.
  f.s.set_selection({f.ring});
  f.type("vpclip");
  EXPECT_EQ(f.prompt(), "VPCLIP Select clipping object or [Polygonal/Delete] <Polygonal>:");
  // Enter takes the default, Polygonal. The three clicks are the corners and the next Enter closes
  // the polygon and ends the command.
  f.answer("");
  f.click({62, 17});
  f.click({78, 17});
  f.click({78, 33});
  f.answer("");
  EXPECT_FALSE(f.s.running);
  ASSERT_TRUE(f.vp(f.v).clip);
  EXPECT_NE(*f.vp(f.v).clip, f.ring);
  EXPECT_FALSE(f.drawing().entity(f.ring));
  EXPECT_EQ(f.depth(), 2u);

  f.s.set_selection({f.v});
  f.type("vpclip");
  mark = f.s.history.size();
  // Neither a point nor a keyword: the machine reports it and stays at the same prompt, so "d" can
  // follow.
  f.answer("zz");
  EXPECT_EQ(f.since(mark).back(), "Requires a point or option keyword.");
  f.answer("d");
  EXPECT_EQ(f.s.history.back(), "Clipping boundary deleted.");
  EXPECT_FALSE(f.vp(f.v).clip);
  EXPECT_EQ(f.depth(), 3u);
}

TEST(LayoutVpclipTyped, SnappedPicksAndTheModelTab) {
  // No layout is shown in this session, so it is still on the Model tab, where the command must
  // stop before it asks for anything.
  LayoutSession model;
  model.type("vpclip");
  EXPECT_EQ(model.s.history.back(), "** Command not allowed in Model Tab ** (switch to a layout first)");
  EXPECT_FALSE(model.s.running);

  Clip f;
  // Drives the machine directly, because object snaps arrive as SnapHit picks and not as plain
  // points. Both stages have to accept them.
  commands::layout::VpclipM m;
  ASSERT_TRUE(m.begin(f.s));
  SnapHit inside;
  inside.point = {10, 10};
  ASSERT_TRUE(m.input(f.s, Input::picked(inside)));
  EXPECT_EQ(m.stage(), commands::layout::VpclipM::Stage::SelectObject);
  SnapHit quadrant;
  // The top of the circle: 25 + 10 = 35. A snapped point on the curve must select the object just
  // as a click on it does.
  quadrant.point = {70, 35};
  auto step = m.input(f.s, Input::picked(quadrant));
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(*step, Step::Done);
  EXPECT_EQ(f.vp(f.v).clip, f.ring);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
