// The spatial index and selection on a 1M-entity drawing of mixed kinds:
// index build, refresh after a one-entity edit, pick, window and crossing
// over the whole drawing, and the index's memory per entity. Targets as
// written: a build 1 s, a refresh after one edit 5 ms, a pick 0.2 ms, a
// window or crossing over the whole drawing 50 ms. The build for 20,000
// inserts of one block goes at the written build's pace per object (1 µs,
// from 1 s for 1M): 20 ms.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <random>

#include "../support/figures.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/select/select.hpp"
#include "engine/select/spatial.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::size_t kEntities = 1'000'000;
constexpr std::size_t kSide = 1000;  // entities laid out on a 1000 × 1000 grid of 10-unit cells

// Lines, circles, arcs, polylines and texts in a grid, drawn row by row.
// `shuffled` draws them in random order, so every chunk spans the drawing.
doc::Drawing mixed(bool shuffled) {
  doc::Drawing d = doc::Drawing::bare();
  std::vector<std::size_t> order(kEntities);
  for (std::size_t i = 0; i < kEntities; ++i) order[i] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
  doc::EntityStore& model = d.model.mut();
  for (const std::size_t i : order) {
    const double x = static_cast<double>(i % kSide) * 10, y = static_cast<double>(i / kSide) * 10;
    doc::EntityKind k;
    switch (i % 5) {
      case 0:
        k = doc::Line{{x, y, 0}, {x + 6, y + 3, 0}};
        break;
      case 1:
        k = doc::Circle{{x + 4, y + 4, 0}, 3};
        break;
      case 2:
        k = doc::Arc{{x + 4, y + 4, 0}, 3, 0, std::numbers::pi};
        break;
      case 3: {
        doc::LwPolyline pl;
        pl.vertices = {{{x, y}, 0, 0, 0}, {{x + 5, y}, 0.5, 0, 0}, {{x + 5, y + 5}, 0, 0, 0}};
        k = std::move(pl);
        break;
      }
      default: {
        doc::Text t;
        t.insert = {x, y, 0};
        t.height = 2;
        t.value = "A-12";
        k = std::move(t);
        break;
      }
    }
    model.push(doc::Entity{std::move(k), doc::Common{}, *d.take_handle()});
  }
  return d;
}

const doc::Drawing& drawing() {
  static const doc::Drawing d = mixed(false);
  return d;
}

const doc::Drawing& shuffled() {
  static const doc::Drawing d = mixed(true);
  return d;
}

