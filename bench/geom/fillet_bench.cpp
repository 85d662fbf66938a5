// Tangent circles for fillets: the fillet command runs this on the user's
// thread, once per pick (targets: line–line 0.1 ms, circle–ellipse 5 ms,
// spline–spline 30 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <source_location>
#include <vector>

#include "../support/figures.hpp"
#include "geom/fillet.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::geom::Spline;
using kavrel::geom::TanCurve;
using kavrel::geom::Vec2;

void run(benchmark::State& state, const TanCurve& a, const TanCurve& b, double radius, double target_ms,
         std::source_location where = std::source_location::current()) {
  const std::vector<Vec2> picks{{0.5, 0.2}, {0.2, 0.5}};
  std::size_t fits = 0;
  kavrel::bench::Runs runs(where);
  for (auto _ : state) {
    const auto timed = runs.time();
    const auto r = kavrel::geom::fillet::tangent_circles(a, b, picks, radius);
    fits = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["fits"] = static_cast<double>(fits);
  runs.report(state, target_ms, benchmark::kMillisecond);
}

void BM_FilletLineLine(benchmark::State& state) {
  run(state, {TanCurve::Line{{0, 0}, {3, 1}}}, {TanCurve::Line{{0, 0}, {-1, 4}}}, 0.5, /*target_ms=*/0.1);
}
BENCHMARK(BM_FilletLineLine)->Unit(benchmark::kMillisecond);

void BM_FilletCircleEllipse(benchmark::State& state) {
  run(state, {TanCurve::Circle{{0, 0}, 1}}, {TanCurve::Ellipse{{1.5, 0}, {1.2, 0.3}, 0.5}}, 0.2, /*target_ms=*/5);
}
BENCHMARK(BM_FilletCircleEllipse)->Unit(benchmark::kMillisecond);

// Two wavy splines of 128 control points each: 2,048 samples per side pair
// and many crossings.
Spline wave(double phase, double lift) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 128; ++i) {
    const double x = i * 0.1;
    pts.push_back({x, lift + std::sin(x * 1.7 + phase)});
  }
  return Spline::from_control(std::move(pts), 3);
}

void BM_FilletSplineSpline(benchmark::State& state) {
  run(state, {wave(0, 0)}, {wave(1.3, 0.2)}, 0.1, /*target_ms=*/30);
}
BENCHMARK(BM_FilletSplineSpline)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
