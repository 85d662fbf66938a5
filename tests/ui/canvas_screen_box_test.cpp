// Shapes handed to the toolkit's painter stay finite: boxes, points,
// segments and radii cut to the canvas and left out when they cannot be
// drawn, and a drawing whose dimensions lie 1e300 units out painted under
// the pointer and selected without a single non-finite vertex.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/canvas/paint.hpp"
#include "ui/canvas/screen_box.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const ScreenRect kCanvas{{10, 20}, {1010, 720}};

bool finite(const ScreenRect& r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

TEST(ScreenBox, BoxesAreCutToTheCanvasOrLeftOut) {
  struct Case {
    const char* what;
    geom::Vec2 a, b;
    std::optional<ScreenRect> want;  // with a margin of 2
  } const cases[] = {
      {"inside", {100, 100}, {200, 150}, ScreenRect{{100, 100}, {200, 150}}},
      {"corners swapped", {200, 150}, {100, 100}, ScreenRect{{100, 100}, {200, 150}}},
      {"over the whole canvas", {-1e300, -1e300}, {1e300, 1e300}, ScreenRect{{8, 18}, {1012, 722}}},
      {"infinite both ways", {-kInf, -kInf}, {kInf, kInf}, ScreenRect{{8, 18}, {1012, 722}}},
      {"both corners at +infinity", {kInf, kInf}, {kInf, kInf}, std::nullopt},
      {"right of the canvas", {2000, 100}, {3000, 200}, std::nullopt},
      {"above the canvas", {100, -500}, {200, 0}, std::nullopt},
      {"NaN corner", {kNaN, 100}, {200, 200}, std::nullopt},
      {"NaN far corner", {100, 100}, {200, kNaN}, std::nullopt},
      {"a point box", {50, 50}, {50, 50}, ScreenRect{{50, 50}, {50, 50}}},
      {"half out", {900, 600}, {1e20, 1e20}, ScreenRect{{900, 600}, {1012, 722}}},
  };
  for (const Case& c : cases) {
    const auto got = clip_box(c.a, c.b, kCanvas, 2);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (!got) continue;
    EXPECT_TRUE(finite(*got)) << c.what;
    EXPECT_EQ(*got, *c.want) << c.what;
  }
}

TEST(ScreenBox, PointsSegmentsAndRadiiAreFiniteOrLeftOut) {
  EXPECT_TRUE(clip_point({500, 300}, kCanvas, 0));
  EXPECT_TRUE(clip_point({5, 300}, kCanvas, 6));  // a marker reaching in
  EXPECT_FALSE(clip_point({5, 300}, kCanvas, 2));
  EXPECT_FALSE(clip_point({kInf, 300}, kCanvas, 1e9));
  EXPECT_FALSE(clip_point({kNaN, 300}, kCanvas, 1e9));
  EXPECT_FALSE(clip_point({1e300, 1e300}, kCanvas, 10));

  struct Seg {
    const char* what;
    geom::Vec2 a, b;
    bool drawn;
  } const segs[] = {
      {"inside", {100, 100}, {200, 200}, true},
      {"across from far out", {-1e300, 300}, {1e300, 300}, true},
      {"from inside to far out", {500, 300}, {1e30, 1e30}, true},
      {"outside", {2000, 2000}, {3000, 3000}, false},
      {"to infinity", {500, 300}, {kInf, 300}, false},
      {"NaN", {kNaN, 300}, {500, 300}, false},
      {"so long its direction overflows", {-1.7e308, 300}, {1.7e308, 300}, false},
  };
  for (const Seg& s : segs) {
    const auto got = clip_line(s.a, s.b, kCanvas, 2);
    ASSERT_EQ(got.has_value(), s.drawn) << s.what;
    if (!got) continue;
    for (const ScreenPt p : {got->first, got->second}) {
      EXPECT_TRUE(p.x >= 8 && p.x <= 1012 && p.y >= 18 && p.y <= 722) << s.what << " " << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(clip_radius(3, 100), 3.0f);
  EXPECT_FALSE(clip_radius(0, 100));
  EXPECT_FALSE(clip_radius(-1, 100));
  EXPECT_FALSE(clip_radius(kNaN, 100));
  EXPECT_FALSE(clip_radius(kInf, kInf));
  EXPECT_FALSE(clip_radius(1e6, 100));
}

// A path of many more points than the canvas has pixels (a zigzag a
// third of a point high, 200 points to a point across) reaches the painter
// cut and thinned: its vertices stay in proportion to the canvas, and it
// still spans the canvas from side to side. Far-out parts are cut off.
TEST(ScreenBox, ALongPathReachesThePainterInProportionToTheCanvas) {
  HeadlessApp h;
  h.frames(1);
  ImDrawList painter(ImGui::GetDrawListSharedData());
  painter._ResetForNewFrame();
  painter.PushClipRect({0, 0}, {1000, 700});
  std::vector<geom::Vec2> path;
  for (int i = 0; i <= 200'000; ++i) path.push_back({i * 0.005, 350.0 + (i % 2) / 3.0});
  path.push_back({1e12, 350});
  stroke_screen_path(painter, path, 0xFFFFFFFF, 1.0f);
  EXPECT_LT(painter.VtxBuffer.Size, 20'000);
  float lo = 1e9f, hi = -1e9f;
  for (const ImDrawVert& v : painter.VtxBuffer) {
    ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    lo = std::min(lo, v.pos.x);
    hi = std::max(hi, v.pos.x);
  }
  EXPECT_LT(lo, 1.0f);
  EXPECT_GT(hi, 999.0f);
  EXPECT_LT(hi, 1010.0f);
}

// Every vertex of the last frame's draw lists is finite.
bool all_vertices_finite() {
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return true;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) {
        ADD_FAILURE() << list->_OwnerName << " vertex " << (&v - list->VtxBuffer.Data) << " of " << list->VtxBuffer.Size;
        return false;
      }
    }
  }
  return true;
}

// DIMSCALE 1e300 makes a dimension's text and arrows boxes 1e300 units
// across: looked at closely, each highlight box's corners lie past float's
// range on the screen. Hovered (the pointer swept over the canvas) and
// selected, nothing the painter gets is NaN or infinite.
TEST(ScreenBox, OutsizedDimensionsHoveredAndSelectedPaintFinitely) {
  HeadlessApp h;
  engine::Session& s = h.app.session;
  const auto run = [&](std::string_view id, JsonObject params) {
    const auto r = s.execute(id, JsonValue(std::move(params)));
    ASSERT_TRUE(r) << id << ": " << r.error().display();
  };
  h.frames(2);
  for (const double scale : {1e300, 1e100}) {
    run("new", {});
    run("setvar", {{"name", "DIMSCALE"}, {"value", scale}});
    run("dimlinear", {{"p1", JsonArray{0, 0}}, {"p2", JsonArray{100, 0}}, {"at", JsonArray{50, 20}}});
    run("dimlinear", {{"p1", JsonArray{0, 0}}, {"p2", JsonArray{1e300, 0}}, {"at", JsonArray{50, 40}}});
    run("zoom", {{"mode", "extents"}});
    h.frames(2);
    run("zoom", {{"mode", "window"}, {"p1", JsonArray{-10, -10}}, {"p2", JsonArray{110, 110}}});
    h.frames(2);
    for (float y = 60; y < 650; y += 45) {
      for (float x = 20; x < 1000; x += 60) {
        h.layer.push(InputEvent::pointer_move(x, y));
        h.frames(1);
        ASSERT_TRUE(all_vertices_finite()) << scale << " pointer at " << x << "," << y;
      }
    }
    s.set_selection(s.drawing()->space(doc::Space::model())->handles());
    h.frames(3);
    EXPECT_TRUE(all_vertices_finite()) << scale << " selected";
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
