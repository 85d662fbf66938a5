// Validation cost of the default-sized layout and of the largest layout the
// limits allow, and of fitting a very long tab row (targets: 5 µs, 3 ms and
// 1 ms).
#include "velko/docking/model.hpp"
#include "velko/tabs.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../support/figures.hpp"

namespace {
namespace KAVREL_UNITY_ID {

enum class Panel : unsigned char { ToolSets, Canvas, Layers, Properties, QuickCalc, Status };

template <class P>
using N = velko::Node<P>;

template <class P>
N<P> tabs(std::vector<P> panels) {
  return N<P>{typename N<P>::Tabs{std::move(panels), 0}};
}

// Both children are taken by value and moved in, so a tree is put together from its leaves upward.
template <class P>
N<P> split(velko::SplitSize size, N<P> a, N<P> b) {
  return N<P>{typename N<P>::Split{velko::SplitAxis::Horizontal, size, std::move(a), std::move(b)}};
}

// Five nodes: an outer split with the tool sets first, and an inner split holding the canvas and
// then a stack of two panels.
velko::Layout<Panel> default_layout() {
  using E = velko::StackEntry<Panel>;
  velko::Layout<Panel> l;
  N<Panel> right{typename N<Panel>::Stack{{E{Panel::Layers, true, 280.0f}, E{Panel::Properties, true, std::nullopt}}}};
  l.root = split(velko::SplitSize::fixed_first(220.0f), tabs<Panel>({Panel::ToolSets}),
                 split(velko::SplitSize::fixed_second(300.0f), tabs<Panel>({Panel::Canvas}), std::move(right)));
  return l;
}

// A balanced tree over panels [lo, hi): one panel per leaf.
N<std::string> balanced(int lo, int hi) {
  // The range must not be empty: with hi equal to lo this test fails and the halving below would
  // recurse on the same range without end.
  if (hi - lo == 1) return tabs<std::string>({"panel-" + std::to_string(lo)});
  // An odd range gives its extra panel to the second half: [0, 3) splits into [0, 1) and [1, 3).
  // From 4,096 panels, twelve halvings reach single ones, with 4,095 splits above them.
  int mid = lo + (hi - lo) / 2;
  return split(velko::SplitSize::ratio(0.5f), balanced(lo, mid), balanced(mid, hi));
}

// 8191 nodes holding 4096 panels: the most a valid tree can hold.
velko::Layout<std::string> hostile_layout() {
  velko::Layout<std::string> l;
  l.root = balanced(0, 4096);
  return l;
}

void BM_ValidateDefault(benchmark::State& state) {
  const auto l = default_layout();
  kavrel::bench::Runs runs;
  // The layout is made once before the loop, so building it is not timed.
  runs.loop(state, [&] { benchmark::DoNotOptimize(l.validate()); });
  // The target is given in milliseconds even though the figure is in microseconds: 5e-3 is 5 µs.
  runs.report(state, /*target_ms=*/5e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_ValidateDefault)->Unit(benchmark::kMicrosecond);

void BM_ValidateMaximal(benchmark::State& state) {
  const auto l = hostile_layout();
  // A rejected layout could be refused early and look fast, so it is reported as an error and the
  // timed loop does not run.
  if (!l.validate()) state.SkipWithError("layout does not validate");
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(l.validate());
  }
  runs.report(state, /*target_ms=*/3, benchmark::kMicrosecond);
}
BENCHMARK(BM_ValidateMaximal)->Unit(benchmark::kMicrosecond);

void BM_TabsFitOverflow(benchmark::State& state) {
  std::vector<float> widths(4096);
  // Widths cycle from 60 to 149, and the 4,096 of them add up to 427,020.
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = 60.0f + static_cast<float>(i % 90);
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // The 1,900 is far below the widths' sum, and below even 4,096 times 40, which is 163,840.
    // Index 2048 lies in the middle of the row.
    benchmark::DoNotOptimize(velko::tabs::fit(widths, 2048, 1900.0f, 40.0f, 22.0f));
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_TabsFitOverflow)->Unit(benchmark::kMicrosecond);

void BM_TabsFitSqueezeAll(benchmark::State& state) {
  std::vector<float> widths(4096);
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = 60.0f + static_cast<float>(i % 90);
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // Here 200,000 lies between 163,840 (4,096 times 40) and the widths' sum of 427,020, unlike
    // the narrow row above.
    benchmark::DoNotOptimize(velko::tabs::fit(widths, 0, 200000.0f, 40.0f, 22.0f));
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_TabsFitSqueezeAll)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
