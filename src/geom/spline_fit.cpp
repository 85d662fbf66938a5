// Fit options, and fitting splines through points: parameters, knot vectors,
// interpolation, least squares, periodic and cornered fits.
#include "geom/spline_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "geom/spline.hpp"
#include "geom/spline_detail.hpp"
#include "geom/spline_solve.hpp"

namespace kavrel::geom {

// [SECTION] Options

std::optional<KnotParam> parse_knot_param(std::string_view text) {
  struct Name {
    std::string_view text;
    KnotParam kind;
  };
  // Accepts a digit, a letter or a full word for each kind. Matching ignores case and surrounding
  // white space but needs the whole name, so a mere prefix such as "cho" gives no value.
  static constexpr std::array<Name, 12> kNames{{
      {"0", KnotParam::Chord},
      {"c", KnotParam::Chord},
      {"chord", KnotParam::Chord},
      {"1", KnotParam::SqrtChord},
      {"s", KnotParam::SqrtChord},
      {"sqrt", KnotParam::SqrtChord},
      {"squareroot", KnotParam::SqrtChord},
      {"square root", KnotParam::SqrtChord},
      {"centripetal", KnotParam::SqrtChord},
      {"2", KnotParam::Uniform},
      {"u", KnotParam::Uniform},
      {"uniform", KnotParam::Uniform},
  }};
  const std::string_view t = trim_white_space(text);
  for (const Name& n : kNames) {
    if (ascii_iequals(t, n.text)) return n.kind;
  }
  return std::nullopt;
}

std::string_view knot_param_name(KnotParam k) noexcept {
  switch (k) {
    case KnotParam::Chord:
      return "Chord";
    case KnotParam::SqrtChord:
      return "SqrtChord";
    case KnotParam::Uniform:
      return "Uniform";
  }
  // Reached for a value outside the enumerators, which is then named like the first kind.
  return "Chord";
}

// Brings tangents to unit length, which open_fit relies on when it scales them by the length of
// the polygon.
FitOptions FitOptions::sanitized() const noexcept {
  FitOptions o = *this;
  for (std::optional<Vec2>* t : {&o.start_tangent, &o.end_tangent}) {
    if (!*t) continue;
    const Vec2 v = **t;
    // A tangent that is not finite or is too short to have a direction is dropped, and the fit
    // then treats that end as free.
    if (!v.is_finite() || !(v.length() > kBulgeTol)) {
      t->reset();
      continue;
    }
    *t = v.unit();
  }
  // Zero selects interpolation in the fits, so an unusable tolerance turns least squares off.
  if (!std::isfinite(o.tolerance) || o.tolerance < 0) o.tolerance = 0;
  return o;
}

// [SECTION] Dense solver

namespace spline {

// Accepts a dense square system and hands it to the sparse solver. A row of the wrong length or a
// right side of another size gives no value.
std::optional<std::vector<double>> solve(std::vector<std::vector<double>> rows, std::vector<double> rhs) {
  const std::size_t n = rows.size();
  if (rhs.size() != n) return std::nullopt;
  std::vector<detail::SparseRow> sparse(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (rows[i].size() != n) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      if (rows[i][k] == 0) continue;
      sparse[i].cols.push_back(k);
      sparse[i].vals.push_back(rows[i][k]);
    }
  }
  // The dense copy is no longer needed, so its memory is released before the solver runs.
  rows.clear();
  std::vector<std::vector<double>> b;
  b.push_back(std::move(rhs));
  auto x = detail::solve_rows(std::move(sparse), std::move(b));
  if (!x) return std::nullopt;
  return std::move(x->front());
}

}  // namespace spline

namespace spline_fit {

namespace {

using spline::detail::SparseRow;

constexpr std::size_t kMaxKinkedPoints = 20000;
// The search for a control point count runs from 4 to one below the number of points, so five
// points are the fewest that leave it a candidate.
constexpr std::size_t kMinLsqPoints = 5;
// Least squares builds a dense square matrix for each count tried, so larger inputs go straight to
// interpolation.
constexpr std::size_t kMaxLsqPoints = 300;

// Control points of a fit: x and y solved together (same matrix, same
// pivots), no value when singular or not finite.
std::optional<std::vector<Vec2>> solve_points(std::vector<SparseRow> rows, std::vector<double> xs,
                                              std::vector<double> ys) {
  // Both coordinates travel as two right sides of one system, so the matrix is eliminated once.
  std::vector<std::vector<double>> rhs;
  rhs.push_back(std::move(xs));
  rhs.push_back(std::move(ys));
  auto sol = spline::detail::solve_rows(std::move(rows), std::move(rhs));
  if (!sol) return std::nullopt;
  std::vector<Vec2> out;
  out.reserve((*sol)[0].size());
  for (std::size_t i = 0; i < (*sol)[0].size(); ++i) {
    const Vec2 p{(*sol)[0][i], (*sol)[1][i]};
    if (!p.is_finite()) return std::nullopt;
    out.push_back(p);
  }
  return out;
}

// Dense normal-equation matrix to sparse rows (zeros are never stored).
std::vector<SparseRow> to_rows(const std::vector<double>& m, std::size_t n) {
  std::vector<SparseRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      // The matrix is stored row by row, so entry (i, k) sits at i * n + k. Columns come out in
      // ascending order.
      const double v = m[i * n + k];
      if (v == 0) continue;
      rows[i].cols.push_back(k);
      rows[i].vals.push_back(v);
    }
  }
  return rows;
}

