// Entity geometry benchmarks: helix primitives asked again (the fit comes
// from the cache), the first fit, grips of a long table, and a pick-style
// pass over the primitives of many helices.
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"
#include "doc/grips.hpp"
#include "doc/helix_ops.hpp"
#include "doc/prims.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

Helix long_helix() {
  Helix h;
  h.turns = 500;  // 4,000 steps, 4,001 samples
  h.base_radius = 10;
  h.top_radius = 20;
  h.height = 100;
  return h;
}

// Primitives of a 4,001-step helix asked again: the target is under 50 µs.
void BM_HelixPrimsRepeated(benchmark::State& state) {
  const EntityKind kind{long_helix()};
  benchmark::DoNotOptimize(prims(kind));  // the first call fits and caches
  // The target is for asking again: the first run is the first call after
  // the fit.
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(prims(kind));
  }
  runs.report(state, /*target_ms=*/50e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_HelixPrimsRepeated)->Unit(benchmark::kMicrosecond);

// The fit itself, uncached, for comparison: a fit through 4,001 points, held
// to the interpolation of as many (20 ms).
void BM_HelixSpline3(benchmark::State& state) {
  const Helix h = long_helix();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(spline3(h));
  }
  runs.report(state, /*target_ms=*/20, benchmark::kMicrosecond);
}
BENCHMARK(BM_HelixSpline3)->Unit(benchmark::kMicrosecond);

// Primitives of 200 distinct ordinary helices (3 turns each), as a pick over
// a drawing asks for them on every mouse move: part of a pick (0.2 ms).
void BM_PickOverHelices(benchmark::State& state) {
  std::vector<EntityKind> kinds;
  for (int i = 0; i < 200; ++i) {
    Helix h;
    h.center = {static_cast<double>(i), 0, 0};
    kinds.emplace_back(h);
  }
  for (const auto& k : kinds) benchmark::DoNotOptimize(prims(k));
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    for (const auto& k : kinds) benchmark::DoNotOptimize(prims(k));
  }
  runs.report(state, /*target_ms=*/0.2, benchmark::kMicrosecond);
}
BENCHMARK(BM_PickOverHelices)->Unit(benchmark::kMicrosecond);

// Grips of a broken 12,000-row table: the target is under 5 ms.
void BM_TableGrips12000(benchmark::State& state) {
  Table t;
  t.col_widths = {10, 20, 30};
  t.row_heights.assign(12'000, 1.0);
  t.title = t.header = true;
  TableBreak b;
  b.enabled = true;
  b.height = 7;
  b.repeat_bottom = true;
  t.breaks = b;
  const EntityKind kind{t};
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(grips(kind));
  }
  runs.report(state, /*target_ms=*/5, benchmark::kMicrosecond);
}
BENCHMARK(BM_TableGrips12000)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
