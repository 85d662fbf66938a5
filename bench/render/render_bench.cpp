// Display-list build benchmarks: model spaces of a million lines and of a
// million mixed entities (lines, arcs, polylines, text, block references),
// with the list's bytes per segment as a counter.
#include <benchmark/benchmark.h>

#include <cmath>

#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {

constexpr std::uint64_t kCount = 1'000'000;

doc::Entity make(doc::EntityKind k, std::uint64_t h) { return doc::Entity{std::move(k), doc::Common{}, doc::Handle{h}}; }

// Coordinates spread over a 10,000-unit square, deterministic.
geom::Vec3 at(std::uint64_t i) {
  const double x = static_cast<double>((i * 7919) % 10'000);
  const double y = static_cast<double>((i * 104'729) % 10'000);
  return {x, y, 0};
}

const doc::Drawing& lines_drawing() {
  static const doc::Drawing d = [] {
    doc::Drawing dr = doc::Drawing::new_imperial();
    auto& store = dr.model.mut();
    for (std::uint64_t i = 0; i < kCount; ++i) {
      const geom::Vec3 a = at(i);
      store.push(make(doc::Line{a, a + geom::Vec3{3, 4, 0}}, 0x100 + i));
    }
    return dr;
  }();
  return d;
}

const doc::Drawing& mixed_drawing() {
  static const doc::Drawing d = [] {
    doc::Drawing dr = doc::Drawing::new_imperial();
    doc::Block b = doc::Block::named("CHAIR");
    for (std::uint64_t k = 0; k < 4; ++k) {
      b.entities.push(make(doc::Line{{0, static_cast<double>(k), 0}, {1, static_cast<double>(k), 0}}, 0x10 + k));
    }
    dr.blocks.mut()["CHAIR"] = make_cow<doc::Block>(std::move(b));
    auto& store = dr.model.mut();
    for (std::uint64_t i = 0; i < kCount; ++i) {
      const geom::Vec3 p = at(i);
      const std::uint64_t h = 0x100 + i;
      switch (i % 10) {
        case 0: case 1: case 2: case 3:
          store.push(make(doc::Line{p, p + geom::Vec3{3, 4, 0}}, h));
          break;
        case 4: case 5:
          store.push(make(doc::Arc{p, 2.5, 0.3, 2.1}, h));
          break;
        case 6: case 7: {
          doc::LwPolyline pl;
          for (int k = 0; k < 5; ++k) pl.vertices.push_back({{p.x + k, p.y + (k % 2)}});
          store.push(make(pl, h));
          break;
        }
        case 8: {
          doc::Text t;
          t.insert = p;
          t.height = 2.5;
          t.value = "A-12";
          store.push(make(t, h));
          break;
        }
        default: {
          doc::Insert ins;
          ins.block = "CHAIR";
          ins.insert = p;
          store.push(make(ins, h));
          break;
        }
      }
    }
    return dr;
  }();
  return d;
}

// 100,000 references to one block of 20 entities (lines, arcs, circles).
const doc::Drawing& blocks_drawing() {
  static const doc::Drawing d = [] {
    doc::Drawing dr = doc::Drawing::new_imperial();
    doc::Block b = doc::Block::named("VALVE");
    for (std::uint64_t k = 0; k < 20; ++k) {
      const double y = static_cast<double>(k);
      if (k % 3 == 0) {
        b.entities.push(make(doc::Arc{{0, y, 0}, 1.5, 0.2, 2.8}, 0x10 + k));
      } else if (k % 3 == 1) {
        b.entities.push(make(doc::Circle{{2, y, 0}, 0.5}, 0x10 + k));
      } else {
        b.entities.push(make(doc::Line{{0, y, 0}, {3, y, 0}}, 0x10 + k));
      }
    }
    dr.blocks.mut()["VALVE"] = make_cow<doc::Block>(std::move(b));
    auto& store = dr.model.mut();
    for (std::uint64_t i = 0; i < 100'000; ++i) {
      doc::Insert ins;
      ins.block = "VALVE";
      ins.insert = at(i);
      store.push(make(ins, 0x100 + i));
    }
    return dr;
  }();
  return d;
}

void blocks(benchmark::State& state, bool cache) {
  BuildOptions o;
  o.tolerance = 0.01;
  o.block_cache = cache;
  DisplayList list;
  for (auto _ : state) {
    build_space(list, blocks_drawing(), doc::Space::model(), o, /*plot=*/false);
    benchmark::DoNotOptimize(list.prims.data());
  }
  state.counters["prims"] = static_cast<double>(list.prims.size());
}

void BM_BuildModel_100k_BlockRefs_Cached(benchmark::State& state) { blocks(state, true); }
BENCHMARK(BM_BuildModel_100k_BlockRefs_Cached)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildModel_100k_BlockRefs_Walked(benchmark::State& state) { blocks(state, false); }
BENCHMARK(BM_BuildModel_100k_BlockRefs_Walked)->Unit(benchmark::kMillisecond)->Iterations(3);

BuildOptions canvas_options() {
  BuildOptions o;
  o.tolerance = 0.01;
  return o;
}

enum class Reuse : bool { Fresh, InPlace };

void run(benchmark::State& state, const doc::Drawing& d, Reuse reuse) {
  std::size_t segments = 0;
  std::size_t bytes = 0;
  // InPlace rebuilds one list, as the canvas does when its list is stale;
  // Fresh starts from an empty list each time (first build, exports).
  DisplayList list;
  for (auto _ : state) {
    if (reuse == Reuse::Fresh) list = DisplayList{};
    build_space(list, d, doc::Space::model(), canvas_options(), /*plot=*/false);
    segments = 0;
    for (const DPrim& p : list.prims) {
      if (p.kind == PrimKind::Polyline) segments += p.count - 1;
      if (p.kind == PrimKind::Triangles) segments += p.count / 3;
    }
    bytes = list.heap_bytes();
    benchmark::DoNotOptimize(list.prims.data());
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["bytes_per_segment"] = segments ? static_cast<double>(bytes) / static_cast<double>(segments) : 0;
  state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(kCount),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_BuildModel_1M_Lines(benchmark::State& state) { run(state, lines_drawing(), Reuse::InPlace); }
BENCHMARK(BM_BuildModel_1M_Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildModel_1M_Lines_Fresh(benchmark::State& state) { run(state, lines_drawing(), Reuse::Fresh); }
BENCHMARK(BM_BuildModel_1M_Lines_Fresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildModel_1M_Mixed(benchmark::State& state) { run(state, mixed_drawing(), Reuse::InPlace); }
BENCHMARK(BM_BuildModel_1M_Mixed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildModel_1M_Mixed_Fresh(benchmark::State& state) { run(state, mixed_drawing(), Reuse::Fresh); }
BENCHMARK(BM_BuildModel_1M_Mixed_Fresh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kavrel::render
