// The group upkeep after a command: on a drawing without groups, and with
// 100,000 two-member groups over 100,000 lines after one line was erased
// (targets 0.1 ms and 10 ms; nothing erased, 10 ms likewise).
#include <benchmark/benchmark.h>

#include <memory>
#include <source_location>

#include "../support/figures.hpp"

#include "commands/groups/groups.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Times the group upkeep alone by handing it a drawing before and after a change, without running
// an erase command. make prepares the pair, run puts the changed drawing back ahead of each pass,
// and the three benchmarks choose whether there are groups and whether a line is missing.
constexpr int kLines = 100'000;

// The two states the upkeep compares; after starts as a copy of before, so the handles agree.
struct Setup {
  doc::Drawing before = doc::Drawing::new_imperial();
  doc::Drawing after;
};

Setup make(bool with_groups) {
  Setup s;
  std::vector<doc::Handle> lines;
  for (int i = 0; i < kLines; ++i) {
    const double x = static_cast<double>(i % 1000) * 3;
    const double y = static_cast<double>(i / 1000) * 3;
    lines.push_back(*s.before.add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 1, y, 0}}));
  }
  if (with_groups) {
    auto& list = s.before.groups.mut();
    list.reserve(kLines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      list.push_back(doc::Group{"G" + std::to_string(i), {lines[i], lines[(i + 1) % lines.size()]}});
    }
  }
  // The copy has to come after the groups are filled in and before the removal, so that the erased
  // line is the only difference.
  s.after = s.before;
  (void)s.after.remove_entity(lines[kLines / 2]);
  return s;
}

// The default for where is evaluated at the call, so each benchmark passes its own place to Runs.
void run(benchmark::State& state, bool with_groups, double target_ms, bool erase = true,
         std::source_location where = std::source_location::current()) {
  Setup setup = make(with_groups);
  // Drops the removal that make has done, leaving two equal drawings.
  if (!erase) setup.after = setup.before;
  Session session;
  session.open_drawing(setup.after, "bench", std::nullopt);
  const SharedDrawing before = std::make_shared<const doc::Drawing>(setup.before);
  const SharedDrawing after = std::make_shared<const doc::Drawing>(setup.after);
  bench::Runs runs(where);
  for (auto _ : state) {
    state.PauseTiming();
    // The upkeep may have put another drawing in the session; without this reset, later runs would
    // find the work already done.
    session.documents[0].drawing = after;  // frees the last run's list
    state.ResumeTiming();
    const auto timed = runs.time();
    commands::groups::after_command(session, &before);
    benchmark::DoNotOptimize(session.documents[0].drawing);
  }
  runs.report(state, target_ms, benchmark::kMicrosecond);
}

void BM_GroupUpkeepWithoutGroups(benchmark::State& state) { run(state, false, /*target_ms=*/0.1); }
BENCHMARK(BM_GroupUpkeepWithoutGroups)->Unit(benchmark::kMicrosecond);

// Every member checked, nothing rewritten.
void BM_GroupUpkeepNothingErased(benchmark::State& state) { run(state, true, /*target_ms=*/10, false); }
BENCHMARK(BM_GroupUpkeepNothingErased)->Unit(benchmark::kMillisecond);

void BM_GroupUpkeepAfterErasingOneMember(benchmark::State& state) { run(state, true, /*target_ms=*/10); }
BENCHMARK(BM_GroupUpkeepAfterErasingOneMember)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
