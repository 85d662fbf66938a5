// Reading and saving at the tokenizer's pace, on the generated 200,000-entity
// mixed drawing (bench/support/mixed_drawing.hpp, saved as 2018 ASCII and
// binary DXF by the program's own writer): opening the file, and saving the
// drawing just read again (kept records included), each in MB of file per
// second beside the target of 100 MB/s.
//
// The opens are measured as a user meets them: each run is a new process
// that reads the file from disk into the model (io::read_file), started
// from kavrel_bench_window (its --read-child mode, built beside this
// program), on the processors this one may use; its figures are the read's
// wall and processor time. The files are written to a folder of their own
// under the temporary directory, removed when the benchmarks end.
// KAVREL_BENCH_LARGE=1 adds the 1,000,000-entity drawing.
//
// The "kept" variants add what another program's file brings along and the
// model keeps only to write back: an object below the named-object
// dictionary and another application's extended data on every hundredth
// entity; the "kept handles" ones also name that object by handle in the
// extended data and hold an entity of a type the model does not know after
// every thousandth.
//
// The "theirs" variants save the mixed drawing as another program wrote it
// (python3-ezdxf), from the file the window benchmark keeps (its
// KAVREL_BENCH_MIXED_OUT folder, else kavrel-bench-mixed under the temporary
// directory); they are skipped when it is not there.
//
// BM_SavePlanAscii saves the drawing shaped like real plans that
// bench/support/gen_plan_dxf.py writes through python3-ezdxf (see there).
//
// KAVREL_IO_BENCH_OUT=folder also writes the ASCII file there as
// mixed_200000.dxf (to time other readers on the same bytes), and each save
// after open as saved_[kept_]ascii|bin.dxf (to check them with other readers).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "../support/child.hpp"
#include "../support/figures.hpp"
#include "../support/mixed_drawing.hpp"
#include "../support/plan_file.hpp"
#include "base/file_io.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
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

// How much of another program's records the mixed file is given.
enum class Kept { Plain, Handles };

// The mixed file with records of another program woven in; with `Handles`,
// the extended data also names the kept object by handle and every
// thousandth entity is followed by one of a type the model does not know.
const std::string& kept_bytes(std::int64_t count, bool binary, Kept kind = Kept::Plain) {
  static std::map<std::tuple<std::int64_t, bool, Kept>, std::string> cache;
  std::string& slot = cache[{count, binary, kind}];
  if (!slot.empty()) return slot;
  auto tags = dxf::parse_with_limit(mixed_bytes(count, false), dxf::kMaxGroups);
  if (!tags) return slot;
  using dxf::Tag;
  using dxf::Value;
  const auto text = [](std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; };
  std::vector<Tag> out;
  out.reserve(tags->size() + static_cast<std::size_t>(count) / 10 + 16);
  std::string section;
  std::string nod;
  std::size_t entity = 0;
  bool entry_added = false;
  for (std::size_t i = 0; i < tags->size(); ++i) {
    const Tag& t = (*tags)[i];
    const bool record_end = i + 1 < tags->size() && (*tags)[i + 1].code == 0;
    if (t.code == 2 && i > 0 && (*tags)[i - 1].code == 0 && (*tags)[i - 1].str() == "SECTION") section = t.str();
    if (section == "OBJECTS" && t.code == 0 && t.str() == "ENDSEC") {
      for (Tag g : {text(0, "XRECORD"), text(5, "FFFFFF"), text(330, nod), text(100, "AcDbXrecord"),
                    Tag{280, Value::make_int(1)}, text(1, "kept")}) {
        out.push_back(std::move(g));
      }
    }
    out.push_back(t);
    // The first record of OBJECTS is the named-object dictionary.
    if (section == "OBJECTS" && nod.empty() && t.code == 5) nod = t.str();
    if (section == "OBJECTS" && t.code == 281 && !nod.empty() && !entry_added) {
      out.push_back(text(3, "OTHER_APP_DATA"));
      out.push_back(text(350, "FFFFFF"));
      entry_added = true;
    }
    if (section == "ENTITIES" && record_end && t.code != 0) {
      if (entity % 100 == 0) {
        out.push_back(text(1001, "OTHER_APP"));
        out.push_back(text(1000, "kept"));
        if (kind == Kept::Handles) out.push_back(text(1005, "FFFFFF"));
      }
      if (kind == Kept::Handles && entity % 1000 == 999) {
        for (Tag g : {text(0, "OTHER_ENTITY"), text(5, fmt::format("{:X}", 0xE000000 + entity)), text(330, "1F"),
                      text(100, "AcDbEntity"), text(8, "0"), text(100, "AcDbOtherEntity"), text(340, "FFFFFF"),
                      text(1, "kept entity")}) {
          out.push_back(std::move(g));
        }
      }
      ++entity;
    }
  }
  slot = binary ? dxf::write_binary(out, dxf::TextEncoding::Utf8) : dxf::write_ascii_as(out, dxf::TextEncoding::Utf8);
  return slot;
}

