// Plotting commands on large drawings: the preview of a layout of 100,000
// objects (target 1 s) and one page setup change (target 1 ms).
#include <benchmark/benchmark.h>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kLayoutObjects = 100'000;

// Fills the same layout that the preview is asked for by name; lines in model space would not be
// on that sheet.
doc::Drawing busy_layout() {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < kLayoutObjects; ++i) {
    const double x = 0.5 + static_cast<double>(i % 400) * 0.025;
    const double y = 0.5 + static_cast<double>(i / 400) * 0.03;
    const doc::Line l{{x, y, 0}, {x + 0.02, y + 0.02, 0}};
    (void)d.add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(l));
  }
  return d;
}

void BM_PreviewOf100kObjectLayout(benchmark::State& state) {
  bench_support::run_on_copy(state, busy_layout(), "preview", JsonValue(JsonObject{{"layout", "Layout1"}}),
                             /*target_ms=*/1000);
}
BENCHMARK(BM_PreviewOf100kObjectLayout)->Unit(benchmark::kMillisecond);

// The target stays in milliseconds, as its name says, although the results are shown in
// microseconds.
void BM_PageSetupChange(benchmark::State& state) {
  bench_support::run_on_copy(state, doc::Drawing::new_imperial(), "pagesetup",
                             JsonValue(JsonObject{{"layout", "Layout1"}, {"paper", "A3"}, {"landscape", false},
                                                  {"plotStyleTable", "monochrome.ctb"}}),
                             /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_PageSetupChange)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
