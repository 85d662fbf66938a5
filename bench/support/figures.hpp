// What every benchmark prints beside its figure: its target, the first run
// (the one a user meets in a fresh process, nothing warmed), the later runs'
// mean and the worst run. Google Benchmark's own figure is the mean of all
// runs, the first included, which few iterations do not hide.
// Google Benchmark calls a benchmark function several times to settle the
// iteration count, each call with a fresh `Runs` and more iterations than the
// last; the first run printed is the process's first for that benchmark, kept
// across those calls. A call with no more iterations than the one before it
// from the same place starts another benchmark (the same function with other
// arguments, or fixed iterations; with --benchmark_repetitions each
// repetition counts alone).
// Header only: a benchmark with its own main compiles alone.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace kavrel::bench {

namespace detail {

// All runs of one benchmark in this process, over every call of its function.
struct ProcessRuns {
  double first_ms = -1;
  double first_cpu_ms = -1;
  double worst_ms = 0;
  double later_ms = 0;
  std::int64_t later = 0;
};

using RunsKey = std::pair<std::string, unsigned>;

struct RunsBook {
  std::mutex mutex;
  std::map<RunsKey, ProcessRuns> runs;
  RunsKey last;  // the place reported last, and the iterations of that call
  benchmark::IterationCount last_iterations = 0;
};

inline RunsBook& runs_book() {
  static RunsBook book;
  return book;
}

}  // namespace detail

// Milliseconds of wall time since `from`.
inline double ms_since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Milliseconds the calling thread has run: on a processor shared with other
// work, the part of the wall time that is the benchmark's own.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counter names end in the unit the figures are given in: "_ms", "_us" or
// "_ns" (targets of a few microseconds read badly in milliseconds).
inline const char* unit_suffix(benchmark::TimeUnit unit) {
  if (unit == benchmark::kNanosecond) return "_ns";
  return unit == benchmark::kMicrosecond ? "_us" : "_ms";
}

inline double from_ms(double ms, benchmark::TimeUnit unit) {
  if (unit == benchmark::kNanosecond) return ms * 1e6;
  return unit == benchmark::kMicrosecond ? ms * 1e3 : ms;
}

// Prints the target (when there is one: 0 means none is written) beside the
// first run's wall and processor times, the worst run and, when known, the
// mean of the runs after the first; given in milliseconds.
inline void report(benchmark::State& state, double target_ms, double first_ms, double worst_ms,
                   double first_cpu_ms = -1, benchmark::TimeUnit unit = benchmark::kMillisecond,
                   double repeated_ms = -1) {
  const std::string s = unit_suffix(unit);
  if (target_ms > 0) state.counters["target" + s] = from_ms(target_ms, unit);
  state.counters["first" + s] = from_ms(first_ms, unit);
  if (first_cpu_ms >= 0) state.counters["first_cpu" + s] = from_ms(first_cpu_ms, unit);
  if (repeated_ms >= 0) state.counters["repeated" + s] = from_ms(repeated_ms, unit);
  state.counters["worst" + s] = from_ms(worst_ms, unit);
}

// The runs of one benchmark loop, each timed from `time()` to the end of the
// iteration's body:
//
//   bench::Runs runs;
//   for (auto _ : state) {
//     const auto timed = runs.time();
//     ...
//   }
//   runs.report(state, /*target_ms=*/50);
//
// The figures printed are those of every call of the benchmark function in the
// process for the same arguments (see above); one function registered under
// several names with equal arguments (BENCHMARK_CAPTURE) names each case.
class Runs {
 public:
  explicit Runs(std::source_location where = std::source_location::current())
      : file_(where.file_name()), line_(where.line()) {}
  // For one function registered under several names with equal arguments
  // (BENCHMARK_CAPTURE): `what` tells them apart.
  explicit Runs(std::string_view what, std::source_location where = std::source_location::current())
      : file_(std::string(where.file_name()) + "#" + std::string(what)), line_(where.line()) {}

  class Timed {
   public:
    // The thread's processor clock is a system call on some virtual
    // machines (about 2 us): it is read outside the wall interval, first on
    // the way in and last on the way out.
    explicit Timed(Runs& runs)
        : runs_(runs), cpu_(thread_cpu_ms()), started_(std::chrono::steady_clock::now()) {}
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
    ~Timed() {
      const double wall = ms_since(started_);
      runs_.add(wall, thread_cpu_ms() - cpu_);
    }

   private:
    Runs& runs_;
    double cpu_;
    std::chrono::steady_clock::time_point started_;
  };

