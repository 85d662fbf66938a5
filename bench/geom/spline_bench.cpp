// Spline evaluation, flattening, arc length and fitting.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geom/spline.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::geom::Spline;
using kavrel::geom::Vec2;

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
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.eval(t));
    t += 0.0137;
    if (t > 1) t -= 1;
  }
}
BENCHMARK(BM_SplineEvalCubic);

void BM_SplineTessellate(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(20), 3);
  for (auto _ : state) benchmark::DoNotOptimize(s.tessellate(0));
}
BENCHMARK(BM_SplineTessellate)->Unit(benchmark::kMicrosecond);

void BM_SplineLength1000Spans(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(1003), 3);
  const auto [lo, hi] = s.domain();
  for (auto _ : state) benchmark::DoNotOptimize(s.length_between(lo, hi));
}
BENCHMARK(BM_SplineLength1000Spans)->Unit(benchmark::kMicrosecond);

void BM_SplineInterpolate(benchmark::State& state) {
  const auto pts = wave(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Spline::fit_with(pts, false, {}));
}
BENCHMARK(BM_SplineInterpolate)->Arg(300)->Arg(4001)->Unit(benchmark::kMillisecond);

void BM_SplineInterpolateClosed(benchmark::State& state) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 4000; ++i) pts.push_back(Vec2::polar(i * 6.283185307179586 / 4000) * (3 + std::sin(i * 0.05)));
  for (auto _ : state) benchmark::DoNotOptimize(Spline::fit_with(pts, true, {}));
}
BENCHMARK(BM_SplineInterpolateClosed)->Unit(benchmark::kMillisecond);

void BM_SplineLeastSquares300(benchmark::State& state) {
  const auto pts = wave(300);
  kavrel::geom::FitOptions o;
  o.tolerance = 0.05;
  for (auto _ : state) benchmark::DoNotOptimize(Spline::fit_with(pts, false, o));
}
BENCHMARK(BM_SplineLeastSquares300)->Unit(benchmark::kMillisecond);

void BM_SplineLeastSquaresClosed300(benchmark::State& state) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 300; ++i) pts.push_back(Vec2::polar(i * 6.283185307179586 / 300) * (3 + std::sin(i * 0.2)));
  kavrel::geom::FitOptions o;
  o.tolerance = 0.01;
  for (auto _ : state) benchmark::DoNotOptimize(Spline::fit_with(pts, true, o));
}
BENCHMARK(BM_SplineLeastSquaresClosed300)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace

namespace {
namespace KAVREL_UNITY_ID {

void BM_SplineDerivativeCubic(benchmark::State& state) {
  const Spline s = Spline::from_control(wave(20), 3);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.derivative(t));
    t += 0.000137;
    if (t > 1) t -= 1;
  }
}
BENCHMARK(BM_SplineDerivativeCubic);

}  // namespace KAVREL_UNITY_ID
}  // namespace
