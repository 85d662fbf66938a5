// Creating viewports: the tiling of an area, numbering and first view, the
// scripted MVIEW with its refusals, ON/OFF/Lock, and the typed MVIEW with
// its corners, arrangements, polygon entry and object pick.
#include <gtest/gtest.h>

#include <cmath>

#include <limits>

#include "commands/layout/viewports/machines.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::hex;
using test::LayoutSession;
using geom::Bounds2;

// The corners are passed on in the order given, so the lower left comes first and the upper right
// second, as the expected tiles below do.
Bounds2 box(double x0, double y0, double x1, double y1) { return Bounds2{{x0, y0}, {x1, y1}}; }

// Keeps the order of the result's list, so index 0 is the first tile created. The result and its
// `viewports` array are dereferenced unchecked: assert success first, and don't pass a result that
// carries `tiles` instead.
std::vector<doc::Handle> made(const JsonValue& r) {
  std::vector<doc::Handle> out;
  for (const JsonValue& v : *r.find("viewports")->if_array()) out.push_back(hex(v));
  return out;
}

// The order of the tiles is part of the contract, not just their shapes, since callers pair
// results with tiles by index. The sizes divide evenly (12 / 3 = 4, 6 / 3 = 2), so exact
// comparison works.
TEST(LayoutMview, SplitTiles) {
  const Bounds2 a = box(0, 0, 12, 6);
  struct Case {
    std::uint64_t count;
    std::string arrangement;
    std::vector<Bounds2> tiles;
  };
  // Case is ignored and the first letter is enough, so "hx" still means horizontal. Anything that
  // doesn't fit the count falls back to a default: side by side for two (even "above"), and
  // "right" for three. In the three-tile layouts with one large tile, that tile comes first,
  // except for "right", where the stacked pair on the left precedes it.
  const std::vector<Case> cases{
      {1, "h", {a}},
      {2, "Horizontal", {box(0, 3, 12, 6), box(0, 0, 12, 3)}},
      {2, "hx", {box(0, 3, 12, 6), box(0, 0, 12, 3)}},
      {2, "above", {box(0, 0, 6, 6), box(6, 0, 12, 6)}},
      {2, "", {box(0, 0, 6, 6), box(6, 0, 12, 6)}},
      {3, "right", {box(0, 3, 6, 6), box(0, 0, 6, 3), box(6, 0, 12, 6)}},
      {3, "x", {box(0, 3, 6, 6), box(0, 0, 6, 3), box(6, 0, 12, 6)}},
      {3, "LEFT", {box(0, 0, 6, 6), box(6, 3, 12, 6), box(6, 0, 12, 3)}},
      {3, "a", {box(0, 3, 12, 6), box(0, 0, 6, 3), box(6, 0, 12, 3)}},
      {3, "below", {box(0, 0, 12, 3), box(0, 3, 6, 6), box(6, 3, 12, 6)}},
      {3, "v", {box(0, 0, 4, 6), box(4, 0, 8, 6), box(8, 0, 12, 6)}},
      {3, "horizontal", {box(0, 4, 12, 6), box(0, 2, 12, 4), box(0, 0, 12, 2)}},
      {4, "left", {box(0, 3, 6, 6), box(6, 3, 12, 6), box(0, 0, 6, 3), box(6, 0, 12, 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::layout::split(a, c.count, c.arrangement), c.tiles) << c.count << " " << c.arrangement;
  }
}

TEST(LayoutMview, NumbersAndFirstView) {
  LayoutSession f;
  auto one = f.run("mview", {{"layout", "Layout1"}});
  ASSERT_TRUE(one) << one.error().display();
  const doc::Viewport& first = f.vp(made(*one).front());
  // Numbering starts at 2 because 1 is kept for the sheet's own viewport.
  EXPECT_EQ(first.id, 2u);
  EXPECT_NEAR(first.width, 10.5, 1e-9);
  EXPECT_TRUE(first.on);
  EXPECT_FALSE(first.locked);
  // The corners arrive upper right first, one as an array and one as text, and still give a 4 by 4
  // viewport. Being square, it is governed by the wider side of the 12 by 9 limits: 12 / (4 / 4) =
  // 12, and 12 * 1.02 = 12.24.
  auto square = f.run("mview", {{"layout", "Layout2"}, {"p1", JsonArray{4, 4}}, {"p2", "0,0"}});
  ASSERT_TRUE(square);
  const doc::Viewport& second = f.vp(made(*square).front());
  // Numbers run through the whole drawing, not per sheet: this is the first viewport made on
  // Layout2, but 2 is already taken on Layout1.
  EXPECT_EQ(second.id, 3u);
  // An empty model shows the limits (0,0)-(12,9) with a 2 % margin.
  EXPECT_NEAR(second.view_height, 12.24, 1e-9);
  EXPECT_EQ(second.view_center, (geom::Vec2{6, 4.5}));
  EXPECT_EQ(f.depth(), 2u);

  // Numbers follow the largest, and stay at the top once it is reached.
  (void)f.viewport("Layout2", {1, 1}, 1, 1, 1, std::numeric_limits<std::uint32_t>::max());
  // Adding one to the largest 32-bit number would wrap round to 0, so the result is capped.
  EXPECT_EQ(commands::layout::next_viewport_id(f.drawing()), std::numeric_limits<std::uint32_t>::max());

  // A layer frozen in new viewports is frozen in a new viewport.
  doc::Layer walls = doc::Layer::named("Walls");
  walls.vp_freeze_new = true;
  (*f.s.doc_mut())->layers.mut().push_back(walls);
  f.line(doc::Space::model(), {0, 0}, {100, 50});
  // Here the height governs, unlike the square above: the viewport is four times as wide as high,
  // so the 100 by 50 model needs max(50, 100 / 4) = 50 units of view height before the margin.
  auto fitted = f.run("mview", {{"layout", "Layout1"}, {"p1", JsonArray{0, 0}}, {"p2", JsonArray{4, 1}}});
  ASSERT_TRUE(fitted);
  const doc::Viewport& third = f.vp(made(*fitted).front());
  EXPECT_EQ(third.frozen_layers, std::vector<std::string>{"Walls"});
  EXPECT_NEAR(third.view_height, 50 * 1.02, 1e-9);
  EXPECT_EQ(third.view_center, (geom::Vec2{50, 25}));
}

TEST(LayoutMview, RefusalsChangeNothing) {
  struct Case {
    std::string id;
    JsonObject params;
    std::string message;
  };
  // A count has to be a whole JSON number, so both 2.5 and the text "2" are refused. The three
  // collinear points pass the minimum number of points and fail only on area.
  const std::vector<Case> cases{
      {"mview", {{"p1", JsonArray{0, 0}}, {"p2", JsonArray{10, 0}}}, "invalid parameters for `mview`: the viewport has no area"},
      {"mview", {{"p1", JsonArray{0, 0}}, {"p2", JsonArray{2e7, 5}}}, "invalid parameters for `mview`: the viewport is too large"},
      {"mview", {{"count", 0}}, "invalid parameters for `mview`: count must be 1, 2, 3 or 4"},
      {"mview", {{"count", 5}}, "invalid parameters for `mview`: count must be 1, 2, 3 or 4"},
      {"mview", {{"count", 2.5}}, "invalid parameters for `mview`: count must be 1, 2, 3 or 4"},
      {"mview", {{"count", "2"}}, "invalid parameters for `mview`: count must be 1, 2, 3 or 4"},
      {"mview", {{"option", "zoom"}}, "invalid parameters for `mview`: option must be fit, polygonal, object, on, off, lock or restore"},
      {"mview", {{"option", "R"}}, "invalid parameters for `mview`: named viewport configurations are not available yet"},
      {"mview", {{"layout", "Nope"}}, "invalid parameters for `mview`: no layout `Nope`"},
      {"vports.2", {{"layout", 3}}, "invalid parameters for `vports`: ** Command not allowed in Model Tab ** (switch to a layout or pass `layout`)"},
      {"mview", {{"option", "polygonal"}, {"points", JsonArray{JsonArray{0, 0}, JsonArray{1, 1}, JsonArray{2, 2}}}},
       "invalid parameters for `mview`: the polygon has no area"},
  };
  // Each case gets its own session, so the zero counts belong to that case alone. The `vports.2`
  // case stays in the Model tab on purpose: its `layout` is a number, which does not name a sheet,
  // so the command answers as if none had been passed.
  for (const Case& c : cases) {
    LayoutSession f;
    if (c.id == "mview") f.show("Layout1");
    EXPECT_EQ(f.refusal(c.id, c.params), c.message) << to_json(JsonValue(c.params));
    EXPECT_EQ(f.count("Layout1"), 0u);
    EXPECT_EQ(f.depth(), 0u);
  }
  // In the Model tab "vports.N" tile the Model tab (no paper viewport is
  // made); with `layout` they make paper viewports.
  LayoutSession f;
  auto tiled = f.run("vports.2", {});
  ASSERT_TRUE(tiled);
  EXPECT_EQ(tiled->find("tiles")->if_array()->size(), 2u);
  EXPECT_EQ(f.count("Layout1"), 0u);
  auto two = f.run("vports.2", {{"layout", "Layout1"}, {"arrangement", "h"}});
  ASSERT_TRUE(two);
  EXPECT_EQ(made(*two).size(), 2u);
  // With "h" the upper tile is made first, so the first centre lies higher.
  EXPECT_GT(f.vp(made(*two)[0]).center.y, f.vp(made(*two)[1]).center.y);
}

TEST(LayoutMview, AFailureHalfWayLeavesNone) {
  LayoutSession f;
  f.show("Layout1");
  // Two handles are left: the third of four viewports cannot be added.
  (*f.s.doc_mut())->handseed = std::numeric_limits<std::uint64_t>::max() - 2;
  // Settling after the seed is changed clears the undo count and the modified flag, so the checks
  // at the end see only what the failed command left behind. The two viewports that did get
  // handles must be gone again.
  f.settle();
  const std::string message = f.refusal("mview", {{"count", 4}});
  EXPECT_EQ(message, "no handle left: the drawing's handle seed is used up");
  EXPECT_EQ(f.count("Layout1"), 0u);
  EXPECT_EQ(f.depth(), 0u);
  EXPECT_FALSE(f.doc().modified());
}

// Two viewports on Layout1: `a` covers (0,0)-(4,4) and `b` covers (8,0)-(12,4). `b` is clipped by
// `ring`, which lies above that rectangle, so a test can tell the frame and the clip boundary
// apart.
struct Sheet : LayoutSession {
  doc::Handle a;
  doc::Handle b;
  doc::Handle ring;
  Sheet() {
    a = viewport("Layout1", {2, 2}, 4, 4, 8, 2);
    b = viewport("Layout1", {10, 2}, 4, 4, 8, 3);
    // The circle has to exist before its handle can be stored as the clip of `b`.
    ring = circle(doc::Space::paper("Layout1"), {10, 6}, 1);
    (void)(*s.doc_mut())->modify_entity(b, [&](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->clip = ring; });
    // Comes after all the direct edits, so that tests count undo steps from zero.
    settle();
    show("Layout1");
  }
};

TEST(LayoutMview, OnOffAndLock) {
  Sheet f;
  ASSERT_TRUE(f.run("mspace", {{"handle", f.a.hex()}}));
  // The handles are reduced to distinct viewports in order of first appearance. The second `a` is
  // dropped, `ring` stands for the viewport it clips, and `b` then counts as a repeat, which
  // leaves `a` and `b`.
  auto off = f.run("mview", {{"option", "off"}, {"handles", JsonArray{f.a.hex(), f.a.hex(), f.ring.hex(), f.b.hex()}}});
  ASSERT_TRUE(off) << off.error().display();
  EXPECT_EQ(to_json(*off), "{\"on\":false,\"viewports\":[\"" + f.a.hex() + "\",\"" + f.b.hex() + "\"]}");
  EXPECT_FALSE(f.vp(f.a).on);
  EXPECT_FALSE(f.doc().active_vp) << "switching off the active viewport returns to paper";
  ASSERT_TRUE(f.run("mview", {{"option", " ON "}, {"handle", f.a.hex()}}));
  EXPECT_TRUE(f.vp(f.a).on);
  EXPECT_FALSE(f.doc().active_vp);
  // With no handle passed, the command works on the selection.
  f.s.set_selection({f.b});
  ASSERT_TRUE(f.run("mview", {{"option", "lock"}, {"locked", "ON"}}));
  EXPECT_TRUE(f.vp(f.b).locked);
  ASSERT_TRUE(f.run("mview", {{"option", "l"}, {"locked", "OFF"}, {"handle", f.b.hex()}}));
  EXPECT_FALSE(f.vp(f.b).locked);
  // Off, on, lock and unlock make one step each; entering the viewport with `mspace` adds none.
  EXPECT_EQ(f.depth(), 4u);

  const std::string lock_message = "invalid parameters for `mview`: `locked` (true/false) is required";
  // Letter case is ignored for `locked`, but spaces are not trimmed as they are for `option`. With
  // nothing selected the message is still about `locked`, so that value is checked before the
  // viewports are looked up.
  for (const JsonValue& bad : {JsonValue("yes"), JsonValue(1), JsonValue(" on ")}) {
    f.s.set_selection({});
    EXPECT_EQ(f.refusal("mview", {{"option", "lock"}, {"locked", bad}}), lock_message) << to_json(bad);
  }
  const doc::Handle other = f.line(doc::Space::paper("Layout2"), {0, 0}, {1, 1});
  EXPECT_EQ(f.refusal("mview", {{"option", "on"}, {"handles", JsonArray{other.hex()}}}),
            "invalid parameters for `mview`: no viewport given (pass `handles` or select viewports)");
  EXPECT_EQ(f.depth(), 4u);
}

TEST(LayoutMview, Lookup) {
  Sheet f;
  // Covers (2,2)-(4,4), the upper right quarter of `a`, so (3.5, 3.5) lies in both. The viewport
  // added later wins.
  const doc::Handle over = f.viewport("Layout1", {3, 3}, 2, 2, 8, 4);
  const doc::Drawing& d = f.drawing();
  EXPECT_EQ(commands::layout::viewport_at(f.s, {3.5, 3.5}), over);
  EXPECT_EQ(commands::layout::viewport_at(f.s, {0, 0}), f.a) << "the edge counts as inside";
  EXPECT_EQ(commands::layout::viewport_at(f.s, {11.9, 3.9}), std::nullopt)
      << "in the rectangle but outside the clip circle";
  // Above the rectangle of `b` but inside its circle, 0.5 from the centre: for a clipped viewport
  // the boundary decides, not the frame.
  EXPECT_EQ(commands::layout::viewport_at(f.s, {10, 6.5}), f.b);
  (void)(*f.s.doc_mut())->modify_entity(over, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->on = false; });
  // A viewport that is off is passed over, so the one beneath is found; `any_viewport_at` still
  // reports it.
  EXPECT_EQ(commands::layout::viewport_at(f.s, {3.5, 3.5}), f.a);
  EXPECT_EQ(commands::layout::any_viewport_at(*f.s.drawing(), *f.s.drawing()->space(doc::Space::paper("Layout1")),
                                              {3.5, 3.5}),
            over);
  (void)d;
  // A key can be added only to an object; an array comes back unchanged.
  EXPECT_EQ(to_json(commands::layout::with(JsonValue(JsonArray{1}), "k", 2)), "[1]");
  EXPECT_EQ(to_json(commands::layout::with(JsonValue(JsonObject{{"a", 1}}), "k", 2)), R"({"a":1,"k":2})");
}

// [SECTION] Typed MVIEW

TEST(LayoutMviewTyped, FitCornersAndArrangements) {
  LayoutSession f;
  f.type("mview");
  EXPECT_EQ(f.s.history.back(), "** Command not allowed in Model Tab ** (switch to a layout first)");
  EXPECT_FALSE(f.s.running);
  f.show("Layout1");
  f.type("mv");
  EXPECT_EQ(f.prompt(),
            "MVIEW Specify corner of viewport or [ON/OFF/Fit/Lock/Object/Polygonal/Restore/2/3/4] <Fit>:");
  f.answer("");
  EXPECT_EQ(f.s.history.back(), "1 viewport(s) created, zoomed to the model extents.");
  EXPECT_EQ(f.viewports("Layout1").size(), 1u);

  f.type("mview 3");
  EXPECT_EQ(f.prompt(), "MVIEW Enter viewport arrangement or [Horizontal/Vertical/Above/Below/Left/Right] <Right>:");
  f.answer("");
  f.click({0, 0});
  // The preview already shows all three tiles while the second corner is still open.
  const auto rubber = f.s.preview({12, 6});
  EXPECT_EQ(rubber.size(), 3u);
  f.click({12, 6});
  const auto all = f.viewports("Layout1");
  ASSERT_EQ(all.size(), 4u);
  // One viewport existed before, so index 3 is the last of the three new ones. For Right that is
  // the large tile, (6,0)-(12,6), with its centre at x = 9.
  EXPECT_EQ(f.vp(all[3]).width, 6);
  EXPECT_EQ(f.vp(all[3]).height, 6);
  EXPECT_EQ(f.vp(all[3]).center.x, 9);

  f.type("mview 2");
  std::size_t mark = f.s.history.size();
  // Above is an arrangement for three viewports only. The refusal keeps the prompt open, so the
  // next answer still counts.
  f.answer("Above");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  f.answer("h");
  EXPECT_EQ(f.prompt(), "MVIEW Specify first corner or [Fit] <Fit>:");
  f.s.cancel();

  f.type("mview 4");
  EXPECT_EQ(f.prompt(), "MVIEW Specify first corner or [Fit] <Fit>:");
  f.answer("f");
  EXPECT_EQ(f.s.history.back(), "4 viewport(s) created, zoomed to the model extents.");
  EXPECT_EQ(f.viewports("Layout1").size(), 8u);
  // Fit, three and four make one step each; the cancelled run for two leaves none.
  EXPECT_EQ(f.depth(), 3u);
  mark = f.s.history.size();
  f.type("mview");
  f.click({1, 1});
  f.click({5, 1});
  EXPECT_EQ(f.since(mark).back(), "invalid parameters for `mview`: the viewport has no area");
  EXPECT_EQ(f.depth(), 3u);
}

TEST(LayoutMviewTyped, OnOffLockBySelection) {
  Sheet f;
  f.type("mview on");
  std::size_t mark = f.s.history.size();
  f.click({1, 1});
  // The same spot again finds nothing, because the viewport there is already chosen.
  f.click({1, 1});
  f.click({50, 50});
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"1 viewport(s) selected.", "No viewport found there.",
                                                      "No viewport found there."}));
  f.answer("");
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.depth(), 1u);

  (void)(*f.s.doc_mut())->modify_entity(f.a, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->locked = true; });
  f.settle();
  f.type("mview l");
  mark = f.s.history.size();
  // Unlike the prompts with a value in angle brackets, this one has no default, so Enter is
  // refused until ON or OFF is given.
  f.answer("");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  f.answer("OFF");
  EXPECT_EQ(f.prompt(), "MVIEW Select viewports:");
  ASSERT_TRUE(f.s.input(Input::selection({f.ring, f.a})));
  f.answer("");
  EXPECT_FALSE(f.vp(f.a).locked);
  EXPECT_EQ(f.depth(), 1u);  // settled after the first run
}

