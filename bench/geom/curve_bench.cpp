// Flattening at the 4,096-piece cap and the nearest point on an ellipse: both
// run during interactive picking and display.
#include <benchmark/benchmark.h>

#include <vector>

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
  for (auto _ : state) {
    out.clear();
    arc.tessellate(out, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ArcTessellateWorst);

void BM_EllipseTessellateWorst(benchmark::State& state) {
  const Ellipse e{{1, 2}, {5, 3}, 0.3, 0, 0};
  std::vector<Vec2> out;
  for (auto _ : state) {
    out.clear();
    e.tessellate(out, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EllipseTessellateWorst);

void BM_EllipseClosest(benchmark::State& state) {
  const Ellipse e{{1, 2}, {5, 3}, 0.3, 0.2, 5.9};
  Vec2 p{4, -3};
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.closest(p));
    p.x += 1e-9;
  }
}
BENCHMARK(BM_EllipseClosest);

}  // namespace KAVREL_UNITY_ID
}  // namespace
