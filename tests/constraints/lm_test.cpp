#include "constraints/lm.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kavrel::constraints::lm {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A residual function that counts its calls.
struct Counted {
  ResidualFn inner;
  int calls = 0;
  ResidualFn fn() {
    return [this](std::span<const double> x, std::vector<double>& out) {
      ++calls;
      inner(x, out);
    };
  }
};

ResidualFn targets(std::vector<double> want) {
  return [want](std::span<const double> x, std::vector<double>& out) {
    for (std::size_t i = 0; i < want.size(); ++i) out.push_back(x[i] - want[i]);
  };
}

std::vector<std::size_t> iota(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(LmSolve, ReturnsAtOnceWithoutResidualsOrWhenAlreadySolved) {
  Counted none{[](std::span<const double>, std::vector<double>&) {}};
  const std::vector<double> start{1.0, 2.0};
  auto r = solve(none.fn(), start, iota(2), {}, 1e-9, 200);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.x, start);
  EXPECT_EQ(none.calls, 1);

  Counted close{targets({1.0, 2.0 + 1e-10})};
  r = solve(close.fn(), start, iota(2), {}, 1e-9, 200);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.x, start);
  EXPECT_EQ(close.calls, 1);  // no Jacobian was computed

  // Nothing free: only a start within the tolerance converges.
  Counted far{targets({5.0, 2.0})};
  r = solve(far.fn(), start, {}, {}, 1e-9, 200);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.x, start);
  EXPECT_EQ(far.calls, 1);
}

TEST(LmSolve, ResidualLimit) {
  for (const std::size_t m : {std::size_t{800}, std::size_t{801}}) {
    std::vector<double> want(m);
    for (std::size_t i = 0; i < m; ++i) want[i] = static_cast<double>(i % 7) - 3.0;
    const std::vector<double> start(m, 0.5);
    const auto r = solve(targets(want), start, iota(m), {}, 1e-9, 200);
    if (m == 800) {
      EXPECT_TRUE(r.converged);
      for (std::size_t i = 0; i < m; ++i) EXPECT_NEAR(r.x[i], want[i], 1e-9);
    } else {
      EXPECT_FALSE(r.converged);
      EXPECT_EQ(r.x, start);
    }
  }
}

// Two unknowns with equal Jacobian columns: each one's change is proportional
// to 1 / its weight (weights at or below zero count as 1e-12, missing ones 1).
TEST(LmSolve, EqualColumnsMoveInProportionToInverseWeight) {
  struct Case {
    std::vector<double> weights;
    double w0, w1;  // effective weights
  } cases[] = {
      {{1.0, 1.0}, 1.0, 1.0},      {{1.0, 4.0}, 1.0, 4.0},   {{10000.0, 0.01}, 10000.0, 0.01},
      {{0.0, 1.0}, 1e-12, 1.0},    {{-5.0, 2.0}, 1e-12, 2.0}, {{3.0}, 3.0, 1.0},
      {{kNaN, 1.0}, 1e-12, 1.0},   {{}, 1.0, 1.0},
  };
  const ResidualFn sum = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] + x[1] - 3.0);
  };
  for (const auto& c : cases) {
    const std::vector<double> start{0.0, 0.0};
    const auto r = solve(sum, start, iota(2), c.weights, 1e-9, 1);
    const double d0 = r.x[0] - start[0];
    const double d1 = r.x[1] - start[1];
    EXPECT_NEAR(d0 + d1, 3.0, 1e-8);
    EXPECT_NEAR(d0 * c.w0, d1 * c.w1, 1e-9 * std::fabs(d0 * c.w0)) << c.w0 << " " << c.w1;
  }
}

TEST(LmSolve, OnlyFreeUnknownsMove) {
  // x0 and x2 free, x1 held; index 9 lies beyond the vector and is ignored.
  const ResidualFn fn = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] + x[1] - 10.0);
    out.push_back(x[2] * x[2] - 4.0);
  };
  const std::vector<double> start{1.0, 3.0, 5.0};
  const std::vector<std::size_t> free{0, 9, 2};
  const auto r = solve(fn, start, free, {}, 1e-12, 200);
  ASSERT_TRUE(r.converged);
  ASSERT_EQ(r.x.size(), 3u);
  EXPECT_NEAR(r.x[0], 7.0, 1e-12);
  EXPECT_EQ(r.x[1], 3.0);
  EXPECT_NEAR(r.x[2], 2.0, 1e-12);
}

