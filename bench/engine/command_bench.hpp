// Shared by the command benchmarks: objects put straight into model space,
// and a command run on a fresh copy of one drawing each time (its undo list
// emptied, so every run measures the same work).
#pragma once

#include <benchmark/benchmark.h>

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

// Shows the target beside the figure, and the first run (the one a user meets
// after opening the drawing) beside the repeated runs.
inline void report(benchmark::State& state, double target_ms, double first_ms, double worst_ms) {
  if (target_ms > 0) state.counters["target_ms"] = target_ms;
  state.counters["first_ms"] = first_ms;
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
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = original;
    s.documents[s.active].undo.clear();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    auto r = s.execute(id, params);
    const double ms = ms_since(started);
    if (first < 0) first = ms;
    worst = std::max(worst, ms);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  report(state, target_ms, first, worst);
}

}  // namespace kavrel::engine::bench_support
