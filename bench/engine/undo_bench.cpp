// Undo steps on a large drawing: the cost of one modifying command with its
// step (steady, and the first and second on a drawing just made), and the
// memory 2,000 one-entity steps add (targets 0.5 ms and 100 MB).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../support/child.hpp"
#include "../support/figures.hpp"
#include "doc/shapes.hpp"
#include "engine/assoc.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {

constexpr std::size_t kEntities = 1'000'000;

// Moves the first entity by one unit.
std::expected<JsonValue, EngineError> run_nudge(Session& s, const JsonValue&) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(doc::Handle(0x100), [](doc::Entity& e) {
    if (auto* l = std::get_if<doc::Line>(&e.kind)) l->a.x += 1;
  });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return JsonValue(nullptr);
}

const std::vector<CommandSpec>& rows() {
  static const std::vector<CommandSpec> r = {CommandSpec{.shortcut = {}, .id = "nudge", .label = "Nudge", .menu = {},
                                                         .aliases = {}, .params = "{}", .factory = nullptr,
                                                         .available = commands::has_doc, .run = run_nudge,
                                                         .modifies = true, .transparent = false}};
  return r;
}

Session big_session() {
  Session s(commands::Registry{rows()});
  s.new_drawing(false);
  doc::Drawing& d = **s.doc_mut();
  doc::EntityStore& model = d.model.mut();
  for (std::size_t i = 0; i < kEntities; ++i) {
    const double x = static_cast<double>(i);
    model.push(doc::Entity{doc::Line{{x, 0, 0}, {x, 1, 0}}, doc::Common{}, *d.take_handle()});
  }
  // As after opening a file: the saved state holds the drawing too.
  s.documents[0].saved = s.documents[0].drawing;
  return s;
}

std::size_t resident_bytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// One one-entity edit with its undo step (and the non-finite check and the
// after-command passes, which must look only at what the edit changed), on a
// drawing the window has shown: its worker has taken the passes' first look
// (the first edit without it is BM_FirstEditWithUndoStep).
void BM_OneEntityEditWithUndoStep(benchmark::State& state) {
  Session s = big_session();
  assoc::warm_after_command(*s.state()->drawing);
  const JsonValue params(nullptr);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = s.execute("nudge", params);
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/0.5, benchmark::kMicrosecond);
}
BENCHMARK(BM_OneEntityEditWithUndoStep)->Unit(benchmark::kMicrosecond);

// The first such edit on the drawing just made (as the first command after
// opening a file), the second, and the first after the warm-up the window
// runs on a worker once a large drawing shows: each iteration starts a new
// session, outside the timing.
void first_edits(benchmark::State& state, int which) {
  const JsonValue params(nullptr);
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Session> s(big_session());
    if (which == 2) (void)s->execute("nudge", params);
    // The window's worker takes the pass's first look once the drawing shows.
    if (which == 3) assoc::warm_after_command(*s->state()->drawing);
    state.ResumeTiming();
    {
      const auto timed = runs.time();
      auto r = s->execute("nudge", params);
      benchmark::DoNotOptimize(r);
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/0.5, benchmark::kMicrosecond);
}
void BM_FirstEditWithUndoStep(benchmark::State& state) { first_edits(state, 1); }
void BM_SecondEditWithUndoStep(benchmark::State& state) { first_edits(state, 2); }
BENCHMARK(BM_FirstEditWithUndoStep)->Unit(benchmark::kMicrosecond)->Iterations(5);
void BM_FirstEditAfterWarmUp(benchmark::State& state) { first_edits(state, 3); }
BENCHMARK(BM_SecondEditWithUndoStep)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_FirstEditAfterWarmUp)->Unit(benchmark::kMicrosecond)->Iterations(5);

// Memory that 2,000 one-entity steps add to a 1M-entity drawing, measured in
// a fresh process: in this one, the memory earlier benchmarks freed would
// be reused and hide what the steps take.
constexpr const char* kStepsChild = "KAVREL_BENCH_STEPS_CHILD";

// The child's side: builds the drawing, runs the steps, prints the resident
// bytes they added, the undo depth and the seconds they took.
int steps_child() {
  Session s = big_session();
  const std::size_t before = resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) (void)s.execute("nudge", JsonValue(nullptr));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const std::size_t after = resident_bytes();
  std::printf("%zu %zu %.9f\n", after > before ? after - before : 0, s.documents[0].undo.size(), took.count());
  return 0;
}

struct ChildReport {
  double added_bytes = 0;
  double steps = 0;
  double seconds = 0;
};

// Runs this program again as the child and reads its report.
std::optional<ChildReport> run_child() {
  const auto out = bench::run_self_as_child(kStepsChild);
  if (!out) return std::nullopt;
  ChildReport r;
  if (std::sscanf(out->c_str(), "%lf %lf %lf", &r.added_bytes, &r.steps, &r.seconds) != 3) return std::nullopt;
  return r;
}

void BM_TwoThousandStepsMemory(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = run_child();
    if (!r) {
      state.SkipWithError("the measuring child failed");
      return;
    }
    state.SetIterationTime(r->seconds);
    state.counters["added_MB"] = r->added_bytes / 1e6;
    state.counters["target_added_MB"] = 100;
    state.counters["steps"] = r->steps;
  }
}
BENCHMARK(BM_TwoThousandStepsMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrel::engine

int main(int argc, char** argv) {
  if (std::getenv(kavrel::engine::kStepsChild) != nullptr) return kavrel::engine::steps_child();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
