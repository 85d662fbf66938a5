// Canvas costs: building the GPU mesh of a large list, and the processor
// work of a frame whose list and mesh are cached (stamp and key checks, the
// grid of a full-screen view).
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/cmd/file/sample.hpp"
#include "engine/session.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/gpu/canvas_gpu.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// `polylines` polylines of `points` points each, on a wavy grid.
render::DisplayList big_list(std::uint32_t polylines, std::uint32_t points) {
  render::DisplayList l;
  l.points.reserve(static_cast<std::size_t>(polylines) * points);
  for (std::uint32_t i = 0; i < polylines; ++i) {
    render::DPrim p;
    p.start = static_cast<std::uint32_t>(l.points.size());
    p.count = points;
    p.rgb = {255, 255, 255};
    for (std::uint32_t k = 0; k < points; ++k) l.points.push_back({k * 0.5, i + std::sin(k * 0.1)});
    l.prims.push_back(p);
  }
  for (const geom::Vec2 q : l.points) l.extents.extend(q);
  return l;
}

void BM_MeshBuild1MSegments(benchmark::State& state) {
  const render::DisplayList list = big_list(10'000, 101);  // 1,000,000 segments
  for (auto _ : state) {
    gpu::MeshData m = gpu::build_mesh(list, {0x22, 0x28, 0x2f}, gpu::Wide::Off, {2500, 5000});
    benchmark::DoNotOptimize(m.lines.data());
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_MeshBuild1MSegments)->Unit(benchmark::kMillisecond);

void BM_CachedFrameProcessorWork(benchmark::State& state) {
  engine::Session session;
  session.open_drawing(engine::sample::bracket(), "Bracket", std::nullopt);
  canvas::CanvasState cs;
  cs.list.emplace(big_list(10'000, 101));
  const canvas::ScreenView view{{{0, 0}, {1600, 1000}}, {2500, 5000}, 0.1};
  cs.list_stamp = canvas::current_stamp(session, view.scale);
  (void)gpu::refresh_mesh(cs, view, gpu::Wide::Off);
  const engine::Settings settings = session.drafting_settings();
  for (auto _ : state) {
    const bool rebuilt = canvas::refresh_list(session, cs, view.scale) || gpu::refresh_mesh(cs, view, gpu::Wide::Off);
    const auto grid = canvas::grid_segments(view, settings, {});
    benchmark::DoNotOptimize(rebuilt);
    benchmark::DoNotOptimize(grid.data());
  }
}
BENCHMARK(BM_CachedFrameProcessorWork)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
