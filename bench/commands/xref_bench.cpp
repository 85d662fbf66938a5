// External references at size: attaching a 35 MB drawing next to reading
// that drawing alone, reloading 100 references of 1 MB each (target 2 s), and binding a
// reference that brought in 10,000 symbols (target 200 ms). Files are written
// once into a scratch folder by the program's own DXF writer. The read is
// held to a file's 100 MB/s (bench/README.md), the attach to the read's time
// measured in the same process plus 20 %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/xref/xref.hpp"
#include "doc/shapes.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

std::expected<doc::Drawing, std::string> bench_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}

// The benchmark's files, in a folder of the process removed when it ends (a
// run leaves about 100 MB behind otherwise, and a sweep runs it many times).
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("kavrel-xref-bench-" + std::to_string(::getpid()));
  Scratch() {
    fs::create_directories(dir);
    (void)install_io_hooks({.read = bench_read, .write = nullptr, .plot = nullptr});
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const fs::path& scratch() {
  static const Scratch s;
  return s.dir;
}

// A drawing of `lines` lines on 50 layers, written once as `name`.
std::string drawing_file(const std::string& name, int lines) {
  const fs::path p = scratch() / name;
  if (fs::exists(p)) return p.string();
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 50; ++i) d.ensure_layer("L" + std::to_string(i));
  for (int i = 0; i < lines; ++i) {
    doc::Common c;
    c.layer = "L" + std::to_string(i % 50);
    const double x = i % 1000;
    const double y = i / 1000;
    (void)d.add(doc::Space::model(), c, doc::Line{{x, y, 0}, {x + 0.5, y + 0.5, 0}});
  }
  auto text = io::write_with(d, p.string(), io::SaveAs{});
  if (text) (void)write_file_atomic(p, std::string_view(*text));
  return p.string();
}

// About 35 MB of DXF text.
constexpr int kBigLines = 245'000;

void BM_Read35MB(benchmark::State& state) {
  const std::string file = drawing_file("big.dxf", kBigLines);
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto bytes = read_file_bytes(file, std::uint64_t{1} << 30);
    auto d = read_drawing(bytes->bytes(), file);
    benchmark::DoNotOptimize(d);
  }
  runs.report_rate(state, "MB", 100, static_cast<double>(fs::file_size(file)) / 1e6);
}
BENCHMARK(BM_Read35MB)->Unit(benchmark::kMillisecond);

void BM_Attach35MB(benchmark::State& state) {
  const std::string file = drawing_file("big.dxf", kBigLines);
  // The read's own time, the best of three, before the attaches.
  double read_ms = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = read_file_bytes(file, std::uint64_t{1} << 30);
    auto d = read_drawing(bytes->bytes(), file);
    benchmark::DoNotOptimize(d);
    read_ms = std::min(read_ms, bench::ms_since(t0));
  }
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    s.open_drawing(doc::Drawing::new_imperial(), "host", (scratch() / "host.dxf").string());
    state.ResumeTiming();
    const auto timed = runs.time();
    auto name = commands::xref::attach(s, "BIG", file, false);
    benchmark::DoNotOptimize(name);
  }
  state.counters["read_ms"] = read_ms;
  runs.report(state, /*target_ms=*/read_ms * 1.2);
}
BENCHMARK(BM_Attach35MB)->Unit(benchmark::kMillisecond);

void BM_Reload100Of1MB(benchmark::State& state) {
  doc::Drawing host = doc::Drawing::new_imperial();
  for (int i = 0; i < 100; ++i) {
    const std::string file = drawing_file("small" + std::to_string(i) + ".dxf", 7'000);
    doc::Block b = doc::Block::named("R" + std::to_string(i));
    b.xref_path = file;
    host.blocks.mut().insert_or_assign(b.name, make_cow<doc::Block>(b));
  }
  state.counters["MB each"] = static_cast<double>(fs::file_size(scratch() / "small0.dxf")) / 1e6;
  bench::Runs runs;
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    s.open_drawing(host, "host", (scratch() / "host.dxf").string());
    state.ResumeTiming();
    const auto timed = runs.time();
    auto r = s.execute("-xref", JsonValue(JsonObject{{"option", JsonValue("reload")}, {"names", JsonValue("*")}}));
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/2000);
}
BENCHMARK(BM_Reload100Of1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Bind10kSymbols(benchmark::State& state) {
  doc::Drawing host = doc::Drawing::new_imperial();
  doc::Block site = doc::Block::named("SITE");
  site.xref_path = "site.dxf";
  site.xref_status = doc::XrefStatus::Loaded;
  auto& layers = host.layers.mut();
  for (int i = 0; i < 10'000; ++i) {
    doc::Layer l;
    l.name = "SITE|L" + std::to_string(i);
    layers.push_back(l);
    doc::Entity e;
    e.kind = doc::Line{{0, 0, 0}, {1, double(i), 0}};
    e.common.layer = l.name;
    e.handle = *host.take_handle();
    site.entities.push(std::move(e));
  }
  host.blocks.mut().insert_or_assign("SITE", make_cow<doc::Block>(std::move(site)));
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    doc::Drawing d = host;
    auto ok = commands::xref::bind::bind(d, "SITE", false);
    benchmark::DoNotOptimize(ok);
  }
  runs.report(state, /*target_ms=*/200);
}
BENCHMARK(BM_Bind10kSymbols)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
