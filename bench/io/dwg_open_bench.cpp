// Opening each DWG file of the corpus as a user meets it: a new process on
// one core reads the file from disk, converts it through the installed
// converter, reads the DXF text and builds the first frame's display list of
// model space. The open time is printed beside its target (2 s), and the
// converter run alone beside its own: its wall time at most 1.5 times its CPU
// time (a converter that keeps working after its text is out, or waits on
// something, shows as a high ratio).
//
// The files are those of $KAVREL_CORPUS_DIR/dwg. Run:
//   KAVREL_CORPUS_DIR=... kavrel_bench_io --benchmark_filter=Dwg
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dwg/converter.hpp"
#include "io/io.hpp"
#include "render/space.hpp"

namespace kavrel::io {
namespace {

constexpr const char* kChildPath = "KAVREL_BENCH_DWG_OPEN";
constexpr double kOpenTargetSeconds = 2.0;
constexpr double kWallPerCpuTarget = 1.5;

std::filesystem::path corpus_dwg_dir() {
  const char* env = std::getenv("KAVREL_CORPUS_DIR");
  return env != nullptr && *env != '\0' ? std::filesystem::path(env) / "dwg" : std::filesystem::path();
}

std::vector<std::filesystem::path> fixtures() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (corpus_dwg_dir().empty()) return out;
  for (const auto& e : std::filesystem::directory_iterator(corpus_dwg_dir(), ec)) {
    if (e.path().extension() == ".dwg") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The child: open the file and build the first frame's list; exit status 0
// when both worked.
int child(const char* path) {
  auto d = read_file(path);
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().display().c_str());
    return 1;
  }
  render::DisplayList list;
  render::build_space(list, *d, doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
  benchmark::DoNotOptimize(list.prims.data());
  return list.prims.empty() ? 2 : 0;
}

struct Run {
  double wall = 0;
  double cpu = 0;  // user + system of the process and everything it waited for
  bool ok = false;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv on core 0 (the affinity is inherited by what it starts) with
// extra environment entries and standard output discarded.
Run run_pinned(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // One core for the child and all it starts: set on this process around the
  // spawn, then given back.
  cpu_set_t old_set;
  CPU_ZERO(&old_set);
  sched_getaffinity(0, sizeof old_set, &old_set);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &old_set)) {
      CPU_SET(c, &one);
      break;
    }
  }
  sched_setaffinity(0, sizeof one, &one);
  Run r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  sched_setaffinity(0, sizeof old_set, &old_set);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The child's own usage includes the converter it waited for.
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return r;
}

void BM_DwgOpen(benchmark::State& state, std::filesystem::path file) {
  for (auto _ : state) {
    const Run r = run_pinned({"/proc/self/exe"}, {std::string(kChildPath) + "=" + file.string()});
    if (!r.ok) {
      state.SkipWithError("the file did not open (or drew nothing)");
      return;
    }
    state.SetIterationTime(r.wall);
    state.counters["open_s"] = r.wall;
    state.counters["open_target_s"] = kOpenTargetSeconds;
    state.counters["open_cpu_s"] = r.cpu;
  }
}

void BM_DwgConverter(benchmark::State& state, std::filesystem::path file) {
  const dwg::Converter c = dwg::Converter::installed();
  if (!c.present()) {
    state.SkipWithError("the DWG converter is not installed (run tools/setup)");
    return;
  }
  char dir_pattern[] = "/tmp/kavrel-bench-dwg-XXXXXX";
  if (mkdtemp(dir_pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = dir_pattern;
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
    state.SetIterationTime(r.wall);
    state.counters["wall_s"] = r.wall;
    state.counters["cpu_s"] = r.cpu;
    state.counters["wall_per_cpu"] = r.cpu > 0 ? r.wall / r.cpu : 0;
    state.counters["wall_per_cpu_target"] = kWallPerCpuTarget;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void register_all() {
  const std::vector<std::filesystem::path> files = fixtures();
  if (files.empty()) std::fprintf(stderr, "DWG open: no DWG files (set KAVREL_CORPUS_DIR to the corpus)\n");
  for (const std::filesystem::path& f : files) {
    const std::string name = f.filename().string();
    benchmark::RegisterBenchmark(("BM_DwgOpen/" + name).c_str(), BM_DwgOpen, f)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DwgConverter/" + name).c_str(), BM_DwgConverter, f)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace kavrel::io

int main(int argc, char** argv) {
  if (const char* path = std::getenv(kavrel::io::kChildPath)) return kavrel::io::child(path);
  kavrel::io::register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
