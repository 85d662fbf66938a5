// Associative arrays at size: creating an array of 100,000 items, and
// changing one count of such an array with ARRAYEDIT, which regenerates all
// of its items (targets: 300 ms each, the first run included).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/array/array.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;
using bench_support::run_on_copy;

JsonValue grid_params(doc::Handle h, int cols) {
  return JsonValue(JsonObject{{"handles", JsonValue(JsonArray{JsonValue(h.hex())})},
                              {"cols", JsonValue(cols)},
                              {"rows", JsonValue(250)},
                              {"associative", JsonValue(true)}});
}

void BM_ArrayCreate100kItems(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Handle h = put(d, doc::Circle{{0, 0, 0}, 0.25});
  run_on_copy(state, std::move(d), "arrayrect", grid_params(h, 400), /*target_ms=*/300);
}
BENCHMARK(BM_ArrayCreate100kItems)->Unit(benchmark::kMillisecond);

void BM_ArrayEditOneCount100kItems(benchmark::State& state) {
  // The array is made once; each run changes its row count on a fresh copy.
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Handle h = put(d, doc::Circle{{0, 0, 0}, 0.25});
  (void)s.open_drawing(std::move(d), "big", std::nullopt);
  auto made = s.execute("arrayrect", grid_params(h, 400));
  if (!made) {
    state.SkipWithError(made.error().display().c_str());
    return;
  }
  const JsonValue edit(JsonObject{{"handle", *made->find("handle")}, {"rows", JsonValue(249)}});
  run_on_copy(state, *s.drawing(), "arrayedit", edit, /*target_ms=*/300);
}
BENCHMARK(BM_ArrayEditOneCount100kItems)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