TEST(LmSolve, RejectsNonFiniteTrialsAndGivesUpAfterTwelve) {
  // Any step the damping allows reaches the region where the residual is NaN.
  Counted cliff{[](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] > 0.5 ? kNaN : x[0] - 10.0);
  }};
  const std::vector<double> start{0.0};
  const auto r = solve(cliff.fn(), start, iota(1), {}, 1e-9, 200);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.x, start);
  EXPECT_EQ(cliff.calls, 1 + 2 + 12);  // start, one Jacobian, twelve trials

  // A NaN past the answer only slows the solver down.
  const ResidualFn wall = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] > 10.5 ? kNaN : (x[0] - 10.0) * (x[0] - 10.0) * (x[0] - 10.0) + (x[0] - 10.0));
  };
  const auto w = solve(wall, std::vector<double>{0.0}, iota(1), {}, 1e-12, 200);
  EXPECT_TRUE(w.converged);
  EXPECT_NEAR(w.x[0], 10.0, 1e-12);
}

TEST(LmSolve, SolvesANonlinearUnderdeterminedSystem) {
  // A point on a circle of radius 5 about (1, 2) and on the line y = x.
  const ResidualFn fn = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(std::hypot(x[0] - 1.0, x[1] - 2.0) - 5.0);
    out.push_back(x[1] - x[0]);
  };
  const auto r = solve(fn, std::vector<double>{4.0, 5.5}, iota(2), {}, 1e-12, 200);
  ASSERT_TRUE(r.converged);
  const double want = (3.0 + std::sqrt(49.0)) / 2.0;  // x^2 - 3x - 10 = 0
  EXPECT_NEAR(r.x[0], want, 1e-10);
  EXPECT_NEAR(r.x[1], want, 1e-10);
}

// ---------------------------------------------------------------------------
// The solver skips zero Jacobian entries; this straightforward dense version of
// the same iteration must give bit-identical results.

bool dense_eliminate(std::vector<double> b, std::vector<double>& y, std::size_t m) {
  double s = 0.0;
  for (const double v : b) s = std::fabs(v) > s ? std::fabs(v) : s;
  s = std::fmax(s, 1e-300);
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t p = c;
    for (std::size_t row = c + 1; row < m; ++row) {
      if (std::fabs(b[row * m + c]) > std::fabs(b[p * m + c])) p = row;
    }
    if (std::fabs(b[p * m + c]) <= s * 1e-15) return false;
    for (std::size_t col = 0; col < m; ++col) std::swap(b[c * m + col], b[p * m + col]);
    std::swap(y[c], y[p]);
    for (std::size_t row = c + 1; row < m; ++row) {
      const double f = b[row * m + c] / b[c * m + c];
      if (f == 0.0) continue;
      for (std::size_t col = c; col < m; ++col) b[row * m + col] -= f * b[c * m + col];
      y[row] -= f * y[c];
    }
  }
  for (std::size_t i = m; i-- > 0;) {
    double acc = y[i];
    for (std::size_t j = i + 1; j < m; ++j) acc -= b[i * m + j] * y[j];
    y[i] = acc / b[i * m + i];
  }
  for (const double v : y) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

std::vector<double> dense_solve(const ResidualFn& fn, std::vector<double> x, const std::vector<std::size_t>& free,
                                const std::vector<double>& weights, double tol, unsigned iters) {
  auto worst = [](const std::vector<double>& r) {
    double w = 0.0;
    for (const double v : r) w = std::isfinite(v) ? std::fmax(w, std::fabs(v)) : INFINITY;
    return w;
  };
  std::vector<double> r;
  fn(x, r);
  const std::size_t m = r.size();
  const std::size_t k = free.size();
  if (worst(r) <= tol) return x;
  std::vector<double> d(k);
  for (std::size_t j = 0; j < k; ++j) d[j] = 1.0 / std::fmax(free[j] < weights.size() ? weights[free[j]] : 1.0, 1e-12);
  double cost = 0.0;
  for (const double v : r) cost += v * v;
  double lambda = 1e-10;
  for (unsigned it = 0; it < iters; ++it) {
    const auto jac = jacobian(fn, x, free, m);
    std::vector<double> a(m * m);
    double mu = 1e-12;
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t q = p; q < m; ++q) {
        double s = 0.0;
        for (std::size_t j = 0; j < k; ++j) s += jac[p * k + j] * jac[q * k + j] * d[j];
        a[p * m + q] = a[q * m + p] = s;
      }
      mu = std::fmax(mu, a[p * m + p]);
    }
    bool accepted = false;
    for (int t = 0; t < 12 && !accepted; ++t) {
      auto b = a;
      for (std::size_t i = 0; i < m; ++i) b[i * m + i] += mu * lambda;
      auto y = r;
      if (dense_eliminate(b, y, m)) {
        auto xt = x;
        for (std::size_t j = 0; j < k; ++j) {
          if (free[j] >= x.size()) continue;
          double s = 0.0;
          for (std::size_t i = 0; i < m; ++i) s += jac[i * k + j] * y[i];
          xt[free[j]] -= d[j] * s;
        }
        std::vector<double> rt;
        fn(xt, rt);
        double ct = 0.0;
        for (const double v : rt) ct += v * v;
        if (std::isfinite(ct) && ct < cost) {
          x = xt;
          r = rt;
          cost = ct;
          lambda = std::fmax(lambda * 0.1, 1e-15);
          accepted = true;
        }
      }
      if (!accepted) lambda *= 10.0;
    }
    if (worst(r) <= tol || !accepted) break;
  }
  return x;
}

