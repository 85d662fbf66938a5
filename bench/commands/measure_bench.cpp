// MEASURE along a long polyline: the marks of a 100,000-segment polyline at
// 100,000 positions, and the whole scripted command at its 20,000-marker cap
// (targets 100 ms both).
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"

#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::size_t kSegments = 100'000;

// A zigzag of unit steps, every fourth span bulged.
doc::LwPolyline long_polyline() {
  doc::LwPolyline p;
  p.vertices.reserve(kSegments + 1);
  for (std::size_t i = 0; i <= kSegments; ++i) {
    const double x = static_cast<double>(i);
    p.vertices.push_back(geom::PolyVertex{{x, (i % 2 == 0) ? 0.0 : 0.5}, (i % 4 == 0) ? 0.3 : 0.0, 0, 0});
  }
  return p;
}

void BM_MeasurePoints(benchmark::State& state) {
  const auto chain = curves::Chain::of(long_polyline());
  const double step = chain->len() / (kSegments + 1);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const auto marks = commands::draw::measure_points(*chain, step, kSegments);
    benchmark::DoNotOptimize(marks.data());
    if (marks.size() != kSegments) state.SkipWithError("wrong mark count");
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_MeasurePoints)->Unit(benchmark::kMillisecond);

void BM_MeasureCommand(benchmark::State& state) {
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    (void)s.new_drawing(false);
    const doc::Handle h = *s.add_entity(long_polyline());
    const auto chain = curves::Chain::of(long_polyline());
    JsonObject params;
    params.set("handle", h.hex());
    params.set("length", chain->len() / 19999.5);
    state.ResumeTiming();
    const auto timed = runs.time();
    auto r = s.execute("measure", params);
    if (!r) state.SkipWithError("measure failed");
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_MeasureCommand)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
