// The properties commands on large drawings: one property set on a million
// objects (target 0.6 s), renaming a layer and a text style a million
// objects use (target 300 ms each, both together and each alone), and the
// records of a 10,000-object selection (target 50 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "base/json.hpp"
#include "commands/props/props.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kMillion = 1'000'000;

// A session on a drawing of `n` lines on layer Walls (every tenth a text in
// style Notes); the handles are returned as a JSON array.
JsonValue fill(Session& s, int n) {
  s.new_drawing(/*metric=*/false);
  doc::Drawing& d = **s.doc_mut();
  d.text_styles.push_back(doc::TextStyle{});
  d.text_styles.mut().back().name = "Notes";
  doc::Common c;
  c.layer = "Walls";
  JsonArray handles;
  handles.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    doc::Handle h;
    if (i % 10 == 0) {
      doc::Text t;
      t.insert = {x, y, 0};
      t.style = "Notes";
      t.height = 0.2;
      h = *d.add(doc::Space::model(), c, t);
    } else {
      h = *d.add(doc::Space::model(), c, doc::Line{{x, y, 0}, {x + 0.5, y, 0}});
    }
    handles.emplace_back(h.hex());
  }
  return JsonValue(std::move(handles));
}

// Puts the start drawing back and lets the after-command upkeep see it once
// (a scratch layer, dropped again), as in a session, where a command starts
// from the drawing the last one left: the upkeep's caches then hold the start
// drawing's chunks, and the last run's drawing, which they held, goes here
// instead of inside the next timed run.
void restart(Session& s, const SharedDrawing& start) {
  s.documents[s.active].drawing = start;
  benchmark::DoNotOptimize(s.execute("layer.new", JsonValue(JsonObject{{"name", "Scratch"}})));
  s.documents[s.active].drawing = start;
  s.documents[s.active].undo.clear();
}

// The call's parameters are built, and the drawing the last run left is let
// go, outside the timed part: each run times the command alone.
void BM_SetColourOnAMillion(benchmark::State& state) {
  Session s;
  JsonValue handles = fill(s, kMillion);
  const auto start = s.documents[s.active].drawing;
  const JsonValue params(JsonObject{{"handles", std::move(handles)}, {"color", 1}});
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    restart(s, start);
    state.ResumeTiming();
    const auto timed = runs.time();
    benchmark::DoNotOptimize(s.execute("properties.set", params));
  }
  runs.report(state, /*target_ms=*/600);
}
BENCHMARK(BM_SetColourOnAMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenameLayerAndStyleOfAMillion(benchmark::State& state) {
  Session s;
  (void)fill(s, kMillion);
  const auto start = s.documents[s.active].drawing;
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    restart(s, start);
    state.ResumeTiming();
    const auto timed = runs.time();
    benchmark::DoNotOptimize(
        s.execute("rename", JsonValue(JsonObject{{"table", "layer"}, {"from", "Walls"}, {"to", "Partitions"}})));
    benchmark::DoNotOptimize(
        s.execute("rename", JsonValue(JsonObject{{"table", "style"}, {"from", "Notes"}, {"to", "Labels"}})));
  }
  runs.report(state, /*target_ms=*/600);
}
BENCHMARK(BM_RenameLayerAndStyleOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each rename on its own (the target is per rename).
void rename_on_a_million(benchmark::State& state, const char* table, const char* from, const char* to) {
  Session s;
  (void)fill(s, kMillion);
  const auto start = s.documents[s.active].drawing;
  const JsonValue params(JsonObject{{"table", table}, {"from", from}, {"to", to}});
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    restart(s, start);
    state.ResumeTiming();
    const auto timed = runs.time();
    benchmark::DoNotOptimize(s.execute("rename", params));
  }
  runs.report(state, /*target_ms=*/300);
}
void BM_RenameLayerOfAMillion(benchmark::State& state) { rename_on_a_million(state, "layer", "Walls", "Partitions"); }
BENCHMARK(BM_RenameLayerOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_RenameTextStyleOfAMillion(benchmark::State& state) { rename_on_a_million(state, "style", "Notes", "Labels"); }
BENCHMARK(BM_RenameTextStyleOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PropertiesOfTenThousand(benchmark::State& state) {
  Session s;
  JsonValue handles = fill(s, 10'000);
  const JsonValue params(JsonObject{{"handles", handles}});
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(s.execute("properties", params));
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_PropertiesOfTenThousand)->Unit(benchmark::kMillisecond);

// The records alone, without the runner around the command.
void BM_RecordsOfTenThousand(benchmark::State& state) {
  Session s;
  JsonValue handles = fill(s, 10'000);
  const JsonValue params(JsonObject{{"handles", handles}});
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(commands::props::run_get(s, params));
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_RecordsOfTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
