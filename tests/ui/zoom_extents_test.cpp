// ZOOM E in the window: the fitted drawing stays clear of the view cube in
// the canvas's top-right corner and of the command line over its bottom.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "base/json.hpp"
#include "engine/space_extents.hpp"
#include "headless_app.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

TEST(ZoomExtents, DrawingStaysClearOfTheOverlays) {
  struct Case {
    double x1, y1;  // the far corner of a drawing from the origin
  };
  // A wide drawing (width-bound), a tall one (height-bound) and a square.
  for (const Case& c : {Case{300, 100}, Case{40, 200}, Case{100, 100}}) {
    SCOPED_TRACE(c.x1);
    HeadlessApp h;
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    ASSERT_TRUE(h.app.run("line", JsonObject{{"points", JsonArray{JsonArray{0, 0}, JsonArray{c.x1, c.y1}}}}));
    h.frames(2);
    ASSERT_TRUE(h.app.run("zoom", JsonObject{{"mode", "extents"}}));
    h.frames(2);
    ASSERT_TRUE(h.app.canvas.canvas_rect && h.app.canvas.view);
    const canvas::ScreenRect r = *h.app.canvas.canvas_rect;
    const canvas::ScreenPt lo = h.app.canvas.view->to_screen({0, 0});
    const canvas::ScreenPt hi = h.app.canvas.view->to_screen({c.x1, c.y1});
    // The command line and its three history lines cover the lowest 90
    // points; the view cube and its label 170 by 180 at the top right.
    EXPECT_LE(lo.y, r.max.y - 90);
    EXPECT_GE(lo.x, r.min.x);
    EXPECT_LE(hi.x, r.max.x);
    EXPECT_GE(hi.y, r.min.y);
    const bool below_cube = hi.y >= r.min.y + 180;
    const bool left_of_cube = hi.x <= r.max.x - 170;
    EXPECT_TRUE(below_cube || left_of_cube) << hi.x << ", " << hi.y;
    // Still a fit: the drawing fills the clear part in one direction.
    EXPECT_GT(std::max((hi.x - lo.x) / r.width(), (lo.y - hi.y) / r.height()), 0.5f);
  }
}

// A dimension drawn here has no picture block and is drawn from its own
// geometry, which may reach past its definition points: an aligned line
// offset from them, an angular arc, a text pushed outside or on several
// lines; so does one a block holds. ZOOM E shows all of it, clear of the
// command line.
TEST(ZoomExtents, DrawnDimensionsStayInView) {
  const auto pt = [](double x, double y) { return JsonArray{x, y}; };
  struct Case {
    const char* name;
    const char* command;
    JsonObject params;
    bool in_block = false;  // made into a block, which a reference shows
  };
  const Case cases[] = {
      {"aligned", "dimaligned", JsonObject{{"p1", pt(0, 0)}, {"p2", pt(100, 30)}, {"at", pt(60, 0)}}},
      {"angular", "dimangular",
       JsonObject{{"vertex", pt(0, 0)}, {"p1", pt(10, 0)}, {"p2", pt(0, 10)}, {"at", pt(-10, -10)}}},
      {"text outside", "dimlinear", JsonObject{{"p1", pt(0, 0)}, {"p2", pt(1, 0)}, {"at", pt(0.5, -20)}}},
      {"text lines", "dimlinear",
       JsonObject{{"p1", pt(0, 0)}, {"p2", pt(100, 0)}, {"at", pt(50, -20)}, {"text", "<>\\PTYP\\P4 PLACES"}}},
      {"vertical", "dimlinear", JsonObject{{"p1", pt(0, 0)}, {"p2", pt(0, 100)}, {"at", pt(-20, 50)}}},
      {"radius", "dimradius", JsonObject{{"center", pt(0, 0)}, {"point", pt(7.07, -7.07)}}},
      {"aligned in a block", "dimaligned", JsonObject{{"p1", pt(0, 0)}, {"p2", pt(100, 30)}, {"at", pt(60, 0)}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessApp h;
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    const auto drawn_one = h.app.run(c.command, c.params);
    ASSERT_TRUE(drawn_one);
    if (c.in_block) {
      const JsonValue* handle = drawn_one->find("handle");
      ASSERT_NE(handle, nullptr);
      ASSERT_TRUE(h.app.run("block", JsonObject{{"name", "DETAIL"}, {"base", pt(0, 0)}, {"handles", JsonArray{*handle}}}));
    }
    h.frames(2);
    ASSERT_TRUE(h.app.run("zoom", JsonObject{{"mode", "extents"}}));
    h.frames(2);
    const canvas::CanvasState& state = h.app.canvas;
    ASSERT_TRUE(state.canvas_rect && state.view && state.list);
    const geom::Bounds2 drawn = state.list->extents;
    ASSERT_TRUE(drawn.is_valid());
    const canvas::ScreenRect r = *state.canvas_rect;
    const canvas::ScreenPt lo = state.view->to_screen(drawn.min);
    const canvas::ScreenPt hi = state.view->to_screen(drawn.max);
    EXPECT_LE(lo.y, r.max.y - 90);
    EXPECT_GE(hi.y, r.min.y);
    EXPECT_GE(lo.x, r.min.x);
    EXPECT_LE(hi.x, r.max.x);
    // The fit reaches as far as the drawing: nothing drawn lies past it,
    // though on this canvas it may still show.
    const geom::Bounds2 fitted = engine::space_extents(*h.app.session.state(), h.app.session.space());
    const double slack = 1e-9 * std::max(fitted.width(), fitted.max.y - fitted.min.y);
    EXPECT_GE(drawn.min.x, fitted.min.x - slack);
    EXPECT_GE(drawn.min.y, fitted.min.y - slack);
    EXPECT_LE(drawn.max.x, fitted.max.x + slack);
    EXPECT_LE(drawn.max.y, fitted.max.y + slack);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
