// Costs of the table lookups that run per entity in display-list builds and
// extents passes (effective dimension style, built-in pattern by name), and
// of reading a large linetype file. Targets: a look-up run per entity 1 µs
// (as a random get), a file read 100 MB/s (bench/README.md).
#include <benchmark/benchmark.h>

#include <string>

#include "../support/figures.hpp"
#include "doc/library.hpp"
#include "doc/lin_pat.hpp"
#include "doc/styles.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

void BM_WithOverridesEmpty(benchmark::State& state) {
  const DimStyle style = DimStyle::iso25();
  const DimOverrides none;
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(style.with_overrides(none)); });
  runs.report(state, /*target_ms=*/1e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_WithOverridesEmpty);

void BM_WithOverridesFour(benchmark::State& state) {
  const DimStyle style = DimStyle::iso25();
  const DimOverrides o = {{"DIMASZ", JsonValue(0.5)},
                          {"DIMCLRD", JsonValue(1)},
                          {"textHeight", JsonValue("3.5")},
                          {"DIMTIH", JsonValue(true)}};
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(style.with_overrides(o)); });
  runs.report(state, /*target_ms=*/1e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_WithOverridesFour);

void BM_PatternLookup(benchmark::State& state) {
  // Two look-ups a run.
  bench::Runs runs;
  runs.loop(state, [&] {
    benchmark::DoNotOptimize(library::pattern("ar-sand"));
    benchmark::DoNotOptimize(library::pattern("ANSI31"));
  });
  runs.report(state, /*target_ms=*/2e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_PatternLookup);

void BM_ParseLin4096(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 4096; ++i) {
    text += "*LT" + std::to_string(i) + ",Dashed with text __ x __\n";
    text += "A,.5,-.25,[\"X\",Standard,S=.1,R=0.0,X=-0.1,Y=-.05],-.25,0,-.1\n";
  }
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(files::parse_lin(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  runs.report_rate(state, "MB", 100, static_cast<double>(text.size()) / 1e6);
}
BENCHMARK(BM_ParseLin4096)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
