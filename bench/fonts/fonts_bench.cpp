// Speed of stroke-font placement, warm outline and complex-script shaping,
// fallback lookups, font subsets, cold outline extraction and the
// font-folder scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "fonts/complex.hpp"
#include "fonts/place.hpp"
#include "fonts/subset.hpp"
#include "fonts/ttf.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using namespace kavrel::fonts;
using kavrel::bench::Runs;

FontBytes dejavu() {
  static const FontBytes bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::make_shared<const FontFile>(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return bytes;
}

// 10,000 texts of 20 characters placed in the stroke font (target: < 10 ms).
void BM_StrokePlace10kTexts(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 10'000; ++i) {
    std::string t = "Room " + std::to_string(i) + " - A=12.5m2 ";
    t.resize(20, 'x');
    texts.push_back(std::move(t));
  }
  TextPlacement spec;
  spec.height = 2.5;
  spec.rotation = 0.3;
  spec.halign = HAlign::Center;
  spec.align = kavrel::geom::Vec2{10, 10};
  const TextFont stroke;
  Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    for (const std::string& t : texts) {
      auto placed = place(stroke, t, spec);
      benchmark::DoNotOptimize(placed);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
  runs.report(state, /*target_ms=*/10);
}
BENCHMARK(BM_StrokePlace10kTexts)->Unit(benchmark::kMillisecond);

// ttf::shape with every glyph cached (target: >= 5M glyphs/s).
void BM_TtfShapeWarm(benchmark::State& state) {
  const ttf::Face face{dejavu(), 0};
  const std::string line = "The quick brown fox jumps over the lazy dog 0123456789 (ABC) x=42.";
  // The glyph cache is filled first, untimed: that cold pass has its own
  // target (BM_OutlineCold, 20 µs a glyph), and counting it as this
  // benchmark's first run held a cold pass to the warm rate. Every timed run,
  // the first included, finds every glyph.
  std::size_t first_glyphs = 0;
  {
    const auto fill = std::chrono::steady_clock::now();
    std::optional<Shaped> s = ttf::shape(face, line, 2.5, 1, 0);
    first_glyphs = s->contours.size();
    benchmark::DoNotOptimize(s);
    // The process's first fill is the cold one; later calls find the cache
    // the earlier ones filled.
    static double cold_fill_us = -1;
    if (cold_fill_us < 0)
      cold_fill_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - fill).count();
    state.counters["cold_fill_us"] = cold_fill_us;
  }
  Runs runs;
  std::size_t glyphs = 0;
  for (auto _ : state) {
    // The thread's processor clock is read outside the wall interval: on a
    // virtual machine that read is a system call of about 2 µs, a seventh
    // of the line's shaping, which `Runs::time()` would count as shaping.
    const double cpu = kavrel::bench::thread_cpu_ms();
    const auto started = std::chrono::steady_clock::now();
    std::optional<Shaped> s = ttf::shape(face, line, 2.5, 1, 0);
    glyphs += s->contours.size();
    benchmark::DoNotOptimize(s);
    const double wall = kavrel::bench::ms_since(started);
    runs.add(wall, kavrel::bench::thread_cpu_ms() - cpu);
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
  runs.report_rate(state, "glyphs", 5e6, static_cast<double>(first_glyphs));
}
BENCHMARK(BM_TtfShapeWarm);

// Outline extraction of glyphs not in the cache (target: < 20 µs per glyph).
// Each round takes a fresh copy of the file, so every glyph is a miss.
void BM_OutlineCold(benchmark::State& state) {
  constexpr std::uint32_t kGlyphs = 2000;
  Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    const FontBytes copy =
        std::make_shared<const FontFile>(std::vector<std::uint8_t>(dejavu()->begin(), dejavu()->end()));
    const ttf::Face face{copy, 0};
    state.ResumeTiming();
    const auto timed = runs.time();
    for (std::uint32_t g = 1; g <= kGlyphs; ++g)
      benchmark::DoNotOptimize(ttf::outline(face, ttf::GlyphKey::glyph(g)));
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  runs.report(state, /*target_ms=*/kGlyphs * 20e-3);
}
BENCHMARK(BM_OutlineCold)->Unit(benchmark::kMillisecond);

// The scan of the system font folders (target: < 50 ms).
void BM_ScanSystemFonts(benchmark::State& state) {
  const auto roots = ttf::default_font_roots(std::getenv("HOME"));
  std::size_t found = 0;
  Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto sources = ttf::scan_folders(roots, ttf::DbLimits{}.max_entries);
    found = sources.size();
    benchmark::DoNotOptimize(sources);
  }
  state.counters["files"] = static_cast<double>(found);
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_ScanSystemFonts)->Unit(benchmark::kMillisecond);

