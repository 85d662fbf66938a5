/*
 * Checks lines, circles, arcs and ellipses against values worked out by hand, by dense sampling or
 * by a second computation. Arcs and ellipses run counter-clockwise from a start to an end angle in
 * radians, and equal angles mean a whole turn. The flattening tests have tessellate append points
 * to a list, then judge how many there are, whether they lie on the curve and how far the chords
 * sag. The closest tests for ellipses build on that flattening, because the answer there is a
 * point of a chord.
 */
#include "geom/curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_near(Vec2 got, Vec2 want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Line, DistanceClampsToTheSegment) {
  const Line l{{0, 0}, {2, 0}};
  EXPECT_EQ(l.dist({1, 3}), 3.0);
  EXPECT_EQ(l.dist({5, 4}), 5.0);   // beyond the end: distance to (2, 0)
  EXPECT_EQ(l.dist({-3, -4}), 5.0);  // before the start
  // A zero-length segment measures from its start.
  EXPECT_EQ((Line{{1, 1}, {1, 1}}.dist({4, 5})), 5.0);
  EXPECT_EQ((Line{{1, 1}, {1, 1}}.dir()), (Vec2{0, 0}));
}

// A chord over the angle s sags by r*(1 - cos(s/2)), so the widest step within tol is 2*acos(1 -
// tol/r). The count is the sweep over that step, rounded up, plus one for the first point. For the
// quarter circle the step is 0.283, and 1.571 / 0.283 = 5.55 gives 6 pieces and 7 points. At the
// floor of radius*1e-6 the step is 0.00283, so a whole turn takes 2222 pieces.
TEST(Flattening, PieceCounts) {
  struct Case {
    const char* what;
    double radius;
    double start, end;
    double tol;
    std::size_t points;
  } cases[] = {
      {"tolerance >= radius: full circle in 2 pieces", 1, 0, 0, 1, 3},
      {"tolerance >= radius: half circle in 1 piece", 1, 0, kPi, 5, 2},
      {"zero tolerance raised to radius*1e-6", 1, 0, 0, 0, 2223},
      {"NaN tolerance behaves as radius*1e-6", 1, 0, 0, kNaN, 2223},
      {"negative tolerance behaves as radius*1e-6", 10, 0, 0, -1, 2223},
      {"zero radius: one piece", 0, 0, 1, 0.1, 2},
      {"NaN radius: one piece", kNaN, 0, 1, 0.1, 2},
      {"quarter circle, step 2*acos(0.99)", 1, 0, kPi / 2, 0.01, 7},
  };
  for (const auto& c : cases) {
    std::vector<Vec2> pts;
    Arc{{0, 0}, c.radius, c.start, c.end}.tessellate(pts, c.tol);
    EXPECT_EQ(pts.size(), c.points) << c.what;
  }
}

// Every flattened point is the curve's own point at its angle, to the bit,
// and points already in the list stay as they were.
TEST(Flattening, PointsAreTheCurvesOwnToTheBit) {
  struct Case {
    const char* what;
    Vec2 center;
    double radius;
    Vec2 major;
    double ratio;
    double start, end;
    double tol;
  } cases[] = {
      {"whole turn at the most points", {1, 2}, 5, {5, 3}, 0.3, 0, 0, 0},
      {"partial sweep across zero", {-3.25, 7.5}, 0.75, {-0.5, 2}, 0.8, 5.9, 0.4, 1e-3},
      {"far from the origin", {1e7, -2e6}, 1234.5, {-800, 600}, 0.05, 1.1, 4.2, 0.5},
      {"tiny curve", {0.1, 0.2}, 1e-6, {1e-6, -2e-6}, 1, 2.0, 2.5, 0},
      {"coarse tolerance", {4, 4}, 3, {3, 0}, 0.5, kPi / 3, kPi, 10},
  };
  const auto bits_equal = [](Vec2 a, Vec2 b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
  };
  const std::vector<Vec2> before{{9, 8}, {7, 6}};
  for (const auto& c : cases) {
    const Arc arc{c.center, c.radius, c.start, c.end};
    const Ellipse ellipse{c.center, c.major, c.ratio, c.start, c.end};
    std::vector<Vec2> a = before;
    arc.tessellate(a, c.tol);
    std::vector<Vec2> e = before;
    ellipse.tessellate(e, c.tol);
    // At least two appended points make n at least 1 and keep the division in check valid. The
    // ellipse bound is higher because its flattening has no fewer than eight pieces.
    ASSERT_GT(a.size(), before.size() + 1) << c.what;
    ASSERT_GT(e.size(), before.size() + 8) << c.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), a.begin())) << c.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), e.begin())) << c.what;
    const auto check = [&](const std::vector<Vec2>& pts, double sweep, auto at, const char* curve) {
      const auto n = static_cast<double>(pts.size() - before.size() - 1);
      for (std::size_t i = before.size(); i < pts.size(); ++i) {
        // The order of operations matters. Multiplying the sweep by i before dividing by n can
        // round differently from i times a stored step, so tessellate has to form its angles in
        // the same way to match bit for bit.
        const double angle = c.start + sweep * static_cast<double>(i - before.size()) / n;
        const Vec2 want = at(angle);
        // A failing ASSERT returns from the lambda alone: the first wrong point ends this curve's
        // check, while the other curve and the remaining cases still run.
        ASSERT_TRUE(bits_equal(pts[i], want)) << c.what << ", " << curve << " point " << i - before.size() << ": ("
                                              << pts[i].x << ", " << pts[i].y << ") against (" << want.x << ", "
                                              << want.y << ")";
      }
    };
    check(a, arc.span(), [&](double angle) { return arc.point_at(angle); }, "arc");
    check(e, ellipse.span(), [&](double t) { return ellipse.point(t); }, "ellipse");
  }
}

