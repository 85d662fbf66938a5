// Shared by the command benchmarks: objects put straight into model space,
// and a command run on a fresh copy of one drawing each time (its undo list
// emptied, so every run measures the same work).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include <source_location>
#include <string_view>
#include <utility>

#include "../support/figures.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/assoc.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::bench_support {

inline doc::Handle put(doc::Drawing& d, doc::EntityKind k) {
  const doc::Handle h = *d.take_handle();
  d.model.mut().push(doc::Entity{std::move(k), doc::Common{}, h});
  return h;
}

// The model-space size from which the window, once a drawing shows, builds
// its spatial index and takes the after-command pass's first look on a
// worker (ui/canvas: kPartFrom): a user's first command on such a drawing
// finds both done.
inline constexpr std::uint64_t kWindowWarmsFrom = 4'096;

// Runs the command on the drawing as it was opened (and shown) each time.
// The target, when given, is printed beside the figures, in `unit`
// (milliseconds or microseconds). The caller's place tells its first run
// from other commands'.
inline void run_on_copy(benchmark::State& state, doc::Drawing d, std::string_view id, const JsonValue& params,
                        double target_ms = 0, benchmark::TimeUnit unit = benchmark::kMillisecond,
                        std::source_location where = std::source_location::current()) {
  Session s;
  (void)s.open_drawing(std::move(d), "big", std::nullopt);
  const SharedDrawing original = s.documents[s.active].drawing;
  if (original->model->size() >= kWindowWarmsFrom) {
    (void)spatial::index(*original, doc::Space::model());
    assoc::warm_after_command(*original);
  }
  bench::Runs runs(where);
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = original;
    s.documents[s.active].undo.clear();
    state.ResumeTiming();
    const auto timed = runs.time();
    auto r = s.execute(id, params);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, target_ms, unit);
}

}  // namespace kavrel::engine::bench_support
