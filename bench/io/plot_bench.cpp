// Speed of the plot writers on finished display lists: a PDF page of a
// million polylines, a 4,000 x 3,000 PNG of 200,000 entities and an SVG of
// 200,000 entities. The lists are generated here (lines, short polylines,
// filled triangles, points in a 10,000-unit square); building lists from a
// drawing is measured by the render benchmarks. Last, the compression of a
// long PDF content by zlib and by the plot's own fast encoder. Targets: the
// PDF 1.5 s (compressed or not), the PNG 1 s, the SVG 0.5 s; the content's
// compression is a part of the PDF and held to the whole PDF's 1.5 s.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "io/plot/fast_deflate.hpp"
#include "io/plot/pdf.hpp"
#include "io/plot/raster.hpp"
#include "io/plot/svg.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using render::DisplayList;
using render::DPrim;
using render::PrimKind;

Vec2 at(std::uint64_t i) {
  return {static_cast<double>((i * 7919) % 10'000) + 0.25, static_cast<double>((i * 104'729) % 10'000) + 0.5};
}

void push(DisplayList& l, PrimKind kind, std::initializer_list<Vec2> pts, color::Rgb rgb, float width) {
  auto& arr = render::uses_tri_points(kind) ? l.tri_points : l.points;
  DPrim p;
  p.kind = kind;
  p.start = static_cast<std::uint32_t>(arr.size());
  p.count = static_cast<std::uint32_t>(pts.size());
  p.rgb = rgb;
  p.width = width;
  for (const Vec2& v : pts) {
    arr.push_back(v);
    l.extents.extend(v);
  }
  l.prims.push_back(p);
  l.layer_ids.push_back(static_cast<std::uint32_t>(l.prims.size() % 3));
}

// Entities of a typical drawing: mostly lines and short polylines in a few
// colours and widths, some fills and points.
DisplayList mixed(std::uint64_t n) {
  DisplayList l;
  static constexpr color::Rgb kColours[] = {{0, 0, 0}, {255, 0, 0}, {0, 160, 0}, {0, 0, 255}};
  for (std::uint64_t i = 0; i < n; ++i) {
    const Vec2 p = at(i);
    const color::Rgb c = kColours[(i / 64) % 4];
    const float w = (i / 256) % 2 ? 0.25f : 0.5f;
    switch (i % 10) {
      case 8:
        push(l, PrimKind::Triangles, {p, p + Vec2{3, 0}, p + Vec2{0, 3}, p + Vec2{3, 0}, p + Vec2{3, 3}, p + Vec2{0, 3}},
             c, 0);
        break;
      case 9:
        push(l, PrimKind::Point, {p}, c, 0);
        break;
      default:
        if (i % 2 == 0) {
          push(l, PrimKind::Polyline, {p, p + Vec2{3, 4}}, c, w);
        } else {
          push(l, PrimKind::Polyline, {p, p + Vec2{1, 0.5}, p + Vec2{2, 0}, p + Vec2{3, 0.5}, p + Vec2{4, 0}}, c, w);
        }
    }
  }
  return l;
}

// A million polylines of two to five vertices.
DisplayList polylines(std::uint64_t n) {
  DisplayList l;
  for (std::uint64_t i = 0; i < n; ++i) {
    const Vec2 p = at(i);
    const color::Rgb c = (i / 100) % 2 ? color::Rgb{0, 0, 0} : color::Rgb{255, 0, 0};
    if (i % 2 == 0) {
      push(l, PrimKind::Polyline, {p, p + Vec2{3, 4}}, c, 0.25f);
    } else {
      push(l, PrimKind::Polyline, {p, p + Vec2{1, 0.5}, p + Vec2{2, 0}, p + Vec2{3, 0.5}, p + Vec2{4, 0}}, c, 0.25f);
    }
  }
  return l;
}

// A landscape letter page of a million polylines.
std::vector<SheetPage> million_page() {
  std::vector<SheetPage> pages(1);
  SheetPage& page = pages[0];
  page.list = polylines(1'000'000);
  page.name = "Model";
  page.points_per_unit = 72 / 25.4;
  page.scale = 0.025;
  page.center = {5000, 5000};
  page.paper_center = {140, 108};
  page.width_pt = 792;
  page.height_pt = 612;
  page.clip = {{18, 18}, {774, 594}};
  page.layers = {0, 1, 2};
  return pages;
}

void BM_PdfMillionPolylines(benchmark::State& state) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  const std::vector<SheetPage> pages = million_page();
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const std::string pdf = pdf::assemble(d, pages, Fonts{}, state.range(0) != 0, "bench");
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  runs.report(state, /*target_ms=*/1500);
}
BENCHMARK(BM_PdfMillionPolylines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Png4000x3000(benchmark::State& state) {
  const DisplayList list = mixed(200'000);
  const raster::View view = raster::View::fit(list.extents, 4000, 3000, 0.02);
  const raster::RasterOptions options{1, 11.81f, {255, 255, 255}, true};
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const auto png = raster::render_png(list, view, options);
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  runs.report(state, /*target_ms=*/1000);
}
BENCHMARK(BM_Png4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Svg200k(benchmark::State& state) {
  const DisplayList list = mixed(200'000);
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const std::string svg = svg::write_list(list, std::nullopt);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  runs.report(state, /*target_ms=*/500);
}
BENCHMARK(BM_Svg200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The content text of the million polylines (about 80 MB) compressed on one
// thread: argument 0 by zlib's fastest level, 1 by the fast encoder the long
// content streams use.
void BM_ContentDeflate(benchmark::State& state) {
  const std::string text = pdf::content(million_page()[0], Fonts{});
  std::size_t bytes = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::string out;
    if (state.range(0) == 0) {
      out.resize(compressBound(static_cast<uLong>(text.size())));
      uLongf len = out.size();
      compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                1);
      out.resize(len);
    } else {
      pdf::fast_deflate(text, /*last=*/true, out);
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["in_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  runs.report(state, /*target_ms=*/1500);
}
BENCHMARK(BM_ContentDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
