// Per-frame costs of the interface layer that run whether or not anything
// changed: the interface-state snapshot compared twice per frame, and the
// input layer handing over a frame's events. Targets: work every frame does
// when nothing changed 0.05 ms (as the dialog host's own), a frame's events
// within the 1 ms of a frame of a cached mesh (bench/README.md).
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"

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
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const JsonValue now = ui_state_json(s);
    benchmark::DoNotOptimize(now == last);
  }
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_StateSnapshotCompare)->Unit(benchmark::kMicrosecond);

void BM_InputFrame(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    InputLayer layer;
    for (int i = 0; i < n; ++i) layer.push(InputEvent::pointer_move(static_cast<float>(i), 1));
    layer.push(InputEvent::key_event(Key::A, true));
    layer.push(InputEvent::key_event(Key::A, false));
    std::size_t total = 0;
    while (layer.has_pending()) total += layer.take_frame().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * (n + 2));
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_InputFrame)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
