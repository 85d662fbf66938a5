// Reading and saving at the tokenizer's pace, on the generated 200,000-entity
// mixed drawing (bench/support/mixed_drawing.hpp, saved as 2018 ASCII and
// binary DXF by the program's own writer): opening its bytes into the model,
// and saving the drawing just read again (kept records included), each in MB
// of file per second beside the target of 100 MB/s. The drawing held by the
// reader is dropped outside the timing: that is the caller's business.
//
// KAVREL_IO_BENCH_OUT=folder also writes the ASCII file there as
// mixed_200000.dxf (to time other readers on the same bytes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../support/mixed_drawing.hpp"
#include "io/dxf_read/read.hpp"
#include "io/io.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using namespace kavrel;

constexpr double kTargetMBps = 100;

const std::string& mixed_bytes(std::int64_t count, bool binary) {
  static std::map<std::pair<std::int64_t, bool>, std::string> cache;
  std::string& slot = cache[{count, binary}];
  if (!slot.empty()) return slot;
  const doc::Drawing d = bench::mixed_drawing(static_cast<std::uint64_t>(count));
  auto out = io::write_with(d, "mixed.dxf", io::SaveAs{.binary = binary, .version = dxf::Version::R2018});
  if (out) slot = std::move(*out);
  if (const char* dir = std::getenv("KAVREL_IO_BENCH_OUT"); dir && *dir && !binary) {
    std::ofstream(std::filesystem::path(dir) / ("mixed_" + std::to_string(count) + ".dxf"), std::ios::binary) << slot;
  }
  return slot;
}

void rate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * static_cast<std::int64_t>(state.iterations()));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["target_MB_per_s"] = kTargetMBps;
}

void open_mixed(benchmark::State& state, bool binary) {
  const std::string& bytes = mixed_bytes(state.range(0), binary);
  if (bytes.empty()) {
    state.SkipWithError("the mixed drawing was not written");
    return;
  }
  for (auto _ : state) {
    auto d = io::dxf_read::read(bytes);
    if (!d) {
      state.SkipWithError(d.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d = std::unexpected(std::string());
    state.ResumeTiming();
  }
  rate(state, bytes.size());
}

void save_after_open(benchmark::State& state, bool binary) {
  const std::string& bytes = mixed_bytes(state.range(0), binary);
  auto d = io::dxf_read::read(bytes);
  if (!d) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    auto out = io::write_with(*d, "mixed.dxf", io::SaveAs{.binary = binary, .version = std::nullopt});
    if (!out) {
      state.SkipWithError("save failed");
      return;
    }
    written = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  rate(state, written);
}

void BM_OpenMixedAscii(benchmark::State& state) { open_mixed(state, false); }
void BM_OpenMixedBinary(benchmark::State& state) { open_mixed(state, true); }
void BM_SaveAfterOpenAscii(benchmark::State& state) { save_after_open(state, false); }
void BM_SaveAfterOpenBinary(benchmark::State& state) { save_after_open(state, true); }

BENCHMARK(BM_OpenMixedAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMixedBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace KAVREL_UNITY_ID
}  // namespace
