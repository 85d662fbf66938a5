// Layout commands on large drawings: a new layout (name, tab order, sheet
// and its viewport) among 10,000 layouts, and a fitted MVIEW over a model of
// a million objects (targets 5 ms and 50 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "../support/figures.hpp"
#include "base/json.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The total the drawing ends up with, counting the layouts a new imperial drawing already holds.
constexpr int kLayouts = 10'000;
constexpr int kModelObjects = 1'000'000;

void BM_NewLayoutAmong10kLayouts(benchmark::State& state) {
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  auto& layouts = d.layouts.mut();
  // Starts at the number of layouts already there, so the total comes to 10,000 and not 10,000 on
  // top of them. With two present the first one added is i = 2, "Layout3", with 3 as its second
  // argument.
  for (int i = static_cast<int>(layouts.size()); i < kLayouts; ++i) {
    layouts.push_back(doc::Layout::named("Layout" + std::to_string(i + 1), static_cast<std::uint32_t>(i + 1)));
  }
  s.open_drawing(std::move(d), "layouts", std::nullopt);
  const SharedDrawing start = s.documents[s.active].drawing;
  bench::Runs runs;
  for (auto _ : state) {
    // The timer lives only as long as the lambda, so the check of the result and the putting back
    // below stay out of the recorded run.
    auto r = [&] {
      const auto timed = runs.time();
      return commands::layout::run_new(s, JsonValue(JsonObject{}));
    }();
    if (!r) state.SkipWithError("layout.new failed");
    state.PauseTiming();
    // Each run must start from the same 10,000 layouts; otherwise the layouts made by earlier runs
    // would pile up.
    s.documents[s.active].drawing = start;
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/5);
}
BENCHMARK(BM_NewLayoutAmong10kLayouts)->Unit(benchmark::kMillisecond);

void BM_MviewFitOver1MObjects(benchmark::State& state) {
  Session s;
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < kModelObjects; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    model.push(doc::Entity{doc::Line{{x, y, 0}, {x + 1, y + 1, 0}}, doc::Common{}, *d.take_handle()});
  }
  s.open_drawing(std::move(d), "model", std::nullopt);
  // Set once, before the loop: the step that puts the drawing back replaces only the drawing, not
  // this field.
  s.documents[s.active].layout = "Layout1";
  const SharedDrawing start = s.documents[s.active].drawing;
  bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return commands::layout::run_mview(s, JsonValue(JsonObject{{"option", "fit"}}));
    }();
    if (!r) state.SkipWithError("mview failed");
    state.PauseTiming();
    s.documents[s.active].drawing = start;
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_MviewFitOver1MObjects)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
