// Speed of the DXF tokenizers and emitters, and the memory a parsed tag list
// takes, on a generated drawing of line, circle, text and polyline records.
// Set KAVREL_DXF_BENCH_OUT to a folder to also write the generated files
// there (to time other readers on the same bytes). Each run allocates its
// result afresh, so page faults are part of the figures; with
// MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=100000000000 the memory is reused
// between runs (a process that has read files before). Targets: the ASCII
// tokenizer 150 MB/s (counting line feeds, a pass of the same reader, too),
// the binary one 400 MB/s, every emitter 100 MB/s, 64 bytes per tag held.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <source_location>
#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::dxf::Tag;
using kavrel::dxf::Value;

// The string is taken by value and moved on, so a temporary such as the result of hex_handle is
// not copied on its way in.
Tag text(std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; }
Tag real(std::int32_t code, double x) { return Tag{code, Value::make_real(x)}; }
// The caller must pick the helper that suits the group code, since none of the three checks it:
// here 10 to 50 carry reals, 62, 70 and 90 integers, and the rest text.
Tag integer(std::int32_t code, std::int64_t i) { return Tag{code, Value::make_int(i)}; }

std::string hex_handle(std::uint64_t h) {
  // A 64-bit value has at most 16 hex digits, so 20 bytes hold it with its terminator. 0x100 comes
  // out as "100", with no prefix or padding.
  char buf[20];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
  return buf;
}

// About 2.2 million groups: an ENTITIES section of 100,000 records.
std::vector<Tag> make_drawing() {
  // The seed is fixed, so with the same standard library every process times the same drawing. All
  // draws share this one generator: adding or removing a draw changes every record after it, and
  // so the sizes the rates are based on.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> coord(-5000.0, 5000.0);
  std::uniform_int_distribution<int> pick(0, 3);
  std::vector<Tag> tags;
  // The code is worked out before the push: the list is still empty for SECTION, which gets 0, and
  // holds one tag for HEADER, which gets 2.
  for (const char* t : {"SECTION", "HEADER"}) tags.push_back(text(tags.size() == 0 ? 0 : 2, t));
  tags.push_back(text(9, "$ACADVER"));
  tags.push_back(text(1, "AC1032"));
  tags.push_back(text(9, "$DWGCODEPAGE"));
  tags.push_back(text(3, "ANSI_1252"));
  tags.push_back(text(0, "ENDSEC"));
  tags.push_back(text(0, "SECTION"));
  tags.push_back(text(2, "ENTITIES"));
  // Counts up once a record, so no handle repeats: the first record has "100", the last "1879F"
  // (256 + 99,999).
  std::uint64_t handle = 0x100;
  for (int i = 0; i < 100000; ++i) {
    const int kind = pick(rng);
    // The order must match the switch below: 0 is LINE, 1 CIRCLE, 2 TEXT, and 3 falls to the
    // default, LWPOLYLINE.
    static const char* const kNames[] = {"LINE", "CIRCLE", "TEXT", "LWPOLYLINE"};
    tags.push_back(text(0, kNames[kind]));
    tags.push_back(text(5, hex_handle(handle++)));
    tags.push_back(text(330, "1F"));
    tags.push_back(text(100, "AcDbEntity"));
    tags.push_back(text(8, "Layer " + std::to_string(i % 17)));
    tags.push_back(integer(62, i % 256));
    switch (kind) {
      case 0:
        tags.push_back(text(100, "AcDbLine"));
        for (int c : {10, 20, 30, 11, 21, 31}) tags.push_back(real(c, c % 10 == 0 && c >= 30 ? 0.0 : coord(rng)));
        break;
      case 1:
        tags.push_back(text(100, "AcDbCircle"));
        tags.push_back(real(10, coord(rng)));
        tags.push_back(real(20, coord(rng)));
        tags.push_back(real(30, 0.0));
        // The absolute value keeps the radius from being negative; it stays below about 715 (5000
        // / 7).
        tags.push_back(real(40, std::abs(coord(rng)) / 7.0));
        break;
      case 2:
        tags.push_back(text(100, "AcDbText"));
        tags.push_back(real(10, coord(rng)));
        tags.push_back(real(20, coord(rng)));
        tags.push_back(real(40, 2.5));
        // The é is the one character outside ASCII in the tag list, so these records are where the
        // Utf8 and Escaped emitters have different text to write.
        tags.push_back(text(1, "Room " + std::to_string(i) + " - storage and plant \u00E9"));
        tags.push_back(real(50, 90.0));
        break;
      default: {
        tags.push_back(text(100, "AcDbPolyline"));
        // The vertex count, which must agree with the loop below that writes eight 10/20 pairs.
        tags.push_back(integer(90, 8));
        tags.push_back(integer(70, 1));
        for (int v = 0; v < 8; ++v) {
          tags.push_back(real(10, coord(rng)));
          tags.push_back(real(20, coord(rng)));
        }
        break;
      }
    }
  }
  tags.push_back(text(0, "ENDSEC"));
  tags.push_back(text(0, "EOF"));
  return tags;
}

