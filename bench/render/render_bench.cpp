// Display-list build benchmarks: large plain and mixed model spaces.
#include <benchmark/benchmark.h>

#include "render/space.hpp"

namespace kavrel::render {
namespace {

void BM_Placeholder(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_Placeholder);

}  // namespace
}  // namespace kavrel::render