TEST(Flattening, NeverMoreThan4097Points) {
  for (const double tol : {0.0, 1e-300, 1e-12, -5.0, kNaN, kInf, 1e300}) {
    for (const double r : {1e-8, 1.0, 1e12, 1e300}) {
      std::vector<Vec2> a;
      Arc{{0, 0}, r, 0, 0}.tessellate(a, tol);
      EXPECT_LE(a.size(), 4097u);
      std::vector<Vec2> e;
      Ellipse{{0, 0}, {r, 0}, 0.5, 0, 0}.tessellate(e, tol);
      EXPECT_LE(e.size(), 4097u);
      EXPECT_GE(e.size(), 9u);
    }
  }
}

TEST(Flattening, ChordsStayWithinTolerance) {
  std::vector<Vec2> pts;
  const Arc arc{{3, -2}, 7, 0.3, 2.9};
  arc.tessellate(pts, 0.01);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    // A circle stands furthest from a chord at the chord's middle, so the radius minus the
    // midpoint's distance from the centre is the full sag. The extra 1e-12 allows for rounding.
    const Vec2 mid = (pts[i] + pts[i + 1]) * 0.5;
    EXPECT_LE(7 - mid.dist(arc.center), 0.01 + 1e-12);
  }
  expect_near(pts.front(), arc.start_point());
  expect_near(pts.back(), arc.end_point());
}

TEST(Flattening, WholeCircleAndDegenerateEllipse) {
  // start == end is a whole circle whose ends coincide.
  std::vector<Vec2> pts;
  const Arc whole{{1, 1}, 2, 0.5, 0.5};
  whole.tessellate(pts, 0.1);
  expect_near(pts.front(), pts.back());
  expect_near(whole.mid_point(), whole.point_at(0.5 + kPi));
  // A zero major axis flattens to nine points at the centre.
  std::vector<Vec2> e;
  Ellipse{{4, 5}, {0, 0}, 0.5, 0, 1}.tessellate(e, 0.1);
  ASSERT_EQ(e.size(), 9u);
  for (const Vec2 p : e) EXPECT_EQ(p, (Vec2{4, 5}));
  // A zero-radius arc gives its centre twice.
  std::vector<Vec2> z;
  Arc{{4, 5}, 0, 0, 1}.tessellate(z, 0.1);
  EXPECT_EQ(z, (std::vector<Vec2>{{4, 5}, {4, 5}}));
}

TEST(Circle, FromThreePoints) {
  const auto c = Circle::from_3_points({1, 0}, {0, 1}, {-1, 0});
  ASSERT_TRUE(c);
  expect_near(c->center, {0, 0});
  EXPECT_NEAR(c->radius, 1, 1e-15);
  EXPECT_FALSE(Circle::from_3_points({0, 0}, {1, 1}, {2, 2}));  // collinear
  EXPECT_FALSE(Circle::from_3_points({0, 0}, {0, 0}, {2, 3}));  // repeated
  EXPECT_FALSE(Circle::from_3_points({0, 0}, {1, 0}, {kNaN, 1}));
  // The points are finite and not quite collinear, but the circle through them would have a radius
  // near 1e900, which no double can hold.
  EXPECT_FALSE(Circle::from_3_points({0, 0}, {1e300, 0}, {-1e300, 1e-300}));
}

