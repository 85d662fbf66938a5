// Spline evaluation, flattening, arc length and fitting.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geom/spline.hpp"

namespace {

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

}  // namespace