// Basis values at t: span and degree + 1 values.
std::size_t basis_at(std::span<const double> knots, std::size_t count, std::size_t p, double t, double* out) {
  // The values written to out belong to the control points span - p to span, and the callers map
  // them to columns that way. The caller must provide room for p + 1 values.
  const std::size_t span = spline::find_span(knots, count, p, t);
  spline::detail::BasisScratch scratch(p);
  spline::detail::basis_into(span, p, knots, t, out, scratch.left(), scratch.right());
  return span;
}

Spline make(std::uint64_t degree, std::vector<double> knots, std::vector<Vec2> control) {
  Spline s;
  s.degree = degree;
  s.knots = std::move(knots);
  s.control = std::move(control);
  return s;
}

// Sets up one equation per point and one per given tangent, which matches the number of control
// points interp_knots provides for: four points with a start tangent give five equations for the
// five control points of a cubic. The parameters must run from 0 to 1.
std::optional<Spline> interpolate(std::span<const Vec2> pts, std::span<const double> u,
                                  const std::optional<Vec2>& t0, const std::optional<Vec2>& t1) {
  auto [degree, knots] = interp_knots(u, t0.has_value(), t1.has_value());
  const auto p = static_cast<std::size_t>(degree);
  const std::size_t nn = knots.size() - p - 1;
  const std::size_t n = pts.size();
  std::vector<SparseRow> rows(nn);
  std::vector<double> xs(nn, 0.0);
  std::vector<double> ys(nn, 0.0);
  std::array<double, 4> nb{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t span = basis_at(knots, nn, p, u[i], nb.data());
    // At u[i] just these p + 1 basis functions can be nonzero, so the row stays short.
    for (std::size_t j = 0; j <= p; ++j) rows[i].add(span - p + j, nb[j]);
    xs[i] = pts[i].x;
    ys[i] = pts[i].y;
  }
  const double pd = static_cast<double>(p);
  std::size_t r = n;
  if (t0) {
    // On a clamped curve starting at 0 the derivative there is p / knots[p + 1] times (P1 - P0),
    // and the row states that this equals t0. The floor on d avoids a division by zero when the
    // first inner knot coincides with the start.
    double d = p + 1 < knots.size() ? knots[p + 1] : 1.0;
    if (d < kBulgeTol) d = kBulgeTol;
    rows[r].add(0, -(pd / d));
    rows[r].add(1, pd / d);
    xs[r] = t0->x;
    ys[r] = t0->y;
    ++r;
  }
  if (t1) {
    // The same relation at the other end, where the last inner knot and the domain end 1 set the
    // distance.
    double d = 1 - knots[nn - 1];
    if (d < kBulgeTol) d = kBulgeTol;
    rows[r].add(nn - 2, -(pd / d));
    rows[r].add(nn - 1, pd / d);
    xs[r] = t1->x;
    ys[r] = t1->y;
  }
  auto ctrl = solve_points(std::move(rows), std::move(xs), std::move(ys));
  if (!ctrl) return std::nullopt;
  return make(degree, std::move(knots), std::move(*ctrl));
}

// Measures each point against the curve at its own parameter, not at the nearest place on the
// curve, so the true distance can be smaller than the one tested. The negated comparison makes a
// NaN distance fail.
bool within(const Spline& s, std::span<const Vec2> pts, std::span<const double> u, double tol) {
  if (!s.is_valid()) return false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!(spline::detail::eval_valid(s, u[i]).dist(pts[i]) <= tol)) return false;
  }
  return true;
}