TEST(Circle, ClosestAndTangents) {
  const Circle c{{1, 1}, 2};
  EXPECT_EQ(c.closest({1, 1}), (Vec2{3, 1}));
  expect_near(c.closest({1, 10}), {1, 3});
  // From (5, 1): touch points at ±60 degrees, the counter-clockwise one first.
  const auto t = c.tangent_points({5, 1});
  // The touch points lie acos(radius / distance) = acos(2 / 4) = 60 degrees to both sides of the
  // direction to the outside point, so x = 1 + 2 * 0.5 = 2.
  ASSERT_EQ(t.size(), 2u);
  expect_near(t[0], {2, 1 + std::sqrt(3.0)});
  expect_near(t[1], {2, 1 - std::sqrt(3.0)});
  EXPECT_TRUE(c.tangent_points({3, 1}).empty());          // on the circle
  EXPECT_TRUE(c.tangent_points({3 + 5e-10, 1}).empty());  // within 1e-9 outside
  EXPECT_TRUE(c.tangent_points({1.5, 1}).empty());        // inside
  EXPECT_TRUE(c.tangent_points({kNaN, 1}).empty());
}

TEST(Circle, CommonTangents) {
  const Circle a{{0, 0}, 1};
  // Separate circles have two outer and two inner tangents. For the inner pair k is the sum of the
  // radii over the distance between centres: 2/3 here, and 1 for the touching circles below.
  EXPECT_EQ(a.common_tangents({{3, 0}, 1}).size(), 4u);
  EXPECT_TRUE(a.common_tangents({{0, 0}, 2}).empty());  // concentric
  // Touching from outside: k = 1 is past the limit, so only the outer pair.
  const auto touch = a.common_tangents({{2, 0}, 1});
  ASSERT_EQ(touch.size(), 2u);
  expect_near(touch[0].first, {0, 1});
  expect_near(touch[0].second, {2, 1});
  expect_near(touch[1].first, {0, -1});
  // Inner tangents of circles 3 apart touch on opposite sides.
  const auto all = a.common_tangents({{3, 0}, 1});
  for (const auto& [p, q] : all) {
    EXPECT_NEAR(p.length(), 1, 1e-12);
    EXPECT_NEAR(q.dist({3, 0}), 1, 1e-12);
    EXPECT_NEAR((q - p).dot(p), 0, 1e-12);  // the line touches, not crosses
  }
  // The outer pair comes first, so indices 2 and 3 are the inner tangents. With equal radii, the
  // touch point's offset from one centre is the negative of its partner's offset from the other.
  for (std::size_t i = 2; i < 4; ++i) expect_near(all[i].first, -(all[i].second - Vec2{3, 0}));
  EXPECT_TRUE(a.common_tangents({{kInf, 0}, 1}).empty());
}

// The arc is stored counter-clockwise whichever way the points run, so a clockwise triple has its
// ends swapped. (1, 0), (0, -1), (-1, 0) passes clockwise through the bottom and is stored from pi
// to 0.
TEST(Arc, FromThreePoints) {
  struct Case {
    Vec2 p0, p1, p2;
    double start, end;
  } cases[] = {
      {{1, 0}, {0, 1}, {-1, 0}, 0, kPi},
      {{1, 0}, {0, -1}, {-1, 0}, kPi, 0},
      {{-1, 0}, {0, 1}, {1, 0}, 0, kPi},
      {{0, 1}, {-1, 0}, {0, -1}, kPi / 2, 3 * kPi / 2},
  };
  for (const auto& c : cases) {
    const auto a = Arc::from_3_points(c.p0, c.p1, c.p2);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->start, c.start, 1e-12);
    EXPECT_NEAR(a->end, c.end, 1e-12);
    EXPECT_NEAR(a->radius, 1, 1e-12);
  }
  EXPECT_FALSE(Arc::from_3_points({0, 0}, {1, 0}, {2, 0}));
}

