// Zoom to extents of a 1M-entity drawing, and the isometric grid the canvas
// draws every frame at its densest. Targets: a view command's next frame at
// 1M, 50 ms; the grid, part of a frame of a cached mesh, 1 ms.
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"
#include "../support/mixed_drawing.hpp"

#include <cstdlib>
#include <filesystem>

#include "doc/shapes.hpp"
#include "engine/grid_snap.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"
#include "io/io.hpp"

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
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    if (!s.zoom_extents()) state.SkipWithError("zoom extents failed");
    benchmark::DoNotOptimize(s.documents[0].view());
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_ZoomExtents1M)->Unit(benchmark::kMillisecond);

// ZOOM Extents of a generated mixed drawing, whose 15 % single-line texts
// count as they are drawn (placed glyphs), not by the estimate from their
// characters: a view command, held to the same 50 ms at any size.
void BM_ZoomExtentsMixed(benchmark::State& state) {
  Session s;
  s.open_drawing(bench::mixed_drawing(static_cast<std::uint64_t>(state.range(0))), "mixed", std::nullopt);
  bench::Runs runs;
  for (auto _ : state) {
    // Each run asks again, as ZOOM E does after an edit.
    (void)s.doc_mut();
    const auto timed = runs.time();
    if (!s.zoom_extents()) state.SkipWithError("zoom extents failed");
    benchmark::DoNotOptimize(s.documents[0].view());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_ZoomExtentsMixed)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(4);

// The extents with every text as laid out, of the 1M drawing shaped like
// real plans the window's benchmark opens (KAVREL_BENCH_PLAN_OUT/plan_1000000,
// made by bench/support/gen_plan_dxf.py; skipped without it), as the open's
// first view asks for them: every text laid out (0), or only those whose
// sure box reaches past the box gathered so far (1). Counters: the texts
// laid out and those ruled out.
void BM_LaidOutExtents1MPlan(benchmark::State& state) {
  const char* kept = std::getenv("KAVREL_BENCH_PLAN_OUT");
  const std::filesystem::path file =
      std::filesystem::path(kept != nullptr ? kept : "") / "plan_1000000" / "big_ascii.dxf";
  if (kept == nullptr || !std::filesystem::exists(file)) {
    state.SkipWithError("no plan file: set KAVREL_BENCH_PLAN_OUT");
    return;
  }
  auto d = io::read_file(file);
  if (!d) {
    state.SkipWithError("cannot read the plan file");
    return;
  }
  bench::Runs runs;
  LaidOutPass pass{.prune = state.range(0) != 0};
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(laid_out_extents(*d, doc::Space::model(), pass));
  }
  state.counters["laid_out"] = static_cast<double>(pass.laid_out);
  state.counters["ruled_out"] = static_cast<double>(pass.pruned);
  // No target of its own: it finds causes of the open's first frame, whose
  // target the window's benchmark measures.
  runs.report(state, /*target_ms=*/0);
}
BENCHMARK(BM_LaidOutExtents1MPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IsoGridLinesDensest(benchmark::State& state) {
  // 2001 lines in each family: the most a frame draws.
  const double step = snap::iso::kColumnFactor;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto lines = snap::iso::grid_lines({0, 0, 1000 * step, 1000 * step}, 5, 1, {0, 0}, 0);
    benchmark::DoNotOptimize(lines.data());
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_IsoGridLinesDensest)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
