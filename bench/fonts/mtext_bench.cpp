// Speed of MTEXT layout: a long text with mixed codes and a long numbered
// list on the paragraph path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "fonts/mtext.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using namespace kavrel::fonts;

// About 100 KB of words with height, colour, underline, stack and font-width
// codes, wrapped at a reference width (target: < 30 ms).
void BM_MTextLayout100KB(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < 100'000; ++i) {
    text += "Room {\\H1.2x;\\C" + std::to_string(1 + i % 7) + ";" + std::to_string(i) +
            "} area \\L12.5\\l m\\S2^; wall {\\W0.8;finish} \\S1/2; door ";
    if (i % 10 == 9) text += "\\P";
  }
  MTextParams params;
  params.height = 2.5;
  params.width = 120.0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(mtext::layout_mtext_with(text, params));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  runs.report(state, /*target_ms=*/30);
}
BENCHMARK(BM_MTextLayout100KB)->Unit(benchmark::kMillisecond);

// A 1,000-item numbered list with a hanging indent (target: < 10 ms).
void BM_MTextNumberedList1000(benchmark::State& state) {
  std::vector<std::string> items;
  for (int i = 0; i < 1000; ++i) items.push_back("Item " + std::to_string(i) + " of the list");
  const std::string text = mtext::para::list_contents(items, ListStyle::Number, 3);
  MTextParams params;
  params.height = 2.5;
  params.width = 100.0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(mtext::layout_mtext_with(text, params));
  }
  runs.report(state, /*target_ms=*/10);
}
BENCHMARK(BM_MTextNumberedList1000)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
