// Clip regions and rectangle clipping.
#include "render/clip.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/entity.hpp"
#include "doc/shapes.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

std::vector<Vec2> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A U-shaped (concave) region: a 10 × 10 square with a notch from above
// between x = 4 and x = 6 down to y = 3.
std::vector<Vec2> u_shape() { return {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}}; }

double tri_area(const std::vector<Vec2>& t) {
  double a = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) a += std::fabs((t[i + 1] - t[i]).cross(t[i + 2] - t[i])) / 2;
  return a;
}

TEST(CleanPolygon, Table) {
  struct Case {
    const char* name;
    std::vector<Vec2> in;
    std::optional<std::size_t> count;  // none: rejected
  };
  std::vector<Vec2> big;
  for (int i = 0; i < 10'000; ++i) {
    const double a = 6.283185307179586 * i / 10'000;
    big.push_back({std::cos(a), std::sin(a)});
  }
  const double nan = std::nan("");
  const Case cases[] = {
      {"closing repeat", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 4},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}, std::nullopt},
      {"repeated points", {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}, 3},
      {"non-finite dropped", {{0, 0}, {nan, 0}, {1, 0}, {1, 1}}, 3},
      {"two points", {{0, 0}, {1, 0}}, std::nullopt},
      {"flat box", {{0, 0}, {1, 0}, {2, 1e-13}}, std::nullopt},
      {"every third of 10,000", big, 3334},
  };
  for (const Case& c : cases) {
    const auto r = clip::clean_polygon(c.in);
    ASSERT_EQ(r.has_value(), c.count.has_value()) << c.name;
    if (r) {
      EXPECT_EQ(r->size(), *c.count) << c.name;
    }
  }
}

TEST(BoundaryPolygon, Kinds) {
  doc::Circle circle;
  circle.radius = 5;
  EXPECT_EQ(clip::boundary_polygon(circle)->size(), 50u);

  doc::LwPolyline open;
  open.vertices = {{{0, 0}}, {{10, 0}}, {{10, 10}}, {{0, 1e-6}}};
  EXPECT_FALSE(clip::boundary_polygon(open));
  open.vertices.back().p = {0, 1e-10};
  EXPECT_TRUE(clip::boundary_polygon(open));

  doc::Ellipse half;
  half.major = {4, 0, 0};
  half.ratio = 0.5;
  half.end = 3.141592653589793;
  EXPECT_FALSE(clip::boundary_polygon(half));
  half.end = 6.283185307179586;
  EXPECT_TRUE(clip::boundary_polygon(half));

  EXPECT_FALSE(clip::boundary_polygon(doc::Line{}));
}

TEST(PolyClip, ContainsDecidedByRayCastingOnTheBoxEdge) {
  const auto pc = PolyClip::make(u_shape());
  ASSERT_TRUE(pc);
  struct Case {
    Vec2 p;
    bool in;
  };
  const Case cases[] = {
      {{1, 1}, true},  {{5, 5}, false},   {{5, 2}, true},  {{9, 9}, true},
      {{11, 5}, false}, {{5, 10}, false}, {{0, 5}, true},  // on the box's left edge: the ray decides
      {{std::nan(""), 1}, false}, {{1, INFINITY}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pc->contains(c.p), c.in) << c.p.x << "," << c.p.y;
}

TEST(PolyClip, CrossingThroughAVertexCountsOnce) {
  const auto pc = PolyClip::make(rect(0, 0, 10, 10));
  // Along the diagonal through the corners (0, 0) and (10, 10) extended.
  const auto ts = pc->crossings({-5, -5}, {15, 15});
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_NEAR(ts[0], 0.25, 1e-12);
  EXPECT_NEAR(ts[1], 0.75, 1e-12);
}

TEST(PolyClip, CollinearVerticesOnTheEdges) {
  // A square with extra vertices along its bottom and right sides.
  const auto pc = PolyClip::make({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}});
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->vertices().size(), 6u);
  // Through the collinear vertex (5, 0): one crossing, not two.
  EXPECT_EQ(pc->crossings({5, -5}, {5, 5}).size(), 1u);
  const auto pieces = pc->clip_polyline({{5, -5}, {5, 5}, {15, 5}});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], (std::vector<Vec2>{{5, 0}, {5, 5}, {10, 5}}));
  EXPECT_NEAR(tri_area(pc->clip_triangles({{-5, -5}, {15, -5}, {15, 15}})), 50, 1e-9);
}

