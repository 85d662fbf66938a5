// Solve times of distance networks: a 50-constraint component and the largest
// system the solver accepts (800 residuals). Targets 10 ms and 5 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <source_location>
#include <utility>
#include <vector>

#include "../support/figures.hpp"
#include "constraints/lm.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using kavrel::constraints::lm::solve;

// Coordinates are stored flat: point i has its x at 2i and its y at 2i + 1. An edge names two
// points, lengths[e] is the distance wanted for edges[e], and free holds indices of single
// coordinates, not of points. Both builders below free every coordinate, so no point is pinned and
// 300 points give 600 unknowns.
struct Network {
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<double> lengths;
  std::vector<double> start;
  std::vector<std::size_t> free;
};

double dist(const std::vector<double>& p, std::size_t a, std::size_t b) {
  return std::hypot(p[2 * b] - p[2 * a], p[2 * b + 1] - p[2 * a + 1]);
}

// A triangulated grid of cols x rows points (rigid, so the system is
// consistent), the first `count` edges kept, every point shifted a little.
Network grid(std::size_t cols, std::size_t rows, std::size_t count, unsigned seed) {
  Network n;
  std::vector<double> target;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      target.push_back(static_cast<double>(c) * 10.0 + jitter(rng));
      target.push_back(static_cast<double>(r) * 10.0 + jitter(rng));
    }
  }
  auto id = [cols](std::size_t c, std::size_t r) { return r * cols + c; };
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (c + 1 < cols) n.edges.emplace_back(id(c, r), id(c + 1, r));
      if (r + 1 < rows) n.edges.emplace_back(id(c, r), id(c, r + 1));
      if (c + 1 < cols && r + 1 < rows) n.edges.emplace_back(id(c, r), id(c + 1, r + 1));
    }
  }
  // The min keeps resize from growing the list, which would append (0, 0) pairs that tie a point
  // to itself. A 5 x 5 grid makes 20 + 20 + 16 = 56 edges and keeps 50; a 15 x 20 grid makes 280 +
  // 285 + 266 = 831 and keeps 800. Lengths are measured after the cut so that they stay parallel
  // to the edges.
  n.edges.resize(std::min(count, n.edges.size()));
  for (const auto& [a, b] : n.edges) n.lengths.push_back(dist(target, a, b));
  std::uniform_real_distribution<double> shift(-0.3, 0.3);
  n.start = target;
  // Only the start moves; the lengths were measured on target, which therefore remains an exact
  // solution.
  for (double& v : n.start) v += shift(rng);
  for (std::size_t i = 0; i < target.size(); ++i) n.free.push_back(i);
  return n;
}

// Random pairs among `points` points: elimination fills in completely.
Network random_pairs(std::size_t points, std::size_t count, unsigned seed) {
  Network n;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coord(0.0, 100.0);
  std::vector<double> target(2 * points);
  for (double& v : target) v = coord(rng);
  std::uniform_int_distribution<std::size_t> pick(0, points - 1);
  // Needs at least two points, or no pair would differ and the loop would not end. A pair may come
  // up twice or reversed; its length comes from the same target, so repeats agree.
  while (n.edges.size() < count) {
    const std::size_t a = pick(rng);
    const std::size_t b = pick(rng);
    if (a != b) n.edges.emplace_back(a, b);
  }
  for (const auto& [a, b] : n.edges) n.lengths.push_back(dist(target, a, b));
  std::uniform_real_distribution<double> shift(-0.3, 0.3);
  n.start = target;
  for (double& v : n.start) v += shift(rng);
  for (std::size_t i = 0; i < target.size(); ++i) n.free.push_back(i);
  return n;
}

// The default argument is evaluated where run is called, so it gives Runs the location of the
// benchmark function and not of this helper.
void run(benchmark::State& state, const Network& n, double target_ms,
         std::source_location where = std::source_location::current()) {
  const auto residuals = [&n](std::span<const double> x, std::vector<double>& out) {
    for (std::size_t e = 0; e < n.edges.size(); ++e) {
      const auto [a, b] = n.edges[e];
      out.push_back(std::hypot(x[2 * b] - x[2 * a], x[2 * b + 1] - x[2 * a + 1]) - n.lengths[e]);
    }
  };
  const std::vector<double> weights(n.start.size(), 1.0);
  // Starting at 1 keeps the fifth argument of solve from falling below 1e-9; coordinates near 100
  // raise it to about 1e-7.
  double largest = 1.0;
  for (const double v : n.start) largest = std::fmax(largest, std::fabs(v));
  bool converged = true;
  kavrel::bench::Runs runs(where);
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = solve(residuals, n.start, n.free, weights, 1e-9 * largest, 200);
    // One run that fails to converge holds the counter at 0, whatever later runs do.
    converged = converged && r.converged;
    benchmark::DoNotOptimize(r);
  }
  state.counters["residuals"] = static_cast<double>(n.edges.size());
  state.counters["free"] = static_cast<double>(n.free.size());
  state.counters["converged"] = converged ? 1.0 : 0.0;
  runs.report(state, target_ms);
}

void BM_Component50(benchmark::State& state) {
  // Static, so the network is built once even if the library calls this function again while it
  // settles the iteration count.
  static const Network n = grid(5, 5, 50, 1);
  run(state, n, /*target_ms=*/10);
}
BENCHMARK(BM_Component50)->Unit(benchmark::kMillisecond);

void BM_Grid800(benchmark::State& state) {
  static const Network n = grid(15, 20, 800, 2);
  run(state, n, /*target_ms=*/5000);
}
BENCHMARK(BM_Grid800)->Unit(benchmark::kMillisecond);

void BM_RandomPairs800(benchmark::State& state) {
  static const Network n = random_pairs(300, 800, 3);
  run(state, n, /*target_ms=*/5000);
}
BENCHMARK(BM_RandomPairs800)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace KAVREL_UNITY_ID
}  // namespace
