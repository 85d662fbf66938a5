// Autosave and audit on large inputs: the per-frame tick over 20 open
// drawings with nothing to do, the tick while a 200,000-entity drawing is
// being written (its slowest frames), and the audit of 1,000,000 entities.
// Targets: the idle tick 5 µs, the frame loop's 99th percentile 16 ms while
// the drawing is written, the audit 2 s.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "../support/figures.hpp"
#include "doc/shapes.hpp"
#include "engine/audit/audit.hpp"
#include "engine/autosave/autosaver.hpp"
#include "engine/autosave/names.hpp"
#include "engine/file_hooks.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// A stand-in for the DXF writer: a line of text per entity.
std::expected<Bytes, std::string> text_write(const doc::Drawing& d, std::string_view) {
  // Only lines are written, and other kinds are skipped without an error. The z values are left
  // out and the handle is in upper-case hex, so handle 255 reads FF.
  std::string out;
  for (const doc::EntityRef& e : d.model->iter()) {
    if (const auto* l = e->kind.get_if<doc::Line>()) {
      fmt::format_to(std::back_inserter(out), "LINE\n5\n{:X}\n10\n{}\n20\n{}\n11\n{}\n21\n{}\n", e->handle.value,
                     l->a.x, l->a.y, l->b.x, l->b.y);
    }
  }
  return Bytes(out.begin(), out.end());
}

// Declare it before the Session and the Autosaver: locals are destroyed in reverse order, so the
// folder is removed last. The hooks and autosave settings it installs stay in place afterwards.
struct Folder {
  // The process id keeps two runs at once apart, but Folders within one process share the path.
  fs::path dir = fs::temp_directory_path() / fmt::format("kavrel-autosave-bench-{}", ::getpid());
  Folder() {
    (void)install_io_hooks({.read = nullptr, .write = text_write, .plot = nullptr});
    autosave::set_savefilepath(dir.string());
    autosave::set_savetime(1);
  }
  ~Folder() {
    // With an error code, remove_all reports failure instead of throwing, which in a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Needs an open drawing. Rows hold 1,000 lines, so i = 2500 lands at x = 500, y = 2. Each call
// starts again at the origin, on top of earlier lines.
void add_lines(Session& s, int n) {
  auto d = s.doc_mut();
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    (void)(*d)->add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 0.5, y, 0}});
  }
}

void BM_TickTwentyDrawingsNothingChanged(benchmark::State& state) {
  Folder folder;
  Session s;
  for (int i = 0; i < 20; ++i) {
    s.new_drawing(false);
    add_lines(s, 10);
  }
  autosave::Autosaver a(autosave::make_session_tag());
  a.perform(a.plan(s, 1, folder.dir.string(), 0));
  a.perform(a.plan(s, 1, folder.dir.string(), 60));
  // Writes still running would otherwise overlap the timed ticks.
  a.wait_idle();
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(a.tick(s)); });
  runs.report(state, /*target_ms=*/5e-3, benchmark::kMicrosecond);
  a.shutdown(s);
}
BENCHMARK(BM_TickTwentyDrawingsNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_TickWhileWritingLargeDrawing(benchmark::State& state) {
  Folder folder;
  Session s;
  s.new_drawing(false);
  add_lines(s, 200'000);
  autosave::Autosaver a(autosave::make_session_tag());
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration edits the drawing again, so that it differs from what the previous one wrote.
    add_lines(s, 1);
    a.perform(a.plan(s, 1, folder.dir.string(), 0));
    a.perform(a.plan(s, 1, folder.dir.string(), 1e9));
    state.ResumeTiming();
    // The iteration's own time covers the whole write, sleeps included; the cost of a tick is only
    // in the counters.
    while (a.in_flight() > 0) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(a.tick(s));
      frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    // The index rounds down and stays below the size: 300 frames give 297, a single frame gives 0.
    state.counters["tick_p99_us"] = frames[frames.size() * 99 / 100];
    state.counters["tick_max_us"] = frames.back();
    state.counters["tick_p99_ms"] = frames[frames.size() * 99 / 100] / 1e3;
    state.counters["target_tick_p99_ms"] = 16;
  }
  a.shutdown(s);
}
BENCHMARK(BM_TickWhileWritingLargeDrawing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AuditMillionEntities(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    (void)d.add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 0.5, y, 0}});
  }
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // The audit repairs a copy, so every run starts from the same drawing. The copying is inside
    // the timed span.
    doc::Drawing copy = d;
    benchmark::DoNotOptimize(audit::repair(copy));
  }
  runs.report(state, /*target_ms=*/2000);
}
BENCHMARK(BM_AuditMillionEntities)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
