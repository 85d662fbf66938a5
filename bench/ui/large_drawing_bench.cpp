// Large drawings stay interactive: the processor work of the frame after a
// view command (PAN, ZOOM) on generated mixed drawings, beside the frame
// after REGEN (what every view command cost while it raised the revision),
// built at once and on the worker as the window does; view commands at a
// closer view, where the list is the part of the drawing near the view; the
// first complete frame's list and mesh at three views, whole and in part,
// with nothing truncated; and the work that a small hostile file could ask
// for: a circular gradient hatch, an array of 32767 x 32767 block copies,
// SVG numbers of 1e300.
//
// Counters print the figure beside its target: a view command's next frame
// 50 ms (a REGEN built at once: that, or its whole list at the list's pace
// when that is longer); a first frame's list and mesh at the display list's pace of 1 µs
// per mixed entity (1 s for 1M), with nothing truncated; what a small
// hostile file asks for, a list within a frame (16 ms) for the one hatch,
// within the 1 s of a 1M list for the array, the SVG at its writer's pace
// (0.5 s for 200,000 entities, 2.5 µs each, each vertex counted as one). The drawings come from
// bench/support/mixed_drawing.hpp; KAVREL_BENCH_MIXED_OUT=folder also saves
// each one there as mixed_<count>.dxf (to open it in the program), and
// KAVREL_BENCH_LARGE=1 adds the 1,000,000-entity drawing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../support/figures.hpp"
#include "../support/mixed_drawing.hpp"
#include "doc/hatch.hpp"
#include "engine/session.hpp"
#include "io/plot/svg.hpp"
#include "render/space.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/gpu/canvas_gpu.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kViewTargetMs = 50;

// Page faults the process has taken so far, those of pages backed ahead
// included: each one a 4 KiB page or a huge page. A first run pays for
// every fresh page, and on a virtual machine far more per byte for small
// pages than for huge ones, so the count tells a list or mesh whose memory
// fell back to small pages.
double faults_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

