// Display-list building costs: a hatch pattern over a large area, dashed
// polylines in bulk, a large table and dimensions drawn from their geometry.
// Targets as written: the hatch 50 ms, the dashed and the solid polylines
// 100 ms, the table 10 ms. The dimensions take the display list's pace (1 µs
// an object, bench/README.md): 1 ms for 1,000. The model-space list of the
// drawing shaped like real plans (bench/support/gen_plan_dxf.py, read from
// KAVREL_BENCH_PLAN_OUT/plan_200000/big_ascii.dxf, else from
// kavrel-bench-plan under the temporary directory; skipped when it is not
// there: kavrel_bench_io's BM_SavePlanAscii makes it) takes the same pace:
// 200 ms for its 200,000 entities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "../support/figures.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "io/io.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Times `build` (a fresh list each run, as an entity's picture is made) and
// prints the last list's size beside the figures.
template <class Build>
void report_builds(benchmark::State& state, double target_ms, Build&& build) {
  std::size_t prims = 0, points = 0, tri_points = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const DisplayList l = build();
    prims = l.prims.size();
    points = l.points.size();
    tri_points = l.tri_points.size();
    benchmark::DoNotOptimize(l.points.data());
  }
  state.counters["prims"] = static_cast<double>(prims);
  state.counters["points"] = static_cast<double>(points);
  state.counters["tri_points"] = static_cast<double>(tri_points);
  runs.report(state, target_ms);
}

// ANSI31 over a 1,000 x 1,000 square at scale 1: about 11,300 lines.
void BM_HatchAnsi31(benchmark::State& state) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Hatch h;
  h.pattern = "ANSI31";
  doc::HatchLoop loop;
  loop.vertices = {{{0, 0}}, {{1000, 0}}, {{1000, 1000}}, {{0, 1000}}};
  h.loops = {loop};
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.kind = h;
  report_builds(state, /*target_ms=*/50, [&] { return build_entity(d, e, BuildOptions{}); });
}
BENCHMARK(BM_HatchAnsi31)->Unit(benchmark::kMillisecond);

// 100,000 three-vertex polylines (two segments of 1), drawn with `linetype`:
// "Dashed" runs a dash pattern through the vertices (about 11 pieces each).
doc::Drawing polylines(const char* linetype) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Linetype lt;
  lt.name = "Dashed";
  lt.elements = {doc::DashElement::plain(0.125), doc::DashElement::plain(-0.0625)};
  d.linetypes.mut().push_back(lt);
  auto& store = d.model.mut();
  for (std::uint64_t i = 0; i < 100'000; ++i) {
    doc::LwPolyline pl;
    const double x = static_cast<double>(i % 1000) * 2, y = static_cast<double>(i / 1000) * 2;
    pl.vertices = {{{x, y}}, {{x + 1, y}}, {{x + 1, y + 1}}};
    pl.plinegen = true;
    doc::Entity e;
    e.handle = doc::Handle{0x100 + i};
    e.common.linetype = linetype;
    e.kind = pl;
    store.push(std::move(e));
  }
  return d;
}

// A hash of what the list draws (each primitive's kind, owner, ink, width
// and corners, however held, and the extents, to the bit), printed so that
// the lists two builds make of one drawing can be told equal.
std::uint64_t picture_hash(const DisplayList& l) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&h](const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  };
  std::vector<Vec2> scratch;
  for (const DPrim& p : l.prims) {
    const PrimKind kind = p.kind == PrimKind::Glyph ? PrimKind::Triangles : p.kind;
    mix(&kind, sizeof kind);
    mix(&p.owner, sizeof p.owner);
    mix(&p.width, sizeof p.width);
    mix(&p.rgb, sizeof p.rgb);
    mix(&p.contrast, sizeof p.contrast);
    const std::span<const Vec2> c = l.corners(p, scratch);
    mix(c.data(), c.size() * sizeof(Vec2));
  }
  mix(&l.extents, sizeof l.extents);
  return h;
}

void build_polylines(benchmark::State& state, const doc::Drawing& d, double target_ms = 0,
                     const BuildOptions& options = {}, bool hash = false) {
  DisplayList l;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    build_space(l, d, doc::Space::model(), options, false);
    benchmark::DoNotOptimize(l.points.data());
  }
  state.counters["prims"] = static_cast<double>(l.prims.size());
  state.counters["points"] = static_cast<double>(l.points.size());
  if (hash) {
    std::fprintf(stderr, "picture hash of the list of %zu primitives: %016llx\n", l.prims.size(),
                 static_cast<unsigned long long>(picture_hash(l)));
  }
  runs.report(state, target_ms);
}

