// Flattening at the 4,096-piece cap and the nearest point on an ellipse: both
// run during interactive picking and display (targets 50 µs and 100 µs).
#include <benchmark/benchmark.h>

#include <vector>

#include "../support/figures.hpp"
#include "geom/curve.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::geom::Arc;
using kavrel::geom::Ellipse;
using kavrel::geom::Vec2;

// A tolerance of 0 is raised to radius·1e-6, which gives the most points any
// tolerance can (2,223 for a whole turn, under the 4,097 cap).
void BM_ArcTessellateWorst(benchmark::State& state) {
  const Arc arc{{1, 2}, 5, 0, 0};
  std::vector<Vec2> out;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    out.clear();
    arc.tessellate(out, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
  runs.report(state, /*target_ms=*/50e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_ArcTessellateWorst)->Unit(benchmark::kMicrosecond);

void BM_EllipseTessellateWorst(benchmark::State& state) {
  const Ellipse e{{1, 2}, {5, 3}, 0.3, 0, 0};
  std::vector<Vec2> out;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    out.clear();
    e.tessellate(out, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
  runs.report(state, /*target_ms=*/50e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_EllipseTessellateWorst)->Unit(benchmark::kMicrosecond);

void BM_EllipseClosest(benchmark::State& state) {
  const Ellipse e{{1, 2}, {5, 3}, 0.3, 0.2, 5.9};
  Vec2 p{4, -3};
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(e.closest(p));
    p.x += 1e-9;
  }
  runs.report(state, /*target_ms=*/100e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_EllipseClosest)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
