// Layer removal with many layers: PURGE of 5,000 unused layers and LAYDEL of
// 5,000 layers (100 of them holding 20,000 objects) in a drawing of 10,000
// layers and a million objects (target for each: at most 50 ms), the first
// run on the drawing as opened (for LAYDEL also after the window's warm-up,
// as a user meets it) and the runs after it.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "engine/assoc.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kObjects = 1'000'000;
constexpr int kLayers = 10'000;
constexpr int kUsedLayers = 5'000;
constexpr double kTargetMs = 50;

// Layers L0 … L9999; the objects lie on L0 … L4999, 200 on each: taking
// turns object by object (the hardest order for a scan), or in runs of 200
// (as a drawing drawn layer by layer keeps them). Lines, or with `dims`
// every thousandth a dimension, so that every run of objects the
// after-command pass reads or passes over as a whole holds one.
doc::Drawing many_layers(bool runs = false, bool dims = false) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < kLayers; ++i) d.layers.mut().push_back(doc::Layer::named("L" + std::to_string(i)));
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < kObjects; ++i) {
    doc::Common c;
    c.layer = "L" + std::to_string(runs ? i / (kObjects / kUsedLayers) : i % kUsedLayers);
    const double x = static_cast<double>(i % 1000);
    if (dims && i % 1000 == 500) {
      doc::Dimension dim;
      dim.kind.v = doc::DimKind::Linear{};
      dim.p13 = {x, 0, 0};
      dim.p14 = {x + 1, 0, 0};
      dim.defpt = {x, 2, 0};
      dim.text_mid = {x + 0.5, 2, 0};
      model.push(doc::Entity{doc::EntityKind(std::move(dim)), std::move(c), *d.take_handle()});
      continue;
    }
    model.push(doc::Entity{doc::Line{{x, 0, 0}, {x + 1, 1, 0}}, std::move(c), *d.take_handle()});
  }
  return d;
}

void BM_PurgeLayers5kOf10kIn1M(benchmark::State& state) {
  bench_support::run_on_copy(state, many_layers(), "purge", JsonValue(JsonObject{{"type", "layers"}}), kTargetMs);
}
BENCHMARK(BM_PurgeLayers5kOf10kIn1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arguments: objects in runs (1) or taking turns (0); the window's warm-up
// taken first (1) or not (0); dimensions among the lines (1) or none (0).
// Once a large drawing shows, the window's worker takes the after-command
// pass's first look at every object that may be a dimension or a hatch, so
// a user's first LAYDEL meets the warmed drawing; without it the first run
// pays that look too, which passes over runs of objects holding neither.
void BM_Laydel5kLayersIn1M(benchmark::State& state) {
  JsonArray names;
  for (int i = kUsedLayers - 100; i < kLayers - 100; ++i) names.emplace_back("L" + std::to_string(i));
  const JsonValue params(JsonObject{{"names", JsonValue(std::move(names))}});
  Session s;
  (void)s.open_drawing(many_layers(state.range(0) != 0, state.range(2) != 0), "big", std::nullopt);
  const SharedDrawing original = s.documents[s.active].drawing;
  if (state.range(1) != 0) assoc::warm_after_command(*original);
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = original;
    s.documents[s.active].undo.clear();
    state.ResumeTiming();
    auto r = [&] {
      const auto timed = runs.time();
      return s.execute("laydel", params);
    }();
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, kTargetMs);
}
BENCHMARK(BM_Laydel5kLayersIn1M)
    ->ArgNames({"runs", "warm", "dims"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
