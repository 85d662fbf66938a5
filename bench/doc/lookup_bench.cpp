// Name lookups that run once per entity, at 20k and 40k names: the costs
// must double, not quadruple, from one to the other. Extents of inserts
// that name missing blocks or blocks in another letter case (every lookup
// misses the exact name), adding entities each on a new layer, and extents
// of many inserts of one large block. Targets scale with the count, at the
// written pace of the like whole-drawing work: extents 150 ns per entity
// (150 ms for 1M), a look-up 1 µs, an added entity 0.4 µs (push of 1M in
// 0.4 s) plus a look-up for its new layer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

std::string numbered(std::string_view prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// n blocks "BLOCK<i>" of one line each, and n inserts naming `prefix<i>`.
Drawing blocks_and_inserts(std::int64_t n, std::string_view prefix) {
  Drawing d = Drawing::new_metric();
  for (std::int64_t i = 0; i < n; ++i) {
    Block b = Block::named(numbered("BLOCK", i));
    b.entities.push(Entity{Line{{0, 0, 0}, {1, 1, 0}}, Common{}, *d.take_handle()});
    std::string key = b.name;
    // As the reader adds them.
    d.blocks.insert_or_assign(std::move(key), make_cow<Block>(std::move(b)));
  }
  for (std::int64_t i = 0; i < n; ++i) {
    Insert ins;
    ins.block = numbered(prefix, i);
    ins.insert = {static_cast<double>(i), 0, 0};
    if (!d.add(Space::model(), Common{}, ins)) std::abort();
  }
  return d;
}

void BM_ExtentsInsertsOfMissingBlocks(benchmark::State& state) {
  const Drawing d = blocks_and_inserts(state.range(0), "MISSING");
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(d.extents(Space::model()));
  }
  runs.report(state, /*target_ms=*/static_cast<double>(state.range(0)) * 150e-6);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtentsInsertsOfMissingBlocks)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_ExtentsInsertsInOtherCase(benchmark::State& state) {
  const Drawing d = blocks_and_inserts(state.range(0), "block");
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(d.extents(Space::model()));
  }
  runs.report(state, /*target_ms=*/static_cast<double>(state.range(0)) * 150e-6);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExtentsInsertsInOtherCase)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// Every add appends a layer, and every add looks its layer up first.
void BM_AddOnNewLayers(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    Drawing d = Drawing::new_metric();
    for (std::int64_t i = 0; i < n; ++i) {
      Common c;
      c.layer = numbered("Layer", i);
      if (!d.add(Space::model(), std::move(c), Line{})) std::abort();
    }
    benchmark::DoNotOptimize(d.layers->size());
  }
  state.SetComplexityN(n);
  runs.report(state, /*target_ms=*/static_cast<double>(n) * 1.4e-3);
}
BENCHMARK(BM_AddOnNewLayers)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// Layer lookups of entities on existing layers, the last layer of the table
// matched in another letter case.
void BM_LayerLookupsLastLayer(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Drawing d = Drawing::new_metric();
  for (std::int64_t i = 0; i < n; ++i) d.ensure_layer(numbered("Layer", i));
  const std::string last = numbered("LAYER", n - 1);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    for (std::int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(d.layer(last));
  }
  state.SetComplexityN(n);
  runs.report(state, /*target_ms=*/static_cast<double>(n) * 1e-3);
}
BENCHMARK(BM_LayerLookupsLastLayer)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// 20k inserts of one block of 1,000 lines: the block is walked once per
// extents call, not once per insert.
void BM_ExtentsInsertsOfOneLargeBlock(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Drawing d = Drawing::new_metric();
  Block b = Block::named("BIG");
  for (int i = 0; i < 1000; ++i) {
    const double x = i;
    b.entities.push(Entity{Line{{x, 0, 0}, {x + 1, 1, 0}}, Common{}, *d.take_handle()});
  }
  d.blocks.mut().emplace("BIG", make_cow<Block>(std::move(b)));
  for (std::int64_t i = 0; i < n; ++i) {
    Insert ins;
    ins.block = "BIG";
    ins.insert = {static_cast<double>(i), 0, 0};
    if (!d.add(Space::model(), Common{}, ins)) std::abort();
  }
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(d.extents(Space::model()));
  }
  state.SetComplexityN(n);
  runs.report(state, /*target_ms=*/static_cast<double>(n) * 150e-6);
}
BENCHMARK(BM_ExtentsInsertsOfOneLargeBlock)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
