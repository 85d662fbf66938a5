// PAN, the pan steps, regeneration, view.set/view.get and the layout switch
// as scripts and users run them, with the view read back.
#include "commands/view/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

JsonValue json(std::string_view text) { return parse_json(text).value(); }

class PanTest : public ::testing::Test {
 protected:
  // With the view at the origin, the centre after a pan is the camera's movement itself. Clearing
  // the history leaves ZOOM Previous with nothing from the setup to go back to.
  PanTest() {
    s.new_drawing(/*metric=*/false);
    (void)s.execute("view.set", json(R"({"center": [0, 0], "height": 10})"));
    doc().zoom_history.clear();
  }
  DocState& doc() { return s.documents[s.active]; }
  // Returns a copy, so a `before` taken from it stays put when the camera moves.
  View view() { return doc().view(); }
  std::expected<JsonValue, EngineError> run(std::string_view id, std::string_view params) {
    return s.execute(id, json(params));
  }
  // The assertion ends only this helper, so after a failure the calling test still goes on to its
  // next line.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }

  Session s;
};

TEST_F(PanTest, ScriptedForms) {
  struct Case {
    std::string_view params;
    Vec2 center;
  };
  // A pan drags the drawing, so the camera goes the other way: a delta of (10, 0) puts the centre
  // at (-10, 0). `center` sets the centre directly, but when it cannot be read, as with "bad", the
  // pan falls back to `from` and `to`.
  for (const Case& c : {Case{R"({"delta": [10, 0]})", {-10, 0}}, Case{R"({"from": [0, 0], "to": [10, 0]})", {-10, 0}},
                        Case{R"({"center": [5, 5]})", {5, 5}}, Case{R"({"center": "5,5"})", {5, 5}},
                        Case{R"({"center": "bad", "from": [0, 0], "to": [1, 1]})", {-1, -1}},
                        Case{R"({"delta": {"x": 1, "y": 2}})", {-1, -2}}}) {
    // Resets the camera for each row, otherwise the pans would add up.
    ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 10})"));
    ASSERT_TRUE(run("pan", c.params)) << c.params;
    EXPECT_EQ(view(), (View{c.center, 10})) << c.params;
  }
  const View before = view();
  EXPECT_EQ(run("pan", "{}").error().display(), "invalid parameters for `pan`: `from` ([x, y]) is required");
  EXPECT_EQ(run("pan", R"({"from": [0, 0]})").error().display(),
            "invalid parameters for `pan`: `to` ([x, y]) is required");
  EXPECT_EQ(view(), before);
  // ZOOM Previous takes a pan back.
  ASSERT_TRUE(run("pan", R"({"delta": [1, 1]})"));
  // A pan is recorded in the view history and not as an undo step, which is why Previous reverses
  // it while the undo list stays empty.
  ASSERT_TRUE(run("zoom.previous", "{}"));
  EXPECT_EQ(view(), before);
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(PanTest, StepsMoveAQuarterOfTheView) {
  s.canvas_width = 1000;
  s.canvas_height = 500;
  struct Case {
    std::string_view id;
    Vec2 center;
  };
  // The canvas is twice as wide as high, so a view 10 high is 20 wide: a quarter is 5 sideways and
  // 2.5 up or down. Here the name gives the camera's direction, so `pan.right` raises x.
  for (const Case& c : {Case{"pan.right", {5, 0}}, Case{"pan.left", {-5, 0}}, Case{"pan.up", {0, 2.5}},
                        Case{"pan.down", {0, -2.5}}}) {
    ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 10})"));
    // Counted after `view.set`, so that only the step's own entry is measured.
    const std::size_t history = doc().zoom_history.size();
    ASSERT_TRUE(run(c.id, "null"));
    EXPECT_EQ(view(), (View{c.center, 10})) << c.id;
    EXPECT_EQ(doc().zoom_history.size(), history + 1) << c.id;
  }
}

TEST_F(PanTest, TypedPan) {
  // The blanks end each answer, so one line gives the command and both points. From (1, 1) to (4,
  // 5) is a drag of (3, 4), which moves the centre to (-3, -4).
  type("pan 1,1 4,5");
  EXPECT_FALSE(s.running);
  const View typed = view();
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 10})"));
  ASSERT_TRUE(run("pan", R"({"from": [1, 1], "to": [4, 5]})"));
  EXPECT_EQ(view(), typed);
  EXPECT_EQ(typed, (View{{-3, -4}, 10}));
  // Enter after the base point ends without a change.
  type("pan 2,2");
  EXPECT_EQ(s.prompt_text(), "PAN Specify second point:");
  type("");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(view(), typed);
}

