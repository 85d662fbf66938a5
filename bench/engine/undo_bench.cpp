// Undo steps on a large drawing: the cost of one modifying command with its
// step, and the memory 2,000 one-entity steps add.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include "doc/shapes.hpp"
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
                                                         .available = cmd::has_doc, .run = run_nudge,
                                                         .modifies = true, .transparent = false}};
  return r;
}

Session big_session() {
  Session s(cmd::Registry{rows()});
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

// One one-entity edit with its undo step (and the non-finite check).
void BM_OneEntityEditWithUndoStep(benchmark::State& state) {
  Session s = big_session();
  const JsonValue params(nullptr);
  for (auto _ : state) {
    auto r = s.execute("nudge", params);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OneEntityEditWithUndoStep)->Unit(benchmark::kMicrosecond);

// Memory that 2,000 one-entity steps add to a 1M-entity drawing.
void BM_TwoThousandStepsMemory(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Session s = big_session();
    const std::size_t before = resident_bytes();
    state.ResumeTiming();
    for (int i = 0; i < 2000; ++i) (void)s.execute("nudge", JsonValue(nullptr));
    state.PauseTiming();
    state.counters["added_MB"] = static_cast<double>(resident_bytes() - before) / 1e6;
    state.counters["steps"] = static_cast<double>(s.documents[0].undo.size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TwoThousandStepsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrel::engine

BENCHMARK_MAIN();