TEST(PolyClip, PolylineEnteringAndLeavingTwiceGivesTwoPieces) {
  const auto pc = PolyClip::make(u_shape());
  // A horizontal line at y = 5 crosses both arms of the U.
  const auto pieces = pc->clip_polyline({{-2, 5}, {12, 5}});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (std::vector<Vec2>{{0, 5}, {4, 5}}));
  EXPECT_EQ(pieces[1], (std::vector<Vec2>{{6, 5}, {10, 5}}));
  // Along a collinear edge run: x = 0 from below to above stays one piece.
  const auto edge = pc->clip_polyline({{2, -5}, {2, 1}, {2, 15}});
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].front(), (Vec2{2, 0}));
  EXPECT_EQ(edge[0].back(), (Vec2{2, 10}));
}

TEST(PolyClip, TriangleAcrossTheNotchIsCut) {
  const auto pc = PolyClip::make(u_shape());
  // Corners inside both arms; the top edge runs through the notch.
  const std::vector<Vec2> tri = {{2, 4}, {8, 4}, {5, 1}};
  const auto out = pc->clip_triangles(tri);
  // The part above y = 3 between x = 4 and x = 6 is gone.
  const double whole = 0.5 * 6 * 3;
  const double notch = 2 * 1 - 0;  // the rectangle 4..6 × 3..4 lies inside the triangle
  EXPECT_NEAR(tri_area(out), whole - notch, 1e-9);
  // A triangle wholly inside an arm is kept as it is.
  EXPECT_EQ(pc->clip_triangles({{1, 1}, {3, 1}, {1, 8}}), (std::vector<Vec2>{{1, 1}, {3, 1}, {1, 8}}));
}

TEST(PolyClip, RegionWithAHoleViaSelfTouchingOutline) {
  // A square frame drawn as one outline through a slit: the hole stays clear.
  const std::vector<Vec2> frame = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 7}, {7, 7}, {7, 3}, {3, 3},
                                   {3, 7}, {5, 7}, {5, 10}, {0, 10}};
  const auto pc = PolyClip::make(frame);
  ASSERT_TRUE(pc);
  EXPECT_FALSE(pc->contains({5, 5}));
  EXPECT_TRUE(pc->contains({1, 5}));
  EXPECT_NEAR(tri_area(pc->clip_triangles({{-1, -1}, {11, -1}, {11, 11}, {-1, -1}, {11, 11}, {-1, 11}})), 84, 1e-9);
}

TEST(RectClip, PolylineTrianglesAndDegenerateBoxes) {
  const Bounds2 box{{0, 0}, {10, 10}};
  const auto pieces = clip::clip_polyline({{-5, 5}, {5, 5}, {5, 15}, {8, 15}, {8, 5}}, box);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (std::vector<Vec2>{{0, 5}, {5, 5}, {5, 10}}));
  EXPECT_EQ(pieces[1], (std::vector<Vec2>{{8, 10}, {8, 5}}));
  EXPECT_TRUE(clip::clip_polyline({{1, 1}, {2, 2}}, Bounds2::empty()).empty());
  EXPECT_NEAR(tri_area(clip::clip_triangles({{0, 0}, {15, 0}, {0, 15}}, box)), 100 - 12.5, 1e-9);
  EXPECT_TRUE(clip::clip_polygon(rect(0, 0, 1, 1), Bounds2::empty()).empty());
}

TEST(ClipInfinite, RaysAndLines) {
  const Bounds2 box{{0, 0}, {10, 10}};
  const auto ray = clip::clip_infinite(true, box, {-1e6, 5}, {1, 0});
  ASSERT_TRUE(ray);
  EXPECT_NEAR(ray->first.x, 0, 1e-6);
  EXPECT_NEAR(ray->second.x, 10, 1e-6);
  EXPECT_FALSE(clip::clip_infinite(true, box, {-5, 5}, {-1, 0}));  // points away
  const auto line = clip::clip_infinite(false, box, {-5, 5}, {-1, 0});
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->first.x, 10, 1e-9);
  EXPECT_NEAR(line->second.x, 0, 1e-9);
  EXPECT_FALSE(clip::clip_infinite(false, box, {5, 5}, {0, 0}));
  EXPECT_FALSE(clip::clip_infinite(false, Bounds2::empty(), {5, 5}, {1, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
