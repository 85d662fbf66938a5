// Region operations: area, perimeter, box, mass properties and re-nesting.
#include "doc/region_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
// NaN compares unequal to everything, itself included, and each ordering test with it is false, so
// a loop made of it gives no usable inside or outside.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lists the corners anticlockwise from the lower left one. With `ccw` false the order is reversed,
// which keeps the shape but flips the sign of a shoelace sum.
HatchLoop square(Vec2 lo, double side, bool outer, bool ccw = true) {
  std::vector<Vec2> pts{lo, {lo.x + side, lo.y}, {lo.x + side, lo.y + side}, {lo.x, lo.y + side}};
  if (!ccw) std::reverse(pts.begin(), pts.end());
  HatchLoop l;
  // The first zero after the point is the bulge, so every side is straight.
  for (Vec2 p : pts) l.vertices.push_back({p, 0, 0, 0});
  l.outer = outer;
  return l;
}

TEST(RegionOps, SquareWithHoleWhateverTheWinding) {
  for (const bool outer_ccw : {true, false}) {
    for (const bool hole_ccw : {true, false}) {
      Region r;
      r.loops = {square({0, 0}, 10, true, outer_ccw), square({3, 3}, 4, false, hole_ccw)};
      // 10 × 10 less the 4 × 4 hole is 84. The perimeter counts the hole's edge too: 40 + 16 = 56.
      EXPECT_DOUBLE_EQ(area(r), 84);
      EXPECT_DOUBLE_EQ(perimeter(r), 56);
      const RegionProps p = props(r);
      EXPECT_DOUBLE_EQ(p.area, 84);
      EXPECT_NEAR(p.centroid.x, 5, 1e-12);
      EXPECT_NEAR(p.centroid.y, 5, 1e-12);
      // About the centroid, 10⁴/12 − 4⁴/12 = 812. The hole shares the square's centre, (5, 5), so
      // no shift term is needed.
      EXPECT_NEAR(p.ixx_centroid, 812, 1e-9);
      EXPECT_NEAR(p.iyy_centroid, 812, 1e-9);
      EXPECT_NEAR(p.ixy_centroid, 0, 1e-9);
      // About the origin: ∫y² over the square minus the hole's.
      EXPECT_NEAR(p.ixx, 10000.0 / 3 - (4 * (343.0 - 27.0) / 3), 1e-9);
      EXPECT_EQ(p.bounds, (geom::Bounds2{{0, 0}, {10, 10}}));
    }
  }
}

TEST(RegionOps, BulgedSideIsExactInAreaAndFlattenedInMoments) {
  // A 2 by 2 square whose top side bulges out into a half disc of radius 1.
  HatchLoop l;
  // The bulge of 1 on (2, 2) shapes the edge leaving it towards (0, 2). A bulge is the tangent of
  // a quarter of the arc's angle, so 1 gives a half circle.
  l.vertices = {{{0, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}, {{2, 2}, 1, 0, 0}, {{0, 2}, 0, 0, 0}};
  l.outer = true;
  Region r{{l}};
  const double exact = 4 + geom::kPi / 2;
  EXPECT_DOUBLE_EQ(area(r), exact);
  const RegionProps p = props(r);
  EXPECT_DOUBLE_EQ(p.area, exact);
  EXPECT_NEAR(p.centroid.x, 1, 1e-9);
  // The half disc lifts the centroid above the square's centre.
  const double cy = (4 * 1 + geom::kPi / 2 * (2 + 4 / (3 * geom::kPi))) / exact;
  // The looser tolerance allows for the arc being flattened for the moments. The expected height
  // is about 1.4016.
  EXPECT_NEAR(p.centroid.y, cy, 1e-4);
  EXPECT_DOUBLE_EQ(perimeter(r), 6 + geom::kPi);
  // The arc stays one segment beside the three straight sides.
  EXPECT_EQ(segments(r).size(), 4u);
}

TEST(RegionOps, EmptyRegion) {
  const Region r;
  EXPECT_EQ(area(r), 0);
  EXPECT_EQ(perimeter(r), 0);
  EXPECT_FALSE(bounds(r).is_valid());
  // With no area to divide by, the centroid must still be exactly zero; a NaN would fail this
  // comparison.
  EXPECT_EQ(props(r).centroid, (Vec2{0, 0}));
  EXPECT_TRUE(segments(r).empty());
}

TEST(RegionOps, Renest) {
  struct Case {
    const char* name;
    std::vector<HatchLoop> loops;
    std::vector<bool> want;
  };
  HatchLoop dot;  // every point the same
  dot.vertices = {{{5, 5}, 0, 0, 0}, {{5, 5}, 0, 0, 0}, {{5, 5}, 0, 0, 0}};
  HatchLoop single;  // one point: no edge to take a test point from
  single.vertices = {{{5, 5}, 0, 0, 0}};
  HatchLoop nan_loop;
  nan_loop.vertices = {{{kNaN, 0}, 0, 0, 0}, {{1, kNaN}, 0, 0, 0}, {{kNaN, kNaN}, 0, 0, 0}};
  // The flags follow nesting depth: even depths are outer, odd ones are holes. In "nested" the
  // depths are 0, 1 and 2, and the starting flags are all wrong, so each must be changed. The
  // degenerate loops end up outer, even where their points lie inside the square.
  const Case cases[] = {
      {"nested", {square({0, 0}, 10, false), square({1, 1}, 8, true), square({2, 2}, 6, false)}, {true, false, true}},
      {"nested, listed inside out",
       {square({2, 2}, 6, false), square({0, 0}, 10, false, false), square({1, 1}, 8, true)},
       {true, true, false}},
      {"disjoint", {square({0, 0}, 1, false), square({5, 5}, 1, false)}, {true, true}},
      {"coincident points", {square({0, 0}, 10, true), dot}, {true, true}},
      {"a single point", {square({0, 0}, 10, true), single}, {true, true}},
      {"non-finite loop", {square({0, 0}, 10, true), nan_loop}, {true, true}},
  };
  for (const Case& c : cases) {
    Region r{c.loops};
    renest(r);
    std::vector<bool> got;
    for (const auto& l : r.loops) got.push_back(l.outer);
    EXPECT_EQ(got, c.want) << c.name;
  }
  // Uses the case with a clockwise loop listed out of nesting order, to show that renest leaves
  // the loop order, winding and points as they were.
  Region r{cases[1].loops};
  renest(r);
  for (std::size_t i = 0; i < r.loops.size(); ++i) EXPECT_EQ(r.loops[i].vertices, cases[1].loops[i].vertices);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
