// Curve frames: derivatives to frames, ellipse distance and normal, spline ends.
#include "constraints/curves.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/spline.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Frame, FromDerivatives) {
  EXPECT_FALSE(Frame::from_derivs({1, 1}, {0, 0}, {1, 0}));
  EXPECT_FALSE(Frame::from_derivs({NAN, 0}, {1, 0}, {0, 0}));
  const auto line = Frame::from_derivs({0, 0}, {3, 4}, {0, 0});
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->curvature, 0);
  EXPECT_DOUBLE_EQ(line->tangent.x, 0.6);
  EXPECT_DOUBLE_EQ(line->tangent.y, 0.8);
  // Counter-clockwise circle of radius 2 at angle 0: d1 = (0, 2), d2 = (-2, 0).
  const auto circle = Frame::from_derivs({2, 0}, {0, 2}, {-2, 0});
  ASSERT_TRUE(circle);
  EXPECT_DOUBLE_EQ(circle->curvature, 0.5);
  // Clockwise: negative curvature.
  EXPECT_DOUBLE_EQ(Frame::from_derivs({2, 0}, {0, -2}, {-2, 0})->curvature, -0.5);
}

TEST(Ell, OnAndNormal) {
  const Ell e{{1, 1}, {2, 0}, 0.5, 0, geom::kTau, false};
  EXPECT_NEAR(e.on({3, 1}), 0, 1e-15);
  EXPECT_NEAR(e.on({1, 2}), 0, 1e-15);  // end of the minor axis
  EXPECT_DOUBLE_EQ(e.on({1, 1}), -2);
  EXPECT_GT(e.on({1, 2.5}), 0);
  EXPECT_LT(e.on({1.5, 1.2}), 0);
  const Ell flat{{0, 0}, {2, 0}, 0, 0, geom::kTau, false};
  EXPECT_DOUBLE_EQ(flat.on({0, 3}), 1);  // read as the circle of radius 2
  const auto [n0, len0] = e.normal({1, 1});
  EXPECT_EQ(len0, 0);
  EXPECT_EQ(n0.x, 0);
  EXPECT_EQ(n0.y, 0);
  const auto [n1, len1] = e.normal({1, 2});
  EXPECT_NEAR(n1.x, 0, 1e-15);
  EXPECT_NEAR(n1.y, 1, 1e-15);
  EXPECT_DOUBLE_EQ(len1, 1);  // v / b² with v = 1 and the minor semi-axis b = 1
}

TEST(Ell, FrameAtZero) {
  const Ell e{{5, 5}, {2, 0}, 0.5, 0, geom::kTau, false};
  const auto f = e.frame(0);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->point.x, 7);
  EXPECT_DOUBLE_EQ(f->point.y, 5);
  EXPECT_NEAR(f->tangent.x, 0, 1e-15);
  EXPECT_DOUBLE_EQ(f->tangent.y, 1);
  EXPECT_DOUBLE_EQ(f->curvature, 2);
}

TEST(SplineEnd, ClampedCubicEnds) {
  const geom::Spline s = geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}}, 3);
  const auto a = curves::spline_end(s, false);
  const auto b = curves::spline_end(s, true);
  ASSERT_TRUE(a && b);
  EXPECT_DOUBLE_EQ(a->point.x, 0);
  EXPECT_DOUBLE_EQ(b->point.x, 6);
  EXPECT_DOUBLE_EQ(b->point.y, 1);
  // Tangents along the first and last legs of the control polygon.
  EXPECT_NEAR(a->tangent.cross(Vec2{1, 2}.unit()), 0, 1e-12);
  EXPECT_GT(a->tangent.dot({1, 2}), 0);
  EXPECT_NEAR(b->tangent.cross(Vec2{2, 1}.unit()), 0, 1e-12);
  EXPECT_GT(b->tangent.dot({2, 1}), 0);
  // Compare the curvature with a finite-difference estimate at both ends.
  auto curvature = [&](double t) {
    const double h = 1e-4;
    const Vec2 p0 = s.eval(t - h), p1 = s.eval(t), p2 = s.eval(t + h);
    const Vec2 d1 = (p2 - p0) / (2 * h), d2 = (p2 - p1 * 2 + p0) / (h * h);
    return d1.cross(d2) / std::pow(d1.length(), 3);
  };
  EXPECT_NEAR(a->curvature, curvature(1e-3), 0.05 * std::abs(a->curvature) + 1e-3);
  EXPECT_NEAR(b->curvature, curvature(1 - 1e-3), 0.05 * std::abs(b->curvature) + 1e-3);
  EXPECT_GT(b->curvature, 0);  // down to (4, 0), then up to (6, 1): a left turn
}

TEST(SplineEnd, RationalQuarterCircleHasRadiusCurvature) {
  const auto arc = geom::Spline::from_conic_arc({0, 0}, {2, 0}, {0, 2}, 0, geom::kPi / 2);
  ASSERT_TRUE(arc);
  const auto a = curves::spline_end(*arc, false);
  const auto b = curves::spline_end(*arc, true);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(a->curvature, 0.5, 1e-12);
  EXPECT_NEAR(b->curvature, 0.5, 1e-12);
  EXPECT_NEAR(b->point.y, 2, 1e-12);
  EXPECT_NEAR(b->tangent.x, -1, 1e-12);
}

TEST(SplineEnd, UnclampedAndLinear) {
  geom::Spline uniform;
  uniform.degree = 3;
  uniform.control = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  for (int i = 0; i < 9; ++i) uniform.knots.push_back(i);
  EXPECT_FALSE(curves::spline_end(uniform, false));
  EXPECT_FALSE(curves::spline_end(uniform, true));
  const auto lin = geom::Spline::from_control({{0, 0}, {1, 1}, {3, 0}}, 1);
  EXPECT_DOUBLE_EQ(curves::spline_end(lin, false)->curvature, 0);
  EXPECT_DOUBLE_EQ(curves::spline_end(lin, true)->curvature, 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
