// INSERT of a drawing file as a block against reading the same file: a DXF
// of 100,000 lines, circles and texts written once to a temporary folder;
// the insert should cost little more than the read it starts with. Targets:
// the read 100 MB/s (a file's read, bench/README.md), the insert the read's
// time measured in the same process plus 20 %.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/figures.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr int kEntities = 100'000;

std::expected<doc::Drawing, std::string> read_hook(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}

std::expected<Bytes, std::string> write_hook(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

// The file, written once per run of the benchmark program into a folder
// removed when the program ends.
struct PartFile {
  std::filesystem::path dir;
  std::string path;
  PartFile() {
    dir = std::filesystem::temp_directory_path() / ("kavrel-insert-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    doc::Drawing d = doc::Drawing::new_imperial();
    for (int i = 0; i < kEntities; ++i) {
      const double x = static_cast<double>(i % 1000) * 3;
      const double y = static_cast<double>(i / 1000) * 3;
      if (i % 10 == 0) {
        doc::Text t;
        t.insert = {x, y, 0};
        t.height = 0.5;
        t.value = "P" + std::to_string(i);
        (void)d.add(doc::Space::model(), {}, std::move(t));
      } else if (i % 3 == 0) {
        (void)d.add(doc::Space::model(), {}, doc::Circle{{x, y, 0}, 1});
      } else {
        (void)d.add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 1, y, 0}});
      }
    }
    path = (dir / "part.dxf").string();
    auto bytes = write_hook(d, path);
    if (!bytes || !write_file_atomic(path, *bytes)) std::abort();
  }
  ~PartFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& part_file() {
  static const PartFile file;
  return file.path;
}

void BM_ReadFileOf100k(benchmark::State& state) {
  const std::string& p = part_file();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto bytes = read_file_bytes(p, std::uint64_t{1} << 30);
    if (!bytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read_hook(bytes->bytes(), p));
  }
  runs.report_rate(state, "MB", 100, static_cast<double>(std::filesystem::file_size(p)) / 1e6);
}
BENCHMARK(BM_ReadFileOf100k)->Unit(benchmark::kMillisecond);

void BM_InsertFileOf100k(benchmark::State& state) {
  (void)install_io_hooks({.read = read_hook, .write = write_hook, .plot = nullptr});
  const std::string& p = part_file();
  Session s;
  s.new_drawing(/*metric=*/false);
  const SharedDrawing empty = s.documents[s.active].drawing;
  const JsonValue params(JsonObject{{"file", p}, {"at", JsonValue(JsonArray{10, 10})}});
  // The read's own time, the best of three, before the inserts.
  double read_ms = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = read_file_bytes(p, std::uint64_t{1} << 30);
    if (!bytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read_hook(bytes->bytes(), p));
    read_ms = std::min(read_ms, bench::ms_since(t0));
  }
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    s.documents[s.active].drawing = empty;
    s.documents[s.active].undo.clear();
    state.ResumeTiming();
    const auto timed = runs.time();
    auto r = s.execute("insert", params);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["read_ms"] = read_ms;
  runs.report(state, /*target_ms=*/read_ms * 1.2);
}
BENCHMARK(BM_InsertFileOf100k)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
