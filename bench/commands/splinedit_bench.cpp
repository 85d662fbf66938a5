// Spline editing at size: SPLINEDIT refit of a 1,000-point spline (target:
// under 50 ms) and the conversion of a spline of 50,000 control points to a
// polyline of 20,000 spans (target: under 50 ms), through the scripted form
// as a user's call would run it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "command_bench.hpp"
#include "engine/session.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

void BM_SplineditRefit1kPoints(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<geom::Vec2> pts;
  for (int i = 0; i < 1'000; ++i) pts.push_back({i * 1.0, std::sin(i * 0.2) * 4});
  const doc::Handle h = *d.take_handle();
  d.model.mut().push(doc::Entity{geom::Spline::fit_with(pts, false, geom::FitOptions{}), doc::Common{}, h});
  const JsonValue params(JsonObject{{"handle", JsonValue(h.hex())}, {"option", JsonValue("refit")}});
  bench_support::run_on_copy(state, std::move(d), "splinedit", params, /*target_ms=*/50);
}
BENCHMARK(BM_SplineditRefit1kPoints)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SplineditPolyline50kControlPoints(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<geom::Vec2> pts;
  for (int i = 0; i < 50'000; ++i) pts.push_back({i * 1.0, std::sin(i * 0.2) * 4});
  const doc::Handle h = *d.take_handle();
  d.model.mut().push(doc::Entity{geom::Spline::from_control(std::move(pts), 3), doc::Common{}, h});
  const JsonValue params(JsonObject{{"handle", JsonValue(h.hex())}, {"option", JsonValue("polyline")}});
  bench_support::run_on_copy(state, std::move(d), "splinedit", params, /*target_ms=*/50);
}
BENCHMARK(BM_SplineditPolyline50kControlPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