// The members are initialised in the order they are declared, so tags must stay first: both texts
// are written from it. The constructor body runs after all three and can write them out.
struct Files {
  std::vector<Tag> tags = make_drawing();
  std::string ascii = kavrel::dxf::write_ascii_as(tags, kavrel::dxf::TextEncoding::Utf8);
  std::string binary = kavrel::dxf::write_binary(tags, kavrel::dxf::TextEncoding::Utf8);
  Files() {
    if (const char* dir = std::getenv("KAVREL_DXF_BENCH_OUT")) {
      for (auto [name, bytes] : {std::pair{"/bench_ascii.dxf", &ascii}, std::pair{"/bench_binary.dxf", &binary}}) {
        // A folder that does not exist makes fopen return null; that file is then passed over and
        // the benchmarks still run.
        if (FILE* f = std::fopen((std::string(dir) + name).c_str(), "wb")) {
          std::fwrite(bytes->data(), 1, bytes->size(), f);
          std::fclose(f);
        }
      }
    }
  }
};

// Built at the first call and kept until the process ends, so benchmarks that the library enters
// several times share one drawing. The callers fetch it before their timed loops, which keeps its
// making out of the figures.
const Files& files() {
  static const Files f;
  return f;
}

// Large blocks may be mapped on their own and are counted in hblkhd, not in uordblks. The sum
// therefore holds whether or not mapping is turned off by MALLOC_MMAP_MAX_=0.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The default argument is evaluated where tokenize is called, so Runs gets the place of the ASCII
// or the binary benchmark; taken inside the body, it would be the same for both.
void tokenize(benchmark::State& state, const std::string& bytes, double target_mb_per_s,
              std::source_location where = std::source_location::current()) {
  std::size_t tags = 0;
  double bytes_per_tag = 0;
  kavrel::bench::Runs runs(where);
  for (auto _ : state) {
    // Declared first in the body, so it is destroyed last, after the parsed list has been freed.
    const auto timed = runs.time();
    // The list of the pass before is already freed here, so the growth up to the second reading is
    // what this result still holds; scratch memory the parser has given back is not in it.
    const std::size_t before = heap_in_use();
    auto r = kavrel::dxf::parse_with_limit(bytes, kavrel::dxf::kMaxGroups);
    const std::size_t after = heap_in_use();
    if (!r) {
      // Leaves before any counter or rate is set, so a failed parse reports no figures.
      state.SkipWithError(r.error().display().c_str());
      return;
    }
    tags = r->size();
    bytes_per_tag = static_cast<double>(after - before) / static_cast<double>(tags);
    benchmark::DoNotOptimize(r->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["tags"] = static_cast<double>(tags);
  state.counters["heap_bytes_per_tag"] = bytes_per_tag;
  state.counters["target_heap_bytes_per_tag"] = 64;
  runs.report_rate(state, "MB", target_mb_per_s, static_cast<double>(bytes.size()) / 1e6);
}

void BM_TokenizeAscii(benchmark::State& state) { tokenize(state, files().ascii, 150); }
void BM_TokenizeBinary(benchmark::State& state) { tokenize(state, files().binary, 400); }

void BM_EmitAscii(benchmark::State& state) {
  const auto& tags = files().tags;
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // The text is built anew each pass, and the rate below counts the bytes written, not the tags
    // read.
    const std::string out = kavrel::dxf::write_ascii_as(tags, kavrel::dxf::TextEncoding::Utf8);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  runs.report_rate(state, "MB", 100, static_cast<double>(bytes) / 1e6);
}

void BM_EmitAsciiEscaped(benchmark::State& state) {
  const auto& tags = files().tags;
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const std::string out = kavrel::dxf::write_ascii_as(tags, kavrel::dxf::TextEncoding::Escaped);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  runs.report_rate(state, "MB", 100, static_cast<double>(bytes) / 1e6);
}

void BM_EmitBinary(benchmark::State& state) {
  const auto& tags = files().tags;
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    // The rate is in bytes of the binary form, so its MB/s cannot be set against the ASCII
    // emitter's as time per drawing.
    const std::string out = kavrel::dxf::write_binary(tags, kavrel::dxf::TextEncoding::Utf8);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  runs.report_rate(state, "MB", 100, static_cast<double>(bytes) / 1e6);
}

void BM_CountLineFeeds(benchmark::State& state) {
  const std::string& bytes = files().ascii;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(kavrel::dxf::count_line_feeds(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  runs.report_rate(state, "MB", 150, static_cast<double>(bytes.size()) / 1e6);
}

BENCHMARK(BM_TokenizeAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitAsciiEscaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineFeeds)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
