// Damped least-squares solving and rank analysis over plain double arrays.
//
// Call flow of solve():
//   evaluate residuals -> (already within tolerance? done) -> per iteration:
//     jacobian() -> A = J D J^T (column sparsity) -> up to 12 damped trials:
//       eliminate (B = A + mu*lambda*I) y = r -> x_t = x - D J^T y -> accept
//       when the cost falls, else raise the damping.
//
// Every loop keeps a fixed operation order (the build uses -ffp-contract=off),
// so a result is reproducible to the bit. Zero entries are skipped only where
// skipping provably leaves every value that is read later unchanged: the
// matrices built here never hold a negative zero, so x - 0 == x holds.
#include "constraints/lm.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kavrel::constraints::lm {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kTrialsPerIteration = 12;

// Largest absolute residual; a non-finite residual counts as +infinity.
double max_abs(const std::vector<double>& r) {
  double worst = 0.0;
  for (const double v : r) {
    const double a = std::isfinite(v) ? std::fabs(v) : kInf;
    if (a > worst) worst = a;
  }
  return worst;
}

double sum_squares(const std::vector<double>& r) {
  double s = 0.0;
  for (const double v : r) s += v * v;
  return s;
}

void evaluate(const ResidualFn& residuals, std::span<const double> x, std::vector<double>& out) {
  out.clear();
  residuals(x, out);
}

// Solves B y = rhs in place (B is m x m, row-major) by Gaussian elimination
// with partial pivoting. Returns false when a pivot is at most s * 1e-15 or
// the solution is not finite. On success rhs holds y.
bool eliminate(std::vector<double>& b, std::vector<double>& rhs, std::size_t m,
               std::vector<std::size_t>& pattern) {
  double s = 0.0;
  for (const double v : b) {
    const double a = std::fabs(v);
    if (a > s) s = a;
  }
  s = std::fmax(s, 1e-300);
  const double tiny = s * 1e-15;

  for (std::size_t c = 0; c < m; ++c) {
    std::size_t pivot = c;
    double best = std::fabs(b[c * m + c]);
    for (std::size_t row = c + 1; row < m; ++row) {
      const double a = std::fabs(b[row * m + c]);
      if (a > best) {
        best = a;
        pivot = row;
      }
    }
    if (best <= tiny) return false;
    if (pivot != c) {
      std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(c * m),
                       b.begin() + static_cast<std::ptrdiff_t>((c + 1) * m),
                       b.begin() + static_cast<std::ptrdiff_t>(pivot * m));
      std::swap(rhs[c], rhs[pivot]);
    }
    const double* prow = &b[c * m];
    // Columns right of the pivot where the pivot row is non-zero; subtracting
    // f * 0 would leave the target entry as it is.
    pattern.clear();
    for (std::size_t col = c + 1; col < m; ++col) {
      if (prow[col] != 0.0) pattern.push_back(col);
    }
    // A mostly full pivot row is cheaper to apply whole; either way gives
    // the same values.
    const bool dense = pattern.size() * 2 > m - c;
    const double diag = prow[c];
    for (std::size_t row = c + 1; row < m; ++row) {
      double* target = &b[row * m];
      const double f = target[c] / diag;
      if (f == 0.0) continue;
      if (dense) {
        for (std::size_t col = c + 1; col < m; ++col) target[col] -= f * prow[col];
      } else {
        for (const std::size_t col : pattern) target[col] -= f * prow[col];
      }
      rhs[row] -= f * rhs[c];
    }
  }

  for (std::size_t i = m; i-- > 0;) {
    const double* row = &b[i * m];
    double acc = rhs[i];
    for (std::size_t j = i + 1; j < m; ++j) acc -= row[j] * rhs[j];
    rhs[i] = acc / row[i];
  }
  return std::all_of(rhs.begin(), rhs.end(), [](double v) { return std::isfinite(v); });
}

// Indices of the non-zero entries of each Jacobian column, rows ascending.
std::vector<std::vector<std::size_t>> column_patterns(const std::vector<double>& jac, std::size_t m,
                                                      std::size_t k) {
  std::vector<std::vector<std::size_t>> cols(k);
  for (std::size_t i = 0; i < m; ++i) {
    const double* row = &jac[i * k];
    for (std::size_t j = 0; j < k; ++j) {
      if (row[j] != 0.0) cols[j].push_back(i);
    }
  }
  return cols;
}

double dot_from(const std::vector<double>& v, const std::vector<double>& row, std::size_t from) {
  const std::size_t common = std::min(v.size(), row.size());
  double s = 0.0;
  for (std::size_t e = from; e < common; ++e) s += v[e] * row[e];
  return s;
}

// row -= (2 (v . row) / vv) v over the common length. Entries of v before
// `from` are zero.
void reflect(const std::vector<double>& v, double vv, std::vector<double>& row, std::size_t from) {
  const double f = 2.0 * dot_from(v, row, from) / vv;
  if (f == 0.0) return;
  const std::size_t common = std::min(v.size(), row.size());
  for (std::size_t e = from; e < common; ++e) row[e] -= f * v[e];
}

}  // namespace

