// Layer merge on a large drawing: a layer holding 100,000 of a million
// objects merged into another one (the drawing is put back by undo outside
// the timed part). Target 200 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "../support/figures.hpp"
#include "base/json.hpp"
#include "commands/layer/merge/merge.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kObjects = 1'000'000;

Session merge_session() {
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  for (const char* n : {"Walls", "Target", "Rest"}) d.layers.mut().push_back(doc::Layer::named(n));
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < kObjects; ++i) {
    doc::Common c;
    c.layer = i % 10 == 0 ? "Walls" : "Rest";
    const double x = static_cast<double>(i % 1000);
    model.push(doc::Entity{doc::Line{{x, 0, 0}, {x + 1, 1, 0}}, std::move(c), *d.take_handle()});
  }
  s.open_drawing(std::move(d), "big", std::nullopt);
  return s;
}

void BM_MergeLayerHolding100kOf1M(benchmark::State& state) {
  Session s = merge_session();
  const JsonValue params(JsonObject{{"from", "Walls"}, {"to", "Target"}});
  bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return s.execute("laymrg", params);
    }();
    if (!r) state.SkipWithError("merge failed");
    state.PauseTiming();
    if (!s.undo()) state.SkipWithError("undo failed");
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_MergeLayerHolding100kOf1M)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
