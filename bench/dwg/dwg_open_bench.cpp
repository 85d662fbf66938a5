// Opening DWG files as a user meets them: a new process starts as the
// program does once its window has settled (the DWG converter started and
// kept warm, its module compiled before a file is picked), then opens the file from disk: the
// converter converts it, the DXF text is read and the first frame's display
// list of model space is built. Each file's open time, from the open to the
// drawing shown, is printed beside LibreCAD's open of the same file measured
// in the same run (Debian's `librecad`, which reads DWG itself: its start
// with the file until its window, found by its process, names the drawing
// and is drawn, less its start alone until its window is drawn and less
// the notice it asks each DWG open to confirm; see librecad_open.sh), and beside the target (2 s); the program's peak
// resident memory beside 200 MB. A row says so when LibreCAD is missing or
// does not show the drawing.
//
// BM_DwgOpen/<file>: every DWG file of $KAVREL_CORPUS_DIR/dwg, on one core.
// BM_DwgConverter/<file>: the converter run alone on one core, its wall time
// beside its processor time (a converter that keeps working after its text
// is out, or waits on something, shows as a ratio above 1.5).
// BM_DwgOpenLargeUnknownObject: the converter's text of mixed_r2000.dwg with
// a 100 MB spatial-index object put in its OBJECTS section, handed over by a
// stand-in converter, as a file of three entities whose converter wrote such
// an object; the object is left out as the text arrives.
//
//   KAVREL_CORPUS_DIR=... build/bench/kavrel_bench_dwg
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child.hpp"
#include "../support/figures.hpp"
#include "../support/proc_status.hpp"
#include "dwg/bridge.hpp"
#include "dwg/converter.hpp"
#include "dwg/warm.hpp"
#include "io/io.hpp"
#include "render/space.hpp"

