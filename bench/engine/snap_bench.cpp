// The object snap on a 1M-entity drawing: one snap with a dense aperture
// (about 1,600 entities in reach, all point kinds and intersections on),
// reported with its 99th percentile; and the tangent points of a spline
// seen from a point. Targets: the snap's 99th percentile 2 ms (each snap,
// the first too, as the cursor moves), the tangents 0.1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numbers>
#include <random>

#include <time.h>

#include "../support/figures.hpp"
#include "doc/shapes.hpp"
#include "engine/select/spatial.hpp"
#include "engine/snap/curves.hpp"
#include "engine/snap/osnap.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::size_t kSide = 1000;

double thread_cpu_micros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Lines, circles and arcs on a 1000 x 1000 grid of 10-unit cells.
const doc::Drawing& drawing() {
  static const doc::Drawing d = [] {
    doc::Drawing out = doc::Drawing::bare();
    doc::EntityStore& model = out.model.mut();
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
      const double x = static_cast<double>(i % kSide) * 10, y = static_cast<double>(i / kSide) * 10;
      doc::EntityKind k;
      switch (i % 3) {
        case 0:
          k = doc::Line{{x, y, 0}, {x + 12, y + 7, 0}};
          break;
        case 1:
          k = doc::Circle{{x + 4, y + 4, 0}, 3};
          break;
        default:
          k = doc::Arc{{x + 4, y + 4, 0}, 5, 0, std::numbers::pi};
          break;
      }
      model.push(doc::Entity{std::move(k), doc::Common{}, *out.take_handle()});
    }
    return out;
  }();
  return d;
}

void BM_SnapCursorDenseAperture(benchmark::State& state) {
  const doc::Drawing& d = drawing();
  spatial::clear_cache();
  (void)spatial::index(d, doc::Space::model());
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> at(1000, 9000);
  const std::uint32_t mode = 0x3FFF & ~kSnapModeOff;  // every kind
  std::vector<double> micros, cpu_micros;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const geom::Vec2 cursor{at(rng), at(rng)};
    const double c0 = thread_cpu_micros();
    const auto t0 = std::chrono::steady_clock::now();
    auto hit = snap::osnap(d, doc::Space::model(), mode, geom::Vec2{cursor.x - 50, cursor.y - 30}, true, cursor, 100);
    benchmark::DoNotOptimize(hit);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    cpu_micros.push_back(thread_cpu_micros() - c0);
  }
  std::sort(micros.begin(), micros.end());
  std::sort(cpu_micros.begin(), cpu_micros.end());
  if (!micros.empty()) {
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["p99_ms"] = micros[micros.size() * 99 / 100] / 1e3;
    state.counters["target_p99_ms"] = 2;
  }
  // On a shared machine the wall-clock tail also holds time the thread was
  // not running; the thread's own CPU time shows the snap's cost alone.
  if (!cpu_micros.empty()) {
    state.counters["p99_cpu_us"] = cpu_micros[cpu_micros.size() * 99 / 100];
    state.counters["p99_cpu_ms"] = cpu_micros[cpu_micros.size() * 99 / 100] / 1e3;
    state.counters["target_p99_cpu_ms"] = 2;
  }
  runs.report(state, /*target_ms=*/2, benchmark::kMicrosecond);
}
BENCHMARK(BM_SnapCursorDenseAperture)->Unit(benchmark::kMicrosecond);

void BM_SplineTangentsFromPoint(benchmark::State& state) {
  const geom::Spline s = geom::Spline::from_control({{0, 0}, {2, 5}, {5, -3}, {8, 4}, {11, 0}, {14, 6}}, 3);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto pts = snap::curves::spline_tangents(s, {7, 20});
    benchmark::DoNotOptimize(pts);
  }
  runs.report(state, /*target_ms=*/0.1, benchmark::kMicrosecond);
}
BENCHMARK(BM_SplineTangentsFromPoint)->Unit(benchmark::kMicrosecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
