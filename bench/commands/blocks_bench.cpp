// Blocks at size: BLOCK of 100,000 selected lines (delete mode), and 10,000
// references of a block with three attribute definitions placed one after
// another with their values (targets 300 ms and 500 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "base/json.hpp"
#include "commands/blocks/blocks.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Both benchmarks build their drawing once, ahead of the loop, and open it in a new Session for
// each run while the clock is paused, so a run never meets what the last one did. They call the
// functions of commands::blocks directly instead of going through Session::execute. The timer from
// bench::Runs starts after the setup and lives to the end of the loop body.
constexpr int kObjects = 100'000;
constexpr int kInserts = 10'000;

void BM_BlockOf100kObjects(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<doc::Handle> handles;
  // A thousand lines to a row, 3 apart both ways: i = 2,001 starts at (3, 6).
  for (int i = 0; i < kObjects; ++i) {
    const double x = static_cast<double>(i % 1000) * 3;
    const double y = static_cast<double>(i / 1000) * 3;
    handles.push_back(*d.add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 1, y, 0}}));
  }
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    s.open_drawing(d, "bench", std::nullopt);
    state.ResumeTiming();
    const auto timed = runs.time();
    // Delete mode takes the lines out of the drawing, so the handles need a session in which they
    // still exist.
    auto made = commands::blocks::make_block(s, "B", handles, "delete", 0, 0, "");
    benchmark::DoNotOptimize(made);
  }
  runs.report(state, /*target_ms=*/300);
}
BENCHMARK(BM_BlockOf100kObjects)->Unit(benchmark::kMillisecond);

void BM_TenThousandInsertsWithThreeAttributes(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Block b = doc::Block::named("TAGGED");
  for (const char* tag : {"A", "B", "C"}) {
    doc::Attrib a;
    a.tag = tag;
    a.text.height = 1;
    doc::Entity e;
    e.kind = doc::EntityKind(std::move(a));
    e.handle = *d.take_handle();
    b.entities.push(e);
  }
  d.blocks.mut().insert_or_assign("TAGGED", make_cow<doc::Block>(std::move(b)));
  // The key "c" here and the name "tagged" below differ in case from the definitions.
  const JsonValue values(JsonObject{{"A", "1"}, {"B", "2"}, {"c", "3"}});
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    s.open_drawing(d, "bench", std::nullopt);
    state.ResumeTiming();
    const auto timed = runs.time();
    // The inserts pile up in one session, so later ones work on a drawing that already holds
    // thousands.
    for (int i = 0; i < kInserts; ++i) {
      auto h = commands::blocks::insert_with(s, "tagged", std::nullopt, values, i, 0, 1, 1, 0);
      benchmark::DoNotOptimize(h);
    }
  }
  runs.report(state, /*target_ms=*/500);
}
BENCHMARK(BM_TenThousandInsertsWithThreeAttributes)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
