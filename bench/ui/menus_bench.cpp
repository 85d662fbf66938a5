// The menu tree is rebuilt every frame while the in-window menu bar shows,
// with the availability check of every registry row that has a menu place.
// Target: work every frame does when nothing changed, 0.05 ms.
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"

#include "engine/session.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui::menus {
namespace {
namespace KAVREL_UNITY_ID {

void BM_MenuTree(benchmark::State& state) {
  engine::Session session;
  session.new_drawing(false);
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(tree(session));
  }
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_MenuTree)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