// The slack admits 5e-13 and refuses 1e-9 at both ends. Just below the start is the delicate side:
// counted counter-clockwise from the start, such an angle is almost a whole turn away.
TEST(Arc, ContainsAngleSlack) {
  const Arc a{{0, 0}, 1, 1, 2};
  EXPECT_TRUE(a.contains_angle(1));
  EXPECT_TRUE(a.contains_angle(2 + 5e-13));
  EXPECT_FALSE(a.contains_angle(2 + 1e-9));
  EXPECT_TRUE(a.contains_angle(1 - 5e-13));  // a hair below the start
  EXPECT_FALSE(a.contains_angle(1 - 1e-9));
  EXPECT_TRUE((Arc{{0, 0}, 1, 3, 3}.contains_angle(0.1)));  // whole circle
}

TEST(Arc, FromStartCenterEndAndClosest) {
  // The start point alone sets the radius. The end point gives just a direction, so (0, -7), seven
  // away from the centre, still yields radius 3 and the angle 3*pi/2.
  const Arc a = Arc::from_start_center_end({3, 0}, {0, 0}, {0, -7});
  EXPECT_EQ(a.radius, 3);
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.end, 3 * kPi / 2);
  const Arc upper{{0, 0}, 1, 0, kPi};
  // From the centre both ends are equally far: the start point wins.
  EXPECT_EQ(upper.closest({0, 0}), upper.start_point());
  expect_near(upper.closest({0, 5}), {0, 1});
  // Off the arc: the nearer end point.
  expect_near(upper.closest({-2, -1}), upper.end_point());
}

TEST(Arc, Bounds) {
  const Bounds2 q = Arc{{0, 0}, 1, 0, kPi / 2}.bounds();
  EXPECT_EQ(q.min, (Vec2{6.123233995736766e-17, 0}));
  EXPECT_EQ(q.max, (Vec2{1, 1}));
  const Bounds2 w = Arc{{1, 2}, 2, 3 * kPi / 2, kPi / 4}.bounds();  // crosses angle 0
  // Angle 0 lies inside the sweep from 270 to 45 degrees, so the right edge is 1 + 2 = 3 and not
  // the x of an end point. The left edge does come from the start point.
  expect_near(w.min, {1 + 2 * std::cos(3 * kPi / 2), 0});
  expect_near(w.max, {3, 2 + std::sqrt(2.0)});
  const Bounds2 full = Arc{{0, 0}, 1, 2, 2}.bounds();
  expect_near(full.min, {-1, -1});
  expect_near(full.max, {1, 1});
}

TEST(Ellipse, BoundsMatchDenseSampling) {
  const Ellipse cases[] = {
      {{1, 2}, {3, 1}, 0.4, 0, 0},
      {{0, 0}, {-2, 2}, 0.25, 0.5, 2.5},
      {{0, 0}, {0, 5}, 1, 4, 1},
  };
  for (const Ellipse& e : cases) {
    Bounds2 dense;
    const double s = e.span();
    // Samples are at most 2*pi / 100000 apart, so an extreme is missed by no more than 3.1e-5 in
    // the parameter. For the longest axis that costs about 5 * (3.1e-5)^2 / 2 = 2.5e-9, which fits
    // the 1e-8 allowed below.
    for (int i = 0; i <= 100000; ++i) dense.extend(e.point(e.start + s * i / 100000));
    const Bounds2 b = e.bounds();
    expect_near(b.min, dense.min, 1e-8);
    expect_near(b.max, dense.max, 1e-8);
  }
}

TEST(Ellipse, ParamOf) {
  const Ellipse round{{1, 1}, {2, 0}, 1, 0, 0};
  EXPECT_EQ(round.param_of({1, 3}), std::atan2(1.0, 0.0));
  EXPECT_EQ(round.param_of({1, -1}), norm_angle(std::atan2(-1.0, 0.0)));
  EXPECT_EQ(round.param_of({1, 1}), 0);
  EXPECT_EQ((Ellipse{{0, 0}, {0, 0}, 1, 0, 0}.param_of({1, 1})), 0);
  const Ellipse e{{0, 0}, {0, 2}, 0.5, 0, 0};
  EXPECT_NEAR(e.param_of(e.point(2.5)), 2.5, 1e-14);
}

TEST(Ellipse, ClosestOnFlattening) {
  const Ellipse e{{0, 0}, {4, 0}, 0.5, 0, 0};
  // The answer lies on a chord of the flattening, not on the curve itself.
  const Vec2 top = e.closest({0, 5});
  EXPECT_LT(top.dist({0, 2}), 0.05);
  EXPECT_LE(top.y, 2.0);
  const Vec2 near = e.closest({3, 3});
  EXPECT_NEAR(e.point(e.param_of(near)).dist(near), 0, 4 * 0.001 + 1e-9);
  // An arc: points beyond its ends snap to the nearest end.
  const Ellipse upper{{0, 0}, {4, 0}, 0.5, 0, kPi};
  expect_near(upper.closest({5, -3}), {4, 0}, 1e-12);
}

