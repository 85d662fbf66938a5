// Curve snap solvers on ellipses and splines, and deferred line ends.
#include "engine/snap/curves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kavrel::engine::snap {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
constexpr double kPi = std::numbers::pi;

geom::Ellipse ellipse(double a, double b, double start = 0, double end = 2 * kPi) {
  return geom::Ellipse{{0, 0}, {a, 0}, b / a, start, end};
}

// The condition value relative to its scale at the point found.
double residual(curves::Param::Condition g, const geom::Ellipse& e, Vec2 q, Vec2 p) {
  const double t = std::atan2(q.y / (e.major.length() * e.ratio), q.x / e.major.length());
  const Vec2 d = e.major.perp() * e.ratio * std::cos(t) - e.major * std::sin(t);
  return std::fabs(g(q - p, d)) / ((q - p).length() * d.length());
}

TEST(Curves, EllipsePerpendicularsFromInside) {
  const geom::Ellipse e = ellipse(4, 2);
  // From (1, 0): the feet at both ends of the major axis fall exactly on
  // sampled parameters and must still come once each; two more lie off
  // the axis.
  const auto feet = curves::ellipse_perpendiculars(e, {1, 0});
  ASSERT_EQ(feet.size(), 4u);
  for (std::size_t i = 0; i < feet.size(); ++i) {
    EXPECT_LT(residual(curves::perpendicular, e, feet[i], {1, 0}), 1e-6);
    for (std::size_t j = 0; j < i; ++j) EXPECT_GT((feet[i] - feet[j]).length(), 1e-6);
  }
  // The centre of a circle: the condition vanishes everywhere.
  EXPECT_TRUE(curves::ellipse_perpendiculars(ellipse(3, 3), {0, 0}).empty());
}

TEST(Curves, EllipseTangents) {
  const geom::Ellipse e = ellipse(4, 2);
  EXPECT_TRUE(curves::ellipse_tangents(e, {1, 0.5}).empty());
  const auto ts = curves::ellipse_tangents(e, {0, 5});
  ASSERT_EQ(ts.size(), 2u);
  for (const Vec2 t : ts) EXPECT_LT(residual(curves::tangent, e, t, {0, 5}), 1e-9);
  // Only the touch points on a half arc above the major axis count.
  EXPECT_EQ(curves::ellipse_tangents(ellipse(4, 2, kPi, 2 * kPi), {0, 5}).size(), 0u);
  EXPECT_TRUE(curves::ellipse_tangents(geom::Ellipse{{0, 0}, {0, 0}, 1, 0, 0}, {0, 5}).empty());
}

