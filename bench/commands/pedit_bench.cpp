// Polyline editing at size: PEDIT Join of 10,000 touching segments (target:
// under 1 s), and Fit and Spline of a 10,000-vertex polyline (target: under
// 100 ms each).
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

void BM_PeditJoin10kSegments(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::LwPolyline start;
  start.vertices = {{{0, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
  const doc::Handle target = put(d, start);
  // A zigzag handed over last segment first: the worst order for the scan.
  JsonArray hs;
  for (int i = 10'000; i >= 1; --i) {
    const double x = i;
    const doc::Handle h = put(
        d, doc::Line{{x, static_cast<double>(i % 2), 0}, {x + 1, static_cast<double>((i + 1) % 2), 0}});
    hs.push_back(JsonValue(h.hex()));
  }
  const JsonValue params(JsonObject{{"handle", JsonValue(target.hex())},
                                    {"option", JsonValue("join")},
                                    {"handles2", JsonValue(std::move(hs))}});
  run_on_copy(state, std::move(d), "pedit", params, /*target_ms=*/1000);
}
BENCHMARK(BM_PeditJoin10kSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

JsonValue wavy_polyline(doc::Drawing& d, std::string_view option) {
  doc::LwPolyline pl;
  for (int i = 0; i < 10'000; ++i) pl.vertices.push_back({{i * 1.0, std::sin(i * 0.3) * 5}, 0, 0, 0});
  const doc::Handle h = put(d, pl);
  return JsonValue(JsonObject{{"handle", JsonValue(h.hex())}, {"option", JsonValue(std::string(option))}});
}

void BM_PeditFit10kVertices(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const JsonValue params = wavy_polyline(d, "fit");
  run_on_copy(state, std::move(d), "pedit", params, /*target_ms=*/100);
}
BENCHMARK(BM_PeditFit10kVertices)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeditSpline10kVertices(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const JsonValue params = wavy_polyline(d, "spline");
  run_on_copy(state, std::move(d), "pedit", params, /*target_ms=*/100);
}
BENCHMARK(BM_PeditSpline10kVertices)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
