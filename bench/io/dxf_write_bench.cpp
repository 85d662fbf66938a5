// Speed of the DXF writer on a generated drawing of 200,000 simple entities
// (lines, circles, arcs, points, lightweight polylines), from the model to
// the finished ASCII or binary bytes, beside the target of 100 MB/s (the
// first save of the process, a user's, and the later ones). Set
// KAVREL_IO_BENCH_OUT to a folder to also write the ASCII file there (to
// time other writers on the same drawing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "io/io.hpp"

namespace {
namespace KAVREL_UNITY_ID {

const kavrel::doc::Drawing& drawing() {
  static const kavrel::doc::Drawing d = [] {
    namespace doc = kavrel::doc;
    doc::Drawing out = doc::Drawing::new_imperial();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1000, 1000);
    doc::Common c;
    for (int i = 0; i < 200000; ++i) {
      c.layer = "L" + std::to_string(i % 16);
      switch (i % 5) {
        case 0:
          (void)out.add(doc::Space::model(), c, doc::Line{{u(rng), u(rng), 0}, {u(rng), u(rng), 0}});
          break;
        case 1:
          (void)out.add(doc::Space::model(), c, doc::Circle{{u(rng), u(rng), 0}, 5});
          break;
        case 2:
          (void)out.add(doc::Space::model(), c, doc::Arc{{u(rng), u(rng), 0}, 3, 0.5, 2.5});
          break;
        case 3:
          (void)out.add(doc::Space::model(), c, doc::Point{{u(rng), u(rng), 0}, 0});
          break;
        default: {
          doc::LwPolyline pl;
          for (int k = 0; k < 4; ++k) pl.vertices.push_back({{u(rng), u(rng)}, k == 1 ? 0.5 : 0.0, 0, 0});
          (void)out.add(doc::Space::model(), c, pl);
          break;
        }
      }
    }
    return out;
  }();
  return d;
}

void write(benchmark::State& state, bool binary) {
  const auto& d = drawing();
  const kavrel::io::SaveAs options{.binary = binary, .version = kavrel::dxf::Version::R2018};
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto out = kavrel::io::write_with(d, "bench.dxf", options);
    if (!out) {
      state.SkipWithError("write failed");
      return;
    }
    bytes = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  runs.report(state, 0);
  runs.report_rate(state, "MB", 100, static_cast<double>(bytes) / 1e6);
  if (const char* dir = std::getenv("KAVREL_IO_BENCH_OUT"); dir && *dir && !binary) {
    auto out = kavrel::io::write_with(d, "bench.dxf", options);
    if (out) std::ofstream(std::filesystem::path(dir) / "write_bench.dxf", std::ios::binary) << *out;
  }
}

void BM_DxfWriteAscii(benchmark::State& state) { write(state, false); }
void BM_DxfWriteBinary(benchmark::State& state) { write(state, true); }

BENCHMARK(BM_DxfWriteAscii)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DxfWriteBinary)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace KAVREL_UNITY_ID
}  // namespace
