// Baseline: matrix composition and point mapping.
#include <benchmark/benchmark.h>

#include "geom/mat.hpp"

namespace {
namespace KAVREL_UNITY_ID {

void BM_Mat3Apply(benchmark::State& state) {
  const auto m = kavrel::geom::Mat3::rotate_about(1, 2, 0.3).then_before(kavrel::geom::Mat3::scale(2));
  kavrel::geom::Vec2 p{1, 1};
  for (auto _ : state) {
    p = m.apply(p);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_Mat3Apply);

}  // namespace KAVREL_UNITY_ID
}  // namespace
