// Build-and-solve of whole drawings (expressions, model, residuals, solver,
// write-back) and inference over many objects. Targets: a 50-constraint
// component 10 ms, the largest solve 5 s, inference over 1,000 objects 0.5 s;
// inference for objects just placed answers a click (100 ms, bench/README.md).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/figures.hpp"
#include "constraints/infer.hpp"
#include "constraints/solve.hpp"
#include "doc/drawing.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::constraints::solve;
using kavrel::doc::Constraint;
using kavrel::doc::ConstraintKind;
using kavrel::doc::Drawing;
using kavrel::doc::GeomRef;
using kavrel::doc::Handle;

std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A triangulated grid of POINT entities, the first `count` edges held by
// aligned distance constraints at their true lengths, every point shifted a
// little so the solver has work to do.
Drawing distance_grid(int cols, int rows, std::size_t count, unsigned seed, double stretch = 1.0) {
  Drawing d = Drawing::bare();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> shift(-0.3, 0.3);
  std::vector<Handle> pts;
  std::vector<std::pair<double, double>> truth;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const double x = c * 10.0, y = r * 10.0;
      truth.emplace_back(x, y);
      pts.push_back(*d.add(kavrel::doc::Space::model(), {}, kavrel::doc::Point{{x + shift(rng), y + shift(rng), 0}}));
    }
  }
  std::vector<std::pair<int, int>> edges;
  auto id = [cols](int c, int r) { return r * cols + c; };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) edges.emplace_back(id(c, r), id(c + 1, r));
      if (r + 1 < rows) edges.emplace_back(id(c, r), id(c, r + 1));
      if (c + 1 < cols && r + 1 < rows) edges.emplace_back(id(c, r), id(c + 1, r + 1));
    }
  }
  edges.resize(std::min(count, edges.size()));
  auto& list = d.constraints.mut();
  for (const auto& [a, b] : edges) {
    double len = std::hypot(truth[b].first - truth[a].first, truth[b].second - truth[a].second);
    // Stretched along the rows only, the triangles cannot all close.
    if (truth[b].second == truth[a].second) len *= stretch;
    Constraint c;
    c.id = static_cast<std::uint32_t>(list.size() + 1);
    c.kind = ConstraintKind::distance(kavrel::doc::DistAxis::Aligned);
    c.refs = {GeomRef{pts[a], {}}, GeomRef{pts[b], {}}};
    c.name = "d" + std::to_string(c.id);
    c.expr = number(len);
    list.push_back(std::move(c));
  }
  return d;
}

void run(benchmark::State& state, const Drawing& d, double target_ms = 0) {
  bool ok = true;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    Drawing copy = d;
    auto r = solve(copy, {});
    ok = ok && r.has_value() && !r->moved.empty();
    benchmark::DoNotOptimize(copy);
  }
  state.counters["constraints"] = static_cast<double>(d.constraints->size());
  state.counters["solved"] = ok ? 1.0 : 0.0;
  runs.report(state, target_ms);
}

void BM_BuildSolve50(benchmark::State& state) {
  static const Drawing d = distance_grid(5, 5, 50, 1);
  run(state, d, /*target_ms=*/10);
}
BENCHMARK(BM_BuildSolve50)->Unit(benchmark::kMillisecond);

// The largest solve the limits allow: 800 residual rows over 600 unknowns
// (rows² × free unknowns just under the work limit); target 5 s.
void BM_BuildSolve800Rows(benchmark::State& state) {
  static const Drawing d = distance_grid(15, 20, 800, 2);
  run(state, d, /*target_ms=*/5000);
}
BENCHMARK(BM_BuildSolve800Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same size with lengths that contradict one another: the solver works
// to its iteration limit without converging (the longest a solve of that
// size can take); target 5 s.
void BM_BuildSolve800RowsNoSolution(benchmark::State& state) {
  static const Drawing d = distance_grid(15, 20, 800, 2, 1.1);
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    Drawing copy = d;
    auto r = solve(copy, {});
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(copy);
  }
  state.counters["constraints"] = static_cast<double>(d.constraints->size());
  runs.report(state, /*target_ms=*/5000);
}
BENCHMARK(BM_BuildSolve800RowsNoSolution)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1000 objects: a lattice of lines meeting end to end, with circles.
Drawing lattice(std::vector<Handle>& handles) {
  Drawing d = Drawing::bare();
  for (int i = 0; handles.size() < 1000; ++i) {
    const double x = (i % 20) * 10.0, y = (i / 20) * 10.0;
    handles.push_back(*d.add(kavrel::doc::Space::model(), {}, kavrel::doc::Line{{x, y, 0}, {x + 10, y, 0}}));
    handles.push_back(*d.add(kavrel::doc::Space::model(), {}, kavrel::doc::Line{{x, y, 0}, {x, y + 10, 0}}));
    if (i % 4 == 0) handles.push_back(*d.add(kavrel::doc::Space::model(), {}, kavrel::doc::Circle{{x + 5, y + 5, 0}, 5}));
  }
  handles.resize(1000);
  return d;
}

void BM_Infer1000(benchmark::State& state) {
  static std::vector<Handle> handles;
  static const Drawing d = lattice(handles);
  std::size_t found = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto c = kavrel::constraints::inference::infer(d, handles, {});
    found = c.size();
    benchmark::DoNotOptimize(c);
  }
  state.counters["candidates"] = static_cast<double>(found);
  runs.report(state, /*target_ms=*/500);
}
BENCHMARK(BM_Infer1000)->Unit(benchmark::kMillisecond);

void BM_InferPlaced(benchmark::State& state) {
  static std::vector<Handle> handles;
  static const Drawing d = lattice(handles);
  const std::vector<Handle> fresh(handles.begin(), handles.begin() + 50);
  const std::vector<Handle> near(handles.begin() + 50, handles.begin() + 200);
  kavrel::constraints::inference::InferOptions o;
  o.distance_tolerance = 1e-9 * 250;
  o.angle_tolerance = 1e-7;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto c = kavrel::constraints::inference::infer_placed(d, fresh, near, o);
    benchmark::DoNotOptimize(c);
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_InferPlaced)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