// The plan read from disk once per process.
const doc::Drawing* plan(std::int64_t count) {
  static std::optional<doc::Drawing> d;
  if (d) return &*d;
  const char* kept = std::getenv("KAVREL_BENCH_PLAN_OUT");
  const std::filesystem::path folder =
      kept && *kept ? std::filesystem::path(kept) : std::filesystem::temp_directory_path() / "kavrel-bench-plan";
  auto read = io::read_file(folder / ("plan_" + std::to_string(count)) / "big_ascii.dxf");
  if (!read) return nullptr;
  d = std::move(*read);
  return &*d;
}

void BM_PlanModelList(benchmark::State& state) {
  const doc::Drawing* d = plan(state.range(0));
  if (d == nullptr) {
    state.SkipWithError("no plan on disk: run kavrel_bench_io --benchmark_filter=SavePlan first");
    return;
  }
  // As the window builds it at zoom extents on a canvas 800 pixels high:
  // chords within half a pixel at the power of two of units a pixel holds.
  const geom::Bounds2 ext = d->extents(doc::Space::model());
  const double scale = 800 / std::max(ext.max.y - ext.min.y, 1e-9);
  BuildOptions o;
  o.tolerance = std::ldexp(1.0, static_cast<int>(std::ceil(std::log2(1 / scale)))) / 2;
  o.min_pattern = 2 / scale;
  o.point_height = ext.max.y - ext.min.y;
  build_polylines(state, *d, /*target_ms=*/static_cast<double>(state.range(0)) * 1e-3, o, /*hash=*/true);
}
BENCHMARK(BM_PlanModelList)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DashedPolylines(benchmark::State& state) {
  build_polylines(state, polylines("Dashed"), /*target_ms=*/100);
}
BENCHMARK(BM_DashedPolylines)->Unit(benchmark::kMillisecond);

// The same polylines drawn solid: what the dashes add is the difference.
void BM_SolidPolylines(benchmark::State& state) {
  build_polylines(state, polylines("Continuous"), /*target_ms=*/100);
}
BENCHMARK(BM_SolidPolylines)->Unit(benchmark::kMillisecond);

// A 100-row, 20-column table with a short text in every cell.
void BM_Table100x20(benchmark::State& state) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Table t;
  t.col_widths.assign(20, 1.5);
  t.row_heights.assign(100, 0.4);
  t.cells.assign(100, std::vector<doc::TableCell>(20));
  for (std::size_t r = 0; r < 100; ++r)
    for (std::size_t c = 0; c < 20; ++c) t.cells[r][c].text = std::to_string(r * 20 + c);
  t.title = true;
  t.header = true;
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.kind = t;
  report_builds(state, /*target_ms=*/10, [&] { return build_entity(d, e, BuildOptions{}); });
}
BENCHMARK(BM_Table100x20)->Unit(benchmark::kMillisecond);

// One TEXT of 15 MB of words, shown readable (a damaged or generated
// record): laid out as its first characters and an ellipsis, within a
// frame's time. Target 100 ms (4.9 s and 3.4 GB before the cut, the list
// cut short by the vertex budget).
void BM_GiantText(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Text t;
  t.height = 2.5;
  static constexpr std::string_view kWords[] = {"alpha ", "beta ", "gamma ", "delta "};
  t.value.reserve(15'000'000);
  for (std::size_t i = 0; t.value.size() < 15'000'000; ++i) t.value += kWords[i % 4];
  (void)d.add(doc::Space::model(), doc::Common{}, t);
  BuildOptions o;
  o.tolerance = 0.01;
  report_builds(state, /*target_ms=*/100, [&] {
    DisplayList l;
    build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    return l;
  });
}
BENCHMARK(BM_GiantText)->Unit(benchmark::kMillisecond);

// 1,000 dimensions of mixed kinds (linear, aligned, radius, angular) drawn
// without picture blocks: geometry, fitting and text layout each time.
void BM_Dimensions(benchmark::State& state) {
  const doc::Drawing d = doc::Drawing::bare();
  std::vector<doc::Entity> es;
  for (int i = 0; i < 1000; ++i) {
    doc::Dimension dim;
    const double x = (i % 40) * 10.0, y = (i / 40) * 10.0;
    switch (i % 4) {
      case 0:
        dim.kind.v = doc::DimKind::Linear{0};
        break;
      case 1:
        dim.kind.v = doc::DimKind::Aligned{};
        break;
      case 2:
        dim.kind.v = doc::DimKind::Radius{};
        break;
      default:
        dim.kind.v = doc::DimKind::Angular3P{};
        break;
    }
    dim.p13 = {x, y, 0};
    dim.p14 = {x + 5, y + (i % 3), 0};
    dim.p15 = {x, y + 3, 0};
    dim.defpt = {x + 1, y + 2, 0};
    doc::Entity e;
    e.handle = doc::Handle{static_cast<std::uint64_t>(0x100 + i)};
    e.kind = dim;
    es.push_back(std::move(e));
  }
  report_builds(state, /*target_ms=*/1, [&] { return build_entities(d, es, BuildOptions{}); });
}
BENCHMARK(BM_Dimensions)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