// Fewest control points (4 … n - 1) within the tolerance, by binary search.
template <class Candidate>
std::optional<Spline> search_count(std::size_t hi_count, Candidate&& candidate) {
  // A failure at c rules out the smaller counts and a success rules out the larger ones, so the
  // result relies on fits improving with more points. With hi_count 9 it tries 6 first, then 4 if
  // that passes, then 5 if 4 fails. Since c is at least 4, hi = c - 1 cannot wrap.
  std::size_t lo = 4;
  std::size_t hi = hi_count;
  std::optional<Spline> best;
  while (lo <= hi) {
    const std::size_t c = (lo + hi) / 2;
    std::optional<Spline> s = candidate(c);
    if (!s) {
      lo = c + 1;
    } else {
      best = std::move(s);
      hi = c - 1;
    }
  }
  return best;
}

// Least-squares cubic with c control points. The end points, and their neighbours when tangents
// are given, are fixed beforehand, and the rest solve the normal equations. No value means that c
// does not meet the tolerance or the system is singular, and search_count then tries a larger
// count.
std::optional<Spline> lsq_candidate(std::span<const Vec2> pts, std::span<const double> u,
                                    const std::optional<Vec2>& t0, const std::optional<Vec2>& t1, double tol,
                                    std::size_t c) {
  const std::size_t n = pts.size();
  std::vector<double> knots = lsq_knots(u, c, 3);
  std::vector<Vec2> q(c);
  std::vector<bool> fixed(c, false);
  q[0] = pts[0];
  q[c - 1] = pts[n - 1];
  fixed[0] = fixed[c - 1] = true;
  if (t0) {
    // Solves the end derivative 3 / knots[4] * (q1 - q0) = t0 for q1. The tangent is therefore met
    // exactly and takes no part in the minimisation.
    q[1] = pts[0] + *t0 * knots[4] / 3;
    fixed[1] = true;
  }
  if (t1) {
    q[c - 2] = pts[n - 1] - *t1 * (1 - knots[c - 1]) / 3;
    fixed[c - 2] = true;
  }
  // Maps a control point to its unknown, with c marking a fixed one. With c = 6 and a start
  // tangent, points 0, 1 and 5 are fixed and points 2, 3, 4 become unknowns 0, 1, 2.
  std::vector<std::size_t> free_index(c, c);
  std::size_t nfree = 0;
  for (std::size_t k = 0; k < c; ++k) {
    if (!fixed[k]) free_index[k] = nfree++;
  }
  // With four control points and both tangents nothing is left to solve, and the curve is just
  // tested against the tolerance.
  if (nfree > 0) {
    std::vector<double> m(nfree * nfree, 0.0);
    std::vector<double> xs(nfree, 0.0);
    std::vector<double> ys(nfree, 0.0);
    std::array<double, 4> nb{};
    // The first and last points are skipped because the fixed end control points already reproduce
    // them.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const std::size_t span = basis_at(knots, c, 3, u[i], nb.data());
      const std::size_t first = span - 3;
      Vec2 sum{0, 0};
      for (std::size_t j = 0; j < 4; ++j) {
        // The share of the fixed control points is known, so it is subtracted from the data and
        // the unknowns fit what remains.
        if (fixed[first + j]) sum += q[first + j] * nb[j];
      }
      const Vec2 res = pts[i] - sum;
      for (std::size_t ja = 0; ja < 4; ++ja) {
        const std::size_t a = free_index[first + ja];
        if (a == c) continue;
        for (std::size_t jb = 0; jb < 4; ++jb) {
          const std::size_t b = free_index[first + jb];
          if (b == c) continue;
          // Adds this point's share of the product of the transposed basis matrix with the matrix
          // itself; xs and ys receive the matching right side.
          m[a * nfree + b] += nb[ja] * nb[jb];
        }
        xs[a] += nb[ja] * res.x;
        ys[a] += nb[ja] * res.y;
      }
    }
    auto sol = solve_points(to_rows(m, nfree), std::move(xs), std::move(ys));
    if (!sol) return std::nullopt;
    for (std::size_t k = 0; k < c; ++k) {
      if (free_index[k] != c) q[k] = (*sol)[free_index[k]];
    }
  }
  Spline s = make(3, std::move(knots), std::move(q));
  if (!within(s, pts, u, tol)) return std::nullopt;
  return s;
}