namespace kavrel::dwg_bench {
namespace {

constexpr const char* kChildFile = "KAVREL_BENCH_DWG_FILE";
constexpr const char* kChildConverter = "KAVREL_BENCH_DWG_STAND_IN";
constexpr double kOpenTargetMs = 2000;
constexpr double kPeakTargetMb = 200;
constexpr double kWallPerCpuTarget = 1.5;
constexpr std::size_t kLargeObjectBytes = 100u << 20;

std::filesystem::path corpus_dwg_dir() {
  const char* env = std::getenv("KAVREL_CORPUS_DIR");
  return env != nullptr && *env != '\0' ? std::filesystem::path(env) / "dwg" : std::filesystem::path();
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (corpus_dwg_dir().empty()) return out;
  for (const auto& e : std::filesystem::directory_iterator(corpus_dwg_dir(), ec)) {
    if (e.path().extension() == ".dwg") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The child: start as the program does (the converter kept warm, and ready
// by the time a user would open a file), then open the file (through the
// stand-in converter when one is named) and build the first frame's list;
// print the peak resident memory in kB and the milliseconds from the open to
// the list; exit status 0 when both worked.
int child(const char* path) {
  if (std::getenv(kChildConverter) == nullptr) {
    const dwg::Converter installed = dwg::Converter::installed();
    dwg::warm_up(installed);
    if (!dwg::wait_warm(installed, std::chrono::seconds(60))) std::fprintf(stderr, "the converter did not warm up\n");
  }
  const auto start = std::chrono::steady_clock::now();
  const auto open = [&]() {
    if (const char* stand_in = std::getenv(kChildConverter)) {
      dwg::Converter c;
      c.argv = {"/bin/sh", stand_in};
      c.needs = {stand_in};
      return io::read_dwg(file_bytes(path), c);
    }
    return io::read_file(path);
  };
  auto d = open();
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().display().c_str());
    return 1;
  }
  render::DisplayList list;
  render::build_space(list, *d, doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
  benchmark::DoNotOptimize(list.prims.data());
  const double open_ms = bench::ms_since(start);
  std::printf("%ld %.3f\n", bench::status_kb("VmHWM:"), open_ms);
  return list.prims.empty() ? 2 : 0;
}

struct Run {
  double wall_ms = 0;
  double open_ms = 0;  // from the open to the drawing shown
  double peak_mb = 0;  // the program's process
  double cpu_ms = 0;   // user + system of the child and all it waited for
  bool ok = false;
};

// While it lives, this process runs on its first allowed core only, and so
// does every child it starts then (a user's open on one core).
class OneCore {
 public:
  OneCore() {
    CPU_ZERO(&old_);
    sched_getaffinity(0, sizeof old_, &old_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &old_)) {
        CPU_SET(c, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof old_, &old_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t old_;
};

double children_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

Run run_pinned(std::vector<std::string> argv, const std::vector<std::string>& extra_env) {
  const OneCore pin;
  const double cpu_before = children_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const std::optional<std::string> out = bench::run_capturing(std::move(argv), extra_env);
  Run r;
  r.wall_ms = bench::ms_since(start);
  r.cpu_ms = children_cpu_ms() - cpu_before;
  r.ok = out.has_value();
  if (out) {
    char* end = nullptr;
    r.peak_mb = std::strtod(out->c_str(), &end) / 1024.0;
    r.open_ms = std::strtod(end, nullptr);
  }
  return r;
}

Run run_child(const std::filesystem::path& file, const std::string& stand_in) {
  std::vector<std::string> env{std::string(kChildFile) + "=" + file.string()};
  if (!stand_in.empty()) env.push_back(std::string(kChildConverter) + "=" + stand_in);
  return run_pinned({"/proc/self/exe"}, env);
}

void report(benchmark::State& state, const bench::Runs& runs, const Run& last) {
  runs.report(state, kOpenTargetMs);
  state.counters["peak_mb"] = last.peak_mb;
  state.counters["target_peak_mb"] = kPeakTargetMb;
}

// LibreCAD's open of a file, measured by librecad_open.sh under an X server
// of its own, in a private HOME.
struct LibreCadOpen {
  std::optional<double> start_ms;      // LibreCAD started alone
  std::optional<double> with_file_ms;  // started with the file, until the drawing is shown
  std::string why;                     // when there is no figure
};

LibreCadOpen librecad_open(const std::filesystem::path& file) {
  LibreCadOpen r;
  const std::filesystem::path script = std::filesystem::path(KAVREL_BENCH_SUPPORT_DIR) / ".." / "dwg" / "librecad_open.sh";
  if (std::system("command -v librecad >/dev/null 2>&1") != 0) {
    r.why = "librecad is not installed (apt-get install -y librecad)";
    return r;
  }
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                  "command -v xwininfo >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0) {
    r.why = "xvfb-run, xdotool, xwininfo or xwd is missing (apt-get install -y xvfb xdotool x11-utils x11-apps)";
    return r;
  }
  char pattern[] = "/tmp/kavrel-bench-librecad-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    r.why = "no temporary folder";
    return r;
  }
  const std::filesystem::path home = pattern;
  std::filesystem::create_directories(home / ".config" / "LibreCAD");
  std::ofstream(home / ".config" / "LibreCAD" / "LibreCAD.conf") << "[Startup]\nFirstLoad=0\nShowSplash=0\n";
  // A copy in the private folder: LibreCAD writes nothing beside the file.
  const std::filesystem::path copy = home / file.filename();
  std::filesystem::copy_file(file, copy);
  const std::optional<std::string> out = bench::run_capturing(
      {"/usr/bin/env", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/bin/sh", script.string(), copy.string(), "3"},
      {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(), "QT_QPA_PLATFORM=xcb"});
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  if (!out) {
    r.why = "the LibreCAD run failed";
    return r;
  }
  std::string line = *out;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (const std::size_t nl = line.rfind('\n'); nl != std::string::npos) line = line.substr(nl + 1);
  if (line.rfind("failed ", 0) == 0) {
    r.why = line.substr(7);
    return r;
  }
  char* end = nullptr;
  const double start = std::strtod(line.c_str(), &end);
  const double with = std::strtod(end, nullptr);
  if (end == line.c_str() || with <= 0) {
    r.why = "no figure from the LibreCAD run: " + line;
    return r;
  }
  r.start_ms = start;
  r.with_file_ms = with;
  return r;
}

void BM_DwgOpen(benchmark::State& state, const std::filesystem::path& file) {
  const LibreCadOpen librecad = librecad_open(file);
  bench::Runs runs(file.filename().string());
  Run last;
  double worst_open_ms = 0;
  for (auto _ : state) {
    last = run_child(file, {});
    if (!last.ok) {
      state.SkipWithError("the file did not open (or drew nothing)");
      return;
    }
    runs.add(last.open_ms);
    worst_open_ms = std::max(worst_open_ms, last.open_ms);
    state.SetIterationTime(last.open_ms / 1e3);
  }
  report(state, runs, last);
  state.counters["process_ms"] = last.wall_ms;
  const std::string name = file.filename().string();
  if (librecad.with_file_ms && librecad.start_ms) {
    const double librecad_ms = std::max(0.0, *librecad.with_file_ms - *librecad.start_ms);
    state.counters["librecad_open_ms"] = librecad_ms;
    state.counters["librecad_with_start_ms"] = *librecad.with_file_ms;
    state.counters["not_slower"] = worst_open_ms <= librecad_ms ? 1 : 0;
    std::printf("%s: Kavrel opens it in %.0f ms at worst (open to drawing shown); LibreCAD in %.0f ms (%.0f ms with its "
                "start-up)%s\n",
                name.c_str(), worst_open_ms, librecad_ms, *librecad.with_file_ms,
                worst_open_ms <= librecad_ms ? "" : ": SLOWER than LibreCAD");
  } else {
    std::printf("%s: Kavrel opens it in %.0f ms at worst (open to drawing shown); LibreCAD: %s\n", name.c_str(),
                worst_open_ms, librecad.why.c_str());
  }
  std::fflush(stdout);
}

void BM_DwgConverter(benchmark::State& state, const std::filesystem::path& file) {
  const dwg::Converter c = dwg::Converter::installed();
  if (!c.present()) {
    state.SkipWithError("the DWG converter is not installed (run tools/setup)");
    return;
  }
  char pattern[] = "/tmp/kavrel-bench-dwg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  for (auto _ : state) {
    std::vector<std::string> argv = c.argv;
    argv.push_back(file.string());
    argv.push_back((dir / "header.txt").string());
    argv.push_back((dir / "records.txt").string());
    const Run r = run_pinned(argv, {});
    if (!r.ok) {
      state.SkipWithError("the converter failed");
      break;
    }
    state.SetIterationTime(r.wall_ms / 1e3);
    state.counters["wall_ms"] = r.wall_ms;
    state.counters["cpu_ms"] = r.cpu_ms;
    state.counters["wall_per_cpu"] = r.cpu_ms > 0 ? r.wall_ms / r.cpu_ms : 0;
    state.counters["target_wall_per_cpu"] = kWallPerCpuTarget;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The stand-in converter and its text, made once in a private folder.
struct LargeCase {
  std::filesystem::path dir;
  std::filesystem::path dwg;
  std::filesystem::path stand_in;
};

std::optional<LargeCase> make_large_case() {
  const std::filesystem::path source = corpus_dwg_dir() / "mixed_r2000.dwg";
  if (!std::filesystem::exists(source)) return std::nullopt;
  auto text = dwg::dwg_to_dxf_with(file_bytes(source), io::kMaxDwgBytes, io::kMaxDrawingFileBytes);
  if (!text) return std::nullopt;
  const std::string mark = "  2\r\nOBJECTS\r\n";
  const std::size_t at = text->find(mark);
  if (at == std::string::npos) return std::nullopt;
  std::string object = "  0\r\nSPATIAL_INDEX\r\n  5\r\nFFF0\r\n102\r\n{ACAD_REACTORS\r\n330\r\n1F\r\n102\r\n}\r\n"
                       "330\r\n1F\r\n100\r\nAcDbIndex\r\n 40\r\n2461000.5\r\n100\r\nAcDbSpatialIndex\r\n";
  object.reserve(kLargeObjectBytes + 4096);
  const std::string chunk = "310\r\n" + std::string(254, '7') + "\r\n";
  while (object.size() < kLargeObjectBytes) object += chunk;
  text->insert(at + mark.size(), object);
  char pattern[] = "/tmp/kavrel-bench-dwg-large-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::nullopt;
  LargeCase c{pattern, std::filesystem::path(pattern) / "in.dwg", std::filesystem::path(pattern) / "stand_in.sh"};
  std::ofstream(c.dir / "converted.dxf", std::ios::binary) << *text;
  std::ofstream(c.stand_in) << "#!/bin/sh\nexec cat '" << (c.dir / "converted.dxf").string() << "'\n";
  std::filesystem::copy_file(corpus_dwg_dir() / "mixed_r2018.dwg", c.dwg);
  return c;
}

void BM_DwgOpenLargeUnknownObject(benchmark::State& state) {
  const std::optional<LargeCase> c = make_large_case();
  if (!c) {
    state.SkipWithError("no mixed_r2000.dwg in the corpus, or the converter is not installed");
    return;
  }
  bench::Runs runs;
  Run last;
  for (auto _ : state) {
    last = run_child(c->dwg, c->stand_in.string());
    if (!last.ok) {
      state.SkipWithError("the file did not open (or drew nothing)");
      break;
    }
    runs.add(last.wall_ms);
    state.SetIterationTime(last.wall_ms / 1e3);
  }
  std::error_code ec;
  std::filesystem::remove_all(c->dir, ec);
  if (last.ok) report(state, runs, last);
}

void register_all() {
  const std::vector<std::filesystem::path> files = corpus_files();
  if (files.empty()) std::fprintf(stderr, "DWG open: no DWG files (set KAVREL_CORPUS_DIR to the corpus)\n");
  for (const std::filesystem::path& f : files) {
    benchmark::RegisterBenchmark(("BM_DwgOpen/" + f.filename().string()).c_str(), BM_DwgOpen, f)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DwgConverter/" + f.filename().string()).c_str(), BM_DwgConverter, f)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_DwgOpenLargeUnknownObject", BM_DwgOpenLargeUnknownObject)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace kavrel::dwg_bench

int main(int argc, char** argv) {
  if (const char* path = std::getenv(kavrel::dwg_bench::kChildFile)) return kavrel::dwg_bench::child(path);
  kavrel::dwg_bench::register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
