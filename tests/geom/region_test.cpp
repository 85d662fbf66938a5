// The boundary graph: cutting, snapping, bridging, peeling, numbering parts.
#include "geom/region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

using Polylines = std::vector<std::vector<Vec2>>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::size_t edge_count(const Graph& g) {
  std::size_t sum = 0;
  for (const auto& list : g.adj) sum += list.size();
  return sum / 2;
}

std::size_t max_degree(const Graph& g) {
  std::size_t d = 0;
  for (const auto& list : g.adj) d = std::max(d, list.size());
  return d;
}

std::vector<Vec2> square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The graph is symmetric, has no repeats or self-loops, and every edge has a
// source.
void expect_well_formed(const Graph& g) {
  ASSERT_EQ(g.adj.size(), g.nodes.size());
  for (NodeId v = 0; v < g.adj.size(); ++v) {
    auto list = g.adj[v];
    for (const NodeId m : list) {
      ASSERT_LT(m, g.nodes.size());
      EXPECT_NE(m, v);
      EXPECT_EQ(std::count(g.adj[m].begin(), g.adj[m].end(), v), 1);
      EXPECT_TRUE(g.edge_sources.contains({std::min(v, m), std::max(v, m)}));
    }
    std::sort(list.begin(), list.end());
    EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
  }
}

TEST(RegionBuild, ClosedSquare) {
  const Polylines in{square(0, 0, 10, 10)};
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  expect_well_formed(*g);
  EXPECT_EQ(g->nodes, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(edge_count(*g), 4u);
  EXPECT_EQ(g->node_sources,
            (std::vector<NodeSource>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(g->edge_sources.size(), 4u);
}

TEST(RegionBuild, CrossingSharesOneNode) {
  const Polylines in{{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}};
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  expect_well_formed(*g);
  // The first piece creates the crossing node, between its two ends.
  EXPECT_EQ(g->nodes, (std::vector<Vec2>{{0, 0}, {5, 5}, {10, 10}, {0, 10}, {10, 0}}));
  EXPECT_EQ(edge_count(*g), 4u);
  EXPECT_EQ(g->adj[1].size(), 4u);
  EXPECT_EQ(g->edge_sources.at({1, 3}), 1u);
  EXPECT_EQ(g->edge_sources.at({0, 1}), 0u);
}

TEST(RegionBuild, PieceEndingOnAnotherMakesAJunction) {
  // A vertical piece from (5, 1) down to (5, end) against a horizontal one on
  // y = 0: an end within 1e-9 in parameter of the other piece still cuts it.
  struct Case {
    double end;
    std::size_t degree;
  } cases[] = {{0.0, 3}, {4e-10, 3}, {-4e-10, 3}, {1e-3, 1}};
  for (const auto& c : cases) {
    const Polylines in{{{0, 0}, {10, 0}}, {{5, 1}, {5, c.end}}};
    const auto g = region::build_gap(in, 1e-9, 0.0);
    ASSERT_TRUE(g);
    expect_well_formed(*g);
    EXPECT_EQ(max_degree(*g), c.degree) << c.end;
  }
}

TEST(RegionBuild, NoUsablePieceGivesNoGraph) {
  const Polylines cases[] = {
      {},
      {{}},
      {{{1, 1}}},
      {{{0, 0}, {1e-10, 0}, {0, 0}}},
      {{{0, 0}, {kNaN, 1}}, {{kInf, 0}, {1, 1}}},
  };
  for (const auto& in : cases) EXPECT_FALSE(region::build_gap(in, 1e-9, 0.0));
}

TEST(RegionBuild, PolylinesKeepTheirIndexWhenEmpty) {
  const Polylines in{{{3, 3}}, {{0, 0}, {kNaN, 0}}, {{0, 0}, {1, 0}}};
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->node_sources, (std::vector<NodeSource>{{0, 2}}));
  EXPECT_EQ(g->edge_sources.at({0, 1}), 2u);
}

TEST(RegionBuild, CollinearOverlapIsNotCut) {
  const Polylines in{{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}};
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->nodes.size(), 4u);
  EXPECT_EQ(edge_count(*g), 2u);
}

TEST(RegionBuild, ZeroToleranceAndFarCoordinates) {
  // With tolerance 0 the snap cell is 1e-12 wide, so keys of coordinates far
  // beyond 1e7 saturate rather than overflow.
  for (const double size : {10.0, 1e7, 1e10, 1e300}) {
    const Polylines in{square(0, 0, size, size)};
    const auto g = region::build_gap(in, 0.0, 0.0);
    ASSERT_TRUE(g) << size;
    EXPECT_EQ(g->nodes.size(), 4u) << size;
    EXPECT_EQ(edge_count(*g), 4u) << size;
  }
}

TEST(RegionBuild, SnapMergesByCell) {
  // Keys round to the nearest cell of width t from the box corner: a point
  // 0.4·t from the corner merges with it, one 0.6·t away does not.
  for (const auto& [x, nodes] : {std::pair{0.4, 3u}, std::pair{0.6, 4u}}) {
    const Polylines in{{{0, 0}, {10, 0}}, {{x, 0}, {0, 10}}};
    const auto g = region::build_gap(in, 1.0, 0.0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->nodes.size(), nodes) << x;
  }
}

TEST(RegionBuild, GapBridgesLooseEnds) {
  const Polylines ells{{{0.5, 0}, {10, 0}, {10, 9.5}}, {{9.5, 10}, {0, 10}, {0, 0.5}}};
  struct Case {
    double tol, gap;
    std::size_t edges;
  } cases[] = {
      {1e-9, 1.0, 6}, {1e-9, 0.7, 4}, {1e-9, kNaN, 4}, {1e-9, kInf, 4}, {1e-9, -1.0, 4},
  };
  for (const auto& c : cases) {
    const auto g = region::build_gap(ells, c.tol, c.gap);
    ASSERT_TRUE(g);
    EXPECT_EQ(edge_count(*g), c.edges) << c.gap;
  }
  const auto g = region::build_gap(ells, 1e-9, 1.0);
  ASSERT_TRUE(g);
  expect_well_formed(*g);
  for (const auto& list : g->adj) EXPECT_EQ(list.size(), 2u);
  // Ends sorted by x: (0, 0.5) asks first and (9.5, 10) second; both lie on
  // polyline 1, so both bridges are attributed to it.
  EXPECT_EQ(g->edge_sources.at({0, 5}), 1u);
  EXPECT_EQ(g->edge_sources.at({2, 3}), 1u);
}

TEST(RegionBuild, GapMustExceedTolerance) {
  const Polylines in{{{0, 0}, {1, 0}}, {{1.5, 0}, {3, 0}}};
  struct Case {
    double tol, gap;
    std::size_t edges;
  } cases[] = {{0.4, 0.6, 3}, {0.6, 0.6, 2}, {0.6, 0.5, 2}};
  for (const auto& c : cases) {
    const auto g = region::build_gap(in, c.tol, c.gap);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->nodes.size(), 4u);
    EXPECT_EQ(edge_count(*g), c.edges) << c.tol << " " << c.gap;
  }
}