TEST(LmSolve, SkippingZeroColumnsKeepsResultsBitIdentical) {
  // A chain of points with distance and angle-like residuals; some free
  // unknowns appear in no residual, some residuals share no unknowns.
  const std::size_t points = 40;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Start near a solution: steps of length 3, slope 0.5 where asked.
  std::vector<double> start(2 * points + 6);
  start[0] = 1.0;
  start[1] = -2.0;
  for (std::size_t p = 0; p + 1 < points; ++p) {
    const double angle = p % 3 == 0 ? std::atan(0.5) : 0.3 * static_cast<double>(p % 5);
    start[2 * p + 2] = start[2 * p] + 3.0 * std::cos(angle);
    start[2 * p + 3] = start[2 * p + 1] + 3.0 * std::sin(angle);
  }
  for (double& v : start) v += 0.2 * u(rng);
  const ResidualFn fn = [points](std::span<const double> x, std::vector<double>& out) {
    for (std::size_t p = 0; p + 1 < points; p += 1) {
      out.push_back(std::hypot(x[2 * p + 2] - x[2 * p], x[2 * p + 3] - x[2 * p + 1]) - 3.0);
      if (p % 3 == 0) out.push_back(x[2 * p + 3] - x[2 * p + 1] - 0.5 * (x[2 * p + 2] - x[2 * p]));
    }
    out.push_back(x[0] - 1.0);
    out.push_back(x[1] + 2.0);
  };
  std::vector<std::size_t> free = iota(start.size());
  free.push_back(start.size() + 3);  // beyond the vector
  std::vector<double> weights(start.size(), 1.0);
  for (std::size_t i = 0; i < weights.size(); i += 5) weights[i] = 0.01;
  weights[7] = 10000.0;
  for (const unsigned iters : {1u, 2u, 200u}) {
    const auto fast = solve(fn, start, free, weights, 1e-12, iters);
    const auto slow = dense_solve(fn, start, free, weights, 1e-12, iters);
    ASSERT_EQ(fast.x.size(), slow.size());
    for (std::size_t i = 0; i < slow.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.x[i]), std::bit_cast<std::uint64_t>(slow[i]))
          << "iterations " << iters << " unknown " << i;
    }
    if (iters == 200) {
      EXPECT_TRUE(fast.converged);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(LmJacobian, CentralDifferences) {
  const ResidualFn fn = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] * x[0] + 3.0 * x[1]);
    out.push_back(x[0] == 2.0 ? 1.0 / 0.0 * 0.0 : 0.0);  // NaN at the centre only
    if (x[1] < 1.0) out.push_back(5.0);                  // missing on one side
  };
  const std::vector<double> x{2.0, 1.0};
  const std::vector<std::size_t> free{1, 0, 7};
  const auto j = jacobian(fn, x, free, 3);
  ASSERT_EQ(j.size(), 9u);
  EXPECT_NEAR(j[0], 3.0, 1e-6);   // d r0 / d x1
  EXPECT_NEAR(j[1], 4.0, 1e-6);   // d r0 / d x0
  EXPECT_EQ(j[2], 0.0);           // beyond the vector
  EXPECT_EQ(j[3], 0.0);           // r1 is 0 on both sides of x1... NaN centre never sampled
  EXPECT_EQ(j[6], -5.0 / 2e-7);   // only the minus side has r2
  EXPECT_EQ(j[7], 0.0);
}

