// Area fills: the loop sweep under both rules (checked point by point against
// a winding-number reference) and the bands of wide polylines.
#include "render/fill.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/shapes.hpp"

namespace kavrel::render::fill {
namespace {
namespace KAVREL_UNITY_ID {

using Loops = std::vector<std::vector<Vec2>>;

std::vector<Vec2> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
std::vector<Vec2> reversed(std::vector<Vec2> v) { return {v.rbegin(), v.rend()}; }

int winding(const Loops& loops, Vec2 p) {
  int w = 0;
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec2 a = loop[i], b = loop[(i + 1) % loop.size()];
      if (a.y <= p.y && b.y > p.y && (b - a).cross(p - a) > 0) ++w;
      if (a.y > p.y && b.y <= p.y && (b - a).cross(p - a) < 0) --w;
    }
  }
  return w;
}

int crossings(const Loops& loops, Vec2 p) {
  int n = 0;
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec2 a = loop[i], b = loop[(i + 1) % loop.size()];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) ++n;
    }
  }
  return n;
}

// How many triangles hold p strictly inside.
int cover(const std::vector<Vec2>& tri, Vec2 p) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
    const double d1 = (tri[i + 1] - tri[i]).cross(p - tri[i]);
    const double d2 = (tri[i + 2] - tri[i + 1]).cross(p - tri[i + 1]);
    const double d3 = (tri[i] - tri[i + 2]).cross(p - tri[i + 2]);
    if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++n;
  }
  return n;
}

double area(const std::vector<Vec2>& tri) {
  double a = 0;
  for (std::size_t i = 0; i + 2 < tri.size(); i += 3) a += std::fabs((tri[i + 1] - tri[i]).cross(tri[i + 2] - tri[i])) / 2;
  return a;
}

struct SweepCase {
  const char* name;
  Loops loops;
  double evenodd_area;
  double nonzero_area;
};