TEST(RegionBuild, BridgeSkipsOwnNeighbourAndTakesNearest) {
  // A short lone piece: its other end is within the gap but already joined.
  const Polylines lone{{{0, 0}, {0.5, 0}}};
  const auto g1 = region::build_gap(lone, 1e-9, 1.0);
  ASSERT_TRUE(g1);
  EXPECT_EQ(edge_count(*g1), 1u);

  // The end at (0, 0) has two candidates; the nearer one wins although the
  // other comes first in x.
  const Polylines three{{{-5, 0}, {0, 0}}, {{0.9, 0}, {0.9, 5}}, {{0.5, 0.8}, {0.5, 5}}};
  const auto g2 = region::build_gap(three, 1e-9, 1.0);
  ASSERT_TRUE(g2);
  expect_well_formed(*g2);
  auto joined = [&](Vec2 a, Vec2 b) {
    const auto ia = std::find(g2->nodes.begin(), g2->nodes.end(), a) - g2->nodes.begin();
    const auto ib = std::find(g2->nodes.begin(), g2->nodes.end(), b) - g2->nodes.begin();
    const auto& list = g2->adj[static_cast<std::size_t>(ia)];
    return std::find(list.begin(), list.end(), static_cast<NodeId>(ib)) != list.end();
  };
  EXPECT_TRUE(joined({0, 0}, {0.9, 0}));
  EXPECT_FALSE(joined({0, 0}, {0.5, 0.8}));
}

TEST(RegionBuild, PieceLimit) {
  // A serpentine over a square area, so the grid holds about one piece per
  // cell.
  auto serpentine = [](std::size_t pieces, double y0) {
    std::vector<Vec2> pl;
    for (std::size_t k = 0; k <= pieces; ++k) {
      const std::size_t row = k / 245;
      const std::size_t col = row % 2 == 0 ? k % 245 : 244 - k % 245;
      pl.push_back({static_cast<double>(col), y0 + static_cast<double>(row)});
    }
    return pl;
  };
  EXPECT_TRUE(region::build_gap(Polylines{serpentine(60000, 0)}, 1e-9, 0.0));
  EXPECT_FALSE(region::build_gap(Polylines{serpentine(60001, 0)}, 1e-9, 0.0));
  // The limit counts over all polylines.
  EXPECT_FALSE(region::build_gap(Polylines{serpentine(30000, 0), serpentine(30001, 200)}, 1e-9, 0.0));
  const auto g = region::build_gap(Polylines{serpentine(30000, 0), serpentine(30000, 200)}, 1e-9, 0.0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->node_sources.size(), 60000u);
}

TEST(RegionBuild, TooManyPairsGiveNoGraph) {
  // Parallel pieces stacked into one grid cell: every pair is distinct, and
  // 6330 pieces make more than 20,000,000 of them.
  Polylines in;
  for (int i = 0; i < 6330; ++i) in.push_back({{0, i * 1e-4}, {1, i * 1e-4}});
  in.push_back({{1000, 1000}, {1001, 1000}});
  EXPECT_FALSE(region::build_gap(in, 1e-9, 0.0));
  in.resize(100);
  in.push_back({{1000, 1000}, {1001, 1000}});
  EXPECT_TRUE(region::build_gap(in, 1e-9, 0.0));
}

