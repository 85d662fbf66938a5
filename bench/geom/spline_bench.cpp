// Spline evaluation, flattening, arc length and fitting. Targets: cubic
// evaluation 100 ns (its derivative likewise), tessellation 0.5 ms,
// interpolation of 300 points 5 ms and of 4,001 points 20 ms (the closed
// 4,000 likewise), least squares on 300 points 50 ms (closed likewise),
// `length_between` over 1,000 spans 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../support/figures.hpp"
#include "geom/spline.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::geom::Spline;
using kavrel::geom::Vec2;

// Samples 10·sin(0.3·x) at x = 0, 1, … n − 1. The cases below use the points either as control
// points or as data to fit, so the curve passes through them only in the fitting cases.
std::vector<Vec2> wave(std::size_t n) {
  std::vector<Vec2> pts;
  pts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    pts.push_back({x, 10 * std::sin(x * 0.3)});
  }
  return pts;
}

void BM_SplineEvalCubic(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(20), 3);
  double t = 0;
  kavrel::bench::Runs runs;
  runs.loop(state, [&] {
    benchmark::DoNotOptimize(s.eval(t));
    t += 0.0137;
    // Keeps t from 0 to 1 however many calls are made: after 73 steps t is 1.0001 and wraps to
    // about 0.0001, so the next sweep lands on slightly different parameters.
    if (t > 1) t -= 1;
  });
  // The target is in milliseconds whatever the display unit: 100e-6 ms is 100 ns.
  runs.report(state, /*target_ms=*/100e-6, benchmark::kNanosecond);
}
BENCHMARK(BM_SplineEvalCubic);

void BM_SplineTessellate(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(20), 3);
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    // Needs a name: an unnamed result would be destroyed at the end of this line, before the work
    // it is there to time.
    const auto timed = runs.time();
    benchmark::DoNotOptimize(s.tessellate(0));
  }
  runs.report(state, /*target_ms=*/0.5, benchmark::kMicrosecond);
}
BENCHMARK(BM_SplineTessellate)->Unit(benchmark::kMicrosecond);

void BM_SplineLength1000Spans(benchmark::State& state) {
  // A cubic has three fewer spans than control points, so 1,003 points give the 1,000 spans.
  const Spline s = Spline::from_control(wave(1003), 3);
  const auto [lo, hi] = s.domain();
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(s.length_between(lo, hi));
  }
  runs.report(state, /*target_ms=*/2, benchmark::kMicrosecond);
}
BENCHMARK(BM_SplineLength1000Spans)->Unit(benchmark::kMicrosecond);

void BM_SplineInterpolate(benchmark::State& state) {
  const auto pts = wave(static_cast<std::size_t>(state.range(0)));
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(Spline::fit_with(pts, false, {}));
  }
  // The argument picks the target: 5 ms for 300 points, 20 ms for 4,001.
  runs.report(state, /*target_ms=*/state.range(0) <= 300 ? 5 : 20);
}
BENCHMARK(BM_SplineInterpolate)->Arg(300)->Arg(4001)->Unit(benchmark::kMillisecond);

void BM_SplineInterpolateClosed(benchmark::State& state) {
  std::vector<Vec2> pts;
  // The radius swings between 2 and 4 as the angle makes one turn. The last point stops one step
  // short of the full turn, so the start is not repeated; the `true` passed to fit_with asks for
  // the closed curve.
  for (int i = 0; i < 4000; ++i) pts.push_back(Vec2::polar(i * 6.283185307179586 / 4000) * (3 + std::sin(i * 0.05)));
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(Spline::fit_with(pts, true, {}));
  }
  runs.report(state, /*target_ms=*/20);
}
BENCHMARK(BM_SplineInterpolateClosed)->Unit(benchmark::kMillisecond);

void BM_SplineLeastSquares300(benchmark::State& state) {
  const auto pts = wave(300);
  kavrel::geom::FitOptions o;
  // The tolerance is what sets this apart from the interpolation cases, which pass default
  // options.
  o.tolerance = 0.05;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(Spline::fit_with(pts, false, o));
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_SplineLeastSquares300)->Unit(benchmark::kMillisecond);

void BM_SplineLeastSquaresClosed300(benchmark::State& state) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 300; ++i) pts.push_back(Vec2::polar(i * 6.283185307179586 / 300) * (3 + std::sin(i * 0.2)));
  kavrel::geom::FitOptions o;
  o.tolerance = 0.01;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    benchmark::DoNotOptimize(Spline::fit_with(pts, true, o));
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_SplineLeastSquaresClosed300)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace

namespace {
namespace KAVREL_UNITY_ID {

void BM_SplineDerivativeCubic(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(20), 3);
  double t = 0;
  kavrel::bench::Runs runs;
  runs.loop(state, [&] {
    benchmark::DoNotOptimize(s.derivative(t));
    // A hundredth of the step in the evaluation case: one sweep takes about 7,300 calls instead of
    // 73, so neighbouring calls fall much closer together on the curve.
    t += 0.000137;
    if (t > 1) t -= 1;
  });
  runs.report(state, /*target_ms=*/100e-6, benchmark::kNanosecond);
}
BENCHMARK(BM_SplineDerivativeCubic);

}  // namespace KAVREL_UNITY_ID
}  // namespace
