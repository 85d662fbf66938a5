// Speed and memory of the DXF reader on a generated 2018 drawing of simple
// entities (lines, circles, arcs, points, lightweight polylines), read from
// ASCII and binary bytes into the full model. The file is built here, never
// committed; set KAVREL_IO_BENCH_OUT to a folder to also write it there (to
// time other readers on the same bytes).
//
// Counters: MB/s of file bytes, the first read of the process and the later
// ones beside the targets written for the reader in memory (60 MB/s ASCII,
// 120 MB/s binary; the reader from disk in a new process is measured by
// BM_OpenMixed* in mixed_io_bench.cpp); peak_x_file, the peak resident
// memory of one read divided by the file size (resident before the read
// subtracted); bytes_per_entity, what the finished drawing keeps per entity.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "../support/proc_status.hpp"
#include "dxf/emitter.hpp"
#include "io/dxf_read/read.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::dxf::Tag;
using kavrel::dxf::Value;

Tag text(std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; }
Tag real(std::int32_t code, double x) { return Tag{code, Value::make_real(x)}; }
Tag integer(std::int32_t code, std::int64_t i) { return Tag{code, Value::make_int(i)}; }

std::string hex(std::uint64_t h) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
  return buf;
}

// A 2018 drawing with `count` entities in model space: header, a layer
// table, the two space blocks, the entities and a small OBJECTS section.
std::vector<Tag> make_drawing(int count) {
  std::mt19937_64 rng(2018);
  // Coordinates to a micrometre of a millimetre drawing, as drawings hold them.
  std::uniform_real_distribution<double> raw(-50000.0, 50000.0);
  auto coord = [&raw](std::mt19937_64& g) { return std::round(raw(g) * 1e4) / 1e4; };
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<Tag> t;
  auto sec = [&t](const char* name) {
    t.push_back(text(0, "SECTION"));
    t.push_back(text(2, name));
  };
  auto endsec = [&t] { t.push_back(text(0, "ENDSEC")); };

  sec("HEADER");
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"$ACADVER", "AC1032"}, {"$DWGCODEPAGE", "ANSI_1252"}, {"$HANDSEED", hex(0x100 + count + 100)}}) {
    t.push_back(text(9, name));
    t.push_back(text(name == "$DWGCODEPAGE" ? 3 : (name == "$HANDSEED" ? 5 : 1), value));
  }
  t.push_back(text(9, "$INSUNITS"));
  t.push_back(integer(70, 4));
  t.push_back(text(9, "$EXTMIN"));
  for (int c : {10, 20, 30}) t.push_back(real(c, -50000));
  endsec();

  sec("TABLES");
  t.push_back(text(0, "TABLE"));
  t.push_back(text(2, "LAYER"));
  t.push_back(text(5, "2"));
  t.push_back(text(100, "AcDbSymbolTable"));
  t.push_back(integer(70, 20));
  for (int i = 0; i < 20; ++i) {
    t.push_back(text(0, "LAYER"));
    t.push_back(text(5, hex(0x20 + i)));
    t.push_back(text(330, "2"));
    t.push_back(text(100, "AcDbSymbolTableRecord"));
    t.push_back(text(100, "AcDbLayerTableRecord"));
    t.push_back(text(2, i == 0 ? std::string("0") : "Layer " + std::to_string(i)));
    t.push_back(integer(70, 0));
    t.push_back(integer(62, i % 255 + 1));
    t.push_back(text(6, "Continuous"));
  }
  t.push_back(text(0, "ENDTAB"));
  endsec();

  sec("BLOCKS");
  for (const char* name : {"*Model_Space", "*Paper_Space"}) {
    t.push_back(text(0, "BLOCK"));
    t.push_back(text(5, hex(name[1] == 'M' ? 0x40 : 0x42)));
    t.push_back(text(100, "AcDbEntity"));
    t.push_back(text(8, "0"));
    t.push_back(text(100, "AcDbBlockBegin"));
    t.push_back(text(2, name));
    t.push_back(integer(70, 0));
    for (int c : {10, 20, 30}) t.push_back(real(c, 0));
    t.push_back(text(3, name));
    t.push_back(text(1, ""));
    t.push_back(text(0, "ENDBLK"));
    t.push_back(text(5, hex(name[1] == 'M' ? 0x41 : 0x43)));
    t.push_back(text(100, "AcDbEntity"));
    t.push_back(text(8, "0"));
    t.push_back(text(100, "AcDbBlockEnd"));
  }
  endsec();

  sec("ENTITIES");
  std::uint64_t h = 0x100;
  for (int i = 0; i < count; ++i) {
    const int k = pick(rng);
    static const char* const kNames[] = {"LINE", "LINE", "LINE", "LINE", "CIRCLE",
                                         "CIRCLE", "ARC", "LWPOLYLINE", "LWPOLYLINE", "POINT"};
    t.push_back(text(0, kNames[k]));
    t.push_back(text(5, hex(h++)));
    t.push_back(text(330, "1F"));
    t.push_back(text(100, "AcDbEntity"));
    t.push_back(text(8, i % 20 == 0 ? std::string("0") : "Layer " + std::to_string(i % 20)));
    if (i % 7 == 0) t.push_back(integer(62, i % 255 + 1));
    switch (k) {
      case 0:
      case 1:
      case 2:
      case 3:
        t.push_back(text(100, "AcDbLine"));
        for (int c : {10, 20, 30, 11, 21, 31}) t.push_back(real(c, c >= 30 ? 0.0 : coord(rng)));
        break;
      case 4:
      case 5:
        t.push_back(text(100, "AcDbCircle"));
        for (int c : {10, 20}) t.push_back(real(c, coord(rng)));
        t.push_back(real(30, 0.0));
        t.push_back(real(40, std::abs(coord(rng)) / 9.0));
        break;
      case 6:
        t.push_back(text(100, "AcDbCircle"));
        for (int c : {10, 20}) t.push_back(real(c, coord(rng)));
        t.push_back(real(30, 0.0));
        t.push_back(real(40, std::abs(coord(rng)) / 9.0));
        t.push_back(text(100, "AcDbArc"));
        t.push_back(real(50, 15.0));
        t.push_back(real(51, 195.5));
        break;
      case 7:
      case 8:
        t.push_back(text(100, "AcDbPolyline"));
        t.push_back(integer(90, 4));
        t.push_back(integer(70, 1));
        t.push_back(real(43, 0.0));
        for (int v = 0; v < 4; ++v) {
          t.push_back(real(10, coord(rng)));
          t.push_back(real(20, coord(rng)));
        }
        break;
      default:
        t.push_back(text(100, "AcDbPoint"));
        for (int c : {10, 20, 30}) t.push_back(real(c, c == 30 ? 0.0 : coord(rng)));
        break;
    }
  }
  endsec();

  sec("OBJECTS");
  t.push_back(text(0, "DICTIONARY"));
  t.push_back(text(5, "C"));
  t.push_back(text(330, "0"));
  t.push_back(text(100, "AcDbDictionary"));
  t.push_back(integer(281, 1));
  endsec();
  t.push_back(text(0, "EOF"));
  return t;
}