TEST(RegionBuild, StackedLongPiecesShareCellsCheaply) {
  // 6000 identical pieces across the whole box each go into every grid cell:
  // 18 million pairs, each taken up once although it shares 6084 cells.
  Polylines in(6000, std::vector<Vec2>{{0, 0}, {100, 100}});
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->nodes.size(), 2u);
  EXPECT_EQ(g->node_sources.size(), 6000u);
}

TEST(RegionBuild, StackedLatticePiecesStopPromptly) {
  // With 16,400 pieces the grid is 129 × 129 and a piece across the whole box
  // goes into every second column and row. 6000 of them stacked, with short
  // pieces only in the cells they skip, make fewer than 20 million pairs, but
  // finding them means walking 6000 pieces over 4225 cells of 6000 entries:
  // that is capped, and the call gives no graph rather than run on.
  Polylines in(6000, std::vector<Vec2>{{0, 0}, {1000, 1000}});
  const double cell = 1000.0 / 129;
  for (int k = 0; k < 10400; ++k) {
    const double x = (2 * (k % 64) + 1.3) * cell;
    const double y = ((k / 64) % 129 + 0.3 + 0.1 * (k / (64 * 129))) * cell;
    in.push_back({{x, y}, {x + 0.2 * cell, y}});
  }
  EXPECT_FALSE(region::build_gap(in, 1e-9, 0.0));
}

TEST(RegionBuild, VeryLongPieceSkipsCells) {
  // 16,385 pieces make a 129 × 129 grid of unit cells over [0, 129]². The
  // diagonal covers 129 columns and rows, so it is entered only in every
  // second column and row: a short piece that lies only in cell (1, 1) is
  // never tested against it, one in cell (2, 2) is.
  auto build = [](Vec2 a, Vec2 b) {
    Polylines in{{{0, 0}, {129, 129}}, {a, b}};
    std::vector<Vec2> filler;
    for (int i = 0; i <= 16383; ++i) filler.push_back({i * (60.0 / 16383), 129});
    in.push_back(filler);
    return region::build_gap(in, 1e-9, 0.0);
  };
  auto has_node = [](const Graph& g, Vec2 p) {
    return std::any_of(g.nodes.begin(), g.nodes.end(), [p](Vec2 n) { return n.dist(p) < 1e-9; });
  };
  const auto skipped = build({1.2, 1.8}, {1.8, 1.2});
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(has_node(*skipped, {1.5, 1.5}));
  const auto found = build({2.2, 2.8}, {2.8, 2.2});
  ASSERT_TRUE(found);
  EXPECT_TRUE(has_node(*found, {2.5, 2.5}));
}

TEST(RegionPrune, PeelsDanglingEdges) {
  struct Case {
    Polylines in;
    std::size_t edges;
  } cases[] = {
      {{{{0, 0}, {1, 0}}}, 0},
      {{square(0, 0, 10, 10), {{10, 10}, {15, 15}, {20, 15}}}, 4},
      {{{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}}, 0},
      {{square(0, 0, 10, 10), {{5, 0}, {5, 10}}}, 7},
  };
  for (const auto& c : cases) {
    const auto g = region::build_gap(c.in, 1e-9, 0.0);
    ASSERT_TRUE(g);
    const Graph before = *g;
    const Graph p = region::prune(*g);
    EXPECT_EQ(edge_count(p), c.edges);
    EXPECT_EQ(p.nodes, g->nodes);
    EXPECT_TRUE(p.node_sources.empty());
    EXPECT_TRUE(p.edge_sources.empty());
    for (const auto& list : p.adj) EXPECT_NE(list.size(), 1u);
    EXPECT_EQ(g->adj, before.adj);  // the argument is left alone
  }
}

TEST(RegionComponents, NumbersPartsByLowestId) {
  Graph lone;
  lone.nodes = {{0, 0}, {1, 0}, {2, 0}};
  lone.adj.resize(3);
  EXPECT_EQ(region::components(lone), (std::vector<std::uint64_t>{0, 1, 2}));

  const Polylines in{square(0, 0, 1, 1), {{5, 5}, {6, 6}}, {{0, 0.5}, {-1, 0.5}}};
  const auto g = region::build_gap(in, 1e-9, 0.0);
  ASSERT_TRUE(g);
  // Nodes: square corners 0-3 and the tail's junction 4 (cut into the
  // square's left edge), the segment's ends 5 and 6, the tail's end 7.
  EXPECT_EQ(region::components(*g), (std::vector<std::uint64_t>{0, 0, 0, 0, 0, 1, 1, 0}));

  // A hand-made graph with ids beyond the node list is still numbered.
  Graph odd;
  odd.nodes = {{0, 0}, {1, 0}};
  odd.adj = {{1, 7}, {0}};
  EXPECT_EQ(region::components(odd), (std::vector<std::uint64_t>{0, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
