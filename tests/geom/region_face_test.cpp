// Faces of the boundary graph: picked boundaries, islands, outlines and
// interior points.
#include "geom/region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

using Polylines = std::vector<std::vector<Vec2>>;
using Poly = std::vector<Vec2>;
using Ids = std::vector<std::uint64_t>;

// Gives a closed ring of five points whose last point repeats the first, counter-clockwise when x0
// < x1 and y0 < y1.
std::vector<Vec2> square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Loops are compared point by point, so the start matters too. It is the lower end of the edge met
// going right from the pick: from (5, 5) in the plain square that edge is x = 10, so the loop
// starts at (10, 0). Sources are indices into the input polylines.
TEST(RegionBoundary, SquareWithIsland) {
  struct Case {
    Polylines in;
    Vec2 pick;
    Poly outer;
    std::vector<Island> islands;
    Ids sources;
  } cases[] = {
      {{square(0, 0, 10, 10)}, {5, 5}, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}, {0}},
      {{square(0, 0, 10, 10), square(4, 4, 6, 6)},
       {2, 5},
       {{10, 0}, {10, 10}, {0, 10}, {0, 0}},
       {{{{6, 4}, {6, 6}, {4, 6}, {4, 4}}, {1}}},
       {0}},
      {{square(0, 0, 10, 10), square(4, 4, 6, 6)}, {5, 5}, {{6, 4}, {6, 6}, {4, 6}, {4, 4}}, {}, {1}},
  };
  // From (2, 5) the island's edge x = 4 is met before x = 10, yet the big square must come out as
  // the outer loop. From (5, 5) inside the small square, that square is itself the outer loop and
  // has no islands.
  for (const auto& c : cases) {
    const auto r = region::boundary_at_gap(c.in, c.pick, 1e-9, 0.0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outer, c.outer);
    // The sizes must agree before the loop below indexes r->islands.
    ASSERT_EQ(r->islands.size(), c.islands.size());
    for (std::size_t i = 0; i < c.islands.size(); ++i) {
      EXPECT_EQ(r->islands[i].points, c.islands[i].points);
      EXPECT_EQ(r->islands[i].sources, c.islands[i].sources);
    }
    EXPECT_EQ(r->sources, c.sources);
  }
}

// To the right of (20, 5) there are no edges at all. To the right of (-1, 5) there are several,
// but no loop they form contains the pick.
TEST(RegionBoundary, NothingAroundThePick) {
  const Polylines in{square(0, 0, 10, 10), square(4, 4, 6, 6)};
  EXPECT_FALSE(region::boundary_at_gap(in, {20, 5}, 1e-9, 0.0));
  EXPECT_FALSE(region::boundary_at_gap(in, {-1, 5}, 1e-9, 0.0));
  EXPECT_FALSE(region::enclosing_loop_gap(in, {20, 5}, 1e-9, 0.0));
  EXPECT_FALSE(region::boundary_at_gap(Polylines{}, {5, 5}, 1e-9, 0.0));
}

TEST(RegionBoundary, SpikeRunsInAndBack) {
  // A line from the middle of the bottom edge up into the area: the loop
  // runs out along it and back; area and inside test are unchanged.
  const Polylines in{square(0, 0, 10, 10), {{5, 0}, {5, 3}}};
  // The junction (5, 0) appears twice, before and after the spike's tip.
  const Poly want{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}, {5, 3}, {5, 0}};
  const auto r = region::boundary_at_gap(in, {2, 5}, 1e-9, 0.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outer, want);
  // The run up the spike and the run back add opposite terms to the area sum, so the 10 by 10
  // square still gives 100.
  EXPECT_DOUBLE_EQ(region::signed_area(r->outer), 100.0);
  EXPECT_EQ(r->sources, (Ids{0, 1}));
  // Picked beside the spike, the walk starts on it but finds the same face.
  const auto beside = region::enclosing_loop_gap(in, {2, 1}, 1e-9, 0.0);
  ASSERT_TRUE(beside);
  // The same seven points as above, rotated: going right from (2, 1) meets the spike at (5, 1),
  // whose lower end is (5, 0).
  EXPECT_EQ(*beside, (Poly{{5, 0}, {5, 3}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
}

// An island must be a closed part of its own, strictly inside the loop. Sharing even part of the
// boundary joins it to the outer part, and an open curve encloses nothing. A closed part with a
// loose tail still counts.
TEST(RegionBoundary, WhatIsNoIsland) {
  const Poly big = square(0, 0, 10, 10);
  struct Case {
    const char* name;
    Polylines in;
    std::size_t islands;
  } cases[] = {
      {"touches the boundary", {big, square(0, 4, 2, 6)}, 0},
      {"crosses the boundary", {big, square(8, 4, 12, 6)}, 0},
      {"open curve", {big, {{3, 3}, {5, 7}, {7, 3}}}, 0},
      {"closed with a tail", {big, square(6, 6, 8, 8), {{8, 8}, {9, 9}}}, 1},
      {"outside the loop", {big, square(20, 4, 22, 6)}, 0},
  };
  for (const auto& c : cases) {
    const auto r = region::boundary_at_gap(c.in, {1, 1}, 1e-9, 0.0);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->islands.size(), c.islands) << c.name;
  }
  // Index 3 is the tailed square in the table above, so the order of the cases matters here.
  const auto tail = region::boundary_at_gap(cases[3].in, {1, 1}, 1e-9, 0.0);
  ASSERT_TRUE(tail);
  // The tail is gone from the outline, as (9, 9) is not in it, but its polyline 2 is still listed
  // among the sources.
  EXPECT_EQ(tail->islands[0].points, (Poly{{8, 6}, {8, 8}, {6, 8}, {6, 6}}));
  EXPECT_EQ(tail->islands[0].sources, (Ids{1, 2}));
}

// The boundary is deliberately not the first polyline, so its source is 1. The innermost square
// lies inside another island and is still reported, and the islands come in input order.
TEST(RegionBoundary, NestedIslandsEachReported) {
  const Polylines in{square(10, 10, 90, 90), square(0, 0, 100, 100), square(20, 20, 80, 80)};
  const auto r = region::boundary_at_gap(in, {5, 50}, 1e-9, 0.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sources, (Ids{1}));
  ASSERT_EQ(r->islands.size(), 2u);
  EXPECT_EQ(r->islands[0].sources, (Ids{0}));
  EXPECT_EQ(r->islands[1].sources, (Ids{2}));
}

TEST(RegionBoundary, IslandCap) {
  Polylines in{square(0, 0, 1000, 1000)};
  // Squares 10 wide at a pitch of 14 leave gaps of 4, so none touch. The last column ends at 5 +
  // 69 · 14 + 10 = 981 and the last row at 5 + 58 · 14 + 10 = 827, both inside the 1000 square.
  for (int i = 0; i < 4100; ++i) {
    const double x = 5 + (i % 70) * 14;
    const double y = 5 + (i / 70) * 14;
    in.push_back(square(x, y, x + 10, y + 10));
  }
  const auto r = region::boundary_at_gap(in, {1, 1}, 1e-9, 0.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->islands.size(), region::kMaxIslands);
  // The big square is polyline 0, so small square i has source i + 1. A last source of 4096 means
  // that the first 4096 islands were kept and the last four dropped.
  EXPECT_EQ(r->islands.back().sources, (Ids{4096}));
}

TEST(RegionBoundary, GapClosesTheLoop) {
  // Each pair of loose ends, such as (0.5, 0) and (0, 0.5), is √0.5 ≈ 0.707 apart. A gap of 1.0
  // bridges both and a gap of 0.7 neither. The bridges run straight between the ends, so (0, 0)
  // and (10, 10) are not in the loop.
  const Polylines ells{{{0.5, 0}, {10, 0}, {10, 9.5}}, {{9.5, 10}, {0, 10}, {0, 0.5}}};
  const auto r = region::boundary_at_gap(ells, {5, 5}, 1e-9, 1.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outer, (Poly{{10, 0}, {10, 9.5}, {9.5, 10}, {0, 10}, {0, 0.5}, {0.5, 0}}));
  EXPECT_EQ(r->sources, (Ids{0, 1}));
  EXPECT_FALSE(region::boundary_at_gap(ells, {5, 5}, 1e-9, 0.7));
}

TEST(RegionOuterFace, TriesAtMost64Crossings) {
  // Open segments between the pick and the square each give a loop of two
  // nodes, which is refused; the square is crossing number count + 1.
  for (const auto& [count, found] : {std::pair{63, true}, std::pair{64, false}}) {
    Polylines in{square(0, 0, 100, 100)};
    // The segments stand at x = 1.5, 2.5 and so on, right of the pick at x = 1 and left of the
    // square's edge at x = 100, and each spans y = 50. With 63 of them the square is crossing 64
    // and is found; with 64 it is crossing 65.
    for (int i = 0; i < count; ++i) in.push_back({{1.5 + i, 40}, {1.5 + i, 60}});
    const auto g = region::build_gap(in, 1e-9, 0.0);
    ASSERT_TRUE(g);
    EXPECT_EQ(region::outer_face(*g, {1, 50}).has_value(), found) << count;
  }
}

TEST(RegionTrace, WalksAndLimits) {
  // A single edge made by hand: the walk out to node 1 turns back there and closes after two
  // nodes.
  Graph edge;
  edge.nodes = {{0, 0}, {1, 0}};
  edge.adj = {{1}, {0}};
  EXPECT_EQ(region::trace(edge, 0, 1, 2), (std::optional<std::vector<NodeId>>{{0, 1}}));
  // The last argument bounds the nodes in the loop. A limit equal to the loop's length is enough,
  // and one less gives no result.
  EXPECT_FALSE(region::trace(edge, 0, 1, 1));
  EXPECT_FALSE(region::trace(edge, 0, 5, 10));

  const auto g = region::build_gap(Polylines{square(0, 0, 1, 1)}, 1e-9, 0.0);
  ASSERT_TRUE(g);
  // Counter-clockwise inside, clockwise around the outside.
  EXPECT_EQ(region::trace(*g, 0, 1, 4), (std::optional<std::vector<NodeId>>{{0, 1, 2, 3}}));
  // Starting along the same edge in the opposite direction gives the face on its other side.
  EXPECT_EQ(region::trace(*g, 1, 0, 4), (std::optional<std::vector<NodeId>>{{1, 0, 3, 2}}));
  EXPECT_FALSE(region::trace(*g, 0, 1, 3));

  // A neighbour id that is not a node ends the walk.
  Graph bad = edge;
  // Node 1 now lists both 0 and 9, so the walk from 0 leads on to the missing node 9.
  bad.adj[1].push_back(9);
  EXPECT_FALSE(region::trace(bad, 0, 1, 10));
  EXPECT_FALSE(region::points(bad, std::vector<NodeId>{0, 9}));
}

// An outline needs no pick, but the input must form one connected part that encloses something.
// Loose tails are dropped, while two separate squares or an open curve give nothing.
TEST(RegionOutline, OnePartOnly) {
  struct Case {
    Polylines in;
    std::optional<Poly> want;
  } cases[] = {
      {{square(0, 0, 10, 10), {{10, 10}, {15, 12}}}, Poly{{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {{square(0, 0, 10, 10), square(20, 0, 30, 10)}, std::nullopt},
      {{{{0, 0}, {10, 0}, {10, 10}}}, std::nullopt},
      // Two squares sharing a corner: one part, walked around both.
      {{square(0, 0, 10, 10), square(10, 10, 20, 20)},
       Poly{{10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}, {0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(region::outline(c.in, 1e-9, 0.0), c.want);
}

// The point is the middle of a span across the polygon. In the fourth case the foot is only 1
// high, and the answer lies at y = 5 on the span 0 to 1. In the fifth the foot is 3 high, so the
// line y = 2.5 spans 0 to 10 and wins with (5, 2.5).
TEST(RegionInteriorPoint, WidestSpan) {
  struct Case {
    Poly polygon;
    std::optional<Vec2> want;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, Vec2{0.5, 0.5}},
      {{{0, 0}, {1, 0}, {2, 0}}, std::nullopt},
      {{{0, 0}, {1, 1}}, std::nullopt},
      {{{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}}, Vec2{0.5, 5}},
      {{{0, 0}, {10, 0}, {10, 3}, {1, 3}, {1, 10}, {0, 10}}, Vec2{5, 2.5}},
  };
  for (const auto& c : cases) EXPECT_EQ(region::interior_point(c.polygon), c.want);
}

// Boundaries at the ends of the number range: the point found is finite and
// inside, as no sum or difference of two coordinates overflows.
TEST(RegionInteriorPoint, HugeCoordinatesGiveAPointInside) {
  // Just below the largest double, about 1.797e308, so that M + M and M - (-M) would both be
  // infinite.
  constexpr double M = 1.7e308;
  const Poly cases[] = {
      {{-M, -M}, {-0.9 * M, -M}, {-0.9 * M, -0.9 * M}, {-M, -0.9 * M}},  // two big x's of one sign
      {{0.9 * M, 0.9 * M}, {M, 0.9 * M}, {M, M}, {0.9 * M, M}},
      {{-M, -M}, {M, -M}, {M, M}, {-M, M}},  // spans wider than the largest number
      {{-M, -1}, {M, -1}, {0, 1}},
      {{-1, -M}, {1, -M}, {1, M}, {-1, M}},
  };
  for (const Poly& p : cases) {
    const auto got = region::interior_point(p);
    ASSERT_TRUE(got) << ::testing::PrintToString(p);
    EXPECT_TRUE(std::isfinite(got->x) && std::isfinite(got->y)) << got->x << " " << got->y;
    const Bounds2 box = Bounds2::from_points(p);
    // For the rectangles the box is the polygon itself, so the strict comparisons rule out points
    // on an edge. For the triangle the box is only a bound.
    EXPECT_TRUE(got->x > box.min.x && got->x < box.max.x && got->y > box.min.y && got->y < box.max.y)
        << got->x << " " << got->y;
  }
}

TEST(RegionPolygon, AreaAndInside) {
  const Poly ccw{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // The same points backwards, which flips the sign of the area but not what is inside.
  const Poly cw(ccw.rbegin(), ccw.rend());
  EXPECT_EQ(region::signed_area(ccw), 16.0);
  EXPECT_EQ(region::signed_area(cw), -16.0);
  EXPECT_EQ(region::signed_area(Poly{{0, 0}, {1, 1}}), 0.0);
  EXPECT_TRUE(region::point_in_polygon({1, 1}, ccw));
  EXPECT_TRUE(region::point_in_polygon({1, 1}, cw));
  EXPECT_FALSE(region::point_in_polygon({5, 1}, ccw));
  EXPECT_FALSE(region::point_in_polygon({1, 1}, Poly{}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
