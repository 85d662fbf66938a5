// The dimension edits on many dimensions: automatic breaks of 1,000
// dimensions crossed by 10,000 lines, DIMSPACE of 1,000 dimensions and
// DIMOVERRIDE on 10,000 (targets 200 ms, 50 ms and 100 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Builds drawings full of equal 10-unit linear dimensions and times one editing command over all
// the handles collected. The helper measures from (x, y) to (x + 10, y) and puts the dimension
// line at the absolute height at, not at an offset from y. Each benchmark moves its handles into
// the parameters and the drawing into run_on_copy, which starts each run from the same state.
doc::Dimension horizontal(double x, double y, double at) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{0};
  d.p13 = {x, y, 0};
  d.p14 = {x + 10, y, 0};
  d.defpt = {x + 5, at, 0};
  return d;
}

void BM_DimbreakAuto1k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  JsonArray handles;
  for (int i = 0; i < 1000; ++i) {
    // Forty dimensions to a row: i = 41 lands at (20, 10).
    const double x = (i % 40) * 20.0, y = (i / 40) * 10.0;
    handles.emplace_back(bench_support::put(d, horizontal(x, y, y + 3)).hex());
    for (int k = 0; k < 10; ++k) {
      // The ten lines stand at x + 0.25 to x + 9.25, inside the dimension's span, and run from y -
      // 1 to y + 5, across its line at y + 3. With cells 20 wide and 10 high they stay clear of
      // the neighbours.
      const double lx = x + k + 0.25;
      bench_support::put(d, doc::Line{{lx, y - 1, 0}, {lx, y + 5, 0}});
    }
  }
  JsonObject params;
  params.set("handles", std::move(handles));
  bench_support::run_on_copy(state, std::move(d), "dimbreak", JsonValue(std::move(params)), /*target_ms=*/200);
}
BENCHMARK(BM_DimbreakAuto1k)->Unit(benchmark::kMillisecond);

void BM_Dimspace1k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Handle base = bench_support::put(d, horizontal(0, 0, 2));
  JsonArray handles;
  for (int i = 0; i < 1000; ++i) {
    // 7919 shares no factor with 1000, so the remainders visit 0 to 999 once each, out of order: i
    // = 1 gives 919 and a height of 343.03, i = 2 gives 838 and 313.06. All lie above the base at
    // 2.
    const double at = 3 + static_cast<double>((i * 7919) % 1000) * 0.37;
    handles.emplace_back(bench_support::put(d, horizontal(0, 0, at)).hex());
  }
  JsonObject params;
  params.set("base", base.hex());
  params.set("handles", std::move(handles));
  params.set("spacing", 0.5);
  bench_support::run_on_copy(state, std::move(d), "dimspace", JsonValue(std::move(params)), /*target_ms=*/50);
}
BENCHMARK(BM_Dimspace1k)->Unit(benchmark::kMillisecond);

void BM_Dimoverride10k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  JsonArray handles;
  for (int i = 0; i < 10000; ++i) {
    const double x = (i % 100) * 20.0, y = (i / 100) * 10.0;
    handles.emplace_back(bench_support::put(d, horizontal(x, y, y + 3)).hex());
  }
  JsonObject params;
  params.set("handles", std::move(handles));
  params.set("dimtxt", 0.25);
  bench_support::run_on_copy(state, std::move(d), "dimoverride", JsonValue(std::move(params)), /*target_ms=*/100);
}
BENCHMARK(BM_Dimoverride10k)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
