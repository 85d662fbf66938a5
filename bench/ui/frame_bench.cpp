// Per-frame costs of the interface layer that run whether or not anything
// changed: the interface-state snapshot compared twice per frame, and the
// input layer handing over a frame's events.
#include <benchmark/benchmark.h>

#include "base/json.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/platform/input.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

void BM_StateSnapshotCompare(benchmark::State& state) {
  UiState s = UiState::defaults();
  s.collapsed_groups.assign(64, std::string(32, 'g'));
  const JsonValue last = ui_state_json(s);
  for (auto _ : state) {
    const JsonValue now = ui_state_json(s);
    benchmark::DoNotOptimize(now == last);
  }
}
BENCHMARK(BM_StateSnapshotCompare);

void BM_InputFrame(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    InputLayer layer;
    for (int i = 0; i < n; ++i) layer.push(InputEvent::pointer_move(static_cast<float>(i), 1));
    layer.push(InputEvent::key_event(Key::A, true));
    layer.push(InputEvent::key_event(Key::A, false));
    std::size_t total = 0;
    while (layer.has_pending()) total += layer.take_frame().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * (n + 2));
}
BENCHMARK(BM_InputFrame)->Arg(16)->Arg(1024);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