void rate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * static_cast<std::int64_t>(state.iterations()));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["target_MB_per_s"] = kTargetMBps;
}

// The folder the opened files are written to, removed at exit.
struct OpenFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kavrel-bench-open-" + std::to_string(getpid()));
  ~OpenFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The mixed drawing's file on disk; empty when it could not be written.
std::filesystem::path mixed_file(std::int64_t count, bool binary) {
  static OpenFolder folder;
  const std::filesystem::path file =
      folder.path / ("mixed_" + std::to_string(count) + (binary ? "_bin" : "_ascii") + ".dxf");
  if (std::filesystem::exists(file)) return file;
  const std::string& bytes = mixed_bytes(count, binary);
  std::error_code ec;
  std::filesystem::create_directories(folder.path, ec);
  if (bytes.empty() || ec || !write_file_atomic(file, std::string_view(bytes))) return {};
  return file;
}

// One read of `file` in a new process: wall and processor milliseconds.
std::optional<std::pair<double, double>> read_in_new_process(const std::filesystem::path& file) {
  const std::filesystem::path reader =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kavrel_bench_window";
  const auto out = bench::run_capturing({reader.string(), "--read-child", file.string()});
  double ms = 0, cpu = 0;
  if (!out || std::sscanf(out->c_str(), "%lf %lf", &ms, &cpu) != 2) return std::nullopt;
  return std::pair{ms, cpu};
}

void open_mixed(benchmark::State& state, bool binary) {
  const std::filesystem::path file = mixed_file(state.range(0), binary);
  if (file.empty()) {
    state.SkipWithError("the mixed drawing was not written");
    return;
  }
  const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  bench::Runs runs(binary ? "binary" : "ascii");
  for (auto _ : state) {
    const auto read = read_in_new_process(file);
    if (!read) {
      state.SkipWithError("the reading process failed (is kavrel_bench_window built?)");
      return;
    }
    state.SetIterationTime(read->first / 1e3);
    runs.add(read->first, read->second);
  }
  state.counters["file_MB"] = mb;
  runs.report(state, 0);
  runs.report_rate(state, "MB", kTargetMBps, mb);
}


// Saves the drawing once per iteration and reports the bytes per second,
// the first save of the process (a user's) beside the later ones.
void time_saves(benchmark::State& state, const doc::Drawing& d, bool binary) {
  std::size_t written = 0;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto out = io::write_with(d, "mixed.dxf", io::SaveAs{.binary = binary, .version = std::nullopt});
    if (!out) {
      state.SkipWithError("save failed");
      return;
    }
    written = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  rate(state, written);
  runs.report(state, 0);
  runs.report_rate(state, "MB", kTargetMBps, static_cast<double>(written) / 1e6);
}

void save_after_open(benchmark::State& state, bool binary, bool kept, Kept kind = Kept::Plain) {
  const std::string& bytes = kept ? kept_bytes(state.range(0), binary, kind) : mixed_bytes(state.range(0), binary);
  auto d = io::dxf_read::read(bytes);
  if (!d) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  if (kept && d->foreign->empty()) {
    state.SkipWithError("nothing was kept");
    return;
  }
  time_saves(state, *d, binary);
  if (const char* dir = std::getenv("KAVREL_IO_BENCH_OUT"); dir && *dir) {
    auto out = io::write_with(*d, "mixed.dxf", io::SaveAs{.binary = binary, .version = std::nullopt});
    const std::string name = std::string("saved_") + (kept ? "kept_" : "") + (kind == Kept::Handles ? "handles_" : "") +
                             (binary ? "bin" : "ascii") + ".dxf";
    if (out) std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << *out;
  }
}