SolveResult solve(const ResidualFn& residuals, std::span<const double> start,
                  std::span<const std::size_t> free, std::span<const double> weights, double tol,
                  unsigned max_iterations) {
  SolveResult out{std::vector<double>(start.begin(), start.end()), false};
  std::vector<double>& x = out.x;
  const std::size_t n = x.size();

  std::vector<double> r;
  evaluate(residuals, x, r);
  const std::size_t m = r.size();
  if (m == 0 || max_abs(r) <= tol) {
    out.converged = true;
    return out;
  }
  if (m > kMaxResiduals || free.empty()) return out;

  const std::size_t k = free.size();
  std::vector<double> d(k);
  for (std::size_t j = 0; j < k; ++j) {
    const double w = free[j] < weights.size() ? weights[free[j]] : 1.0;
    d[j] = 1.0 / std::fmax(w, 1e-12);
  }
  double cost = sum_squares(r);
  double lambda = 1e-10;

  std::vector<double> a(m * m);
  std::vector<double> b(m * m);
  std::vector<double> y(m);
  std::vector<double> xt(n);
  std::vector<double> rt;
  std::vector<std::size_t> pattern;
  pattern.reserve(m);

  for (unsigned iter = 0; iter < max_iterations; ++iter) {
    const std::vector<double> jac = jacobian(residuals, x, free, m);
    const auto cols = column_patterns(jac, m, k);

    // A = J D J^T over the upper triangle, summed over columns in order; a
    // zero Jacobian entry would only add zero.
    std::fill(a.begin(), a.end(), 0.0);
    for (std::size_t j = 0; j < k; ++j) {
      const auto& rows = cols[j];
      for (std::size_t p = 0; p < rows.size(); ++p) {
        const double ja = jac[rows[p] * k + j];
        double* arow = &a[rows[p] * m];
        for (std::size_t q = p; q < rows.size(); ++q) {
          arow[rows[q]] += ja * jac[rows[q] * k + j] * d[j];
        }
      }
    }
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t jj = i + 1; jj < m; ++jj) a[jj * m + i] = a[i * m + jj];
    }
    double mu = 1e-12;
    for (std::size_t i = 0; i < m; ++i) mu = std::fmax(mu, a[i * m + i]);

    bool accepted = false;
    for (int trial = 0; trial < kTrialsPerIteration && !accepted; ++trial) {
      b = a;
      const double damp = mu * lambda;
      for (std::size_t i = 0; i < m; ++i) b[i * m + i] += damp;
      for (std::size_t i = 0; i < m; ++i) y[i] = i < r.size() ? r[i] : 0.0;

      bool ok = eliminate(b, y, m, pattern);
      if (ok) {
        std::copy(x.begin(), x.end(), xt.begin());
        for (std::size_t j = 0; j < k; ++j) {
          if (free[j] >= n) continue;
          double s = 0.0;
          for (const std::size_t i : cols[j]) s += jac[i * k + j] * y[i];
          xt[free[j]] -= d[j] * s;
        }
        evaluate(residuals, xt, rt);
        const double cost_t = sum_squares(rt);
        ok = std::isfinite(cost_t) && cost_t < cost;
        if (ok) {
          std::swap(x, xt);
          std::swap(r, rt);
          cost = cost_t;
          lambda = std::fmax(lambda * 0.1, 1e-15);
          accepted = true;
        }
      }
      if (!ok) lambda *= 10.0;
    }
    if (max_abs(r) <= tol) {
      out.converged = true;
      return out;
    }
    if (!accepted) break;
  }
  out.converged = max_abs(r) <= tol;
  return out;
}

std::vector<double> jacobian(const ResidualFn& residuals, std::span<const double> x,
                             std::span<const std::size_t> free, std::size_t m) {
  const std::size_t k = free.size();
  std::vector<double> jac(m * k, 0.0);
  std::vector<double> work(x.begin(), x.end());
  std::vector<double> plus;
  std::vector<double> minus;
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t idx = free[j];
    if (idx >= work.size()) continue;
    const double orig = work[idx];
    const double h = 1e-7 * std::fmax(std::fabs(orig), 1.0);
    work[idx] = orig + h;
    evaluate(residuals, work, plus);
    work[idx] = orig - h;
    evaluate(residuals, work, minus);
    work[idx] = orig;
    const double two_h = 2.0 * h;
    for (std::size_t i = 0; i < m; ++i) {
      const double p = i < plus.size() ? plus[i] : 0.0;
      const double q = i < minus.size() ? minus[i] : 0.0;
      const double v = (p - q) / two_h;
      jac[i * k + j] = std::isfinite(v) ? v : 0.0;
    }
  }
  return jac;
}

