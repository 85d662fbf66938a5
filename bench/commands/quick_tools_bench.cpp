// Quick select with a property condition and select similar over 1,000,000
// entities, FIND with replace over 100,000 texts, and a 10,000-byte
// calculator expression. Targets: 200 ms, 200 ms, 300 ms (its own share
// too) and 1 ms; the Quick Select dialog's request 200 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/utility/calc.hpp"
#include "commands/utility/utility.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;

// 1,000,000 lines and circles on ten layers, every seventh one red.
doc::Drawing million() {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 10; ++i) d.ensure_layer("L" + std::to_string(i));
  auto& store = d.model.mut();
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    doc::Common c;
    c.layer = "L" + std::to_string(i % 10);
    if (i % 7 == 0) c.color = doc::Color::from_index(1);
    doc::EntityKind k = i % 2 == 0 ? doc::EntityKind(doc::Line{{x, y, 0}, {x + 1, y, 0}})
                                   : doc::EntityKind(doc::Circle{{x, y, 0}, 0.25});
    store.push(doc::Entity{std::move(k), std::move(c), *d.take_handle()});
  }
  return d;
}

void BM_QuickSelectProperty(benchmark::State& state) {
  Session s;
  (void)s.open_drawing(million(), "big", std::nullopt);
  const JsonValue params =
      parse_json(R"({"type":"Line","property":"color","operator":"=","value":"red"})").value();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = s.execute("qselect", params);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_QuickSelectProperty)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the Quick Select dialog asks for when it opens: the types and the
// property names of the whole space (target 200 ms, the first run included).
void BM_QuickSelectInfo(benchmark::State& state) {
  bench_support::run_on_copy(state, million(), "qselect.info", parse_json("{}").value(), /*target_ms=*/200);
}
BENCHMARK(BM_QuickSelectInfo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectSimilar(benchmark::State& state) {
  Session s;
  (void)s.open_drawing(million(), "big", std::nullopt);
  const doc::Handle first = (*s.drawing()->model->iter().begin())->handle;
  const JsonValue params = parse_json("{\"handle\":\"" + first.hex() + "\"}").value();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = s.execute("selectsimilar", params);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_SelectSimilar)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindReplace(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 100'000; ++i) {
    doc::Text t;
    t.value = "Door " + std::to_string(i) + " opens to the door frame";
    put(d, t);
  }
  bench_support::run_on_copy(state, std::move(d), "find",
                             parse_json(R"({"find":"door","replace":"gate"})").value(), /*target_ms=*/300);
}
BENCHMARK(BM_FindReplace)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same replacement without the session's after-command passes and undo
// step: the command's own share.
void BM_FindReplaceCommandOnly(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 100'000; ++i) {
    doc::Text t;
    t.value = "Door " + std::to_string(i) + " opens to the door frame";
    put(d, t);
  }
  Session s;
  (void)s.open_drawing(std::move(d), "big", std::nullopt);
  const SharedDrawing original = s.documents[s.active].drawing;
  const JsonValue params = parse_json(R"({"find":"door","replace":"gate"})").value();
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = original;
    state.ResumeTiming();
    const auto timed = runs.time();
    auto r = commands::utility::run_find(s, params);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/300);
}
BENCHMARK(BM_FindReplaceCommandOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CalcLongExpression(benchmark::State& state) {
  std::string expr = "1";
  while (expr.size() + 12 <= 10'000) expr += "+sin(30)*2.5";
  const JsonValue vars(JsonObject{});
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto v = commands::utility::calc::eval_val(expr, vars);
    if (!v) state.SkipWithError(v.error().c_str());
    benchmark::DoNotOptimize(v);
  }
  runs.report(state, /*target_ms=*/1, benchmark::kMicrosecond);
}
BENCHMARK(BM_CalcLongExpression)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
