// PDF and SVG plots of the generated mixed drawing of 200,000 entities (15 %
// single-line texts, block references with two attributes each), read back
// from its 2018 DXF as a user's file would be: seconds and peak memory beside
// the targets, and the size of the plot's display list. The second argument
// picks the font of the Standard style: 0 the built-in stroke font (as
// generated), 1 an outline font (DejaVu Sans, as most real drawings name
// one), whose filled glyphs are what large plots used to spend their time on;
// 2 the drawing as another program wrote it (python3-ezdxf), read from the
// file the window benchmark keeps (the case is skipped with an error when it
// is not there: an empty drawing would pass any target).
//
// peak_MB is the resident memory the plot adds at its peak (the drawing is
// already held); the list figures come from one plotting build. The PDF is
// timed on one core (third argument 1: the thread is pinned to the first
// processor it may use, so the writer compresses on no other) and on all;
// first_ms is the first plot of the process, repeated_ms the later ones.
// The screen lists of the whole drawing at three zooms show what text costs
// the canvas. Targets: the PDF 1.5 s and 300 MB at its peak, the SVG 0.5 s
// (as of 200,000 entities), the PDF's page alone within the PDF's 1.5 s, a
// screen list at the display list's 1 µs per mixed entity (1 s for 1M) with
// nothing truncated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include "../support/figures.hpp"
#include "../support/mixed_drawing.hpp"
#include "../support/proc_status.hpp"
#include "base/file_io.hpp"
#include "io/plot/pdf.hpp"
#include "io/plot/svg.hpp"
#include "render/space.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kPdfTargetSeconds = 1.5;
constexpr double kPdfTargetMB = 300;

// Picks of the second argument.
constexpr std::int64_t kOutlineFont = 1;
constexpr std::int64_t kTheirs = 2;

// The drawing as another program wrote it (the file the window benchmark
// keeps), read from disk; null when it is not there.
std::unique_ptr<doc::Drawing> theirs(std::int64_t count) {
  const char* kept = std::getenv("KAVREL_BENCH_MIXED_OUT");
  const std::filesystem::path folder =
      kept && *kept ? std::filesystem::path(kept) : std::filesystem::temp_directory_path() / "kavrel-bench-mixed";
  auto d = read_file(folder / ("mixed_" + std::to_string(count) + "_ezdxf.dxf"));
  if (!d) return nullptr;
  return std::make_unique<doc::Drawing>(std::move(*d));
}

const doc::Drawing* made_file(std::int64_t count, std::int64_t outline_font) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<doc::Drawing>> made;
  auto& slot = made[{count, outline_font}];
  if (slot) return slot.get();
  if (outline_font == kTheirs) {
    slot = theirs(count);
    return slot.get();
  }
  doc::Drawing d = bench::mixed_drawing(static_cast<std::uint64_t>(count));
  if (outline_font == kOutlineFont) {
    for (doc::TextStyle& s : d.text_styles.mut()) s.font = "DejaVuSans";
  }
  SaveAs as;
  as.version = dxf::Version::R2018;
  const auto bytes = write_with(d, "mixed.dxf", as);
  if (!bytes) std::abort();
  auto read_back = read(*bytes, "mixed.dxf");
  if (!read_back) std::abort();
  slot = std::make_unique<doc::Drawing>(std::move(*read_back));
  return slot.get();
}

// The drawing of the benchmark's arguments, or null with the benchmark
// skipped when another program's file is not there.
const doc::Drawing* mixed_file(benchmark::State& state) {
  const doc::Drawing* d = made_file(state.range(0), state.range(1));
  if (d == nullptr) state.SkipWithError("the drawing another program wrote is not there: run kavrel_bench_window first");
  return d;
}

using bench::status_kb;

// Starts a new peak at the present resident size; returns that size in kB.
long start_peak() {
  malloc_trim(0);
  bench::reset_peak();
  return status_kb("VmRSS:");
}

