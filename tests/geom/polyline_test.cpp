/*
 * Checks polylines whose vertices carry a bulge for the span that starts there, turning it into an
 * arc. bulge_to_arc is tested first, since the measures of a whole polyline rest on its choice
 * between arc and straight edge. Segments, length, area, bounds and flattening then have to agree
 * on that choice, on the direction of travel and on which spans are dropped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/curve.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_near(Vec2 got, Vec2 want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// The corners run counter-clockwise, so the area is positive. b0 bends the bottom edge, while b3
// belongs to the closing edge from (0, 1) to (0, 0) and has an effect just when closed is true.
Polyline square(bool closed, double b0 = 0, double b3 = 0) {
  return {{{{0, 0}, b0}, {{1, 0}}, {{1, 1}}, {{0, 1}, b3}}, closed};
}

TEST(BulgeToArc, HalfCircles) {
  // A bulge is the tangent of a quarter of the included angle, so 1 gives 4 * atan(1) = pi, a half
  // circle. Positive means counter-clockwise travel, which bends the span to the right of the
  // chord, here downwards.
  const auto lower = bulge_to_arc({0, 0}, {2, 0}, 1);
  ASSERT_TRUE(lower);
  expect_near(lower->arc.center, {1, 0});
  EXPECT_EQ(lower->arc.radius, 1);
  EXPECT_NEAR(lower->arc.start, kPi, 1e-15);
  EXPECT_NEAR(lower->arc.end, 0, 1e-15);
  EXPECT_TRUE(lower->ccw);
  const Segment down{*lower};
  expect_near(down.at(0.5), {1, -1});

  const auto upper = bulge_to_arc({0, 0}, {2, 0}, -1);
  ASSERT_TRUE(upper);
  // The stored arc still runs counter-clockwise, from (2, 0) to (0, 0). The false flag reverses
  // travel, so the segment starts at the arc's stored end.
  EXPECT_NEAR(upper->arc.start, 0, 1e-15);
  EXPECT_NEAR(upper->arc.end, kPi, 1e-15);
  EXPECT_FALSE(upper->ccw);
  const Segment up{*upper};
  expect_near(up.start(), {0, 0});
  expect_near(up.at(0.5), {1, 1});
  expect_near(up.end(), {2, 0});
  expect_near(up.tangent(0), {0, 1});  // leaves (0, 0) upwards, clockwise
}

TEST(BulgeToArc, StraightAndDegenerateSpans) {
  struct Case {
    const char* what;
    Vec2 p1;
    double bulge;
  } cases[] = {
      {"bulge below 1e-12", {2, 0}, 1e-13},
      // An included angle of 1e-9 or less would read as a whole circle of
      // radius ~1e9: such spans are straight.
      {"bulge 1e-11", {2, 0}, 1e-11},
      {"bulge 2.5e-10", {2, 0}, 2.5e-10},
      {"NaN bulge", {2, 0}, kNaN},
      {"zero chord", {0, 0}, 1},
      {"chord 1e-9", {1e-9, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_FALSE(bulge_to_arc({0, 0}, c.p1, c.bulge)) << c.what;
  // Just past the flatness limit the span is a real (very flat) arc.
  const auto flat = bulge_to_arc({0, 0}, {2, 0}, 2.6e-10);
  // For tiny bulges the included angle is about 4 times the bulge: 2.5e-10 gives the 1e-9 limit
  // and stays straight, while 2.6e-10 gives 1.04e-9 and passes.
  ASSERT_TRUE(flat);
  EXPECT_GT(flat->arc.sweep(), 1e-9);
  EXPECT_LT(flat->arc.sweep(), 2e-9);
}

TEST(BulgeToArc, LargeBulgePutsCentreBeyondChord) {
  const auto a = bulge_to_arc({0, 0}, {2, 0}, 2);
  ASSERT_TRUE(a);
  // The centre sits (1 - b*b) / (2*b) half-chords to the left of the chord: -0.75 for a bulge of 2
  // and +0.75 for 0.5. The sign flips at 1, the half circle.
  EXPECT_LT(a->arc.center.y, 0);  // the arc's bulk lies below the chord
  EXPECT_NEAR(a->arc.sweep(), 4 * std::atan(2.0), 1e-12);
  expect_near(Segment{*a}.start(), {0, 0});
  expect_near(Segment{*a}.end(), {2, 0});
  const auto small = bulge_to_arc({0, 0}, {2, 0}, 0.5);
  EXPECT_GT(small->arc.center.y, 0);
}

TEST(Polyline, Area) {
  struct Case {
    const char* what;
    Polyline pl;
    double area;
  } cases[] = {
      {"closed square", square(true), 1},
      {"clockwise square", {{{{0, 0}}, {{0, 1}}, {{1, 1}}, {{1, 0}}}, true}, -1},
      {"half disc below the first edge", square(true, 1), 1 + kPi / 8},
      {"clockwise bulge cuts in", square(true, -1), 1 - kPi / 8},
      {"open square: closing chord implied", square(false), 1},
      {"open: last bulge does not count", square(false, 0, 1), 1},
      {"closed: last bulge counts", square(true, 0, 1), 1 + kPi / 8},
      {"nearly flat bulge", square(true, 1e-10), 1},
      {"empty", {}, 0},
      {"one vertex", {{{{3, 4}, 1}}, true}, 0},
  };
  // A bulge of 1 on a unit edge adds or removes half a disc of radius 0.5, which is pi / 8. An
  // open polyline is closed by a straight chord, so the last vertex's bulge has no span to bend.
  for (const auto& c : cases) EXPECT_NEAR(c.pl.area(), c.area, 1e-14) << c.what;
}

TEST(Polyline, LengthAndBounds) {
  const Polyline sq = square(true, 1);
  EXPECT_NEAR(sq.len(), 3 + kPi / 2, 1e-14);
  const Bounds2 b = sq.bounds();
  expect_near(b.min, {0, -0.5}, 1e-15);
  expect_near(b.max, {1, 1});
  // A nearly straight span stays a straight edge in every measure.
  const Polyline flat = square(true, 1e-10);
  EXPECT_NEAR(flat.len(), 4, 1e-14);
  EXPECT_EQ(flat.bounds(), (Bounds2{{0, 0}, {1, 1}}));
  // Four corners plus the first one repeated to close the loop.
  EXPECT_EQ(flat.tessellate(0.01).size(), 5u);
  ASSERT_EQ(flat.segments().size(), 4u);
  EXPECT_TRUE(flat.segments()[0].line());
}

TEST(Polyline, EmptyAndSingleVertex) {
  const Polyline empty;
  EXPECT_TRUE(empty.segments().empty());
  EXPECT_TRUE(empty.tessellate(0.1).empty());
  EXPECT_EQ(empty.len(), 0);
  EXPECT_FALSE(empty.bounds().is_valid());
  const Polyline one{{{{3, 4}, 1}}, false};
  EXPECT_TRUE(one.segments().empty());
  EXPECT_EQ(one.tessellate(0.1), (std::vector<Vec2>{{3, 4}}));
  EXPECT_EQ(one.bounds(), (Bounds2{{3, 4}, {3, 4}}));
  // Closed, the single vertex has a span to itself: skipped when straight,
  // kept as a zero-length line when it carries a bulge.
  EXPECT_TRUE((Polyline{{{{3, 4}}}, true}.segments().empty()));
  const auto segs = Polyline{{{{3, 4}, 1}}, true}.segments();
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0], (Segment{Line{{3, 4}, {3, 4}}}));
}

// Spans that touch a NaN or infinite vertex are degenerate and left out,
// bulged or not; the other spans keep their shape.
TEST(Polyline, NonFiniteVerticesLeaveTheirSpansOut) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const double bulge : {0.0, 1.0}) {
    // The NaN vertex spoils the spans on both sides of it and the infinite one spoils the last, so
    // one of four spans is left.
    const Polyline pl{{{{0, 0}}, {{1, 0}, bulge}, {{kNaN, 5}, bulge}, {{2, 2}}, {{kInf, 0}}}, false};
    const auto segs = pl.segments();
    ASSERT_EQ(segs.size(), 1u) << bulge;
    EXPECT_EQ(segs[0], (Segment{Line{{0, 0}, {1, 0}}}));
    EXPECT_TRUE(std::isfinite(pl.len())) << bulge;
  }
}

TEST(Polyline, DuplicateVerticesLeaveNoTrace) {
  const Polyline pl{{{{0, 0}}, {{1, 0}}, {{1, 0}}, {{1, 1}}}, false};
  EXPECT_EQ(pl.segments().size(), 2u);
  EXPECT_EQ(pl.tessellate(0.1), (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}));
}

TEST(Polyline, TessellationFollowsTravel) {
  const Polyline pl{{{{0, 0}, -1}, {{2, 0}}, {{2, -1}}}, false};
  const auto pts = pl.tessellate(0.01);
  expect_near(pts.front(), {0, 0});
  EXPECT_EQ(pts.back(), (Vec2{2, -1}));
  // The range leaves out the start and the joint at (2, 0), where rounding could put y a hair
  // below 0, and the final vertex at y = -1. The next loop shows that the joint is not stored
  // twice.
  for (std::size_t i = 1; i + 2 < pts.size(); ++i) EXPECT_GE(pts[i].y, 0) << i;  // over the top
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) EXPECT_GT(pts[i].dist(pts[i + 1]), 1e-9);
}

TEST(Segment, ClockwiseArcFlattensFromStoredEnd) {
  const Segment s{DirectedArc{Arc{{0, 0}, 1, 0, kPi / 2}, false}};
  std::vector<Vec2> pts{{9, 9}};
  s.tessellate(pts, 0.01);
  EXPECT_EQ(pts[0], (Vec2{9, 9}));  // earlier points are left alone
  expect_near(pts[1], {0, 1});
  expect_near(pts.back(), {1, 0});
  expect_near(s.start(), {0, 1});
  expect_near(s.tangent(1), {0, -1});
  const Segment l{Line{{0, 0}, {0, 2}}};
  EXPECT_EQ(l.at(0.25), (Vec2{0, 0.5}));
  // The tangent has unit length although the line is 2 long.
  EXPECT_EQ(l.tangent(0.3), (Vec2{0, 1}));
}

TEST(Shoelace, SignedLoopArea) {
  // The loop closes itself, so the first point is not repeated. Counter-clockwise loops are
  // positive and clockwise ones negative.
  EXPECT_EQ(shoelace({{0, 0}, {1, 1}, {2, 2}}), 0);
  EXPECT_EQ(shoelace({{0, 0}, {1, 0}}), 0);
  EXPECT_EQ(shoelace({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4);
  EXPECT_EQ(shoelace({{0, 0}, {0, 2}, {2, 0}}), -2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
