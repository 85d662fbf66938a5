// Memory of MTEXT layout on hostile contents: one unbroken 1 MB word, laid
// out in a fresh process so that memory freed by earlier work hides nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../support/child.hpp"
#include "fonts/mtext.hpp"

namespace kavrel::fonts {
namespace {

constexpr const char* kChild = "KAVREL_BENCH_MTEXT_CHILD";
constexpr std::size_t kWordBytes = 1'000'000;

// The process's peak resident bytes so far (VmHWM).
std::size_t peak_resident_bytes() {
  std::size_t kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtoull(line + 6, nullptr, 10);
    }
    std::fclose(f);
  }
  return kb * 1024;
}

// The child's side: lays out the word once and prints the peak memory the
// layout added, the outline count and the seconds it took.
int child() {
  const std::string word(kWordBytes, 'x');
  MTextParams params;
  params.height = 2.5;
  params.width = 100.0;
  const std::size_t before = peak_resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  const MTextLayout out = mtext::layout_mtext_with(word, params);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const std::size_t after = peak_resident_bytes();
  std::size_t outlines = 0;
  for (const MTextPiece& p : out.pieces) outlines += p.shaped.polylines.size();
  std::printf("%zu %zu %.9f\n", after > before ? after - before : 0, outlines, took.count());
  return 0;
}

struct Report {
  double peak_bytes = 0;
  double outlines = 0;
  double seconds = 0;
};

std::optional<Report> run_child() {
  const auto out = bench::run_self_as_child(kChild);
  if (!out) return std::nullopt;
  Report r;
  if (std::sscanf(out->c_str(), "%lf %lf %lf", &r.peak_bytes, &r.outlines, &r.seconds) != 3) return std::nullopt;
  return r;
}

// One unbroken 1 MB word in the stroke font (target: peak under 150 MB, about
// the size of the outlines themselves).
void BM_MTextOneWordOfOneMegabyteMemory(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = run_child();
    if (!r) {
      state.SkipWithError("the measuring child failed");
      return;
    }
    state.SetIterationTime(r->seconds);
    state.counters["peak_MB"] = r->peak_bytes / 1e6;
    state.counters["target_peak_MB"] = 150;
    state.counters["bytes_per_char"] = r->peak_bytes / static_cast<double>(kWordBytes);
    state.counters["outlines"] = r->outlines;
  }
}
BENCHMARK(BM_MTextOneWordOfOneMegabyteMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrel::fonts

int main(int argc, char** argv) {
  if (std::getenv(kavrel::fonts::kChild) != nullptr) return kavrel::fonts::child();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
