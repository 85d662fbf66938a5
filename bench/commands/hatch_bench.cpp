// Hatching: a pick-point boundary search in a drawing of 200,000 lines, and
// the associative hatch upkeep on 1,000,000 lines after a command that moved
// a line no hatch follows (targets 200 ms and 5 ms).
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"

#include "base/json.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "geom/mat.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// A grid of unit cells drawn as lines: n + 1 rows and columns of n lines.
doc::Drawing grid(int n) {
  doc::Drawing d = doc::Drawing::new_metric();
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j < n; ++j) {
      (void)d.add(doc::Space::model(), {}, doc::Line{{j * 10.0, i * 10.0, 0}, {j * 10.0 + 10, i * 10.0, 0}});
      (void)d.add(doc::Space::model(), {}, doc::Line{{i * 10.0, j * 10.0, 0}, {i * 10.0, j * 10.0 + 10, 0}});
    }
  }
  return d;
}

void BM_HatchPickIn200k(benchmark::State& state) {
  Session s;
  s.open_drawing(grid(316), "bench", std::nullopt);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto loops = commands::hatch::loops_at(s, {1585, 1575});
    benchmark::DoNotOptimize(loops);
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_HatchPickIn200k)->Unit(benchmark::kMillisecond);

void BM_HatchUpkeepUntouched1M(benchmark::State& state) {
  Session s;
  s.open_drawing(grid(707), "bench", std::nullopt);
  for (double x : {1005.0, 3005.0, 5005.0}) {
    if (!commands::hatch::run_hatch(s, parse_json("{\"points\": [[" + std::to_string(x) + ", 5]]}").value())) {
      state.SkipWithError("no hatch");
      return;
    }
  }
  const doc::Drawing before = *s.drawing();
  doc::Drawing after = before;
  const doc::Handle far = after.model->iter().begin()->get()->handle;
  (void)after.modify_entity(far, [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate(0, 1)); });
  // The window's worker took the upkeep's first look at the drawing once it
  // showed; the commands since have kept it.
  commands::hatch::assoc::warm(before);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto u = commands::hatch::assoc::update(before, after);
    benchmark::DoNotOptimize(u);
  }
  runs.report(state, /*target_ms=*/5);
}
BENCHMARK(BM_HatchUpkeepUntouched1M)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
