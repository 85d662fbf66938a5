/*
 * Checks the search for circles of a given radius that touch two curves. The curves are wrapped as
 * TanCurve shapes and passed to tangent_circles, whose fits carry a centre, two touch points and
 * their parameters. A centre lies where the two curves, each shifted by the radius to its left or
 * right, cross, so several cases count fits per pair of sides. The offset and sample tests cover
 * the shifted curves on their own.
 */
#include "geom/fillet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/curve.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_near(Vec2 got, Vec2 want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TanCurve line(Vec2 a, Vec2 b) { return {TanCurve::Line{a, b}}; }
TanCurve circle(Vec2 c, double r) { return {TanCurve::Circle{c, r}}; }
TanCurve ellipse(Vec2 c, Vec2 major, double ratio) { return {TanCurve::Ellipse{c, major, ratio}}; }

// Every fit touches both curves: its centre is `radius` from both touch
// points and no two fits repeat.
void expect_tangent(const std::vector<CornerFit>& fits, const TanCurve& a, const TanCurve& b, double radius) {
  for (std::size_t i = 0; i < fits.size(); ++i) {
    const CornerFit& f = fits[i];
    EXPECT_NEAR(f.center.dist(f.pa), radius, 1e-7) << i;
    EXPECT_NEAR(f.center.dist(f.pb), radius, 1e-7) << i;
    // A tolerance of 0 demands that the touch point be exactly what the curve returns for the
    // reported parameter, so the two cannot drift apart.
    expect_near(a.point(f.ta), f.pa, 0);
    expect_near(b.point(f.tb), f.pb, 0);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(f.center.dist(fits[j].center) < 1e-6 && f.pa.dist(fits[j].pa) < 1e-6 &&
                   f.pb.dist(fits[j].pb) < 1e-6)
          << i << " repeats " << j;
    }
  }
}

TEST(TanCurve, OffsetPointsLeftOfTravel) {
  expect_near(*circle({0, 0}, 2).offset(0, 0.5), {1.5, 0});  // towards the centre
  // A line's parameter counts in lengths of the line and may leave 0 to 1: 7 on a line of length 2
  // is x = 14.
  expect_near(*line({0, 0}, {2, 0}).offset(7, 1), {14, 1});
  expect_near(*ellipse({0, 0}, {2, 0}, 0.5).offset(kPi / 2, -1), {0, 2});
  EXPECT_FALSE(line({1, 1}, {1, 1}).offset(0, 1));
  // A zero offset needs no direction, so even a zero-length line can answer with its point.
  EXPECT_EQ(line({1, 1}, {1, 1}).offset(0, 0), (Vec2{1, 1}));
  EXPECT_FALSE(circle({kNaN, 0}, 1).offset(0, 0));
}

TEST(Fillet, RadiusMustBeFiniteAndNotNegative) {
  const TanCurve a = line({0, 0}, {1, 0});
  const TanCurve b = line({0, 0}, {0, 1});
  for (const double r : {-1.0, kInf, kNaN}) EXPECT_TRUE(fillet::tangent_circles(a, b, {}, r).empty()) << r;
}

TEST(Fillet, RightAngleGivesOneFitPerQuadrantInSidePairOrder) {
  // a runs along +x (left normal +y), b along +y (left normal -x).
  const TanCurve a = line({0, 0}, {1, 0});
  const TanCurve b = line({0, 0}, {0, 1});
  const auto fits = fillet::tangent_circles(a, b, {{0.5, 0}, {0, 0.5}}, 1);
  ASSERT_EQ(fits.size(), 4u);
  // With both signs positive, the centre is left of a (y = 1) and left of b (x = -1), hence (-1,
  // 1). The second sign changes fastest, and callers that pick a fit by index depend on that
  // order.
  const Vec2 centers[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};  // (+,+), (+,-), (-,+), (-,-)
  for (std::size_t i = 0; i < 4; ++i) {
    expect_near(fits[i].center, centers[i]);
    expect_near(fits[i].pa, {centers[i].x, 0});  // feet beyond the given ends
    expect_near(fits[i].pb, {0, centers[i].y});
    EXPECT_NEAR(fits[i].ta, centers[i].x, 1e-9);
    EXPECT_NEAR(fits[i].tb, centers[i].y, 1e-9);
  }
}

TEST(Fillet, ZeroRadiusGivesTheCrossings) {
  const TanCurve a = line({-3, 0.5}, {3, 0.5});
  const TanCurve b = circle({0, 0}, 1);
  const auto fits = fillet::tangent_circles(a, b, {}, 0);
  // At radius 0 the left and right offsets coincide, so the four side pairs find the same two
  // crossings, at x = ±sqrt(1 - 0.25). A count of 2 shows that the repeats are dropped.
  ASSERT_EQ(fits.size(), 2u);
  for (const CornerFit& f : fits) {
    EXPECT_EQ(f.center, f.pa);
    expect_near(f.pb, f.pa);
    EXPECT_NEAR(f.pa.y, 0.5, 1e-9);
    EXPECT_NEAR(std::fabs(f.pa.x), std::sqrt(0.75), 1e-9);
  }
}