// The periodic cubic whose c control points (wrapped by three) best fit the
// m points; interpolation when c = m and s = u.
std::optional<Spline> periodic_solve(std::span<const Vec2> pts, std::size_t m, std::span<const double> u,
                                     std::span<const double> s, std::size_t c, bool least_squares) {
  // The curve has c + 3 control points but just c unknowns, since the last three repeat the first
  // three. For c = 5 that makes 8 control points and 12 knots.
  std::vector<double> knots = periodic_knots(s, c, 3);
  std::array<double, 4> nb{};
  // Row entries of fit point i: (column, value), wrapped columns summed.
  const auto row_of = [&](std::size_t i, SparseRow& row) {
    const std::size_t span = basis_at(knots, c + 3, 3, u[i], nb.data());
    // The remainder maps a repeated control point back to its original. With c = 3 the four basis
    // values fall on three columns, so one column receives two of them.
    for (std::size_t j = 0; j < 4; ++j) row.add((span - 3 + j) % c, nb[j]);
  };
  std::vector<SparseRow> rows;
  std::vector<double> xs(c, 0.0);
  std::vector<double> ys(c, 0.0);
  if (least_squares) {
    std::vector<double> mat(c * c, 0.0);
    SparseRow r;
    for (std::size_t i = 0; i < m; ++i) {
      // The row is reused between points, so entries of the previous point must be cleared first.
      r.cols.clear();
      r.vals.clear();
      row_of(i, r);
      for (std::size_t a = 0; a < r.cols.size(); ++a) {
        for (std::size_t b = 0; b < r.cols.size(); ++b) mat[r.cols[a] * c + r.cols[b]] += r.vals[a] * r.vals[b];
        xs[r.cols[a]] += r.vals[a] * pts[i].x;
        ys[r.cols[a]] += r.vals[a] * pts[i].y;
      }
    }
    rows = to_rows(mat, c);
  } else {
    // One row per point fills the square system because m equals c in this branch.
    rows.resize(c);
    for (std::size_t i = 0; i < m; ++i) {
      row_of(i, rows[i]);
      xs[i] = pts[i].x;
      ys[i] = pts[i].y;
    }
  }
  auto ctrl = solve_points(std::move(rows), std::move(xs), std::move(ys));
  if (!ctrl) return std::nullopt;
  // Appending the first three control points, together with the periodic knots, makes the end of
  // the curve run into its start smoothly.
  for (std::size_t k = 0; k < 3; ++k) ctrl->push_back((*ctrl)[k]);
  return make(3, std::move(knots), std::move(*ctrl));
}

// Raises a single Bézier piece of degree below 3 to a cubic over the same
// domain.
std::optional<Spline> as_cubic(Spline piece) {
  // A cubic passes through untouched, even one with several spans. Lower degrees must consist of a
  // single piece, because the elevation below works on one Bézier polygon.
  if (piece.degree == 3) return piece;
  if (!(piece.degree < 4 && piece.control.size() == piece.degree + 1)) return std::nullopt;
  const auto [lo, hi] = piece.domain();
  std::vector<Vec2> r = std::move(piece.control);
  while (r.size() < 4) {
    const std::size_t d = r.size() - 1;
    const double d1 = static_cast<double>(d + 1);
    std::vector<Vec2> q;
    q.reserve(d + 2);
    // One step of degree elevation, where new point i is a * r[i - 1] + (1 - a) * r[i] with a = i
    // / (d + 1). The values 0, 3 of a line become 0, 1.5, 3 and then 0, 1, 2, 3. The two ends are
    // handled apart because r[i - 1] or r[i] does not exist there.
    for (std::size_t i = 0; i <= d + 1; ++i) {
      const double a = static_cast<double>(i) / d1;
      if (i == 0) {
        q.push_back(r[0] * (1 - a));
      } else if (i == d + 1) {
        q.push_back(r[d] * a);
      } else {
        q.push_back(r[i - 1] * a + r[i] * (1 - a));
      }
    }
    r = std::move(q);
  }
  return make(3, {lo, lo, lo, lo, hi, hi, hi, hi}, std::move(r));
}

}  // namespace

// [SECTION] Building blocks

std::pair<std::vector<Vec2>, std::vector<bool>> kinks(std::span<const Vec2> points, bool closed) {
  // Removes consecutive repeats and flags the point that was repeated, which is how the input
  // marks a corner: A B B C gives A B C with B flagged. The two vectors have equal length.
  std::vector<Vec2> kept;
  std::vector<bool> flags;
  for (const Vec2& p : points) {
    // Compares with the last kept point, so a run of repeats collapses into one.
    if (!kept.empty() && kept.back().dist(p) <= kBulgeTol) {
      flags.back() = true;
      continue;
    }
    kept.push_back(p);
    flags.push_back(false);
  }
  // On a closed input the last point may repeat the first. It is dropped, and a corner marked on
  // it moves to the first point, which now stands for both.
  if (closed && kept.size() > 3 && kept.back().dist(kept.front()) <= kBulgeTol) {
    const bool f = flags.back();
    kept.pop_back();
    flags.pop_back();
    if (f) flags.front() = true;
  }
  return {std::move(kept), std::move(flags)};
}