// The mixed drawing as another program wrote it: the file the window
// benchmark keeps (bench/window), read from disk.
const std::string& theirs_bytes(std::int64_t count) {
  static std::map<std::int64_t, std::string> cache;
  std::string& slot = cache[count];
  if (!slot.empty()) return slot;
  const char* kept = std::getenv("KAVREL_BENCH_MIXED_OUT");
  const std::filesystem::path folder =
      kept && *kept ? std::filesystem::path(kept) : std::filesystem::temp_directory_path() / "kavrel-bench-mixed";
  std::ifstream in(folder / ("mixed_" + std::to_string(count) + "_ezdxf.dxf"), std::ios::binary);
  slot.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return slot;
}

// Saving the file another program wrote, after opening it.
void save_theirs(benchmark::State& state, bool binary) {
  const std::string& bytes = theirs_bytes(state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("no file written by another program: run kavrel_bench_window --open first");
    return;
  }
  auto d = io::dxf_read::read(bytes);
  if (!d) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  time_saves(state, *d, binary);
}

// SAVEAS of the plan just opened, as the user waits for it: each run a new
// process that reads the file from disk, then makes the file's bytes and
// writes, syncs and puts the file in place (kavrel_bench_window
// --save-child); in MB written per second beside the target of 100 MB/s,
// and how many of the runs met it.
void BM_SavePlanAscii(benchmark::State& state) {
  const auto made = bench::plan_file(static_cast<std::uint64_t>(state.range(0)));
  if (!made) {
    state.SkipWithError("the plan was not made (is python3-ezdxf installed?)");
    return;
  }
  const std::filesystem::path& file = *made;
  static OpenFolder folder;
  std::error_code ec;
  std::filesystem::create_directories(folder.path, ec);
  const std::filesystem::path out = folder.path / "saved_plan.dxf";
  const std::filesystem::path saver =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kavrel_bench_window";
  bench::Runs runs("ascii");
  double mb = 0;
  int met = 0;
  int total = 0;
  for (auto _ : state) {
    const auto printed = bench::run_capturing({saver.string(), "--save-child", file.string(), out.string()});
    double ms = 0, cpu = 0, bytes = 0;
    if (!printed || std::sscanf(printed->c_str(), "%lf %lf %lf", &ms, &cpu, &bytes) != 3 || ms <= 0) {
      state.SkipWithError("the saving process failed (is kavrel_bench_window built?)");
      return;
    }
    state.SetIterationTime(ms / 1e3);
    runs.add(ms, cpu);
    mb = bytes / 1e6;
    ++total;
    met += mb / (ms / 1e3) >= kTargetMBps ? 1 : 0;
  }
  state.counters["file_MB"] = mb;
  state.counters["runs_met"] = met;
  state.counters["runs"] = total;
  runs.report(state, 0);
  runs.report_rate(state, "MB", kTargetMBps, mb);
}

void BM_OpenMixedAscii(benchmark::State& state) { open_mixed(state, false); }
void BM_OpenMixedBinary(benchmark::State& state) { open_mixed(state, true); }
void BM_SaveAfterOpenAscii(benchmark::State& state) { save_after_open(state, false, false); }
void BM_SaveAfterOpenBinary(benchmark::State& state) { save_after_open(state, true, false); }
void BM_SaveAfterOpenKeptAscii(benchmark::State& state) { save_after_open(state, false, true); }
void BM_SaveAfterOpenKeptBinary(benchmark::State& state) { save_after_open(state, true, true); }
void BM_SaveTheirsAfterOpenAscii(benchmark::State& state) { save_theirs(state, false); }
void BM_SaveTheirsAfterOpenBinary(benchmark::State& state) { save_theirs(state, true); }
void BM_SaveAfterOpenKeptHandlesAscii(benchmark::State& state) { save_after_open(state, false, true, Kept::Handles); }
void BM_SaveAfterOpenKeptHandlesBinary(benchmark::State& state) { save_after_open(state, true, true, Kept::Handles); }

void open_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(200000);
  if (std::getenv("KAVREL_BENCH_LARGE") != nullptr) b->Arg(1000000);
  b->Iterations(4)->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_SavePlanAscii)->Arg(200000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OpenMixedAscii)->Apply(open_sizes);
BENCHMARK(BM_OpenMixedBinary)->Apply(open_sizes);
BENCHMARK(BM_SaveAfterOpenAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenKeptAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenKeptBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTheirsAfterOpenAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTheirsAfterOpenBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenKeptHandlesAscii)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterOpenKeptHandlesBinary)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace KAVREL_UNITY_ID
}  // namespace
