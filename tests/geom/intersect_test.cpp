/*
 * Checks the crossing routines from plain lines and circles up to intersect_segments_ext, which
 * takes lines and arcs in either order. Without extension a point has to lie on both pieces; with
 * it, lines count as infinite and arcs as whole circles. The cases fix the tolerances at ends and
 * tangents, the order of the returned points, and the empty result for parallel, degenerate or
 * non-finite input.
 */
#include "geom/intersect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kavrel::geom::intersect {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_near(Vec2 got, Vec2 want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// A crossing may overshoot an end by about 1e-9: 0.5e-9 is accepted and 2e-9 is not. Overlapping
// collinear lines share many points, so they report none, just as parallel ones do.
TEST(LineLine, Segments) {
  struct Case {
    const char* what;
    Line a, b;
    std::optional<Vec2> want;
  } cases[] = {
      {"plain cross", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, Vec2{1, 1}},
      {"shared end point", {{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, Vec2{1, 0}},
      {"0.5e-9 past the end still meets", {{0, 0}, {1, 0}}, {{1 + 0.5e-9, -1}, {1 + 0.5e-9, 1}}, Vec2{1 + 0.5e-9, 0}},
      {"2e-9 past the end does not", {{0, 0}, {1, 0}}, {{1 + 2e-9, -1}, {1 + 2e-9, 1}}, std::nullopt},
      {"2e-9 before the start does not", {{0, 0}, {1, 0}}, {{-2e-9, -1}, {-2e-9, 1}}, std::nullopt},
      {"collinear overlap", {{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, std::nullopt},
      {"parallel", {{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}, std::nullopt},
      {"zero length", {{1, 1}, {1, 1}}, {{0, 0}, {2, 2}}, std::nullopt},
      {"NaN end", {{0, 0}, {kNaN, 2}}, {{0, 2}, {2, 0}}, std::nullopt},
      {"lines that would cross beyond both", {{0, 0}, {1, 1}}, {{3, 0}, {2, 1}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = line_line(c.a, c.b);
    // Stopping here when the two disagree matters, because the next line reads both optionals once
    // got holds a point.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) expect_near(*got, *c.want);
  }
}

TEST(LineLine, InfiniteLinesKeepPositions) {
  const auto hit = line_line_infinite({0, 0}, {1, 1}, {3, 0}, {2, 1});
  ASSERT_TRUE(hit);
  expect_near(hit->p, {1.5, 1.5});
  // The same pair is refused as segments above. Here t and u are positions along the two lines
  // with 1 at the second point, so 1.5 means half a length past the end on both.
  EXPECT_DOUBLE_EQ(hit->t, 1.5);
  EXPECT_DOUBLE_EQ(hit->u, 1.5);
  EXPECT_FALSE(line_line_infinite({0, 0}, {1, 0}, {5, 1}, {-3, 1}));
}

// Non-finite input gives no point, never a NaN or infinite one.
TEST(LineLine, NonFiniteInputGivesNoPoint) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(line_line_infinite({kNaN, 3}, {kNaN, 4}, {0, 0}, {1, 0}));
  EXPECT_FALSE(line_line_infinite({0, 0}, {kInf, 1}, {0, 1}, {1, 1}));
  // Both points are at x = infinity, and infinity minus infinity is NaN, so the direction itself
  // is unusable.
  EXPECT_FALSE(line_line_infinite({0, 0}, {1, 1}, {kInf, 0}, {kInf, 1}));
  EXPECT_FALSE(line_line({{kNaN, 3}, {kNaN, 4}}, {{0, 0}, {1, 0}}));
  const Segment nan_line{Line{{kNaN, 3}, {kNaN, 4}}};
  const Segment inf_line{Line{{0, 0}, {kInf, 1}}};
  const Segment x_axis{Line{{0, 0}, {1, 0}}};
  const Segment arc{DirectedArc{Arc{{0, 0}, 1, 0, 3}, true}};
  for (const bool extend : {false, true}) {
    EXPECT_TRUE(intersect_segments_ext(nan_line, x_axis, extend).empty()) << extend;
    EXPECT_TRUE(intersect_segments_ext(inf_line, x_axis, extend).empty()) << extend;
    EXPECT_TRUE(intersect_segments_ext(nan_line, arc, extend).empty()) << extend;
  }
}

TEST(LineCircle, Cases) {
  const Circle unit{{0, 0}, 1};
  // Through the centre: two points on both sides of the foot, by increasing t.
  const auto two = line_circle({{-2, 0}, {2, 0}}, unit);
  ASSERT_EQ(two.size(), 2u);
  expect_near(two[0].p, {-1, 0});
  // The line is 4 long and meets the circle 1 after its start, hence t = 1 / 4.
  EXPECT_DOUBLE_EQ(two[0].t, 0.25);
  expect_near(two[1].p, {1, 0});
  EXPECT_DOUBLE_EQ(two[1].t, 0.75);
  // Unclamped positions: the segment stops short of the circle.
  const auto outside = line_circle({{2, 0}, {3, 0}}, unit);
  ASSERT_EQ(outside.size(), 2u);
  // The far side of the circle at x = -1 comes first: (-1 - 2) / 1 = -3. Callers that want the
  // segment alone have to test t themselves.
  EXPECT_DOUBLE_EQ(outside[0].t, -3);
  // A hair inside the radius reads as a tangent.
  const auto tangent = line_circle({{-1, 1 - 1e-13}, {1, 1 - 1e-13}}, unit);
  // Strictly, the line cuts the circle at x = ±sqrt(2e-13), about ±4.5e-7. Reporting the foot once
  // avoids two nearly equal points for what is a touch within rounding.
  ASSERT_EQ(tangent.size(), 1u);
  expect_near(tangent[0].p, {0, 1 - 1e-13});
  EXPECT_TRUE(line_circle({{-1, 1.001}, {1, 1.001}}, unit).empty());
  EXPECT_TRUE(line_circle({{0.5, 0}, {0.5, 1e-10}}, unit).empty());  // squared length < 1e-18
  EXPECT_TRUE(line_circle({{-2, 0}, {2, 0}}, {{0, 0}, kNaN}).empty());
}

TEST(CircleCircle, Cases) {
  EXPECT_TRUE(circle_circle({{0, 0}, 1}, {{0, 0}, 1}).empty());  // identical
  EXPECT_TRUE(circle_circle({{0, 0}, 1}, {{3, 0}, 1}).empty());  // apart
  EXPECT_TRUE(circle_circle({{0, 0}, 5}, {{1, 0}, 1}).empty());  // nested
  EXPECT_TRUE(circle_circle({{0, 0}, -1}, {{1, 0}, 1}).empty());
  const auto touch = circle_circle({{0, 0}, 1}, {{2, 0}, 1});
  ASSERT_EQ(touch.size(), 1u);
  expect_near(touch[0], {1, 0});
  const auto two = circle_circle({{0, 0}, 1}, {{1, 0}, 1});
  ASSERT_EQ(two.size(), 2u);
  // The circles cross halfway between the centres, at a height of sqrt(1 - 0.25). The point to the
  // left of the direction from the first centre to the second comes first.
  expect_near(two[0], {0.5, std::sqrt(3.0) / 2});
  expect_near(two[1], {0.5, -std::sqrt(3.0) / 2});
  // Huge sizes are scaled before squaring.
  const auto big = circle_circle({{0, 0}, 1e200}, {{1e200, 0}, 1e200});
  // Squaring 1e200 directly would give 1e400, which overflows a double to infinity.
  ASSERT_EQ(big.size(), 2u);
  EXPECT_NEAR(big[0].x / 1e200, 0.5, 1e-15);
}

Segment line_seg(Vec2 a, Vec2 b) { return {Line{a, b}}; }
// The angles s and e describe the stored arc, which runs counter-clockwise; ccw just says which
// way the segment is travelled.
Segment arc_seg(Vec2 c, double r, double s, double e, bool ccw = true) { return {DirectedArc{Arc{c, r, s, e}, ccw}}; }

TEST(SegmentsExt, WithAndWithoutExtension) {
  struct Case {
    const char* what;
    Segment a, b;
    std::size_t plain, extended;
  } cases[] = {
      {"lines crossing", line_seg({0, 0}, {2, 2}), line_seg({0, 2}, {2, 0}), 1, 1},
      {"lines short of each other", line_seg({0, 0}, {1, 0}), line_seg({3, 1}, {3, 2}), 0, 1},
      {"parallel lines", line_seg({0, 0}, {1, 0}), line_seg({0, 1}, {1, 1}), 0, 0},
      {"line stops short of an arc", line_seg({-5, 0}, {-3, 0}), arc_seg({0, 0}, 1, 0, kPi / 2), 0, 2},
      {"line through the arc's missing part", line_seg({-2, 0}, {2, 0}), arc_seg({0, 0}, 1, kPi / 4, 3 * kPi / 4), 0,
       2},
      {"arc first, then line", arc_seg({0, 0}, 1, 0, kPi), line_seg({0, -2}, {0, 2}), 1, 2},
      {"arcs of crossing circles, pieces apart", arc_seg({0, 0}, 1, kPi, 3 * kPi / 2),
       arc_seg({1, 0}, 1, 0, kPi / 4), 0, 2},
      {"arcs that cross once", arc_seg({0, 0}, 1, 0, kPi / 2), arc_seg({1, 0}, 1, kPi / 2, kPi), 1, 2},
      // The clockwise flag plays no part: the stored arc is used.
      {"clockwise arc", arc_seg({0, 0}, 1, 0, kPi / 2, false), arc_seg({1, 0}, 1, kPi / 2, kPi), 1, 2},
      {"negative radius enters as its size", line_seg({0, -2}, {0, 2}), arc_seg({0, 0}, -1, 0, kPi), 1, 2},
  };
  // Take the arc first, then line case: x = 0 meets the unit circle at (0, 1) and (0, -1), and the
  // upper half holds one of them, so the counts are 1 and 2. A radius of -1 is used as 1 here,
  // whereas circle_circle returns nothing for it.
  for (const auto& c : cases) {
    EXPECT_EQ(intersect_segments_ext(c.a, c.b, false).size(), c.plain) << c.what;
    EXPECT_EQ(intersect_segments_ext(c.a, c.b, true).size(), c.extended) << c.what;
  }
}

TEST(SegmentsExt, PointsFollowTheLine) {
  // Ordered along the line whichever operand comes first.
  const Segment line = line_seg({2, 0}, {-2, 0});
  const Segment circle = arc_seg({0, 0}, 1, 0, 0);
  for (const auto& pts : {intersect_segments_ext(line, circle, false), intersect_segments_ext(circle, line, false)}) {
    ASSERT_EQ(pts.size(), 2u);
    expect_near(pts[0], {1, 0});
    expect_near(pts[1], {-1, 0});
  }
}

TEST(SegmentsExt, CrossingAtTheArcStartAngle) {
  // The crossing lies at angle 0, a hair below the arc's start: the 1e-12
  // slack of the on-arc test accepts it.
  const auto pts = intersect_segments_ext(line_seg({0, 0}, {2, 0}), arc_seg({0, 0}, 1, 1e-13, kPi / 2), false);
  // The circle's other crossing, (-1, 0), lies behind the segment's start and drops out. A start
  // of 1e-13 is within the slack; 1e-10 in the next check is a hundred times too large.
  ASSERT_EQ(pts.size(), 1u);
  expect_near(pts[0], {1, 0});
  EXPECT_TRUE(intersect_segments_ext(line_seg({0, 0}, {2, 0}), arc_seg({0, 0}, 1, 1e-10, kPi / 2), false).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom::intersect