// One session per drawing size, made once: generating and opening a large
// drawing is not what these benchmarks time.
engine::Session& session_with(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<engine::Session>> sessions;
  auto& slot = sessions[count];
  if (slot) return *slot;
  slot = std::make_unique<engine::Session>();
  doc::Drawing d = bench::mixed_drawing(static_cast<std::uint64_t>(count));
  if (const char* out = std::getenv("KAVREL_BENCH_MIXED_OUT")) {
    const auto saved =
        bench::save_mixed(d, std::filesystem::path(out) / ("mixed_" + std::to_string(count) + ".dxf"));
    if (!saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
  }
  slot->canvas_width = 1600;
  slot->canvas_height = 1000;
  slot->open_drawing(std::move(d), "Mixed", std::nullopt);
  return *slot;
}

// The canvas's processor work for the session's current view: the list and
// the GPU mesh when their stamps changed.
bool next_frame(const engine::Session& s, canvas::CanvasState& cs) {
  const engine::View v = s.state()->view();
  const canvas::ScreenView view = canvas::ScreenView::fit({{0, 0}, {1600, 1000}}, v.center, v.height);
  const bool list = canvas::refresh_list(s, cs, view.scale, view.visible());
  const bool mesh = gpu::refresh_mesh(cs, view, gpu::Wide::Off);
  return list || mesh;
}

void view_frames(benchmark::State& state, bool regen, bool background = false) {
  engine::Session& s = session_with(state.range(0));
  canvas::CanvasState cs;
  cs.background_builds = background;
  (void)s.execute("zoom.extents", JsonValue(JsonObject{}));
  (void)next_frame(s, cs);
  const char* steps[] = {"pan.right", "zoom.in", "pan.up", "zoom.out", "pan.left", "pan.down"};
  std::size_t i = 0, rebuilt = 0;
  double adopt_worst = 0;
  bench::Runs runs;
  for (auto _ : state) {
    {
      const auto timed = runs.time();
      (void)s.execute(regen ? "regen" : steps[i++ % std::size(steps)], JsonValue(JsonObject{}));
      rebuilt += next_frame(s, cs) ? 1 : 0;
    }
    if (cs.pending) {
      state.PauseTiming();
      cs.pending->built.wait();
      const auto t1 = std::chrono::steady_clock::now();
      rebuilt += next_frame(s, cs) ? 1 : 0;
      adopt_worst =
          std::max(adopt_worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
      state.ResumeTiming();
    }
  }
  state.counters["rebuilds"] = static_cast<double>(rebuilt);
  if (background) state.counters["adopt_worst_ms"] = adopt_worst;
  // A REGEN built at once rebuilds the whole list before its frame: past
  // the size whose whole list fits a view command's budget, it is held to
  // the list's own pace, as a first frame is. The window builds it on the
  // worker and keeps showing the old list (the background row), so the
  // view command's budget is what a user meets there.
  const double pace_ms = static_cast<double>(state.range(0)) * 1e-3;
  runs.report(state, regen && !background ? std::max(kViewTargetMs, pace_ms) : kViewTargetMs);
  state.counters["prims"] = static_cast<double>(cs.list ? cs.list->prims.size() : 0);
  state.counters["truncated"] = cs.list && cs.list->truncated ? 1 : 0;
}

void BM_ViewCommandNextFrame(benchmark::State& state) { view_frames(state, /*regen=*/false); }
void BM_RegenNextFrame(benchmark::State& state) { view_frames(state, /*regen=*/true); }
// As the window does it: the list is built on the worker, the old one shown.
void BM_RegenNextFrameBackground(benchmark::State& state) {
  view_frames(state, /*regen=*/true, /*background=*/true);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000);
  if (std::getenv("KAVREL_BENCH_LARGE") != nullptr) b->Arg(1'000'000);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ViewCommandNextFrame)->Apply(sizes)->Iterations(12);
BENCHMARK(BM_RegenNextFrame)->Apply(sizes)->Iterations(2);
BENCHMARK(BM_RegenNextFrameBackground)->Apply(sizes)->Iterations(2);

// View commands at a closer view (the drawing's height over the second
// argument), where the list is a part near the view: each pan or zoom step
// that leaves the part or its detail needs another. Built at once (third
// argument 0) the next frame pays for it; built on the worker (1, as in the
// window) the next frame shows the old list and a later one takes the new
// list and makes its mesh (adopt_worst_ms).
void BM_PartViewNextFrame(benchmark::State& state) {
  engine::Session& s = session_with(state.range(0));
  (void)s.execute("zoom.extents", JsonValue(JsonObject{}));
  const engine::View all = s.state()->view();
  const double height = all.height / static_cast<double>(state.range(1));
  canvas::CanvasState cs;
  cs.background_builds = state.range(2) != 0;
  const auto set_view = [&](geom::Vec2 c) {
    auto d = s.state_mut();
    if (d) (*d)->set_view_quiet({c, height});
  };
  set_view(all.center);
  (void)next_frame(s, cs);
  const char* steps[] = {"pan.right", "pan.right", "zoom.in", "pan.up", "zoom.out", "pan.left", "pan.down", "zoom.out", "zoom.in"};
  std::size_t i = 0, rebuilt = 0;
  double adopt_worst = 0, worker = 0;
  bench::Runs runs;
  for (auto _ : state) {
    {
      const auto timed = runs.time();
      (void)s.execute(steps[i++ % std::size(steps)], JsonValue(JsonObject{}));
      rebuilt += next_frame(s, cs) ? 1 : 0;
    }
    state.PauseTiming();
    if (cs.pending) {
      cs.pending->built.wait();
      const auto t1 = std::chrono::steady_clock::now();
      rebuilt += next_frame(s, cs) ? 1 : 0;
      adopt_worst =
          std::max(adopt_worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
      worker = std::max(worker, cs.list_ms);
    }
    state.ResumeTiming();
  }
  state.counters["rebuilds"] = static_cast<double>(rebuilt);
  state.counters["adopt_worst_ms"] = adopt_worst;
  state.counters["worker_worst_ms"] = worker;
  runs.report(state, kViewTargetMs);
  state.counters["prims"] = static_cast<double>(cs.list ? cs.list->prims.size() : 0);
  state.counters["truncated"] = cs.list && cs.list->truncated ? 1 : 0;
}
BENCHMARK(BM_PartViewNextFrame)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{100'000}, {8}, {0, 1}});
      if (std::getenv("KAVREL_BENCH_LARGE") != nullptr) b->ArgsProduct({{1'000'000}, {8, 32}, {0, 1}});
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(18);

// The first complete frame's list and mesh at three views of the drawing
// (all of it, an eighth of its height, a 64th, where texts are readable),
// built afresh, of the whole space (last argument 0, as every list was
// built before) and of the part near the view (1): what the list holds against the budget it must stay under
// (nothing truncated) and the processor time of list and mesh together.
// The whole-space list has a time target only at views the window draws
// whole (`window_draws_part` 0).
void BM_FirstFrameAtView(benchmark::State& state) {
  engine::Session& s = session_with(state.range(0));
  (void)s.execute("zoom.extents", JsonValue(JsonObject{}));
  const engine::View all = s.state()->view();
  const double share = 1.0 / static_cast<double>(state.range(1));
  const canvas::ScreenView view =
      canvas::ScreenView::fit({{0, 0}, {1600, 1000}}, all.center, all.height * share);
  canvas::CanvasState cs;
  double list_ms = 0, mesh_ms = 0, first_list_ms = -1, first_mesh_ms = -1;
  double first_list_faults = 0, first_mesh_faults = 0;
  std::size_t mesh_bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    cs = canvas::CanvasState{};
    const double before = faults_now();
    double listed = 0;
    {
      const auto timed = runs.time();
      if (state.range(2) != 0) {
        (void)canvas::refresh_list(s, cs, view.scale, view.visible());
      } else {
        (void)canvas::refresh_list(s, cs, view.scale);
      }
      listed = faults_now();
      (void)gpu::refresh_mesh(cs, view, gpu::Wide::Off);
    }
    list_ms = cs.list_ms;
    mesh_ms = cs.mesh_ms;
    if (first_list_ms < 0) {
      first_list_ms = list_ms;
      first_mesh_ms = mesh_ms;
      first_list_faults = listed - before;
      first_mesh_faults = faults_now() - listed;
    }
    const auto& mesh = cs.mesh_slot->mesh;
    mesh_bytes = mesh ? mesh->line_vertices.size() + mesh->line_indices.size() * sizeof(std::uint16_t) +
                            mesh->line_runs.size() * sizeof(std::uint32_t) + mesh->fills.size() + mesh->quads.size()
                      : 0;
  }
  const render::DisplayList& l = *cs.list;
  state.counters["list_ms"] = list_ms;
  state.counters["mesh_ms"] = mesh_ms;
  state.counters["first_list_ms"] = first_list_ms;
  state.counters["first_mesh_ms"] = first_mesh_ms;
  state.counters["first_list_faults"] = first_list_faults;
  state.counters["first_mesh_faults"] = first_mesh_faults;
  state.counters["prims"] = static_cast<double>(l.prims.size());
  state.counters["vertices"] = static_cast<double>(l.points.size() + l.tri_points.size());
  state.counters["part"] = cs.list_region ? 1 : 0;
  state.counters["truncated"] = l.truncated ? 1 : 0;
  state.counters["target_truncated"] = 0;
  state.counters["list_MB"] = static_cast<double>(l.heap_bytes()) / 1e6;
  state.counters["mesh_MB"] = static_cast<double>(mesh_bytes) / 1e6;
  // A whole-space list at a view the window draws in part (the part near
  // the view does not hold the whole drawing) is never what the window
  // builds there: the time target of that view belongs to its view-limited
  // row, and this row prints its figures beside none.
  bool window_draws_part = false;
  if (state.range(2) == 0 && state.range(1) > 1) {
    canvas::CanvasState part;
    (void)canvas::refresh_list(s, part, view.scale, view.visible());
    window_draws_part = part.list_region.has_value();
  }
  state.counters["window_draws_part"] = window_draws_part ? 1 : 0;
  runs.report(state, /*target_ms=*/window_draws_part ? 0 : static_cast<double>(state.range(0)) * 1e-3);
}
BENCHMARK(BM_FirstFrameAtView)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{10'000, 100'000}, {1, 8, 64}, {0, 1}});
      if (std::getenv("KAVREL_BENCH_LARGE") != nullptr) b->ArgsProduct({{1'000'000}, {1, 2, 4, 8, 64}, {0, 1}});
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// One circular gradient hatch (two half-circle bulges): a few thousand
// triangles at most.
void BM_GradientCircle(benchmark::State& state) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Hatch h;
  doc::HatchLoop loop;
  loop.vertices = {{{-50, 0}, 1}, {{50, 0}, 1}};
  h.loops = {loop};
  h.gradient = doc::Gradient{"SPHERICAL", doc::Color::from_index(1), doc::Color::from_index(5), 0, true};
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.kind = h;
  std::size_t corners = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const render::DisplayList l = render::build_entity(d, e, render::BuildOptions{});
    corners = l.tri_points.size();
    benchmark::DoNotOptimize(l.tri_points.data());
  }
  state.counters["triangles"] = static_cast<double>(corners / 3);
  state.counters["target_triangles"] = 5000;
  runs.report(state, /*target_ms=*/16);
}
BENCHMARK(BM_GradientCircle)->Unit(benchmark::kMillisecond);