// Arabic shaping through the OpenType shaper with every glyph cached
// (target: >= 1M glyphs/s).
void BM_ArabicShapeWarm(benchmark::State& state) {
  const ttf::Face face{dejavu(), 0};
  const std::string line =
      "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
      "\u0643\u064A\u0641 \u062D\u0627\u0644\u0643 \u0627\u0644\u064A\u0648\u0645 "
      "\u0634\u0643\u0631\u0627 \u062C\u0632\u064A\u0644\u0627";
  // The glyph cache is filled first, untimed: that cold pass has its own
  // target (BM_OutlineCold, 20 µs a glyph), and counting it as this
  // benchmark's first run held a cold pass to the warm rate. Every timed run,
  // the first included, finds every glyph.
  std::size_t first_glyphs = 0;
  {
    const auto fill = std::chrono::steady_clock::now();
    std::optional<Shaped> s = complex::shape(face, line, 2.5, 1, 0);
    first_glyphs = s->contours.size();
    benchmark::DoNotOptimize(s);
    // The process's first fill is the cold one; later calls find the cache
    // the earlier ones filled.
    static double cold_fill_us = -1;
    if (cold_fill_us < 0)
      cold_fill_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - fill).count();
    state.counters["cold_fill_us"] = cold_fill_us;
  }
  Runs runs;
  std::size_t glyphs = 0;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::optional<Shaped> s = complex::shape(face, line, 2.5, 1, 0);
    glyphs += s->contours.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
  runs.report_rate(state, "glyphs", 1e6, static_cast<double>(first_glyphs));
}
BENCHMARK(BM_ArabicShapeWarm);

// The first fallback lookups of a process: characters the main face lacks,
// each one new, so each is searched for. The first run finds the installed
// font files and reads the first that has the character; the repeated runs
// search the faces already read. Target: within a frame, 16 ms (the search
// runs while the text that needs it is drawn; bench/README.md).
void BM_FallbackLookupCold(benchmark::State& state) {
  Runs runs;
  char32_t c = U'\u4E2D';
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(ttf::fallback_for(c));
    c = c == U'\u9FA5' ? U'\u4E00' : c + 1;
  }
  runs.report(state, /*target_ms=*/16);
}
BENCHMARK(BM_FallbackLookupCold)->Iterations(200)->Unit(benchmark::kMillisecond);

// A remembered fallback lookup of a character the main face lacks
// (target: < 2 us). The search that finds it first is not timed (the cold
// benchmark above times it): the first run is the first remembered lookup.
void BM_FallbackLookupWarm(benchmark::State& state) {
  benchmark::DoNotOptimize(ttf::fallback_for(U'\u4E2D'));
  Runs runs;
  runs.loop(state, [] { benchmark::DoNotOptimize(ttf::fallback_for(U'\u4E2D')); });
  runs.report(state, /*target_ms=*/2e-3, benchmark::kMicrosecond);
}
BENCHMARK(BM_FallbackLookupWarm);

// A subset of DejaVu Sans with 100 glyphs (target: < 5 ms).
void BM_Subset100Glyphs(benchmark::State& state) {
  const ttf::Face face{dejavu(), 0};
  std::set<std::uint16_t> glyphs;
  for (std::uint16_t g = 0; g < 100; ++g) glyphs.insert(static_cast<std::uint16_t>(36 + 7 * g));
  std::size_t bytes = 0;
  Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto out = subset::subset(face, glyphs);
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  runs.report(state, /*target_ms=*/5);
}
BENCHMARK(BM_Subset100Glyphs)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