// Assigns increasing parameters scaled to 0 to 1. With chord lengths 3 and 1 the result is 0,
// 0.75, 1. A closed run returns one more value than there are points, the last belonging to the
// return to the first point.
std::vector<double> params(std::span<const Vec2> points, std::size_t count, KnotParam kind, bool closed) {
  count = std::min(count, points.size());
  const std::size_t n = closed ? count + 1 : count;
  std::vector<double> u;
  if (n == 0) return u;
  u.reserve(n);
  u.push_back(0.0);
  for (std::size_t i = 1; i < n; ++i) {
    // The remainder takes effect just for the closing step of a closed run, where i equals count.
    const double d = points[i - 1].dist(points[i % count]);
    double step = 1.0;
    switch (kind) {
      case KnotParam::Chord:
        // The floor keeps neighbouring parameters apart even for coinciding points, which would
        // otherwise give equal rows in the interpolation matrix.
        step = std::max(d, kBulgeTol);
        break;
      case KnotParam::SqrtChord:
        step = std::max(std::sqrt(d), kBulgeTol);
        break;
      case KnotParam::Uniform:
        step = 1.0;
        break;
    }
    u.push_back(u.back() + step);
  }
  // A single point has total 0, and the floor avoids 0 / 0.
  const double total = std::max(u.back(), kDivTol);
  for (double& v : u) v /= total;
  return u;
}

std::pair<std::uint64_t, std::vector<double>> interp_knots(std::span<const double> u, bool start_tangent,
                                                           bool end_tangent) {
  // Each tangent adds one condition and so one control point. Two conditions give a line, three a
  // parabola and four or more a cubic.
  const std::size_t c = u.size() + (start_tangent ? 1 : 0) + (end_tangent ? 1 : 0);
  const std::size_t p = c <= 2 ? 1 : (c == 3 ? 2 : 3);
  std::vector<double> v;
  v.reserve(c);
  // A tangent doubles the end parameter, which makes room in the averaging below for its extra
  // control point.
  if (start_tangent && !u.empty()) v.push_back(u.front());
  v.insert(v.end(), u.begin(), u.end());
  if (end_tangent && !u.empty()) v.push_back(u.back());
  std::vector<double> knots(p + 1, 0.0);
  // Each inner knot is the mean of p consecutive parameters, which keeps knots and data
  // interleaved so that the system can be solved. For 0, 0.25, 0.5, 0.75, 1 and degree 3 there is
  // one inner knot, 0.5. The bound is written as a sum because a subtraction could wrap for short
  // input.
  for (std::size_t j = 1; j + p + 1 <= v.size(); ++j) {
    double sum = 0.0;
    for (std::size_t i = j; i < j + p; ++i) sum += v[i];
    knots.push_back(sum / static_cast<double>(p));
  }
  knots.insert(knots.end(), p + 1, 1.0);
  return {p, std::move(knots)};
}

std::vector<double> lsq_knots(std::span<const double> u, std::size_t c, std::uint64_t degree) {
  const auto p = static_cast<std::size_t>(degree);
  std::vector<double> knots(p + 1, 0.0);
  const std::size_t m = u.size();
  // Spreads the inner knots so that the spans hold about equally many parameters. For 0, 0.25,
  // 0.5, 0.75, 1 with c = 5 and degree 3, d is 2.5, so i is 2, a is 0.5 and the one inner knot
  // lies halfway between 0.25 and 0.5, at 0.375.
  const double d = static_cast<double>(m) / static_cast<double>(c > p ? c - p : 1);
  for (std::size_t j = 1; j + p + 1 <= c; ++j) {
    const double x = static_cast<double>(j) * d;
    // Keeps both i - 1 and i within the parameters when there are at least two. The checks on lo
    // and hi below cover shorter input.
    const std::size_t i = std::clamp<std::size_t>(saturating_cast<std::size_t>(std::floor(x)), 1,
                                                  std::max<std::size_t>(m, 2) - 1);
    const double a = x - static_cast<double>(i);
    const double lo = i - 1 < m ? u[i - 1] : 0.0;
    const double hi = i < m ? u[i] : lo;
    knots.push_back((1 - a) * lo + a * hi);
  }
  knots.insert(knots.end(), p + 1, 1.0);
  return knots;
}

// Continues the parameters by p knots on either side of one period of length 1, so that basis
// functions reaching over the seam match. Fewer than count parameters give an empty vector.
std::vector<double> periodic_knots(std::span<const double> u, std::size_t count, std::uint64_t degree) {
  const std::size_t m = std::max<std::size_t>(count, 1);
  if (u.size() < m) return {};
  const auto p = static_cast<std::ptrdiff_t>(degree);
  const auto mm = static_cast<std::ptrdiff_t>(m);
  std::vector<double> knots;
  knots.reserve(m + 2 * static_cast<std::size_t>(p) + 1);
  for (std::ptrdiff_t j = 0; j <= mm + 2 * p; ++j) {
    const std::ptrdiff_t q = j - p;
    std::ptrdiff_t r = q % mm;
    std::ptrdiff_t f = q / mm;
    // Integer division truncates towards zero, so a negative q needs correcting to a floor. With m
    // = 4 and q = -1, r becomes 3 and f becomes -1, and u[3] = 0.75 yields the knot -0.25.
    if (r < 0) {
      r += mm;
      f -= 1;
    }
    knots.push_back(u[static_cast<std::size_t>(r)] + static_cast<double>(f));
  }
  return knots;
}