// An INSERT of 32767 x 32767 copies of a five-entity block on the screen.
void BM_HugeArrayInsert(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_metric();
  d.blocks.mut().insert_or_assign(bench::kMixedBlock, make_cow<doc::Block>(bench::mixed_block(d)));
  doc::Insert ins;
  ins.block = bench::kMixedBlock;
  ins.cols = ins.rows = 32767;
  ins.col_spacing = ins.row_spacing = 5;
  (void)d.add(doc::Space::model(), doc::Common{}, ins).value();
  render::BuildOptions o;
  o.tolerance = 0.01;
  render::DisplayList l;
  bench::Runs runs;
  for (auto _ : state) {
    l = render::DisplayList{};
    const auto timed = runs.time();
    render::build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    benchmark::DoNotOptimize(l.points.data());
  }
  runs.report(state, /*target_ms=*/1000);
  state.counters["prims"] = static_cast<double>(l.prims.size());
  state.counters["omitted_copies"] = static_cast<double>(l.omitted_copies);
  state.counters["list_MB"] = static_cast<double>(l.heap_bytes()) / 1e6;
}
BENCHMARK(BM_HugeArrayInsert)->Unit(benchmark::kMillisecond);

// 2,000 polyline vertices near 1e300 written as SVG.
void BM_SvgHugeNumbers(benchmark::State& state) {
  render::DisplayList l;
  render::DPrim p;
  p.count = 2000;
  for (int i = 0; i < 2000; ++i) l.points.push_back({1e300 * (1 + i * 1e-6), -1e300 * (1 + i * 1e-6)});
  l.prims.push_back(p);
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const std::string svg = io::svg::write_list(l, geom::Bounds2{{0, -3e300}, {3e300, 0}});
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_vertex"] = static_cast<double>(bytes) / 2000;
  runs.report(state, /*target_ms=*/2000 * 2.5e-3);
}
BENCHMARK(BM_SvgHugeNumbers)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