// Pins the calling thread to the first processor it may run on while it
// lives (when asked), and gives the old set back after.
class OneCore {
 public:
  explicit OneCore(bool pin) {
    CPU_ZERO(&old_);
    if (!pin || sched_getaffinity(0, sizeof old_, &old_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &old_)) {
        CPU_SET(c, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;
  ~OneCore() {
    if (pinned_) sched_setaffinity(0, sizeof old_, &old_);
  }

 private:
  cpu_set_t old_;
  bool pinned_ = false;
};

// With KAVREL_BENCH_PDF_OUT naming a folder, the first plot of each case is
// kept there (mixed_<n>_<font>.pdf) to be looked at and checked.
void keep_plot(const std::string& bytes, const benchmark::State& state, const char* variable, const char* ext) {
  const char* folder = std::getenv(variable);
  if (folder == nullptr || *folder == 0) return;
  const std::filesystem::path path = std::filesystem::path(folder) / ("mixed_" + std::to_string(state.range(0)) + "_" +
                                                                      std::to_string(state.range(1)) + ext);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void BM_PdfMixed(benchmark::State& state) {
  const doc::Drawing* const file = mixed_file(state);
  if (file == nullptr) return;
  const doc::Drawing& d = *file;
  const OneCore pin(state.range(2) != 0);
  std::size_t bytes = 0;
  long peak_kb = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const long before = start_peak();
    auto pdf = [&] {
      const auto timed = runs.time();
      return pdf::plot(d, doc::Space::model(), JsonValue(JsonObject{}));
    }();
    if (!pdf) {
      state.SkipWithError(pdf.error().display().c_str());
      return;
    }
    bytes = pdf->size();
    benchmark::DoNotOptimize(pdf->data());
    if (runs.count() == 1) keep_plot(*pdf, state, "KAVREL_BENCH_PDF_OUT", ".pdf");
    pdf = std::unexpected(IoError::message(""));
    peak_kb = std::max(peak_kb, status_kb("VmHWM:") - before);
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  state.counters["target_peak_MB"] = kPdfTargetMB;
  runs.report(state, kPdfTargetSeconds * 1e3);
}
BENCHMARK(BM_PdfMixed)
    ->ArgNames({"n", "font", "one_core"})
    ->Args({200'000, 0, 1})
    ->Args({200'000, 0, 0})
    ->Args({200'000, 1, 1})
    ->Args({200'000, kTheirs, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The SVG plot as a user's is made: written to a file on disk as it is made
// (through a temporary renamed over the target once synced), in the folder
// KAVREL_BENCH_SVG_OUT names (kept there), else in the temporary folder
// (removed after each run).
void BM_SvgMixed(benchmark::State& state) {
  const doc::Drawing* const file = mixed_file(state);
  if (file == nullptr) return;
  const doc::Drawing& d = *file;
  const char* kept = std::getenv("KAVREL_BENCH_SVG_OUT");
  const bool keep = kept != nullptr && *kept != 0;
  const std::string name =
      "mixed_" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)) + ".svg";
  const std::filesystem::path path =
      keep ? std::filesystem::path(kept) / name
           : std::filesystem::temp_directory_path() / ("kavrel-bench-" + std::to_string(::getpid()) + "-" + name);
  std::uint64_t bytes = 0;
  long peak_kb = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const long before = start_peak();
    std::string failed;
    {
      const auto timed = runs.time();
      auto out = AtomicFileWriter::open(path);
      if (!out) {
        failed = out.error();
      } else {
        const auto written = svg::export_window(d, doc::Space::model(), std::nullopt,
                                                [&](std::string_view piece) { return out->write(piece); });
        if (!written) {
          failed = written.error().display();
        } else if (auto done = out->commit(); !done) {
          failed = done.error();
        } else {
          bytes = *written;
        }
      }
    }
    if (!keep) std::filesystem::remove(path);
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    peak_kb = std::max(peak_kb, status_kb("VmHWM:") - before);
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  runs.report(state, /*target_ms=*/500);
}
BENCHMARK(BM_SvgMixed)->Args({200'000, 0})->Args({200'000, 1})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The PDF's page alone (the plotting build at the plot's resolution, before
// any writing): what its list holds per entity.
void BM_PdfPageMixed(benchmark::State& state) {
  const doc::Drawing* const file = mixed_file(state);
  if (file == nullptr) return;
  const doc::Drawing& d = *file;
  std::optional<SheetPage> page;
  long peak_kb = 0;
  bench::Runs runs;
  for (auto _ : state) {
    page.reset();
    const long before = start_peak();
    auto made = [&] {
      const auto timed = runs.time();
      return pdf::sheet(d, doc::Space::model(), PdfOptions{});
    }();
    if (!made) {
      state.SkipWithError(made.error().display().c_str());
      return;
    }
    page = std::move(*made);
    benchmark::DoNotOptimize(page->list.prims.data());
    peak_kb = std::max(peak_kb, status_kb("VmHWM:") - before);
  }
  const render::DisplayList& l = page->list;
  const double n = static_cast<double>(state.range(0));
  state.counters["prims"] = static_cast<double>(l.prims.size());
  state.counters["points"] = static_cast<double>(l.points.size());
  state.counters["tri_points"] = static_cast<double>(l.tri_points.size());
  state.counters["texts"] = static_cast<double>(l.texts.size());
  state.counters["list_bytes_per_entity"] = static_cast<double>(l.heap_bytes()) / n;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  runs.report(state, kPdfTargetSeconds * 1e3);
}
BENCHMARK(BM_PdfPageMixed)->Args({200'000, 0})->Args({200'000, 1})->Args({200'000, kTheirs})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The screen's list of the whole drawing at a zoom (third argument: pixels
// per 100 drawing units; 18 shows the 200,000-entity drawing whole on 1,600
// pixels, where its texts are half a pixel high; 200 and 800 make them 5
// and 20 pixels high), flattened as the canvas does (to 3/8 of a pixel).
void BM_ScreenListMixed(benchmark::State& state) {
  const doc::Drawing* const file = mixed_file(state);
  if (file == nullptr) return;
  const doc::Drawing& d = *file;
  const double px = static_cast<double>(state.range(2)) / 100;
  render::BuildOptions o;
  o.tolerance = 0.375 / px;
  o.min_pattern = 2 / px;
  render::DisplayList l;
  bench::Runs runs;
  for (auto _ : state) {
    l = render::DisplayList{};
    const auto timed = runs.time();
    render::build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    benchmark::DoNotOptimize(l.prims.data());
  }
  const double n = static_cast<double>(state.range(0));
  state.counters["prims"] = static_cast<double>(l.prims.size());
  state.counters["points"] = static_cast<double>(l.points.size());
  state.counters["tri_points"] = static_cast<double>(l.tri_points.size());
  // Outline glyphs are held by reference: the corners they stand for.
  state.counters["glyph_corners"] = static_cast<double>(l.glyph_corners);
  state.counters["list_bytes_per_entity"] = static_cast<double>(l.heap_bytes()) / n;
  state.counters["truncated"] = l.truncated ? 1 : 0;
  state.counters["target_truncated"] = 0;
  runs.report(state, /*target_ms=*/n * 1e-3);
}
BENCHMARK(BM_ScreenListMixed)
    ->ArgsProduct({{200'000}, {0, 1}, {18, 200, 800}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