Rows balanced_rows(std::span<const double> jac, std::size_t m, std::size_t k) {
  Rows rows(m, std::vector<double>(k, 0.0));
  for (std::size_t i = 0; i < m; ++i) {
    std::vector<double>& row = rows[i];
    if (k > 0 && i < jac.size() / k) {
      std::copy_n(jac.begin() + static_cast<std::ptrdiff_t>(i * k), k, row.begin());
    }
    double ss = 0.0;
    for (const double v : row) ss += v * v;
    const double norm = std::sqrt(ss);
    const double f = std::isfinite(norm) && norm > 1e-12 ? 1.0 / norm : 0.0;
    for (double& v : row) v *= f;
  }
  for (std::size_t j = 0; j < k; ++j) {
    double ss = 0.0;
    for (const auto& row : rows) ss += row[j] * row[j];
    const double norm = std::sqrt(ss);
    const double f = std::isfinite(norm) && norm > 1e-6 ? 1.0 / norm : 0.0;
    for (auto& row : rows) row[j] *= f;
  }
  return rows;
}

QrResult qr(Rows rows, double rel, double abs) {
  QrResult out;
  const std::size_t p = rows.size();
  if (p == 0) return out;
  const std::size_t c = rows[0].size();
  double first_pivot = 0.0;

  for (std::size_t t = 0; t < std::min(p, c); ++t) {
    // Tail norms are recomputed from the reflected rows at every step rather
    // than downdated, which would lose the small ones to cancellation.
    std::size_t best = p;
    double best_sq = 0.0;
    for (std::size_t i = t; i < p; ++i) {
      double sq = 0.0;
      const auto& row = rows[i];
      for (std::size_t e = t; e < row.size(); ++e) sq += row[e] * row[e];
      if (!std::isfinite(sq)) continue;
      if (best == p || sq > best_sq) {
        best = i;
        best_sq = sq;
      }
    }
    if (best == p) break;  // every remaining row is non-finite
    const double norm = std::sqrt(std::fmax(best_sq, 0.0));
    if (t == 0) first_pivot = norm;
    const double threshold = t == 0 ? abs : std::fmax(rel * first_pivot, abs);
    if (norm <= threshold) break;
    std::swap(rows[t], rows[best]);

    std::vector<double> v(c, 0.0);
    const auto& prow = rows[t];
    for (std::size_t e = t; e < c && e < prow.size(); ++e) v[e] = prow[e];
    v[t] = v[t] >= 0.0 ? v[t] + norm : v[t] - norm;
    double vv = 0.0;
    for (std::size_t e = t; e < c; ++e) vv += v[e] * v[e];
    if (!(vv > 0.0)) break;

    for (std::size_t i = t; i < p; ++i) reflect(v, vv, rows[i], t);
    out.reflectors.push_back(std::move(v));
  }
  out.rank = out.reflectors.size();
  return out;
}

std::size_t rank_qr(std::span<const double> jac, std::size_t m, std::size_t k) {
  if (m == 0 || k == 0) return 0;
  return qr(balanced_rows(jac, m, k), 1e-7, 1e-12).rank;
}

NullSpace null_space(std::span<const double> jac, std::size_t m, std::size_t k) {
  NullSpace out;
  Rows reflectors;
  if (m > 0) {
    QrResult q = qr(balanced_rows(jac, m, k), 1e-7, 1e-12);
    out.rank = q.rank;
    reflectors = std::move(q.reflectors);
  }
  std::vector<double> vv(reflectors.size());
  for (std::size_t i = 0; i < reflectors.size(); ++i) {
    double s = 0.0;
    for (const double e : reflectors[i]) s += e * e;
    vv[i] = s;
  }
  for (std::size_t t = out.rank; t < k; ++t) {
    std::vector<double> e(k, 0.0);
    e[t] = 1.0;
    for (std::size_t i = reflectors.size(); i-- > 0;) {
      if (!(vv[i] > 0.0)) continue;
      reflect(reflectors[i], vv[i], e, 0);
    }
    out.basis.push_back(std::move(e));
  }
  return out;
}

std::vector<std::size_t> slot_freedom(std::span<const SlotRange> slots,
                                      std::span<const std::size_t> free, const Rows& basis) {
  std::vector<std::size_t> out;
  out.reserve(slots.size());
  std::vector<std::size_t> positions;
  for (const SlotRange& slot : slots) {
    positions.clear();
    for (std::size_t j = 0; j < free.size(); ++j) {
      if (free[j] >= slot.offset && free[j] - slot.offset < slot.len) positions.push_back(j);
    }
    if (positions.empty() || basis.empty()) {
      out.push_back(0);
      continue;
    }
    Rows rows;
    rows.reserve(basis.size());
    for (const auto& vec : basis) {
      std::vector<double> row(positions.size());
      for (std::size_t q = 0; q < positions.size(); ++q) {
        row[q] = positions[q] < vec.size() ? vec[positions[q]] : 0.0;
      }
      rows.push_back(std::move(row));
    }
    out.push_back(qr(std::move(rows), 0.0, 1e-6).rank);
  }
  return out;
}

}  // namespace kavrel::constraints::lm
