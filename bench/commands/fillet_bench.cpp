// FILLET at size: every corner of a 10,000-vertex polyline (target: under
// 50 ms) and one corner of two lines picked in a drawing of 100,000 lines
// (target: under 30 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "command_bench.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;
using bench_support::run_on_copy;

void BM_FilletPolyline10kVertices(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::LwPolyline pl;
  // A staircase: every interior vertex is a right-angle corner.
  for (int i = 0; i < 10'000; ++i) {
    const double x = static_cast<double>((i + 1) / 2) * 10;
    const double y = static_cast<double>(i / 2) * 10;
    pl.vertices.push_back({{x, y}, 0, 0, 0});
  }
  const doc::Handle h = put(d, std::move(pl));
  const JsonValue params(JsonObject{{"handle", JsonValue(h.hex())}, {"polyline", JsonValue(true)},
                                    {"radius", JsonValue(2.0)}});
  run_on_copy(state, std::move(d), "fillet", params, /*target_ms=*/50);
}
BENCHMARK(BM_FilletPolyline10kVertices)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilletTwoLinesAmong100k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 100'000; ++i) {
    const double x = static_cast<double>(i % 1000) * 2;
    const double y = static_cast<double>(i / 1000) * 2;
    put(d, doc::Line{{x, y, 0}, {x + 1, y + 1, 0}});
  }
  const doc::Handle a = put(d, doc::Line{{-99, 0, 0}, {-90, 0, 0}});
  const doc::Handle b = put(d, doc::Line{{-100, 1, 0}, {-100, 10, 0}});
  auto params = parse_json("{\"h1\": \"" + a.hex() + "\", \"p1\": [-95, 0], \"h2\": \"" + b.hex() +
                           "\", \"p2\": [-100, 5], \"radius\": 1}");
  run_on_copy(state, std::move(d), "fillet", *params, /*target_ms=*/30);
}
BENCHMARK(BM_FilletTwoLinesAmong100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