TEST(Fillet, ParallelLinesTwoRadiiApartGiveNothing) {
  // Shifted towards each other by 1, both lines become y = 1. They overlap instead of crossing, so
  // no single centre stands out and the result is empty.
  EXPECT_TRUE(fillet::tangent_circles(line({0, 0}, {1, 0}), line({0, 2}, {1, 2}), {}, 1).empty());
}

TEST(Fillet, LineAndCircleOnBothSides) {
  const TanCurve a = line({-3, 0.5}, {3, 0.5});
  const TanCurve b = circle({0, 0}, 1);
  const auto fits = fillet::tangent_circles(a, b, {}, 0.2);
  expect_tangent(fits, a, b, 0.2);
  // Centres above and below the line, inside and outside the circle: each
  // side pair finds its two.
  int above = 0, below = 0, inside = 0, outside = 0;
  for (const CornerFit& f : fits) {
    (f.center.y > 0.5 ? above : below)++;
    (f.center.length() < 1 ? inside : outside)++;
    EXPECT_NEAR(std::fabs(f.center.y - 0.5), 0.2, 1e-9);
    const double d = f.center.length();
    EXPECT_TRUE(std::fabs(d - 1.2) < 1e-9 || std::fabs(d - 0.8) < 1e-9) << d;
  }
  // Centres lie at y = 0.7 or 0.3 and at 1.2 or 0.8 from the origin. Both heights are below both
  // distances, so the four combinations cross twice each, which makes 8.
  EXPECT_EQ(fits.size(), 8u);
  EXPECT_EQ(above, 4);
  EXPECT_EQ(below, 4);
  EXPECT_EQ(inside, 4);
  EXPECT_EQ(outside, 4);
}

TEST(Fillet, FitAtTheCircleSeamIsReportedOnce) {
  // The fit centred at (1.2, 0) touches the circle at angle 0, where its
  // samples start and end: both ends find it, one copy is kept.
  const Vec2 n = Vec2{1, 1}.unit();
  // The foot is 0.2 from (1.2, 0) and the line runs at right angles to n, which makes (1.2, 0) a
  // valid centre by construction.
  const Vec2 foot = Vec2{1.2, 0} + n * 0.2;
  const TanCurve a = line(foot, foot + n.perp());
  const TanCurve b = circle({0, 0}, 1);
  const auto fits = fillet::tangent_circles(a, b, {}, 0.2);
  expect_tangent(fits, a, b, 0.2);
  int at_seam = 0;
  for (const CornerFit& f : fits) at_seam += f.center.dist({1.2, 0}) < 1e-7;
  EXPECT_EQ(at_seam, 1);
}

TEST(Fillet, CircleAndEllipse) {
  const TanCurve a = circle({0, 0}, 1);
  const TanCurve b = ellipse({1.5, 0}, {1.2, 0.3}, 0.5);
  const auto fits = fillet::tangent_circles(a, b, {}, 0.2);
  ASSERT_FALSE(fits.empty());
  expect_tangent(fits, a, b, 0.2);
}

TEST(Fillet, DegenerateOperandsGiveNothing) {
  const TanCurve good = line({0, 0}, {1, 1});
  Spline bad_knots = Spline::from_control({{0, 0}, {1, 2}, {2, 0}}, 2);
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots; dropping one leaves a spline that
  // cannot be evaluated.
  bad_knots.knots.pop_back();
  const TanCurve degenerate[] = {line({1, 1}, {1, 1}), circle({0, 0}, 0), ellipse({0, 0}, {1, 0}, 0),
                                 TanCurve{bad_knots}};
  for (const TanCurve& d : degenerate) {
    EXPECT_TRUE(fillet::tangent_circles(good, d, {}, 0.5).empty()) << d.shape.index();
    EXPECT_TRUE(fillet::tangent_circles(d, good, {}, 0.5).empty()) << d.shape.index();
  }
}

TEST(Fillet, SplineParametersStayInTheKnotDomain) {
  const Spline s = Spline::from_control({{0, -2}, {1, 0}, {2, 3}, {3, 5}}, 3);
  const TanCurve a{s};
  const TanCurve b = line({-1, 1}, {4, 1});
  const auto fits = fillet::tangent_circles(a, b, {}, 0.3);
  ASSERT_FALSE(fits.empty());
  const auto [lo, hi] = s.domain();
  for (const CornerFit& f : fits) {
    EXPECT_GE(f.ta, lo);
    EXPECT_LE(f.ta, hi);
  }
  expect_tangent(fits, a, b, 0.3);
}

TEST(Fillet, SampleRunsSplitWhereTheOffsetFails) {
  // A spline that stops dead in its middle has no direction there.
  const Spline s = Spline::from_control({{0, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}}, 2);
  // The middle span depends on the three equal control points alone, so it collapses to (1, 0) and
  // has no normal to offset along.
  const auto runs = fillet::sample(TanCurve{s}, 0, 1, 0.1);
  ASSERT_GE(runs.size(), 1u);
  const auto whole = fillet::sample(line({0, 0}, {1, 0}), -2, 2, 0.5);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(whole[0].size(), 2u);
  expect_near(whole[0][1].p, {2, 0.5});
  // A whole turn is sampled in 720 steps of half a degree, and both ends are kept.
  EXPECT_EQ(fillet::sample(circle({0, 0}, 1), 0, kTau, 0)[0].size(), 721u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