  [[nodiscard]] Timed time() { return Timed(*this); }

  // The benchmark loop for calls far shorter than reading the clocks around
  // each. Such a call is met in a pass over many objects or points, so the
  // first run is the first pass of `pass` calls, given per call; the later
  // calls are timed together, their mean counting as each one's time (also
  // for the worst).
  template <class Body>
  void loop(benchmark::State& state, Body&& body, int pass = 1000) {
    bool first = true;
    std::chrono::steady_clock::time_point started;
    std::int64_t rest = 0;
    for (auto _ : state) {
      if (first) {
        first = false;
        const double cpu0 = thread_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < pass; ++i) body();
        const double wall = ms_since(t0);
        add(wall / pass, (thread_cpu_ms() - cpu0) / pass);
        started = std::chrono::steady_clock::now();
        continue;
      }
      body();
      ++rest;
    }
    if (rest > 0) add_group(ms_since(started), rest);
  }

  // One run measured elsewhere (a child process, a manual time).
  void add(double wall_ms, double cpu_ms = -1) {
    if (first_ms_ < 0) {
      first_ms_ = wall_ms;
      first_cpu_ms_ = cpu_ms;
    } else {
      later_ms_ += wall_ms;
      ++later_;
    }
    worst_ms_ = std::max(worst_ms_, wall_ms);
  }

  // `n` runs after the first, timed together.
  void add_group(double wall_ms, std::int64_t n) {
    later_ms_ += wall_ms;
    later_ += n;
    worst_ms_ = std::max(worst_ms_, wall_ms / static_cast<double>(n));
  }

  [[nodiscard]] double first_ms() const { return first_ms_; }
  // Runs so far: the first one included.
  [[nodiscard]] std::int64_t count() const { return first_ms_ < 0 ? 0 : later_ + 1; }

  void report(benchmark::State& state, double target_ms,
              benchmark::TimeUnit unit = benchmark::kMillisecond) const {
    const detail::ProcessRuns all = in_process(state);
    bench::report(state, target_ms, all.first_ms, all.worst_ms, all.first_cpu_ms, unit,
                  all.later > 0 ? all.later_ms / all.later : -1);
  }

  // For a target given as a rate (MB/s, glyphs/s): the target and the rates
  // of the first run (by wall and by processor time), of the later runs' mean
  // and of the worst run for `amount` units per run, as "<what>_per_s"
  // counters.
  void report_rate(benchmark::State& state, const char* what, double target_per_s, double amount) const {
    const detail::ProcessRuns all = in_process(state);
    const std::string name = std::string(what) + "_per_s";
    state.counters["target_" + name] = target_per_s;
    if (all.first_ms > 0) state.counters["first_" + name] = amount / (all.first_ms / 1e3);
    if (all.first_cpu_ms > 0) state.counters["first_cpu_" + name] = amount / (all.first_cpu_ms / 1e3);
    if (all.later > 0 && all.later_ms > 0) state.counters["repeated_" + name] = amount / (all.later_ms / all.later / 1e3);
    if (all.worst_ms > 0) state.counters["worst_" + name] = amount / (all.worst_ms / 1e3);
  }

 private:
  // Adds this call's runs to the process's runs of the same benchmark (once,
  // however often the call reports) and gives the sum.
  detail::ProcessRuns in_process(const benchmark::State& state) const {
    detail::RunsBook& book = detail::runs_book();
    const std::lock_guard lock(book.mutex);
    detail::RunsKey key{file_, line_};
    detail::ProcessRuns& all = book.runs[key];
    if (counted_ || first_ms_ < 0) return all;
    counted_ = true;
    const bool goes_on = all.first_ms >= 0 && book.last == key && state.max_iterations > book.last_iterations;
    if (goes_on) {
      all.later_ms += first_ms_ + later_ms_;
      all.later += later_ + 1;
      all.worst_ms = std::max(all.worst_ms, worst_ms_);
    } else {
      all = detail::ProcessRuns{first_ms_, first_cpu_ms_, worst_ms_, later_ms_, later_};
    }
    book.last = std::move(key);
    book.last_iterations = state.max_iterations;
    return all;
  }

  std::string file_;
  unsigned line_ = 0;
  mutable bool counted_ = false;
  double first_ms_ = -1;
  double first_cpu_ms_ = -1;
  double worst_ms_ = 0;
  double later_ms_ = 0;
  std::int64_t later_ = 0;
};

}  // namespace kavrel::bench