// [SECTION] Fits

Spline open_fit(std::span<const Vec2> pts, const FitOptions& o) {
  const std::size_t n = pts.size();
  const std::vector<Vec2> given(pts.begin(), pts.end());
  if (n < 2) {
    // There is no curve through fewer than two points, so the record merely carries what was
    // given.
    Spline s = make(1, {0, 0, 1, 1}, given);
    s.fit = given;
    return s;
  }
  if (n == 2 && !o.start_tangent && !o.end_tangent) {
    Spline s = Spline::from_control(given, 1);
    s.fit = given;
    return s;
  }
  const std::vector<double> u = params(pts, n, o.knots, /*closed=*/false);
  const double len = std::max(spline::detail::polygon_length(pts), kBulgeTol);
  std::optional<Vec2> t0;
  std::optional<Vec2> t1;
  // The parameter runs from 0 to 1 over the whole curve, so a derivative has about the size of the
  // curve's length. A unit tangent (1, 0) on a polygon of length 10 becomes (10, 0).
  if (o.start_tangent) t0 = *o.start_tangent * len;
  if (o.end_tangent) t1 = *o.end_tangent * len;
  std::optional<Spline> result;
  if (o.tolerance > 0 && n >= kMinLsqPoints && n <= kMaxLsqPoints) {
    // Tries fewer control points than there are points, as an equal count would be interpolation
    // anyway.
    result = search_count(n - 1, [&](std::size_t c) { return lsq_candidate(pts, u, t0, t1, o.tolerance, c); });
  }
  if (!result) result = interpolate(pts, u, t0, t1);
  // Last resort when the system has no usable solution: the points themselves serve as control
  // points, so the curve follows them without passing through the inner ones in general.
  if (!result) result = Spline::from_control(given, std::min<std::size_t>(n - 1, 3));
  result->fit = given;
  return *result;
}

Spline closed_fit(std::span<const Vec2> pts, KnotParam kind, double tolerance) {
  const std::size_t a = pts.size();
  std::optional<Spline> result;
  std::size_t m = a;
  if (a >= 3) {
    // A closing point that repeats the first would give the system two rows for the same place, so
    // it is left out when at least three points remain.
    if (a >= 4 && pts[a - 1].dist(pts[0]) <= kBulgeTol) m = a - 1;
    const std::vector<double> u = params(pts, m, kind, /*closed=*/true);
    if (tolerance > 0 && m >= kMinLsqPoints && m <= kMaxLsqPoints) {
      result = search_count(m - 1, [&](std::size_t c) -> std::optional<Spline> {
        // Picks c + 1 knots at even steps through the list of m + 1 parameters. With m = 8 and c =
        // 4 these are u[0], u[2], u[4], u[6] and u[8].
        std::vector<double> s(c + 1);
        for (std::size_t i = 0; i <= c; ++i) {
          const double x = static_cast<double>(m) * static_cast<double>(i) / static_cast<double>(c);
          // At the last step x equals m. Limiting k to m - 1 keeps u[k + 1] inside the vector, and
          // f = 1 then selects u[m].
          const std::size_t k = std::min(saturating_cast<std::size_t>(x), m - 1);
          const double f = x - static_cast<double>(k);
          s[i] = (1 - f) * u[k] + f * u[k + 1];
          // Knots that nearly coincide would degrade the basis, so this count is refused before
          // solving.
          if (i > 0 && !(s[i] - s[i - 1] > kBulgeTol)) return std::nullopt;
        }
        std::optional<Spline> cand = periodic_solve(pts, m, u, s, c, /*least_squares=*/true);
        if (!cand || !within(*cand, pts.first(m), u, tolerance)) return std::nullopt;
        return cand;
      });
    }
    // Interpolation uses the parameters themselves as knots, one control point per point.
    if (!result) result = periodic_solve(pts, m, u, u, m, /*least_squares=*/false);
  }
  if (result) {
    result->fit.assign(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(m));
    result->closed = true;
    return *result;
  }
  // Taken for fewer than three points or when no periodic solution exists: an open fit through the
  // points with the first repeated, still marked as closed.
  std::vector<Vec2> loop(pts.begin(), pts.end());
  if (!loop.empty()) loop.push_back(loop.front());
  FitOptions o;
  o.knots = kind;
  Spline s = open_fit(loop, o);
  // Replaces the list stored by open_fit, which includes the closing point added here.
  s.fit.assign(pts.begin(), pts.end());
  s.closed = true;
  return s;
}