TEST(Curves, MidpointsByArcLength) {
  const geom::Ellipse quarter = ellipse(4, 1, 0, kPi / 2);
  const auto m = curves::ellipse_mid(quarter);
  ASSERT_TRUE(m);
  // Arc length from the start to the midpoint is half of the quarter's.
  const auto length = [&](double t0, double t1) {
    double sum = 0;
    Vec2 prev = quarter.point(t0);
    for (int i = 1; i <= 20000; ++i) {
      const Vec2 q = quarter.point(t0 + (t1 - t0) * i / 20000);
      sum += (q - prev).length();
      prev = q;
    }
    return sum;
  };
  const double tm = std::atan2(m->y / 1, m->x / 4);
  EXPECT_NEAR(length(0, tm), length(0, kPi / 2) / 2, 1e-3);
  EXPECT_GT((*m - quarter.point(kPi / 4)).length(), 0.1);  // not the middle parameter
  EXPECT_FALSE(curves::ellipse_mid(ellipse(4, 1)));         // full ellipse

  geom::Spline bad = geom::Spline::from_control({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 3);
  ASSERT_TRUE(curves::spline_mid(bad));
  bad.knots.pop_back();
  EXPECT_FALSE(curves::spline_mid(bad));
  EXPECT_TRUE(curves::spline_tangents(bad, {0, 5}).empty());
  EXPECT_TRUE(curves::spline_perpendiculars(bad, {0, 5}).empty());
}

TEST(Curves, SplineTangentsAndPerpendiculars) {
  // A symmetric arch: from above its top the perpendicular foot is the top.
  const geom::Spline arch = geom::Spline::from_control({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 3);
  const auto feet = curves::spline_perpendiculars(arch, {2, 10});
  ASSERT_EQ(feet.size(), 1u);
  EXPECT_NEAR(feet[0].x, 2, 1e-9);
  EXPECT_NEAR(feet[0].y, 3, 1e-9);
  // From a point level with its ends, outside, one touch point each side.
  const auto touch = curves::spline_tangents(arch, {2, 0});
  EXPECT_TRUE(touch.empty());  // inside the arch: no tangent from its base
  EXPECT_EQ(curves::spline_tangents(arch, {-3, 4}).size(), 1u);
}

// Tangent points checked against the curve alone (a dense run of chords):
// as many as the chords' turns past the line of sight, each on the curve,
// with the curve near it on one side of the line from the cursor.
TEST(Curves, SplineTangentsTouchTheCurve) {
  geom::Spline s = geom::Spline::from_control({{0, 0}, {2, 5}, {5, -3}, {8, 4}, {11, 0}, {14, 6}}, 3);
  s.weights = {1, 2, 0.5, 1, 3, 1};
  const auto [t0, t1] = s.domain();
  constexpr int kChords = 20000;
  std::vector<Vec2> dense;
  for (int i = 0; i <= kChords; ++i) dense.push_back(s.eval(t0 + (t1 - t0) * i / kChords));
  const auto cross = [](Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; };
  for (const Vec2 p : {Vec2{7, 20}, Vec2{7, -10}, Vec2{-5, 1}, Vec2{20, 3}}) {
    int turns = 0;
    for (int i = 0; i + 2 <= kChords; ++i) {
      const double a = cross(dense[i] - p, dense[i + 1] - dense[i]);
      const double b = cross(dense[i + 1] - p, dense[i + 2] - dense[i + 1]);
      if ((a < 0) != (b < 0)) ++turns;
    }
    const auto touch = curves::spline_tangents(s, p);
    EXPECT_EQ(static_cast<int>(touch.size()), turns) << p.x << "," << p.y;
    for (const Vec2 q : touch) {
      const Vec2 sight = q - p;
      int above = 0, below = 0;
      double gap = 1e9;
      for (const Vec2 d : dense) {
        gap = std::min(gap, (d - q).length());
        if ((d - q).length() > 0.3) continue;
        const double side = cross(sight, d - p) / sight.length();
        if (side > 1e-7) ++above;
        if (side < -1e-7) ++below;
      }
      EXPECT_LT(gap, 1e-3);
      EXPECT_TRUE(above == 0 || below == 0) << q.x << "," << q.y << ": " << above << " above, " << below << " below";
    }
  }
}

DeferredSnap on_circle(Vec2 c, double r, Vec2 at, std::uint32_t kind) {
  return DeferredSnap{DeferredGeom{DeferredGeom::Circle{c, r}}, at, kind};
}
DeferredSnap on_line(Vec2 a, Vec2 b, Vec2 at) {
  return DeferredSnap{DeferredGeom{DeferredGeom::Line{a, b}}, at, kSnapPerpendicular};
}

TEST(DeferredEnds, ResolutionTable) {
  // Tangent to tangent on equal circles, both picked on their upper sides:
  // the upper outer tangent.
  const auto upper = resolve_deferred(on_circle({0, 0}, 1, {0.1, 1}, kSnapTangent),
                                      on_circle({10, 0}, 1, {9.9, 1}, kSnapTangent));
  ASSERT_TRUE(upper);
  EXPECT_NEAR(upper->first.x, 0, 1e-9);
  EXPECT_NEAR(upper->first.y, 1, 1e-9);
  EXPECT_NEAR(upper->second.x, 10, 1e-9);
  EXPECT_NEAR(upper->second.y, 1, 1e-9);
  // Two perpendiculars on crossing lines: no line.
  EXPECT_FALSE(resolve_deferred(on_line({0, 0}, {1, 0}, {0.5, 0}), on_line({0, 0}, {0, 1}, {0, 0.5})));
  // On parallel lines: the common perpendicular at the first end's point.
  const auto parallel = resolve_deferred(on_line({0, 0}, {1, 0}, {3, 0}), on_line({0, 5}, {1, 5}, {9, 5}));
  ASSERT_TRUE(parallel);
  EXPECT_EQ(*parallel, (PointPair{{3, 0}, {3, 5}}));
  // A perpendicular with a typed point beyond the line's end.
  const auto beyond = resolve_deferred(on_line({0, 0}, {1, 0}, {0.5, 0}), Vec2{7, 3});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(*beyond, (PointPair{{7, 0}, {7, 3}}));
  // The same with the ends swapped.
  const auto swapped = resolve_deferred(Vec2{7, 3}, on_line({0, 0}, {1, 0}, {0.5, 0}));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(*swapped, (PointPair{{7, 3}, {7, 0}}));
  // A tangent from a point inside the circle: nothing.
  EXPECT_FALSE(resolve_deferred(on_circle({0, 0}, 2, {2, 0}, kSnapTangent), Vec2{0.5, 0}));
  // Plain points pass; non-finite ones do not.
  EXPECT_EQ(resolve_deferred(Vec2{1, 2}, Vec2{3, 4}), (PointPair{{1, 2}, {3, 4}}));
  EXPECT_FALSE(resolve_deferred(Vec2{1, 2}, Vec2{std::nan(""), 4}));
}

TEST(DeferredEnds, CoincidentPairsAreNeverChosen) {
  const std::vector<PointPair> pairs{{{1, 1}, {1, 1 + 1e-12}}, {{5, 5}, {6, 6}}};
  EXPECT_EQ(pick_best(pairs, {1, 1}, Vec2{1, 1}), (PointPair{{5, 5}, {6, 6}}));
  EXPECT_FALSE(pick_best({{{1, 1}, {1, 1}}}, {0, 0}, std::nullopt));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::snap