TEST(LayoutMviewTyped, PolygonEntry) {
  commands::layout::PolygonInput p;
  EXPECT_EQ(p.prompt().text, "Specify start point");
  EXPECT_EQ(p.input(Input::enter()).error().display(), "A polygonal boundary needs at least three points.");
  ASSERT_TRUE(p.input(Input::point({0, 0})));
  ASSERT_TRUE(p.input(Input::point({0, 0})));  // the same point again: nothing
  ASSERT_TRUE(p.input(Input::point({4, 0})));
  EXPECT_EQ(p.vertices().size(), 2u);
  EXPECT_EQ(p.input(Input::text("zz")).error().display(), "Requires a point or option keyword.");
  ASSERT_TRUE(p.input(Input::keyword("Arc")));
  EXPECT_EQ(p.prompt().display(), "Specify endpoint of arc or [Line/Close/Undo]:");
  // Straight behind the tangent: no arc.
  EXPECT_EQ(p.input(Input::point({-4, 0})).error().display(), "Invalid arc endpoint.");
  // The last segment ran along +x, and the arc leaves (4,0) in that direction. Reaching (4,4)
  // takes a half circle of radius 2, and the bulge is the tangent of a quarter of the sweep:
  // tan(180° / 4) = 1.
  ASSERT_TRUE(p.input(Input::point({4, 4})));
  EXPECT_NEAR(p.vertices()[1].bulge, 1.0, 1e-12);  // a half turn to the left
  // A bulge is stored on the vertex where its segment starts, so undoing the arc must also reset
  // the vertex that stays.
  ASSERT_TRUE(p.input(Input::keyword("Undo")));
  EXPECT_EQ(p.vertices().size(), 2u);
  EXPECT_EQ(p.vertices()[1].bulge, 0);
  // A snapped point is a point like any other.
  SnapHit hit;
  hit.point = {4, 4};
  ASSERT_TRUE(p.input(Input::picked(hit)));
  // The outer result tells whether the input was accepted, the inner one holds the points once the
  // outline is finished. Closing hands them over and leaves the entry empty.
  auto done = p.input(Input::keyword("Close"));
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->has_value());
  EXPECT_EQ((*done)->size(), 3u);
  EXPECT_TRUE(p.vertices().empty());

  commands::layout::PolygonInput many;
  for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(many.input(Input::point({double(i), double(i % 2)})));
  EXPECT_EQ(many.input(Input::point({-1, -1})).error().display(), "At most 10000 points.");
}