// Closest is the nearest point of the chords tessellate(major / 1000) gives,
// to the bit, whole ellipses and arcs alike.
TEST(Ellipse, ClosestIsTheNearestPointOfTheTessellation) {
  for (const Ellipse& e : {Ellipse{{1, 2}, {5, 3}, 0.3, 0.2, 5.9}, Ellipse{{0, 0}, {4, 0}, 0.5, 0, 0},
                           Ellipse{{-3, 1}, {0, 2}, 0.9, 4, 1}}) {
    std::vector<Vec2> pts;
    e.tessellate(pts, e.major.length() * 0.001);
    for (const Vec2 p : {Vec2{4, -3}, Vec2{0, 0}, Vec2{1, 2}, Vec2{-10, 7}, Vec2{5.5, 5.1}}) {
      Vec2 best = pts.front();
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec2 d = pts[i + 1] - pts[i];
        const double len_sq = d.length_sq();
        const double t = len_sq <= 1e-18 ? 0.0 : std::clamp((p - pts[i]).dot(d) / len_sq, 0.0, 1.0);
        const Vec2 q = pts[i] + d * t;
        // The strict comparison keeps the earlier chord on a tie. The library has to choose the
        // same way, since the results are compared without a tolerance.
        if (i == 0 || q.dist(p) < best.dist(p)) best = q;
      }
      EXPECT_EQ(e.closest(p), best) << p.x << "," << p.y;
    }
  }
}

// The second argument is a sweep, not an end parameter: from 1 by 0.5 on the unit circle measures
// 0.5. A negative sweep gives 0, as unusable input does.
TEST(Ellipse, ArcLength) {
  const Ellipse circle{{0, 0}, {1, 0}, 1, 0, 0};
  EXPECT_NEAR(circle.arc_length_from(0, kTau), kTau, 1e-12);
  EXPECT_NEAR(circle.arc_length_from(1, 0.5), 0.5, 1e-14);
  // Perimeter of a 2 x 1 ellipse (semi-axes), to the digits of the series.
  const Ellipse e{{0, 0}, {2, 0}, 0.5, 0, 0};
  EXPECT_NEAR(e.arc_length_from(0, kTau), 9.688448220547675, 1e-9);
  EXPECT_EQ(e.arc_length_from(kNaN, 1), 0);
  EXPECT_EQ(e.arc_length_from(0, -1), 0);
  EXPECT_EQ(e.arc_length_from(0, kInf), 0);
  // A huge sweep saturates the piece count at 512 instead of overflowing it.
  EXPECT_TRUE(std::isfinite(e.arc_length_from(0, 1e300)));
  EXPECT_EQ((Ellipse{{0, 0}, {kNaN, 0}, 1, 0, 0}.arc_length_from(0, 1)), 0);
}

TEST(Ellipse, ParamAtLength) {
  const Ellipse circle{{0, 0}, {1, 0}, 1, 0, 0};
  EXPECT_NEAR(*circle.param_at_length(0, kPi / 2), kPi / 2, 1e-12);
  // A negative length walks backwards from the start: 0.5 - 1 = -0.5 on the unit circle. Leaving
  // the result unwrapped means that result minus start is still the signed sweep.
  const auto back = circle.param_at_length(0.5, -1);
  ASSERT_TRUE(back);
  EXPECT_NEAR(*back, -0.5, 1e-12);  // not normalised
  const Ellipse e{{0, 0}, {2, 0}, 0.5, 0, 0};
  const double perimeter = e.arc_length_from(1, kTau);
  // The length has to stay short of a full perimeter in both directions; exactly one turn already
  // gives no result.
  EXPECT_FALSE(e.param_at_length(1, perimeter));
  EXPECT_FALSE(e.param_at_length(1, -perimeter));
  EXPECT_FALSE(e.param_at_length(kNaN, 1));
  const double t = *e.param_at_length(1, 3);
  EXPECT_NEAR(e.arc_length_from(1, t - 1), 3, 1e-9);
  EXPECT_FALSE((Ellipse{{0, 0}, {0, 0}, 1, 0, 0}.param_at_length(0, 0)));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
