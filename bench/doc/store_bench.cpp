// Entity store costs on a store of one million lines: append, copy, lookup,
// the first write after a copy, iteration, reordering and the memory that
// one-edit snapshots add. Targets: push 0.4 s, copy 50 µs, a random get 1 µs,
// the first modify after a copy 0.3 ms, a full iteration 5 ms (the walks that
// read more or less of each record likewise), sort_by_key 0.5 s, 100
// snapshots with one edit each 30 MB beyond the first.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "../support/figures.hpp"
#include "base/memory.hpp"
#include "doc/store.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::uint64_t kCount = 1'000'000;

Entity line(std::uint64_t h) {
  Entity e;
  const double x = static_cast<double>(h);
  e.kind = Line{Vec3{x, 0, 0}, Vec3{x + 1, 1, 0}};
  e.handle = Handle(h);
  return e;
}

const EntityStore& big_store() {
  static const EntityStore store = [] {
    EntityStore s;
    for (std::uint64_t h = 1; h <= kCount; ++h) s.push(line(h));
    return s;
  }();
  return store;
}

void BM_Push1M(benchmark::State& state) {
  bench::Runs runs;
  for (auto _ : state) {
    EntityStore s;
    {
      const auto timed = runs.time();
      for (std::uint64_t h = 1; h <= kCount; ++h) s.push(line(h));
      benchmark::DoNotOptimize(s.size());
    }
    state.PauseTiming();
    s = EntityStore();
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/400);
}
BENCHMARK(BM_Push1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Copy(benchmark::State& state) {
  const EntityStore& s = big_store();
  bench::Runs runs;
  for (auto _ : state) {
    EntityStore copy;
    {
      const auto timed = runs.time();
      copy = s;
      benchmark::DoNotOptimize(copy.size());
    }
    state.PauseTiming();
    copy = EntityStore();
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/50e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMicrosecond);

void BM_RandomGet(benchmark::State& state) {
  const EntityStore& s = big_store();
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> pick(1, kCount);
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(s.get(Handle(pick(rng)))); });
  runs.report(state, /*target_ms=*/1e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_RandomGet)->Unit(benchmark::kNanosecond);

// A lookup finds its chunk through the index, not by a scan of the chunk
// list: the cost stays flat from 62.5k to 2M entities.
void BM_RandomGetBySize(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  EntityStore s;
  for (std::uint64_t h = 1; h <= n; ++h) s.push(line(h));
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> pick(1, n);
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(s.get(Handle(pick(rng)))); });
  state.SetComplexityN(state.range(0));
  runs.report(state, /*target_ms=*/1e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_RandomGetBySize)->Arg(62'500)->Arg(2'000'000)->Unit(benchmark::kNanosecond);

void BM_FirstModifyAfterCopy(benchmark::State& state) {
  const EntityStore& s = big_store();
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<std::uint64_t> pick(1, kCount);
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<EntityStore>(s);
    const Handle h(pick(rng));
    state.ResumeTiming();
    {
      const auto timed = runs.time();
      copy->modify(h, [](Entity& e) { e.common.layer = "edited"; });
    }
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/0.3, benchmark::kMicrosecond);
}
BENCHMARK(BM_FirstModifyAfterCopy)->Unit(benchmark::kMicrosecond);