TEST_F(PanTest, ViewSetAndGet) {
  ASSERT_TRUE(run("view.set", R"({"center": [1, 2], "height": 3})"));
  auto got = run("view.get", "{}");
  ASSERT_TRUE(got);
  // The default canvas size. Pixels are written as whole numbers, coordinates with a decimal
  // point.
  EXPECT_EQ(to_json(*got), R"({"center":[1.0,2.0],"height":3.0,"viewportPx":[1200,800]})");
  EXPECT_EQ(run("view.set", R"({"center": [0, 0], "height": 0})").error().display(),
            "invalid parameters for `view.set`: height must be positive");
  EXPECT_EQ(run("view.set", R"({"height": 2})").error().display(),
            "invalid parameters for `view.set`: `center` ([x, y]) is required");
  EXPECT_EQ(run("view.set", R"({"center": [0, 0]})").error().display(),
            "invalid parameters for `view.set`: `height` (number) is required");
  // Too small to show: accepted and ignored.
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1e-13})"));
  // The view set at the start of the test is still there, so the 1e-13 request replaced neither
  // the height nor the centre.
  EXPECT_EQ(view(), (View{{1, 2}, 3}));
}

TEST_F(PanTest, OnlyRegenRaisesTheRevision) {
  const auto revision = doc().revision;
  type("regen");
  EXPECT_EQ(s.history.back(), "Regenerating model.");
  type("rea");
  EXPECT_EQ(s.history.back(), "Regenerating all viewports.");
  // One step for each of the two commands.
  EXPECT_EQ(doc().revision, revision + 2);
  // REDRAW repaints from the lists the canvas already holds.
  auto r = run("redraw", "{}");
  ASSERT_TRUE(r);
  // The command succeeds with a null value, as it has nothing to report.
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(doc().revision, revision + 2);
  EXPECT_TRUE(doc().undo.empty());
}

// View changes move the camera only: the revision (which the canvas's display
// list and mesh are stamped with) stays, there is no undo step, and the view
// really changed.
TEST_F(PanTest, ViewCommandsChangeTheViewButNotTheRevision) {
  // Gives the extents zoom something to fit.
  ASSERT_TRUE(s.add_entity(doc::Line{{-5, -5, 0}, {5, 5, 0}}));
  s.canvas_width = 1000;
  s.canvas_height = 800;
  // The rows run in order, each from the view the last one left. Each has to end in a different
  // view from the one it began with, so take care when moving or adding rows, above all
  // `zoom.previous`, which needs an earlier view to return to.
  struct Case {
    std::string_view id;
    std::string_view params;  // empty: typed as `id`
  } const cases[] = {
      {"pan", R"({"delta": [1, 2]})"},     {"pan.left", "{}"},        {"pan.up", "{}"},
      {"zoom.in", "{}"},                   {"zoom.out", "{}"},        {"zoom.extents", "{}"},
      {"zoom.all", "{}"},                  {"zoom.previous", "{}"},   {"view.set", R"({"center": [7, 7], "height": 3})"},
      {"zoom", R"({"mode": "window", "p1": [0, 0], "p2": [2, 1]})"},
      {"zoom", R"({"mode": "center", "center": [3, 3], "height": 20})"},
      {"zoom.realtime", R"({"factor": 1.5})"},
      {"zoom 2x", ""},                     {"zoom w 0,0 4,4", ""},    {"pan 0,0 1,1", ""},
      {"zoom c 1,1 6", ""},                {"zoom e", ""},
  };
  for (const Case& c : cases) {
    const View before = view();
    const auto revision = doc().revision;
    const SharedDrawing drawing = doc().drawing;
    if (c.params.empty()) {
      type(c.id);
      EXPECT_FALSE(s.running) << c.id;
    } else {
      ASSERT_TRUE(run(c.id, c.params)) << c.id;
    }
    // Without this check a command that did nothing would pass the others.
    EXPECT_NE(view(), before) << c.id << " " << c.params;
    EXPECT_EQ(doc().revision, revision) << c.id << " " << c.params;
    EXPECT_EQ(doc().drawing, drawing) << c.id;
    EXPECT_TRUE(doc().undo.empty()) << c.id;
  }
}