TEST(LmJacobian, NonFiniteQuotientsAreStoredAsZero) {
  const ResidualFn fn = [](std::span<const double> x, std::vector<double>& out) {
    out.push_back(x[0] > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
  };
  const auto j = jacobian(fn, std::vector<double>{0.0}, iota(1), 1);
  EXPECT_EQ(j, std::vector<double>{0.0});
}

// ---------------------------------------------------------------------------

TEST(LmBalance, ScalesRowsThenColumns) {
  const std::vector<double> jac{3.0, 4.0, 0.0,   //
                                1e-13, 0.0, 0.0,  //
                                0.0, 2.0, 0.0};
  const auto rows = balanced_rows(jac, 4, 3);  // row 3 lies beyond the values
  ASSERT_EQ(rows.size(), 4u);
  // Rows: (0.6, 0.8, 0), 0, (0, 1, 0), 0; columns then scaled to unit norm.
  EXPECT_DOUBLE_EQ(rows[0][0], 1.0);
  EXPECT_DOUBLE_EQ(rows[0][1], 0.8 / std::sqrt(1.64));
  EXPECT_DOUBLE_EQ(rows[2][1], 1.0 / std::sqrt(1.64));
  EXPECT_EQ(rows[1], (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(rows[3], (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(LmRank, Table) {
  struct Case {
    std::vector<double> jac;
    std::size_t m, k, want;
  } cases[] = {
      {{1, 0, 1, 1e-9}, 2, 2, 1},          // the tiny column is balanced away
      {{}, 0, 3, 0},                       // no rows
      {{1, 2}, 2, 0, 0},                   // no columns
      {{1e-13, 0, 0, 1e-12}, 2, 2, 0},     // every row at most 1e-12
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 3, 3},
      {{1, 2, 3, 2, 4, 6, -1, -2, -3}, 3, 3, 1},
      {{1, 1, 0, 0, 1, 1, 1, 0, -1}, 3, 3, 2},  // row 3 = row 1 - row 2
      {{1, 0, 0, 1}, 1, 2, 1},             // fewer rows than the values hold
      {{1e8, 1, 1e8, 1}, 2, 2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(rank_qr(c.jac, c.m, c.k), c.want) << c.m << "x" << c.k;
}

TEST(LmQr, EqualCandidatesPivotOnTheEarlierRow) {
  const auto q = qr({{3.0, 4.0}, {4.0, 3.0}}, 1e-7, 1e-12);
  ASSERT_EQ(q.rank, 2u);
  EXPECT_EQ(q.reflectors[0], (std::vector<double>{8.0, 4.0}));
  EXPECT_EQ(q.reflectors[1][0], 0.0);
  // A negative leading entry takes the norm away from it.
  const auto n = qr({{-3.0, 4.0}}, 1e-7, 1e-12);
  EXPECT_EQ(n.reflectors[0], (std::vector<double>{-8.0, 4.0}));
  // Rows whose norm is not finite are never pivots.
  const auto inf = qr({{INFINITY, 0.0}, {0.0, 2.0}}, 1e-7, 1e-12);
  EXPECT_EQ(inf.rank, 1u);
  EXPECT_EQ(inf.reflectors[0], (std::vector<double>{2.0, 2.0}));
  // The relative threshold follows the first pivot.
  EXPECT_EQ(qr({{1.0, 0.0}, {0.0, 1e-8}}, 1e-7, 1e-12).rank, 1u);
  EXPECT_EQ(qr({{1.0, 0.0}, {0.0, 1e-6}}, 1e-7, 1e-12).rank, 2u);
  EXPECT_EQ(qr({}, 1e-7, 1e-12).rank, 0u);
}

TEST(LmNullSpace, WithoutRowsEveryUnitVector) {
  const auto ns = null_space({}, 0, 3);
  EXPECT_EQ(ns.rank, 0u);
  EXPECT_EQ(ns.basis, (Rows{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(LmSlotFreedom, CountsTheDirectionsThatMoveEachObject) {
  // Two points; the first is fixed, the second may only slide along x
  // (same y as the first).
  const std::vector<double> jac{1, 0, 0, 0,  //
                                0, 1, 0, 0,  //
                                0, -1, 0, 1};
  const auto ns = null_space(jac, 3, 4);
  ASSERT_EQ(ns.rank, 3u);
  const std::vector<SlotRange> slots{{0, 2}, {2, 2}, {4, 3}};
  EXPECT_EQ(slot_freedom(slots, iota(4), ns.basis), (std::vector<std::size_t>{0, 1, 0}));
  // Without the constraint on the second point it has two freedoms; a slot
  // whose unknowns are not free has none.
  const auto loose = null_space(std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0}, 2, 4);
  EXPECT_EQ(slot_freedom(slots, iota(4), loose.basis), (std::vector<std::size_t>{0, 2, 0}));
  const std::vector<std::size_t> only_first{0, 1};
  EXPECT_EQ(slot_freedom(slots, only_first, null_space({}, 0, 2).basis), (std::vector<std::size_t>{2, 0, 0}));
  EXPECT_EQ(slot_freedom(slots, iota(4), {}), (std::vector<std::size_t>{0, 0, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints::lm
