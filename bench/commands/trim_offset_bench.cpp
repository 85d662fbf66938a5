// TRIM and OFFSET at size: one trim pick in a drawing of 100,000 lines
// (target: under 30 ms), a fence trim across 10,000 lines (under 300 ms) and
// the offset of a 10,000-vertex polyline with arcs (under 50 ms).
#include <benchmark/benchmark.h>

#include <cmath>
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

void BM_TrimPickIn100kLines(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // A field of short lines, 100 × 1,000, none near the target.
  for (int i = 0; i < 100'000; ++i) {
    const double x = (i % 1000) * 3.0;
    const double y = 100 + (i / 1000) * 3.0;
    put(d, doc::Line{{x, y, 0}, {x + 1, y + 1, 0}});
  }
  put(d, doc::Line{{5, -5, 0}, {5, 5, 0}});
  const doc::Handle target = put(d, doc::Line{{0, 0, 0}, {10, 0, 0}});
  const JsonValue params(JsonObject{{"handle", JsonValue(target.hex())},
                                    {"pick", JsonValue(JsonArray{JsonValue(8.0), JsonValue(0.0)})}});
  run_on_copy(state, std::move(d), "trim", params, /*target_ms=*/30);
}
BENCHMARK(BM_TrimPickIn100kLines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FenceTrimAcross10kLines(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  put(d, doc::Line{{3, -1, 0}, {3, 10'001, 0}});
  put(d, doc::Line{{7, -1, 0}, {7, 10'001, 0}});
  for (int i = 0; i < 10'000; ++i) put(d, doc::Line{{0, i * 1.0, 0}, {10, i * 1.0, 0}});
  const JsonValue fence(JsonArray{JsonValue(JsonArray{JsonValue(5.0), JsonValue(-0.5)}),
                                  JsonValue(JsonArray{JsonValue(5.0), JsonValue(10'000.5)})});
  const JsonValue params(JsonObject{{"fence", fence}});
  run_on_copy(state, std::move(d), "trim", params, /*target_ms=*/300);
}
BENCHMARK(BM_FenceTrimAcross10kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Offset10kVertexPolylineWithArcs(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::LwPolyline pl;
  for (int i = 0; i < 10'000; ++i) {
    pl.vertices.push_back({{i * 2.0, std::sin(i * 0.3) * 5}, i % 3 == 0 ? 0.3 : 0.0, 0, 0});
  }
  const doc::Handle h = put(d, pl);
  const JsonValue params(JsonObject{{"handle", JsonValue(h.hex())},
                                    {"distance", JsonValue(0.5)},
                                    {"side", JsonValue(JsonArray{JsonValue(1.0), JsonValue(100.0)})}});
  run_on_copy(state, std::move(d), "offset", params, /*target_ms=*/50);
}
BENCHMARK(BM_Offset10kVertexPolylineWithArcs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
