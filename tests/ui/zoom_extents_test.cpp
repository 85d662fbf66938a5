// ZOOM E in the window: the fitted drawing stays clear of the view cube in
// the canvas's top-right corner and of the command line over its bottom.
#include <gtest/gtest.h>
#include <imgui.h>

#include "base/json.hpp"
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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