// What this machine takes to read one cache line of each record, and no
// more, from memory laid out as the store lays out its records (the same
// distance from one record to the next, huge pages, touched beforehand):
// the floor of a walk that reads each record, printed beside it: the first
// pass as `floor_first_ms`, the best of three as `floor_ms`.
void report_line_walk_floor(benchmark::State& state, const EntityStore& s) {
  // The distance the most pairs of neighbours have (arenas start small,
  // and a record may begin the next one).
  std::map<std::ptrdiff_t, std::size_t> gaps;
  const std::byte* prev = nullptr;
  for (const EntityRef& e : s.iter()) {
    const auto* at = reinterpret_cast<const std::byte*>(e.get());
    if (prev != nullptr) ++gaps[at - prev];
    prev = at;
  }
  const auto most = std::max_element(gaps.begin(), gaps.end(),
                                     [](const auto& x, const auto& y) { return x.second < y.second; });
  if (most == gaps.end() || most->first < 8) return;
  const auto stride = static_cast<std::size_t>(most->first);
  const std::size_t bytes = stride * s.size();
  void* block = map_huge_block(bytes);
  if (block == nullptr) return;
  std::memset(block, 1, bytes);
  double best = 1e300;
  for (int pass = 0; pass < 3; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t sum = 0;
    const auto* p = static_cast<const std::byte*>(block);
    for (std::size_t i = 0; i < s.size(); ++i) {
      std::uint64_t v;
      std::memcpy(&v, p + i * stride, sizeof v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
    const double ms = bench::ms_since(t0);
    if (pass == 0) state.counters["floor_first_ms"] = ms;
    best = std::min(best, ms);
  }
  release_huge_block(block, bytes);
  state.counters["floor_ms"] = best;
}

void BM_FullIteration(benchmark::State& state) {
  const EntityStore& s = big_store();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::uint64_t sum = 0;
    for (const EntityRef& e : s.iter()) sum += e->handle.value;
    benchmark::DoNotOptimize(sum);
  }
  runs.report(state, /*target_ms=*/5);
  report_line_walk_floor(state, s);
}
BENCHMARK(BM_FullIteration)->Unit(benchmark::kMillisecond);

// A walk that reads a record's kind, a common property and the handle, one
// line of the record after another, as the extents and display list walks do.
void BM_FullIterationKindLayer(benchmark::State& state) {
  const EntityStore& s = big_store();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::uint64_t sum = 0;
    for (const EntityRef& e : s.iter()) {
      sum += static_cast<std::uint64_t>(e->kind.id()) + e->common.layer.size() + e->handle.value;
    }
    benchmark::DoNotOptimize(sum);
  }
  runs.report(state, /*target_ms=*/5);
  report_line_walk_floor(state, s);
}
BENCHMARK(BM_FullIterationKindLayer)->Unit(benchmark::kMillisecond);

// The walk alone: every shared entity in draw order, no record read (the
// walk still asks for each record's handle line ahead of it).
void BM_FullIterationRefsOnly(benchmark::State& state) {
  const EntityStore& s = big_store();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::size_t n = 0;
    for (const EntityRef& e : s.iter()) n += e != nullptr;
    benchmark::DoNotOptimize(n);
  }
  runs.report(state, /*target_ms=*/5);
  state.counters["entity_bytes"] = static_cast<double>(sizeof(Entity));
  state.counters["kind_bytes"] = static_cast<double>(sizeof(EntityKind));
}
BENCHMARK(BM_FullIterationRefsOnly)->Unit(benchmark::kMillisecond);

void BM_SortByKey(benchmark::State& state) {
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    EntityStore s = big_store();
    state.ResumeTiming();
    {
      const auto timed = runs.time();
      // Reverse order: every entity moves.
      s.sort_by_key([](const Entity& e) { return ~e.handle.value; });
      benchmark::DoNotOptimize(s.size());
    }
    state.PauseTiming();
    s = EntityStore();
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/500);
}
BENCHMARK(BM_SortByKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// Undo-style history: 100 copies, each followed by one edit of the live
// store. Reports the heap the history holds beyond the first store.
void BM_HundredSnapshots(benchmark::State& state) {
  double mb = 0;
  for (auto _ : state) {
    EntityStore live = big_store();
    const std::size_t before = mallinfo2().uordblks;
    std::vector<EntityStore> history;
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<std::uint64_t> pick(1, kCount);
    for (int i = 0; i < 100; ++i) {
      history.push_back(live);
      live.modify(Handle(pick(rng)), [](Entity& e) { e.kind.get_if<Line>()->a.x += 1; });
    }
    mb = static_cast<double>(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
    benchmark::DoNotOptimize(history.size());
  }
  state.counters["MiB_beyond_first"] = mb;
  state.counters["MB_beyond_first"] = mb * 1.048576;
  state.counters["target_MB_beyond_first"] = 30;
}
BENCHMARK(BM_HundredSnapshots)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
