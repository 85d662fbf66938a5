// Drawing costs: copying a drawing of a million entities (the per-command
// working copy and every undo step), extents of a million mixed entities,
// and finding an entity by handle when it lies in the last of 20 layouts.
// Targets: copy 50 µs, extents 150 ms, the look-up 2 µs; a copy and its first
// write, the copy's 50 µs and the store's first write after a copy, 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "doc/extents.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::uint64_t kCount = 1'000'000;

EntityKind mixed(std::uint64_t i) {
  const double x = static_cast<double>(i % 1000);
  const double y = static_cast<double>(i / 1000);
  switch (i % 6) {
    case 0:
      return Line{{x, y, 0}, {x + 1, y + 1, 0}};
    case 1:
      return Circle{{x, y, 0}, 0.5};
    case 2:
      return Arc{{x, y, 0}, 0.5, 0.3, 2.5};
    case 3: {
      LwPolyline pl;
      pl.vertices = {{{x, y}, 0, 0, 0}, {{x + 1, y}, 0.5, 0, 0}, {{x + 1, y + 1}, 0, 0, 0}};
      pl.const_width = (i % 12 == 3) ? 0.1 : 0;
      return pl;
    }
    case 4: {
      Text t;
      t.insert = {x, y, 0};
      t.height = 0.25;
      t.value = "Label";
      return t;
    }
    default: {
      Insert ins;
      ins.block = "MARK";
      ins.insert = {x, y, 0};
      ins.rotation = 0.5;
      return ins;
    }
  }
}

const Drawing& big_drawing() {
  static const Drawing drawing = [] {
    Drawing d = Drawing::new_metric();
    Block mark = Block::named("MARK");
    mark.entities.push(Entity{Line{{-0.2, 0, 0}, {0.2, 0, 0}}, Common{}, *d.take_handle()});
    mark.entities.push(Entity{Circle{{0, 0, 0}, 0.1}, Common{}, *d.take_handle()});
    d.blocks.mut().emplace("MARK", make_cow<Block>(std::move(mark)));
    for (std::uint64_t i = 0; i < kCount; ++i) {
      if (!d.add(Space::model(), Common{}, mixed(i))) std::abort();
    }
    return d;
  }();
  return drawing;
}

void BM_CopyDrawing1M(benchmark::State& state) {
  const Drawing& src = big_drawing();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    Drawing copy = src;
    benchmark::DoNotOptimize(copy.handseed);
  }
  runs.report(state, /*target_ms=*/50e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_CopyDrawing1M)->Unit(benchmark::kMicrosecond);

void BM_CopyAndFirstWrite1M(benchmark::State& state) {
  const Drawing& src = big_drawing();
  const Handle h(0x100 + kCount / 2);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    Drawing copy = src;
    auto ok = copy.modify_entity(h, [](Entity& e) { e.common.visible = true; });
    benchmark::DoNotOptimize(ok);
  }
  runs.report(state, /*target_ms=*/0.35, benchmark::kMicrosecond);
}
BENCHMARK(BM_CopyAndFirstWrite1M)->Unit(benchmark::kMicrosecond);

void BM_Extents1MMixed(benchmark::State& state) {
  const Drawing& d = big_drawing();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(d.extents(Space::model()));
  }
  runs.report(state, /*target_ms=*/150);
}
BENCHMARK(BM_Extents1MMixed)->Unit(benchmark::kMillisecond);

void BM_EntityIn20Layouts(benchmark::State& state) {
  static const Drawing d = [] {
    Drawing x = Drawing::bare();
    for (std::uint64_t i = 0; i < 100'000; ++i) (void)x.add(Space::model(), Common{}, mixed(i % 6 * 1000 + 1));
    auto& layouts = x.layouts.mut();
    layouts.clear();
    const auto name = [](std::uint32_t k) {
      std::string n = "Layout";
      n += std::to_string(k);
      return n;
    };
    for (std::uint32_t k = 1; k <= 20; ++k) layouts.push_back(Layout::named(name(k), k));
    for (std::uint32_t k = 1; k <= 20; ++k) {
      const Space s = Space::paper(name(k));
      for (int i = 0; i < 5'000; ++i) (void)x.add(s, Common{}, Line{});
    }
    return x;
  }();
  const Handle last(d.handseed - 1);  // in the 20th layout
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(d.entity(last)); });
  runs.report(state, /*target_ms=*/2e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_EntityIn20Layouts)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc

