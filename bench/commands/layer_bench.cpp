// Layer commands on a large drawing: renaming a layer that 1% of a million
// objects use, listing the table, the scan for layers in use (first and
// cached), and matching a long -LAYER pattern list against a large table.
// Targets: the listing 50 ms as written, and the scan it makes the same;
// the rename 300 ms, the written target of renaming a layer a million
// objects use; the pattern list, a query on the whole drawing, 100 ms (the
// written target of such a query at a million objects); the kept scan asked
// again 0.05 ms (a kept answer asked again).
#include <benchmark/benchmark.h>

#include <string>

#include "command_bench.hpp"
#include "commands/layer/layer.hpp"
#include "commands/layer/prompts.hpp"
#include "commands/layer/used.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kEntities = 1'000'000;
constexpr int kLayers = 10'000;

Session big_session() {
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < kLayers; ++i) d.layers.mut().push_back(doc::Layer::named("L" + std::to_string(i)));
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < kEntities; ++i) {
    doc::Common c;
    c.layer = i % 100 == 0 ? "Walls" : "L" + std::to_string(i % kLayers);
    const double x = static_cast<double>(i % 1000);
    model.push(doc::Entity{doc::Line{{x, 0, 0}, {x + 1, 1, 0}}, std::move(c), *d.take_handle()});
  }
  d.layers.mut().push_back(doc::Layer::named("Walls"));
  s.open_drawing(std::move(d), "big", std::nullopt);
  return s;
}

JsonValue rename(std::string_view from, std::string_view to) {
  return JsonValue(JsonObject{{"name", from}, {"newName", to}});
}

void BM_RenameLayerUsedBy10kOf1M(benchmark::State& state) {
  Session s = big_session();
  bool there = false;
  bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return commands::layer::run_set(s, there ? rename("Walls2", "Walls") : rename("Walls", "Walls2"));
    }();
    if (!r) state.SkipWithError("rename failed");
    there = !there;
  }
  runs.report(state, /*target_ms=*/300);
}
BENCHMARK(BM_RenameLayerUsedBy10kOf1M)->Unit(benchmark::kMillisecond);

// The first listing scans every object for the layers in use (as the
// Layer Properties Manager's first look after opening); later ones reuse
// the scan. Target for the first: at most 50 ms.
void BM_ListLayers1MObjects(benchmark::State& state) {
  Session s = big_session();
  bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return commands::layer::run_list(s, JsonValue(nullptr));
    }();
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_ListLayers1MObjects)->Unit(benchmark::kMillisecond);

// Every iteration forgets the cached scan, so each one reads all objects.
void BM_UsedLayers1MObjects(benchmark::State& state) {
  Session s = big_session();
  bench::Runs runs;
  for (auto _ : state) {
    s.state()->used_layers.reset();
    const auto timed = runs.time();
    auto scan = commands::layer::used_layer_scan(*s.state());
    benchmark::DoNotOptimize(scan.get());
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_UsedLayers1MObjects)->Unit(benchmark::kMillisecond);

void BM_UsedLayers1MObjectsCached(benchmark::State& state) {
  Session s = big_session();
  (void)commands::layer::used_layer_scan(*s.state());
  bench::Runs runs;
  runs.loop(state, [&] {
    auto scan = commands::layer::used_layer_scan(*s.state());
    benchmark::DoNotOptimize(scan.get());
  });
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_UsedLayers1MObjectsCached)->Unit(benchmark::kMicrosecond);

void BM_Match1000PatternsOver10kLayers(benchmark::State& state) {
  Session s = big_session();
  std::string patterns;
  for (int i = 0; i < 1000; ++i) patterns += "L" + std::to_string(i * 7) + "*,";
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto names = commands::layer::matching(s, patterns);
    benchmark::DoNotOptimize(names.data());
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_Match1000PatternsOver10kLayers)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
