// The annotation commands on large inputs: QDIM laying out a continuous row
// over 10,000 points, and one associative DIMLINEAR in a drawing of a million
// objects (targets 200 ms and 5 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "doc/shapes.hpp"
#include "engine/select/spatial.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

void BM_QdimContinuous10k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  JsonArray handles;
  for (int i = 0; i < 5000; ++i) {
    const double x = i * 2.0;
    handles.emplace_back(bench_support::put(d, doc::Line{{x, 0, 0}, {x + 1, 3, 0}}).hex());
  }
  JsonObject params;
  params.set("handles", std::move(handles));
  params.set("at", JsonArray{JsonValue(5000.0), JsonValue(10.0)});
  bench_support::run_on_copy(state, std::move(d), "qdim", JsonValue(std::move(params)), /*target_ms=*/200);
}
BENCHMARK(BM_QdimContinuous10k)->Unit(benchmark::kMillisecond);

void BM_DimlinearAssociative1M(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = static_cast<double>(i % 1000) * 3;
    const double y = static_cast<double>(i / 1000) * 3;
    bench_support::put(d, doc::Line{{x, y, 0}, {x + 1, y, 0}});
  }
  // The spatial index exists by the time a user places a dimension: object
  // snaps and picking built it while the points were given.
  (void)spatial::index(d, doc::Space::model());
  const JsonValue params = *parse_json(R"({"p1": [300, 300], "p2": [301, 300], "at": [300, 301]})");
  bench_support::run_on_copy(state, std::move(d), "dimlinear", params, /*target_ms=*/5);
}
BENCHMARK(BM_DimlinearAssociative1M)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
