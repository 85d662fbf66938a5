// Entity JSON and the finite-number walk: the walk over a million lines
// (with the allocations it makes counted), the value tree of one line, and
// the compact text writer's throughput over a drawing-like mix of kinds.
// Targets: the walk 50 ns per line (50 ms for the million), one line's walk
// likewise, the value tree of a line 2 µs, the writer 150 MB/s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "base/heap_room.hpp"
#include "doc/dimension.hpp"
#include "doc/entity_json.hpp"
#include "doc/finite.hpp"
#include "doc/hatch.hpp"
#include "doc/store.hpp"
#include "doc/text.hpp"

namespace {

// Running tally, raised by the replaced operator new below for the whole program and never reset,
// so only the difference between two readings means anything. Frees are not subtracted.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Counts every allocation so the walk can show it makes none. GCC cannot see
// that these replacements pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Relaxed order is enough, since the number is only a tally and guards no other memory.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failed allocation here, so a request for
  // zero bytes becomes one.
  if (void* p = std::malloc(n == 0 ? 1 : n)) {
    kavrel::hint_heap_growth();
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
  kavrel::hint_heap_growth();
}
// The size goes unused because free needs only the pointer. Both delete forms must stay paired
// with the malloc in operator new.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
  kavrel::hint_heap_growth();
}
#pragma GCC diagnostic pop

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// Coordinates follow from the handle, so records differ yet stay finite: handle 42 gives a line
// from (42, 21, 0) to (43.25, 38.5, 0).
Entity line_entity(std::uint64_t h) {
  Entity e;
  e.handle = Handle{h};
  const double x = static_cast<double>(h);
  e.kind = Line{{x, 0.5 * x, 0}, {x + 1.25, x - 3.5, 0}};
  return e;
}

// Built on the first call and then shared read-only. Callers take the reference before their timed
// loop, so the million pushes enter neither the times nor the allocation counts.
const EntityStore& million_lines() {
  static const EntityStore store = [] {
    EntityStore s;
    for (std::uint64_t h = 1; h <= 1'000'000; ++h) s.push(line_entity(h));
    return s;
  }();
  return store;
}

void BM_FiniteWalkMillionLines(benchmark::State& state) {
  const EntityStore& store = million_lines();
  std::size_t allocations = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // Read after the timer object exists and again right after the walk, so allocations by the
    // harness stay out of the sum.
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    auto found = finite::changed_non_finite(nullptr, store);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * store.size()));
  state.counters["allocs_per_walk"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  // The rate is lines per second, and inverting it gives seconds per line: 50 ms for a million
  // lines comes out as 50e-9.
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * store.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_FiniteWalkMillionLines)->Unit(benchmark::kMillisecond);

void BM_FiniteWalkOneLine(benchmark::State& state) {
  const Entity e = line_entity(42);
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(finite::is_finite(e)); });
  runs.report(state, /*target_ms=*/50e-6, benchmark::kNanosecond);
}
BENCHMARK(BM_FiniteWalkOneLine);

// The one-argument serialize returns its result, so each round pays for building and destroying
// it, unlike the two-argument form, which appends to a caller's string.
void BM_ValueTreeLine(benchmark::State& state) {
  const EntityKind k = Line{{1.5, 2.25, 0}, {-3.125, 4e10, 0}};
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(serialize(k)); });
  runs.report(state, /*target_ms=*/2e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_ValueTreeLine);

// Lines, polylines, arcs, texts, dimensions and hatches in the proportions of
// an ordinary drawing.
std::vector<EntityKind> drawing_mix() {
  std::vector<EntityKind> out;
  for (int i = 0; i < 1000; ++i) {
    const double x = i * 1.37, y = i * -0.73;
    // Of the 1000 entries, remainders 0 to 4 give 100 each of the five other kinds, and 5 to 9
    // fall to the default, giving 500 lines.
    switch (i % 10) {
      case 0: {
        LwPolyline p;
        for (int v = 0; v < 8; ++v) p.vertices.push_back({{x + v, y - v * 0.5}, v % 3 == 0 ? 0.25 : 0.0, 0, 0});
        out.push_back(p);
        break;
      }
      case 1:
        // The last value stays 3.14159 above the one before it, however large i grows.
        out.push_back(Arc{{x, y, 0}, 2.5 + i, 0.1 * i, 3.14159 + 0.1 * i});
        break;
      case 2: {
        Text t;
        t.insert = {x, y, 0};
        t.height = 2.5;
        t.value = "ROOM " + std::to_string(i);
        out.push_back(t);
        break;
      }
      case 3: {
        Dimension d;
        d.defpt = {x, y + 10, 0};
        d.text_mid = {x + 5, y + 10, 0};
        d.p13 = {x, y, 0};
        d.p14 = {x + 10, y, 0};
        // Matches the 10 units between p13 and p14.
        d.measurement = 10;
        d.block = "*D" + std::to_string(i);
        out.push_back(d);
        break;
      }
      case 4: {
        Hatch h;
        h.loops = {HatchLoop{{{{x, y}, 0, 0, 0}, {{x + 5, y}, 0, 0, 0}, {{x + 5, y + 5}, 0, 0, 0}}, true, {}}};
        out.push_back(h);
        break;
      }
      default:
        out.push_back(Line{{x, y, 0}, {x + 3.25, y - 1.5, 0}});
        break;
    }
  }
  return out;
}

void BM_CompactTextWriterMix(benchmark::State& state) {
  const auto kinds = drawing_mix();
  std::string out;
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // serialize appends, so without this each pass would add to the last one's text. Clearing
    // keeps the string's capacity in practice, so later passes rarely pay for growth.
    out.clear();
    for (const auto& k : kinds) serialize(k, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // Here `out` still holds the last pass, and every pass writes the same text, so its size is the
  // bytes of one run, while `bytes` sums all passes.
  runs.report_rate(state, "MB", 150, static_cast<double>(out.size()) / 1e6);
}
BENCHMARK(BM_CompactTextWriterMix);

// The same loop as the mix over lines alone, so the two rates can be compared. Entry 3 runs from
// (4.11, 1.5, 0) to (8.13, -0.75, 0).
void BM_CompactTextWriterLines(benchmark::State& state) {
  std::vector<EntityKind> kinds;
  for (int i = 0; i < 1000; ++i) kinds.push_back(Line{{i * 1.37, i * 0.5, 0}, {i * 2.71, -i * 0.25, 0}});
  std::string out;
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    out.clear();
    for (const auto& k : kinds) serialize(k, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  runs.report_rate(state, "MB", 150, static_cast<double>(out.size()) / 1e6);
}
BENCHMARK(BM_CompactTextWriterLines);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