// Fits the stretches between corners separately and joins them into one cubic. No value means
// there is no corner to honour or a piece could not be built, and fit_with then falls back to the
// smooth fits.
std::optional<Spline> kinked_fit(std::span<const Vec2> points, bool closed, const FitOptions& options) {
  if (points.size() > kMaxKinkedPoints) return std::nullopt;
  auto [pts, flags] = kinks(points, closed);
  if (pts.size() < 2) return std::nullopt;
  if (closed) {
    const auto first = std::find(flags.begin(), flags.end(), true);
    if (first == flags.end()) return std::nullopt;
    const auto shift = first - flags.begin();
    // Starts the loop at a corner so that the seam falls on one and no smooth stretch is cut. With
    // a corner at C, the points A B C D become C D A B C.
    std::rotate(pts.begin(), pts.begin() + shift, pts.end());
    std::rotate(flags.begin(), flags.begin() + shift, flags.end());
    pts.push_back(pts.front());
    flags.push_back(true);
  } else if (std::find(flags.begin() + 1, flags.end() - 1, true) == flags.end() - 1) {
    // A repeat at either end of an open run marks no corner, because the curve ends there anyway.
    return std::nullopt;
  }
  // Piece boundaries: the start, every flagged inner point, the end.
  std::vector<std::size_t> cuts{0};
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    if (flags[i]) cuts.push_back(i);
  }
  cuts.push_back(pts.size() - 1);
  const std::size_t npieces = cuts.size() - 1;

  std::vector<Spline> pieces;
  std::vector<double> lens;
  pieces.reserve(npieces);
  double total = 0.0;
  for (std::size_t j = 0; j < npieces; ++j) {
    // Neighbouring pieces both include the point at the cut, so they meet exactly.
    const std::span<const Vec2> piece_pts(pts.data() + cuts[j], cuts[j + 1] - cuts[j] + 1);
    FitOptions o;
    o.knots = options.knots;
    o.tolerance = options.tolerance;
    // The tangents belong to the ends of the whole curve. Inner pieces are left free at the
    // corners.
    if (!closed && j == 0) o.start_tangent = options.start_tangent;
    if (!closed && j + 1 == npieces) o.end_tangent = options.end_tangent;
    // The pieces may come back as lines or parabolas, depending on their number of points. One
    // knot vector needs one degree, so these are raised to cubic.
    std::optional<Spline> cubic = as_cubic(open_fit(piece_pts, o));
    if (!cubic) return std::nullopt;
    pieces.push_back(std::move(*cubic));
    const double len = piece_pts.size() < 2 ? kBulgeTol : std::max(spline::detail::polygon_length(piece_pts), kBulgeTol);
    lens.push_back(len);
    total += len;
  }
  total = std::max(total, kDivTol);

  std::vector<double> knots;
  std::vector<Vec2> control;
  double offset = 0.0;
  for (std::size_t j = 0; j < npieces; ++j) {
    const Spline& piece = pieces[j];
    const auto [lo, hi] = piece.domain();
    // Each piece receives a part of the range 0 to 1 in proportion to its length, starting where
    // the previous one ended.
    const double share = lens[j] / total;
    const double scale = share / std::max(hi - lo, kDivTol);
    // Skipping the first four knots of later pieces and the last knot of all but the final one
    // leaves three copies at a joint, which lets a cubic turn sharply there. Two pieces with one
    // span each give 7 + 4 = 11 knots for 4 + 3 = 7 control points, as the check after the loop
    // demands.
    const std::size_t from = j == 0 ? 0 : 4;
    const std::size_t to = j + 1 == npieces ? piece.knots.size() : piece.knots.size() - 1;
    for (std::size_t k = from; k < to; ++k) knots.push_back(offset + (piece.knots[k] - lo) * scale);
    control.insert(control.end(), piece.control.begin() + (j == 0 ? 0 : 1), piece.control.end());
    offset += share;
  }
  if (control.size() < 4 || knots.size() != control.size() + 4) return std::nullopt;
  for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
    // Scaling and adding offsets can round, so the order is verified. The negated form refuses NaN
    // too.
    if (!(knots[i] <= knots[i + 1])) return std::nullopt;
  }
  Spline s = make(3, std::move(knots), std::move(control));
  // Stores the original points with their repeats, since these carry the corners for a later fit.
  s.fit.assign(points.begin(), points.end());
  s.closed = closed;
  return s;
}

}  // namespace spline_fit

