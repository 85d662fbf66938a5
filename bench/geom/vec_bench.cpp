// Baseline: matrix composition and point mapping (a call per point of a
// whole-drawing pass: 100 ns, as bench/README.md sets).
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"
#include "geom/mat.hpp"

namespace {
namespace KAVREL_UNITY_ID {

void BM_Mat3Apply(benchmark::State& state) {
  const auto m = kavrel::geom::Mat3::rotate_about(1, 2, 0.3).then_before(kavrel::geom::Mat3::scale(2));
  kavrel::geom::Vec2 p{1, 1};
  kavrel::bench::Runs runs;
  runs.loop(state, [&] {
    p = m.apply(p);
    benchmark::DoNotOptimize(p);
  });
  runs.report(state, /*target_ms=*/100e-6, benchmark::kNanosecond);
}
BENCHMARK(BM_Mat3Apply);

}  // namespace KAVREL_UNITY_ID
}  // namespace
