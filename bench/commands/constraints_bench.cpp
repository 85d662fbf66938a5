// The pass after commands on constrained drawings: a drawing without
// constraints, an edit of one constrained object among 1,000 constraints, and
// a MOVE of an unrelated object among 5,000 constraints (targets 5 µs, 20 ms
// and 50 ms).
#include <benchmark/benchmark.h>

#include <source_location>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/constraints/constraints.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;

struct Constrained {
  doc::Drawing drawing = doc::Drawing::new_imperial();
  std::vector<doc::Handle> lines;
  doc::Handle loose;
};

// Lines with a Horizontal and a Fix of their start each: one component per
// line, two constraints per component.
Constrained constrained(std::size_t constraints) {
  Constrained c;
  std::vector<doc::Constraint> list;
  for (std::size_t i = 0; i < constraints / 2; ++i) {
    const double y = static_cast<double>(i) * 2;
    const doc::Handle h = put(c.drawing, doc::Line{{0, y, 0}, {10, y, 0}});
    c.lines.push_back(h);
    const auto id = static_cast<std::uint32_t>(list.size() + 1);
    list.push_back({id, doc::ConstraintKind(doc::ConstraintKind::Tag::Horizontal), {{h, doc::Sub()}}, {}, {}});
    list.push_back({id + 1, doc::ConstraintKind(doc::ConstraintKind::Tag::Fix), {{h, doc::Sub::Kind::Start}}, {}, {}});
  }
  c.loose = put(c.drawing, doc::Line{{-5, -5, 0}, {-1, -5, 0}});
  c.drawing.constraints = doc::Shared<std::vector<doc::Constraint>>(std::move(list));
  return c;
}

// Runs the pass on `after` against `before` each time, on a fresh copy.
void run_pass(benchmark::State& state, const doc::Drawing& before, const doc::Drawing& after, double target_ms,
              benchmark::TimeUnit unit, std::source_location where = std::source_location::current()) {
  Session s;
  (void)s.open_drawing(after, "bench", std::nullopt);
  const SharedDrawing start = std::make_shared<const doc::Drawing>(before);
  const SharedDrawing edited = s.documents[s.active].drawing;
  bench::Runs runs(where);
  for (auto _ : state) {
    s.documents[s.active].drawing = edited;
    const auto timed = runs.time();
    commands::constraints::after_command(s, &start, /*modified=*/true);
    benchmark::DoNotOptimize(s.documents[s.active].drawing);
  }
  runs.report(state, target_ms, unit);
}

void BM_PassWithoutConstraints(benchmark::State& state) {
  Constrained c = constrained(0);
  doc::Drawing after = c.drawing;
  (void)after.modify_entity(c.loose, [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate(1, 0)); });
  run_pass(state, c.drawing, after, /*target_ms=*/5e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_PassWithoutConstraints)->Unit(benchmark::kMicrosecond);

void BM_PassAfterEditOfOneObject1000(benchmark::State& state) {
  Constrained c = constrained(1000);
  doc::Drawing after = c.drawing;
  (void)after.modify_entity(c.lines[10], [](doc::Entity& e) { e.kind.get_if<doc::Line>()->b.y += 1; });
  run_pass(state, c.drawing, after, /*target_ms=*/20, benchmark::kMillisecond);
}
BENCHMARK(BM_PassAfterEditOfOneObject1000)->Unit(benchmark::kMillisecond);

void BM_MoveUnrelatedAmong5000(benchmark::State& state) {
  Constrained c = constrained(5000);
  const JsonValue params =
      JsonObject{{"handles", JsonArray{JsonValue(c.loose.hex())}}, {"delta", JsonArray{JsonValue(1), JsonValue(0)}}};
  bench_support::run_on_copy(state, std::move(c.drawing), "move", params, /*target_ms=*/50);
}
BENCHMARK(BM_MoveUnrelatedAmong5000)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
