// The menu tree is rebuilt every frame while the in-window menu bar shows,
// with the availability check of every registry row that has a menu place.
#include <benchmark/benchmark.h>

#include "engine/session.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui::menus {
namespace {
namespace KAVREL_UNITY_ID {

void BM_MenuTree(benchmark::State& state) {
  engine::Session session;
  session.new_drawing(false);
  for (auto _ : state) benchmark::DoNotOptimize(tree(session));
}
BENCHMARK(BM_MenuTree);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
