// Associative dimensions on a large drawing: the after-command update when
// one followed line moved among 100,000 lines and 1,000 dimensions, and
// point lookups through the sorted snap index against the walk over a space.
// Targets by the rules: the after-command pass is work the command does, so
// it is held to the command's target, an edit of 100,000 objects 300 ms; a
// lookup in the snap index is a look-up run once per object (a point a
// command places), 1 us; a lookup without it is a query on the whole
// drawing, 100 ms.
#include <benchmark/benchmark.h>

#include "../support/figures.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "engine/assoc.hpp"
#include "engine/select/spatial.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kLines = 100'000;
constexpr int kDims = 1'000;

struct Big {
  doc::Drawing drawing = doc::Drawing::new_imperial();
  std::vector<doc::Handle> lines;
};

Big big_drawing() {
  Big b;
  const doc::Space model = doc::Space::model();
  for (int i = 0; i < kLines; ++i) {
    const double x = static_cast<double>(i % 1000) * 3;
    const double y = static_cast<double>(i / 1000) * 3;
    b.lines.push_back(*b.drawing.add(model, {}, doc::Line{{x, y, 0}, {x + 1, y, 0}}));
  }
  for (int i = 0; i < kDims; ++i) {
    const doc::Handle h = b.lines[static_cast<std::size_t>(i) * (kLines / kDims)];
    const auto* l = b.drawing.entity(h)->kind.get_if<doc::Line>();
    doc::Dimension d;
    d.p13 = l->a;
    d.p14 = l->b;
    d.defpt = {l->a.x, l->a.y + 1, 0};
    d.assoc = {{"p13", h, doc::AssocSnap{doc::AssocSnap::Start{}}}, {"p14", h, doc::AssocSnap{doc::AssocSnap::End{}}}};
    (void)b.drawing.add(model, {}, std::move(d));
  }
  return b;
}

void BM_UpdateAfterOneLineMoved(benchmark::State& state) {
  const Big b = big_drawing();
  doc::Drawing after = b.drawing;
  (void)after.modify_entity(b.lines[0], [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate(0, 1)); });
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    doc::Drawing work = after;
    benchmark::DoNotOptimize(assoc::update(work, b.drawing));
  }
  runs.report(state, /*target_ms=*/300);
}
BENCHMARK(BM_UpdateAfterOneLineMoved)->Unit(benchmark::kMillisecond);

void BM_SnapIndexFind(benchmark::State& state) {
  const Big b = big_drawing();
  const assoc::SnapIndex index(b.drawing, doc::Space::model());
  double x = 0;
  bench::Runs runs;
  runs.loop(state, [&] {
    benchmark::DoNotOptimize(index.find(x, 0));
    x = x >= 2997 ? 0 : x + 3;
  });
  runs.report(state, /*target_ms=*/1e-3, benchmark::kNanosecond);
}
BENCHMARK(BM_SnapIndexFind);

// Through the space's spatial index, which the window builds on a worker
// once a drawing this large shows (bench_support::kWindowWarmsFrom): a
// user's first lookup finds it built.
void BM_FindSnapWalk(benchmark::State& state) {
  const Big b = big_drawing();
  (void)spatial::index(b.drawing, doc::Space::model());
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(assoc::find_snap(b.drawing, doc::Space::model(), 300, 0));
  }
  runs.report(state, /*target_ms=*/100, benchmark::kMicrosecond);
}
BENCHMARK(BM_FindSnapWalk)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