// Every sample point off the edges is covered exactly once where the rule
// says inside and never elsewhere: the trapezoids neither twist nor overlap.
TEST(Triangulate, MatchesTheRuleEverywhereAndNeverOverlaps) {
  const std::vector<Vec2> star = {{0, 0}, {10, 20}, {20, 0}, {-2, 13}, {22, 13}};
  const SweepCase cases[] = {
      {"square", {rect(0, 0, 10, 10)}, 100, 100},
      {"frame", {rect(0, 0, 10, 10), rect(2, 2, 8, 8)}, 64, 100},
      {"frame reversed hole", {rect(0, 0, 10, 10), reversed(rect(2, 2, 8, 8))}, 64, 64},
      {"three nested", {rect(0, 0, 10, 10), reversed(rect(2, 2, 8, 8)), rect(4, 4, 6, 6)}, 68, 68},
      {"overlapping", {rect(0, 0, 6, 6), rect(3, 3, 9, 9)}, 36 + 36 - 18, 36 + 36 - 9},
      {"bowtie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 50, 50},
      {"pentagram", {star}, -1, -1},
      {"closing point repeated", {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}}, 8, 8},
  };
  for (const SweepCase& c : cases) {
    for (const FillRule rule : {FillRule::EvenOdd, FillRule::NonZero}) {
      const auto tri = triangulate(c.loops, rule);
      ASSERT_EQ(tri.size() % 3, 0u) << c.name;
      const double expect = rule == FillRule::EvenOdd ? c.evenodd_area : c.nonzero_area;
      if (expect >= 0) {
        EXPECT_NEAR(area(tri), expect, 1e-9) << c.name;
      }
      for (double y = -1.03; y < 21; y += 0.5) {
        for (double x = -3.07; x < 23; x += 0.5) {
          const Vec2 p{x, y};
          const bool in = rule == FillRule::EvenOdd ? crossings(c.loops, p) % 2 == 1 : winding(c.loops, p) != 0;
          ASSERT_EQ(cover(tri, p), in ? 1 : 0)
              << c.name << (rule == FillRule::EvenOdd ? " even-odd" : " non-zero") << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Triangulate, FrameWithReversedHoleIsTheSameUnderEvenOddAndFilledUnderNonZero) {
  const Loops same = {rect(0, 0, 10, 10), rect(2, 2, 8, 8)};
  // Same orientation: non-zero counts the hole twice and fills it.
  EXPECT_NEAR(area(triangulate(same, FillRule::NonZero)), 100, 1e-9);
  const Loops opposite = {rect(0, 0, 10, 10), reversed(rect(2, 2, 8, 8))};
  EXPECT_NEAR(area(triangulate(opposite, FillRule::NonZero)), 64, 1e-9);
  EXPECT_NEAR(area(triangulate_evenodd(same)), 64, 1e-9);
}

TEST(Triangulate, UnitSquareIsTwoTriangles) {
  EXPECT_EQ(triangulate_evenodd(Loops{rect(0, 0, 1, 1)}).size(), 6u);
}

TEST(Triangulate, NothingToFill) {
  const double nan = std::nan("");
  const Loops cases[] = {
      {{{0, 0}, {1, 1}}},                       // two points
      {{{0, 0}, {5, 0}, {9, 0}}},               // horizontal only
      {{{0, 0}, {nan, 1}, {nan, 2}}},           // no finite edge left
      {},
  };
  for (const Loops& l : cases) EXPECT_TRUE(triangulate_evenodd(l).empty());
}

TEST(Triangulate, EdgeLimit) {
  auto polygon = [](std::size_t edges) {
    // A regular polygon rotated off the axes: one edge per point, none level.
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < edges; ++i) {
      const double a = 0.1 + 6.283185307179586 * static_cast<double>(i) / static_cast<double>(edges);
      pts.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    return Loops{pts};
  };
  EXPECT_FALSE(triangulate_evenodd(polygon(kMaxEdges)).empty());
  EXPECT_TRUE(triangulate_evenodd(polygon(kMaxEdges + 1)).empty());
}

doc::LwPolyline wide(std::vector<geom::PolyVertex> v, bool closed = false, double cw = 0) {
  doc::LwPolyline p;
  p.vertices = std::move(v);
  p.closed = closed;
  p.const_width = cw;
  return p;
}

// One long edge back across a comb of 100,000 teeth crosses nearly every
// other edge: the fill stays bounded in time and output.
TEST(Triangulate, SelfCrossingCombStaysBounded) {
  std::vector<Vec2> comb;
  for (int i = 0; i < 100'000; ++i) comb.push_back({static_cast<double>(i), i % 2 == 0 ? 0.0 : 1.0 + 1e-5 * i});
  const auto tri = triangulate_evenodd(Loops{comb});
  EXPECT_FALSE(tri.empty());
  EXPECT_LE(tri.size(), kMaxPoints + 600'000);
}

TEST(WidePolyline, TaperedStraightSegment) {
  const auto tri = wide_polyline(wide({{{0, 0}, 0, 2, 0}, {{10, 0}, 0, 0, 0}}), 0.01).tris;
  const std::vector<Vec2> expected = {{0, 1}, {0, -1}, {10, 0}, {0, 1}, {10, 0}, {10, 0}};
  EXPECT_EQ(tri, expected);
}

TEST(WidePolyline, ConstantWidthOverridesVertexWidths) {
  const auto tri = wide_polyline(wide({{{0, 0}, 0, 3, 3}, {{10, 0}, 0, 3, 3}}, false, 0.5), 0.01).tris;
  ASSERT_EQ(tri.size(), 6u);
  EXPECT_EQ(tri[0], (Vec2{0, 0.25}));
  EXPECT_EQ(tri[1], (Vec2{0, -0.25}));
}

TEST(WidePolyline, CornerShowsNotchOutsideAndOverlapInside) {
  // L shape: right along x, then up. Each segment ends square with its own
  // direction, no join.
  const auto tri = wide_polyline(wide({{{0, 0}, 0, 2, 2}, {{10, 0}, 0, 2, 2}, {{10, 10}, 0, 2, 2}}), 0.01).tris;
  ASSERT_EQ(tri.size(), 12u);
  // Outside corner (11, -1) is covered by neither band: the notch.
  EXPECT_EQ(cover(tri, {10.5, -0.5}), 0);
  // Inside the corner both bands overlap.
  EXPECT_EQ(cover(tri, {9.5, 0.5}), 2);
}

TEST(WidePolyline, BulgeWidensEvenlyAlongTheArc) {
  // A half circle of radius 5 about (5, 0), widths 1 to 3.
  const auto tri = wide_polyline(wide({{{0, 0}, 1, 1, 3}, {{10, 0}, 0, 0, 0}}), 0.01).tris;
  ASSERT_GE(tri.size(), 12u);
  const Vec2 c{5, 0};
  // The quads' outer and inner corners run from 4.5/5.5 to 3.5/6.5 radius.
  const double first_l = tri[0].dist(c), first_r = tri[1].dist(c);
  // Offsets are square to the chords, so radii match to the chord's angle.
  EXPECT_NEAR(std::min(first_l, first_r), 4.5, 0.01);
  EXPECT_NEAR(std::max(first_l, first_r), 5.5, 0.01);
  const Vec2 last_l = tri[tri.size() - 1], last_r = tri[tri.size() - 2];
  EXPECT_NEAR(std::min(last_l.dist(c), last_r.dist(c)), 3.5, 0.01);
  EXPECT_NEAR(std::max(last_l.dist(c), last_r.dist(c)), 6.5, 0.01);
}

TEST(WidePolyline, ZeroLengthSpansAndZeroWidthsStillPairWithTheirVertices) {
  // The repeated vertex gives no segment; the next segment keeps its own widths.
  const auto tri = wide_polyline(wide({{{0, 0}, 0, 4, 4}, {{0, 0}, 0, 4, 4}, {{10, 0}, 0, 2, 2}, {{20, 0}}}), 0.01).tris;
  ASSERT_EQ(tri.size(), 12u);
  EXPECT_EQ(tri[0], (Vec2{0, 2}));
  EXPECT_EQ(tri[6], (Vec2{10, 1}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render::fill
