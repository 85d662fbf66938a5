// Zoom to extents of a 1M-entity drawing, and the isometric grid the canvas
// draws every frame at its densest.
#include <benchmark/benchmark.h>

#include "doc/shapes.hpp"
#include "engine/grid_snap.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kEntities = 1'000'000;

Session big_session() {
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < kEntities; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    model.push(doc::Entity{doc::Line{{x, y, 0}, {x + 0.5, y + 2, 0}}, doc::Common{}, *d.take_handle()});
  }
  s.open_drawing(std::move(d), "big", std::nullopt);
  return s;
}

void BM_ZoomExtents1M(benchmark::State& state) {
  Session s = big_session();
  for (auto _ : state) {
    if (!s.zoom_extents()) state.SkipWithError("zoom extents failed");
    benchmark::DoNotOptimize(s.documents[0].view());
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ZoomExtents1M)->Unit(benchmark::kMillisecond);

void BM_IsoGridLinesDensest(benchmark::State& state) {
  // 2001 lines in each family: the most a frame draws.
  const double step = snap::iso::kColumnFactor;
  for (auto _ : state) {
    auto lines = snap::iso::grid_lines({0, 0, 1000 * step, 1000 * step}, 5, 1, {0, 0}, 0);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_IsoGridLinesDensest)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
