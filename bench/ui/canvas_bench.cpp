// Canvas costs: building the GPU mesh of a large list, the processor work of
// a frame whose list and mesh are cached (stamp and key checks, the grid of
// a full-screen view), and the painter without a GPU (inactive tiles) on a
// list of far more vertices than 16-bit indices reach. Targets: the mesh
// 60 ms, the cached frame 1 ms (written as processor time), the painter a
// 16 ms frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>
#include <cmath>

#include "../support/figures.hpp"
#include "commands/file/sample.hpp"
#include "engine/session.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/canvas/paint.hpp"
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
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    gpu::MeshData m = gpu::build_mesh(list, {0x22, 0x28, 0x2f}, gpu::Wide::Off, {2500, 5000});
    benchmark::DoNotOptimize(m.line_vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
  runs.report(state, /*target_ms=*/60);
}
BENCHMARK(BM_MeshBuild1MSegments)->Unit(benchmark::kMillisecond);

void BM_CachedFrameProcessorWork(benchmark::State& state) {
  engine::Session session;
  session.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
  canvas::CanvasState cs;
  cs.list.emplace(big_list(10'000, 101));
  const canvas::ScreenView view{{{0, 0}, {1600, 1000}}, {2500, 5000}, 0.1};
  cs.list_stamp = canvas::current_stamp(session, view.scale);
  (void)gpu::refresh_mesh(cs, view, gpu::Wide::Off);
  const engine::Settings settings = session.drafting_settings();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const bool rebuilt = canvas::refresh_list(session, cs, view.scale) || gpu::refresh_mesh(cs, view, gpu::Wide::Off);
    const auto grid = canvas::grid_segments(view, settings, {});
    benchmark::DoNotOptimize(rebuilt);
    benchmark::DoNotOptimize(grid.data());
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_CachedFrameProcessorWork)->Unit(benchmark::kMicrosecond);

// 20,000 polylines of 11 points and one of 40,000 points in view: far more
// than 65,536 vertices, painted as the window's renderer takes them (vertex
// offsets per command).
void BM_PainterFallback240kSegments(benchmark::State& state) {
  render::DisplayList list;
  const auto polyline = [&](std::uint32_t points, auto at) {
    render::DPrim p;
    p.start = static_cast<std::uint32_t>(list.points.size());
    p.count = points;
    p.rgb = {255, 255, 255};
    for (std::uint32_t k = 0; k < points; ++k) list.points.push_back(at(k));
    list.prims.push_back(p);
  };
  // Each short one 1,000 units (50 points on the screen) wide.
  for (std::uint32_t i = 0; i < 20'000; ++i) {
    const double x0 = (i % 20) * 1000.0, y0 = (i / 20) * 20.0;
    polyline(11, [&](std::uint32_t k) { return geom::Vec2{x0 + k * 100.0, y0 + std::sin(k * 0.7) * 8}; });
  }
  polyline(40'000, [](std::uint32_t k) { return geom::Vec2{k * 0.5, 10'000 + std::sin(k * 0.01) * 5000}; });
  for (const geom::Vec2 q : list.points) list.extents.extend(q);
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1600, 1000);
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const canvas::ScreenView view = canvas::ScreenView::fit({{0, 0}, {1600, 1000}}, {10'000, 10'000}, 20'000);
  bench::Runs runs;
  int vertices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    ImDrawList& painter = *ImGui::GetBackgroundDrawList();
    {
      const auto timed = runs.time();
      canvas::draw_list(painter, view, list, {0x22, 0x28, 0x2f}, canvas::Wide::Off);
    }
    vertices = painter.VtxBuffer.Size;
    ImGui::EndFrame();
  }
  ImGui::DestroyContext(ctx);
  runs.report(state, /*target_ms=*/16);
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_PainterFallback240kSegments)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