const std::string& file_bytes(int count, bool binary) {
  static std::map<std::pair<int, bool>, std::string> cache;
  auto& slot = cache[{count, binary}];
  if (slot.empty()) {
    const auto tags = make_drawing(count);
    slot = binary ? kavrel::dxf::write_binary(tags, kavrel::dxf::TextEncoding::Utf8)
                  : kavrel::dxf::write_ascii_as(tags, kavrel::dxf::TextEncoding::Utf8);
    if (const char* dir = std::getenv("KAVREL_IO_BENCH_OUT")) {
      const std::string path = std::string(dir) + "/bench_" + std::to_string(count) + (binary ? "_bin" : "_ascii") + ".dxf";
      std::ofstream(path, std::ios::binary) << slot;
    }
  }
  return slot;
}

using kavrel::bench::reset_peak;
using kavrel::bench::status_kb;

constexpr double kAsciiTargetMBps = 60;
constexpr double kBinaryTargetMBps = 120;

void read_bench(benchmark::State& state, bool binary) {
  const int count = static_cast<int>(state.range(0));
  const std::string& bytes = file_bytes(count, binary);
  kavrel::bench::Runs runs(binary ? "binary" : "ascii");
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu = kavrel::bench::thread_cpu_ms();
    auto d = kavrel::io::dxf_read::read(bytes);
    runs.add(kavrel::bench::ms_since(started), kavrel::bench::thread_cpu_ms() - cpu);
    if (!d) state.SkipWithError(d.error().c_str());
    benchmark::DoNotOptimize(d);
    // Dropping the drawing is the caller's business, not the reader's.
    state.PauseTiming();
    d = std::unexpected(std::string());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  runs.report(state, 0);
  runs.report_rate(state, "MB", binary ? kBinaryTargetMBps : kAsciiTargetMBps, static_cast<double>(bytes.size()) / 1e6);

  // One more read outside the timing for the memory figures.
  malloc_trim(0);
  const long before = status_kb("VmRSS:");
  reset_peak();
  const std::size_t held_before = mallinfo2().uordblks;
  auto d = kavrel::io::dxf_read::read(bytes);
  const std::size_t held_after = mallinfo2().uordblks;
  const long peak = status_kb("VmHWM:");
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_x_file"] = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(bytes.size());
  state.counters["bytes_per_entity"] = static_cast<double>(held_after - held_before) / count;
}

void BM_ReadAscii(benchmark::State& state) { read_bench(state, false); }
void BM_ReadBinary(benchmark::State& state) { read_bench(state, true); }

// A few reads each, so that the later reads' figure is always there beside the first's.
BENCHMARK(BM_ReadAscii)->Arg(200000)->Arg(400000)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBinary)->Arg(200000)->Arg(400000)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace KAVREL_UNITY_ID
}  // namespace
