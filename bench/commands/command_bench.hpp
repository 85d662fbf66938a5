// Shared by the command benchmarks: objects put straight into model space,
// and a command run on a fresh copy of one drawing each time (its undo list
// emptied, so every run measures the same work).
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::bench_support {

inline doc::Handle put(doc::Drawing& d, doc::EntityKind k) {
  const doc::Handle h = *d.take_handle();
  d.model.mut().push(doc::Entity{std::move(k), doc::Common{}, h});
  return h;
}

// Milliseconds of wall time since `from`.
inline double ms_since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Milliseconds the calling thread has run: on a processor shared with other
// work, the part of the wall time that is the command's own.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Shows the target beside the figure, and the first run (the one a user meets
// after opening the drawing) beside the repeated runs; first_cpu_ms is the
// first run's processor time.
inline void report(benchmark::State& state, double target_ms, double first_ms, double worst_ms,
                   double first_cpu_ms = -1) {
  if (target_ms > 0) state.counters["target_ms"] = target_ms;
  state.counters["first_ms"] = first_ms;
  if (first_cpu_ms >= 0) state.counters["first_cpu_ms"] = first_cpu_ms;
  state.counters["worst_ms"] = worst_ms;
}

// Runs the command on the drawing as it was opened each time. The target,
// when given, is printed beside the figures.
inline void run_on_copy(benchmark::State& state, doc::Drawing d, std::string_view id, const JsonValue& params,
                        double target_ms = 0) {
  Session s;
  (void)s.open_drawing(std::move(d), "big", std::nullopt);
  const SharedDrawing original = s.documents[s.active].drawing;
  double first = -1;
  double first_cpu = -1;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = original;
    s.documents[s.active].undo.clear();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms();
    auto r = s.execute(id, params);
    const double ms = ms_since(started);
    if (first < 0) {
      first = ms;
      first_cpu = thread_cpu_ms() - cpu;
    }
    worst = std::max(worst, ms);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  report(state, target_ms, first, worst, first_cpu);
}

}  // namespace kavrel::engine::bench_support