// [SECTION] Entry point and inference

Spline Spline::fit_with(std::span<const Vec2> points, bool closed, const FitOptions& options) {
  // Corners are tried first, then a smooth closed or open fit. Both smooth fits return a spline
  // for every input, so result holds a value from there on.
  FitOptions o = options.sanitized();
  if (closed) {
    // A closed curve has no free ends for a tangent to apply to.
    o.start_tangent.reset();
    o.end_tangent.reset();
  }
  std::optional<Spline> result = spline_fit::kinked_fit(points, closed, options.sanitized());
  if (!result) {
    // Repeats are removed as for an open run even when closed, because closed_fit deals with a
    // repeated closing point itself.
    const std::vector<Vec2> kept = spline_fit::kinks(points, /*closed=*/false).first;
    if (closed) {
      result = spline_fit::closed_fit(kept, o.knots, o.tolerance);
    } else {
      result = spline_fit::open_fit(kept, o);
      // The fit works on the reduced points, but the record keeps the points as they were given.
      if (kept.size() != points.size()) result->fit.assign(points.begin(), points.end());
    }
  }
  result->fit_opts = o;
  return *result;
}

namespace {

bool knots_match(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(std::fabs(a[i] - b[i]) < 1e-6)) return false;
  }
  return true;
}

// Every inner parameter lies within 1e-6 of some knot (sorted, NaN-free).
bool params_on_knots(std::span<const double> u, std::span<const double> sorted) {
  for (std::size_t i = 1; i + 1 < u.size(); ++i) {
    // The first knot not below u - 1e-6 is the closest candidate from that side. Testing it and
    // its predecessor is enough in a sorted list.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), u[i] - 1e-6);
    const bool near = (it != sorted.end() && std::fabs(*it - u[i]) < 1e-6) ||
                      (it != sorted.begin() && std::fabs(*(it - 1) - u[i]) < 1e-6);
    if (!near) return false;
  }
  return true;
}

}  // namespace

// Recomputes the knots that each kind would produce from the stored fit points and returns the
// first kind that agrees with the actual ones.
KnotParam Spline::infer_knot_param() const {
  // Two points give the parameters 0 and 1 for every kind, so the knots reveal nothing and the
  // stored option is returned.
  if (fit.size() < 3) return fit_opts.knots;
  const std::size_t n = control.size();
  if (degree >= knots.size() || n >= knots.size()) return KnotParam::Chord;
  const auto [lo, hi] = domain();
  const double span = hi - lo;
  if (!(span > kDivTol) || !std::isfinite(span)) return KnotParam::Chord;
  std::vector<double> norm;
  norm.reserve(knots.size());
  // The fits work on 0 to 1, so the knots are brought to that range before comparing.
  for (double k : knots) norm.push_back((k - lo) / span);
  std::vector<double> sorted;
  sorted.reserve(norm.size());
  for (double k : norm) {
    // NaN has no place in an ordering, and sorting with it would be undefined.
    if (!std::isnan(k)) sorted.push_back(k);
  }
  std::sort(sorted.begin(), sorted.end());

  std::span<const Vec2> loop = fit;
  if (closed && loop.size() > 3 && loop.back().dist(loop.front()) <= kBulgeTol) loop = loop.first(loop.size() - 1);
  // The order decides ties: for evenly spaced points all three kinds give the same parameters, and
  // Chord is returned.
  for (KnotParam kind : {KnotParam::Chord, KnotParam::SqrtChord, KnotParam::Uniform}) {
    if (closed) {
      const std::vector<double> pu = spline_fit::params(loop, loop.size(), kind, /*closed=*/true);
      if (knots_match(spline_fit::periodic_knots(pu, loop.size(), degree), norm)) return kind;
    }
    const std::vector<double> u = spline_fit::params(fit, fit.size(), kind, closed);
    if (!closed) {
      // Tries the knots of an interpolation with the stored tangents first, then those of a
      // least-squares fit, which applies just when there are fewer control points than fit points.
      const auto [p, ik] = spline_fit::interp_knots(u, fit_opts.start_tangent.has_value(),
                                                    fit_opts.end_tangent.has_value());
      if (knots_match(ik, norm)) return kind;
      if (degree < n && n < u.size() && knots_match(spline_fit::lsq_knots(u, n, degree), norm)) return kind;
    }
    // A weaker test for knots laid out in another way: it is enough that each inner parameter
    // coincides with a knot.
    if (u.size() > 2 && params_on_knots(u, sorted)) return kind;
  }
  return KnotParam::Chord;
}

}  // namespace kavrel::geom
