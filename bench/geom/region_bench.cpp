// Boundary detection on floor-plan-like drawings: building the graph of the
// largest accepted input, and picking a boundary the way hatching does
// (targets 200 ms and 20 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "../support/figures.hpp"
#include "geom/region.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::geom::Vec2;
using Polylines = std::vector<std::vector<Vec2>>;

// Rooms on a grid whose walls overlap their neighbours' a little, so walls
// cross, and each with a small door gap in its left wall for bridging. Five
// pieces per room.
Polylines overlapping_rooms(int columns, int rows) {
  Polylines out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double x = c * 10.0;
      const double y = r * 10.0;
      const double s = 10.5;
      out.push_back({{x, y + 4}, {x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y + 4.3}});
    }
  }
  return out;
}

// An outer wall around separate closed rooms: four pieces each.
Polylines walled_rooms(int columns, int rows) {
  const double w = columns * 14.0 + 4;
  const double h = rows * 14.0 + 4;
  Polylines out{{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double x = 4 + c * 14.0;
      const double y = 4 + r * 14.0;
      out.push_back({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}});
    }
  }
  return out;
}

// A plan of crossing walls: full-length lines in both directions, each drawn
// as a chain of short pieces.
Polylines wall_grid(int lines) {
  Polylines out;
  for (int i = 0; i <= lines; ++i) {
    std::vector<Vec2> across;
    std::vector<Vec2> up;
    for (int k = 0; k <= lines; ++k) {
      across.push_back({k * 10.0, i * 10.0});
      up.push_back({i * 10.0, k * 10.0});
    }
    out.push_back(across);
    out.push_back(up);
  }
  return out;
}

void BM_BuildGap60kPieces(benchmark::State& state) {
  const Polylines plan = overlapping_rooms(120, 100);  // 60,000 pieces
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto g = kavrel::geom::region::build_gap(plan, 1e-9, 0.5);
    if (!g) state.SkipWithError("no graph");
    benchmark::DoNotOptimize(g);
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_BuildGap60kPieces)->Unit(benchmark::kMillisecond);

void BM_BoundaryPickWithIslands5k(benchmark::State& state) {
  const Polylines plan = walled_rooms(39, 32);  // 4 + 4 · 1248 = 4,996 pieces
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = kavrel::geom::region::boundary_at_gap(plan, {2, 2}, 1e-9, 0.0);
    if (!r || r->islands.size() != 1248) state.SkipWithError("wrong boundary");
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/20);
}
BENCHMARK(BM_BoundaryPickWithIslands5k)->Unit(benchmark::kMillisecond);

void BM_BoundaryPickInCrossingWalls5k(benchmark::State& state) {
  const Polylines plan = wall_grid(50);  // 2 · 51 walls of 50 pieces: 5,100 pieces
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = kavrel::geom::region::boundary_at_gap(plan, {255, 255}, 1e-9, 0.0);
    if (!r || r->outer.size() != 4) state.SkipWithError("wrong boundary");
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/20);
}
BENCHMARK(BM_BoundaryPickInCrossingWalls5k)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
