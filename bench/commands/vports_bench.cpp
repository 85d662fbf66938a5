// Tiled model viewports: dividing the current tile into four and restoring
// a saved two-tile configuration, as one pair of scripted calls (target
// 1 ms).
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"

#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

void BM_VportsSplitAndRestore(benchmark::State& state) {
  Session s;
  s.new_drawing(/*metric=*/false);
  const JsonValue split(JsonObject{{"applyTo", "display"}, {"option", "4"}});
  const JsonValue restore(JsonObject{{"name", "Two"}, {"option", "restore"}});
  const JsonValue two(JsonObject{{"option", "2"}});
  const JsonValue save(JsonObject{{"name", "Two"}, {"option", "save"}});
  if (!s.execute("-vports", two) || !s.execute("-vports", save)) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    if (!s.execute("-vports", split) || !s.execute("-vports", restore)) state.SkipWithError("vports failed");
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_VportsSplitAndRestore)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