// Bytes the allocator has handed out and not yet been given back.
std::size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void index_build(benchmark::State& state, const doc::Drawing& d, bench::Runs& runs) {
  double per_entity = 0;
  for (auto _ : state) {
    state.PauseTiming();
    spatial::clear_cache();
    const std::size_t before = heap_in_use();
    state.ResumeTiming();
    spatial::IndexRef ix;
    {
      const auto timed = runs.time();
      ix = spatial::index(d, doc::Space::model());
    }
    benchmark::DoNotOptimize(ix);
    per_entity = static_cast<double>(heap_in_use() - before) / static_cast<double>(kEntities);
  }
  runs.report(state, /*target_ms=*/1000);
  state.counters["bytes_per_entity"] = per_entity;
}
void BM_IndexBuild(benchmark::State& state) {
  bench::Runs runs;
  index_build(state, drawing(), runs);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_IndexBuildShuffled(benchmark::State& state) {
  bench::Runs runs;
  index_build(state, shuffled(), runs);
}
BENCHMARK(BM_IndexBuildShuffled)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20k inserts of one block of 1,000 lines: the index build walks the block
// once, not once per insert.
void BM_IndexBuildInsertsOfOneLargeBlock(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_metric();
  doc::Block b = doc::Block::named("BIG");
  for (int i = 0; i < 1000; ++i) {
    const double x = i;
    b.entities.push(doc::Entity{doc::Line{{x, 0, 0}, {x + 1, 1, 0}}, doc::Common{}, *d.take_handle()});
  }
  d.blocks.mut().emplace("BIG", make_cow<doc::Block>(std::move(b)));
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    doc::Insert ins;
    ins.block = "BIG";
    ins.insert = {static_cast<double>(i), 0, 0};
    if (!d.add(doc::Space::model(), doc::Common{}, ins)) std::abort();
  }
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    spatial::clear_cache();
    state.ResumeTiming();
    const auto timed = runs.time();
    benchmark::DoNotOptimize(spatial::index(d, doc::Space::model()));
  }
  runs.report(state, /*target_ms=*/20);
}
BENCHMARK(BM_IndexBuildInsertsOfOneLargeBlock)->Arg(20'000)->Unit(benchmark::kMillisecond);

// One entity moved, then the index asked for again. In the shuffled
// drawing the index also keeps its map of which chunks lie where.
void refresh_after_one_edit(benchmark::State& state, const doc::Drawing& start, bench::Runs& runs) {
  doc::Drawing d = start;
  spatial::clear_cache();
  (void)spatial::index(d, doc::Space::model());
  std::mt19937_64 rng(1);
  for (auto _ : state) {
    state.PauseTiming();
    const doc::Handle h(0x100 + rng() % kEntities);
    (void)d.modify_entity(h, [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate(1, 1)); });
    state.ResumeTiming();
    spatial::IndexRef ix;
    {
      const auto timed = runs.time();
      ix = spatial::index(d, doc::Space::model());
    }
    benchmark::DoNotOptimize(ix);
  }
  runs.report(state, /*target_ms=*/5, benchmark::kMicrosecond);
}
void BM_RefreshAfterOneEdit(benchmark::State& state) {
  bench::Runs runs;
  refresh_after_one_edit(state, drawing(), runs);
}
BENCHMARK(BM_RefreshAfterOneEdit)->Unit(benchmark::kMicrosecond);
void BM_RefreshAfterOneEditShuffled(benchmark::State& state) {
  bench::Runs runs;
  refresh_after_one_edit(state, shuffled(), runs);
}
BENCHMARK(BM_RefreshAfterOneEditShuffled)->Unit(benchmark::kMicrosecond);

void BM_Pick(benchmark::State& state) {
  const doc::Drawing& d = state.range(0) != 0 ? shuffled() : drawing();
  spatial::clear_cache();
  state.counters["chunk_map"] = spatial::index(d, doc::Space::model())->map != nullptr ? 1 : 0;
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> at(0, static_cast<double>(kSide) * 10);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto h = select::pick(d, doc::Space::model(), at(rng), at(rng), 0.5);
    benchmark::DoNotOptimize(h);
  }
  runs.report(state, /*target_ms=*/0.2, benchmark::kMicrosecond);
}
BENCHMARK(BM_Pick)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMicrosecond);

// Whole drawing in a window (everything inside), and a crossing through its
// middle (a band of boxes cut by the edges).
void BM_WindowWholeDrawing(benchmark::State& state) {
  const doc::Drawing& d = drawing();
  spatial::clear_cache();
  (void)spatial::index(d, doc::Space::model());
  const double side = static_cast<double>(kSide) * 10;
  const bool crossing = state.range(0) != 0;
  const geom::Bounds2 w = crossing ? geom::Bounds2{{-5, -5}, {side / 2 + 2.5, side + 5}}
                                   : geom::Bounds2{{-5, -5}, {side + 5, side + 5}};
  std::size_t n = 0;
  bench::Runs runs;
  for (auto _ : state) {
    std::vector<doc::Handle> handles;
    {
      const auto timed = runs.time();
      handles = select::select_window(d, doc::Space::model(), w, crossing);
    }
    n = handles.size();
    benchmark::DoNotOptimize(handles);
  }
  runs.report(state, /*target_ms=*/50);
  state.counters["selected"] = static_cast<double>(n);
}
BENCHMARK(BM_WindowWholeDrawing)->Arg(0)->Arg(1)->ArgName("crossing")->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
