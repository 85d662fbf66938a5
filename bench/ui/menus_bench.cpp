// The menu tree with the availability check of every registry row that has
// a menu place (the control channel's menu list), and the one menu a frame
// builds while it is open. Target: work every frame does when nothing
// changed, 0.05 ms.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "../support/figures.hpp"

#include "engine/registry.hpp"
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

// A frame with one menu open builds that menu alone (the frame with every
// menu closed builds none); the rule for work every frame does when nothing
// changed: 0.05 ms. The largest menu is the one timed.
void BM_MenuOpen(benchmark::State& state) {
  engine::Session session;
  session.new_drawing(false);
  // Found from the rows' paths alone, so that no availability check has run
  // before the first timed one.
  std::string_view largest;
  std::size_t most = 0;
  for (std::string_view title : kMenuTitles) {
    const auto rows = static_cast<std::size_t>(std::ranges::count_if(
        session.registry.rows, [&](const engine::CommandSpec& row) { return !row.menu.empty() && row.menu.front() == title; }));
    if (rows <= most) continue;
    most = rows;
    largest = title;
  }
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(menu(session, largest));
  }
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_MenuOpen)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