TEST(LayoutMviewTyped, PolygonalAndObjectViewports) {
  Sheet f;
  f.type("mview p");
  EXPECT_EQ(f.prompt(), "MVIEW Specify start point:");
  f.click({20, 0});
  f.click({24, 0});
  f.answer("a");
  f.click({24, 4});
  f.answer("l");
  f.click({20, 4});
  std::size_t mark = f.s.history.size();
  f.answer("c");
  EXPECT_EQ(f.since(mark).back(), "Viewport created, zoomed to the model extents.");
  EXPECT_EQ(f.depth(), 1u);
  const auto vps = f.viewports("Layout1");
  ASSERT_EQ(vps.size(), 3u);
  const doc::Viewport& poly = f.vp(vps.back());
  ASSERT_TRUE(poly.clip);
  const auto* outline = f.drawing().entity(*poly.clip)->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->closed);
  // The closing segment is marked by the flag, not by repeating the first point. The arc starts at
  // the second vertex, so the bulge sits at index 1.
  EXPECT_EQ(outline->vertices.size(), 4u);
  EXPECT_NE(outline->vertices[1].bulge, 0);
  // The half circle from (24,0) to (24,4) has radius 2 and reaches x = 26, so the box is wider
  // than the 4 units between the corners.
  EXPECT_GT(poly.width, 4) << "the arc bulges out to the right";

  f.type("mview o");
  mark = f.s.history.size();
  f.click({40, 40});
  EXPECT_EQ(f.since(mark).back(), "No object found.");
  const doc::Handle c = f.circle(doc::Space::paper("Layout1"), {30, 5}, 1);
  SnapHit hit;  // an object-snapped pick (quadrant) chooses the object
  hit.point = {31, 5};
  ASSERT_TRUE(f.s.running->machine);
  // A second machine takes the snapped pick directly, while the session's own command keeps
  // waiting for an object after the miss above.
  commands::layout::MviewM direct(1, true);
  ASSERT_TRUE(direct.input(f.s, Input::keyword("Object")));
  auto step = direct.input(f.s, Input::picked(hit));
  ASSERT_TRUE(step) << step.error().display();
  EXPECT_EQ(*step, Step::Done);
  EXPECT_EQ(f.s.history.back(), "Viewport created, zoomed to the model extents.");
  // At 45 degrees the point is about (30.71, 5.71), well inside the frame (29,4)-(31,6). At a
  // quadrant such as (31,5) circle and frame touch, and the pick could mean either.
  mark = f.s.history.size();
  // On the circle, off the frame of the viewport it clips.
  f.click({30 + std::sqrt(0.5), 5 + std::sqrt(0.5)});
  EXPECT_EQ(f.since(mark).back(), "invalid parameters for `mview`: the object already clips a viewport");
  // A refused object does not end the command, so another can be picked; it has to be cancelled
  // here.
  EXPECT_TRUE(f.s.running);
  f.s.cancel();
  (void)c;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