TEST_F(PanTest, LayoutSwitch) {
  doc::Drawing& d = **s.doc_mut();
  // MEASUREMENT 1 makes sheet sizes count in millimetres and 0 in inches, as the last part of this
  // test shows.
  d.header.mut().set("MEASUREMENT", doc::HVal::from_int(1));
  doc::PageSetup& page = d.layouts.mut()[0].page_setup;
  page.width_mm = 215.9;
  page.height_mm = 279.4;
  page.landscape = true;
  // Leftovers from the old tab, which the switch has to clear; the handles need not belong to real
  // entities.
  doc().selection = {doc::Handle(0x10)};
  doc().active_vp = doc::Handle(0x20);

  ASSERT_TRUE(run("layout.set", R"({"name": "layout1"})"));
  // The layout is found without regard to case and stored in the drawing's own spelling.
  EXPECT_EQ(doc().layout, "Layout1");
  EXPECT_FALSE(doc().active_vp);
  EXPECT_TRUE(doc().selection.empty());
  // The first visit centres the sheet with a 15% margin. Landscape swaps the sides to 279.4 by
  // 215.9, so the centre is (139.7, 107.95) and the height 215.9 * 1.15 = 248.285.
  const View first = view();
  EXPECT_NEAR(first.center.x, 139.7, 1e-9);
  EXPECT_NEAR(first.center.y, 107.95, 1e-9);
  EXPECT_NEAR(first.height, 248.285, 1e-9);
  // A later switch keeps the view the layout has by then.
  ASSERT_TRUE(run("view.set", R"({"center": [1, 1], "height": 5})"));
  ASSERT_TRUE(run("layout.set", R"({"name": "MODEL"})"));
  EXPECT_FALSE(doc().layout);
  // The Model tab keeps its own view, still the one the fixture set.
  EXPECT_EQ(view(), (View{{0, 0}, 10}));
  ASSERT_TRUE(run("layout.set", R"({"name": "Layout1"})"));
  EXPECT_EQ(view(), (View{{1, 1}, 5}));
  // With no name given, the switch goes to the Model tab.
  ASSERT_TRUE(run("layout.set", "null"));
  EXPECT_FALSE(doc().layout);
  // An unknown name changes nothing.
  EXPECT_EQ(run("layout.set", R"({"name": "Nope"})").error().display(),
            "invalid parameters for `layout.set`: no layout `Nope`");
  EXPECT_FALSE(doc().layout);
  // Imperial sheets in inches, portrait.
  doc::Drawing& d2 = **s.doc_mut();
  d2.header.mut().set("MEASUREMENT", doc::HVal::from_int(0));
  d2.layouts.mut()[1].page_setup.landscape = false;
  ASSERT_TRUE(run("layout.set", R"({"name": "Layout2"})"));
  // In portrait the 215.9 by 279.4 sheet is 8.5 by 11 inches, so the centre is at x 4.25 and the
  // height is 11 * 1.15 = 12.65.
  EXPECT_NEAR(view().center.x, 215.9 / 25.4 / 2, 1e-9);
  EXPECT_NEAR(view().height, 279.4 / 25.4 * 1.15, 1e-9);
}

TEST_F(PanTest, WithoutADocument) {
  Session none;
  using Run = std::expected<JsonValue, EngineError> (*)(Session&, const JsonValue&);
  // The functions are called directly, not through execute(), so it is their own check that
  // answers. `{}` for the layout switch would otherwise mean the Model tab.
  const std::pair<Run, std::string_view> cases[] = {
      {commands::view::run_pan, R"({"delta": [1, 1]})"},
      {commands::view::run_view_get, "{}"},
      {commands::view::run_layout_set, "{}"}};
  // This `run` hides the fixture's method of the same name for the length of the loop.
  for (const auto& [run, params] : cases) {
    EXPECT_EQ(run(none, json(params)).error().display(), "no active document");
  }
  EXPECT_EQ(commands::view::run_view_set(none, json(R"({"center": [0, 0], "height": 1})")).error().display(),
            "no active document");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
