// What every benchmark prints beside its figure: its target, the first run
// (the one a user meets in a fresh process, nothing warmed), the later runs'
// mean and the worst run. Google Benchmark's own figure is the mean of all
// runs, the first included, which few iterations do not hide.
// Header only: a benchmark with its own main compiles alone.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace kavrel::bench {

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

// Counter names end in the unit the figures are given in: "_ms" or "_us"
// (targets of a few microseconds read badly in milliseconds).
inline const char* unit_suffix(benchmark::TimeUnit unit) {
  return unit == benchmark::kMicrosecond || unit == benchmark::kNanosecond ? "_us" : "_ms";
}

inline double from_ms(double ms, benchmark::TimeUnit unit) {
  return unit == benchmark::kMicrosecond || unit == benchmark::kNanosecond ? ms * 1e3 : ms;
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
class Runs {
 public:
  class Timed {
   public:
    explicit Timed(Runs& runs)
        : runs_(runs), started_(std::chrono::steady_clock::now()), cpu_(thread_cpu_ms()) {}
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
    ~Timed() { runs_.add(ms_since(started_), thread_cpu_ms() - cpu_); }

   private:
    Runs& runs_;
    std::chrono::steady_clock::time_point started_;
    double cpu_;
  };

  [[nodiscard]] Timed time() { return Timed(*this); }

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

  [[nodiscard]] double first_ms() const { return first_ms_; }
  // Runs so far: the first one included.
  [[nodiscard]] int count() const { return first_ms_ < 0 ? 0 : later_ + 1; }

  void report(benchmark::State& state, double target_ms,
              benchmark::TimeUnit unit = benchmark::kMillisecond) const {
    bench::report(state, target_ms, first_ms_, worst_ms_, first_cpu_ms_, unit,
                  later_ > 0 ? later_ms_ / later_ : -1);
  }

  // For a target given as a rate (MB/s, glyphs/s): the target and the first
  // run's rate for `amount` units per run, as "<what>_per_s" counters.
  void report_rate(benchmark::State& state, const char* what, double target_per_s, double amount) const {
    const std::string name = std::string(what) + "_per_s";
    state.counters["target_" + name] = target_per_s;
    if (first_ms_ > 0) state.counters["first_" + name] = amount / (first_ms_ / 1e3);
    if (worst_ms_ > 0) state.counters["worst_" + name] = amount / (worst_ms_ / 1e3);
  }

 private:
  double first_ms_ = -1;
  double first_cpu_ms_ = -1;
  double worst_ms_ = 0;
  double later_ms_ = 0;
  int later_ = 0;
};

}  // namespace kavrel::bench
