// Spline editing (knot insertion, splitting, clamping, degree elevation,
// reversal, joining, extension) and arc length.
#include <algorithm>
#include <cmath>

#include "geom/nurbs.hpp"
#include "geom/spline.hpp"
#include "geom/spline_detail.hpp"

namespace kavrel::geom {

namespace {

constexpr double kKnotEq = kBulgeTol;  // two knots this close are one value
// insert_knot refuses to work on a record that already has this many control points, which bounds
// the arrays it rebuilds on each insertion.
constexpr std::size_t kMaxInsertControl = 50000;
constexpr int kMaxSplitInsertions = 64;
constexpr std::uint64_t kMaxDegree = 25;
constexpr std::size_t kMaxElevatedControl = 10000;
// One more than kMaxDegree, so raising a break to multiplicity p never runs into this cap before
// the goal is reached.
constexpr int kMaxBreakInsertions = 26;
constexpr std::size_t kMaxJoinedControl = 20000;

// Scans the whole vector instead of stopping after the first run, so the knots need not be sorted.
// A NaN knot compares false and is not counted.
std::size_t multiplicity(std::span<const double> knots, double u) {
  std::size_t m = 0;
  for (double k : knots) {
    if (std::fabs(k - u) < kKnotEq) ++m;
  }
  return m;
}

// Blends the weighted coordinates and the weight alike. Doing this before the division by w is
// what keeps knot insertion exact for rational curves.
HPoint lerp(const HPoint& a, const HPoint& b, double t) {
  return {a.xy * (1 - t) + b.xy * t, a.w * (1 - t) + b.w * t};
}

// A weight too close to zero would blow up the division, so xy is then returned undivided.
Vec2 cartesian(const HPoint& h) { return std::fabs(h.w) > kDivTol ? h.xy / h.w : h.xy; }

// The first (or last) p + 1 knots all lie within 1e-12 of the value.
bool ends_at(std::span<const double> knots, std::size_t p, double value, bool front) {
  // Besides being a precondition, this keeps the unsigned index knots.size() - 1 - i from wrapping
  // below.
  if (knots.size() < p + 1) return false;
  for (std::size_t i = 0; i <= p; ++i) {
    const double k = front ? knots[i] : knots[knots.size() - 1 - i];
    if (!(std::fabs(k - value) < kKnotEq)) return false;
  }
  return true;
}

}  // namespace

// [SECTION] Knot insertion and splitting

std::optional<Spline> Spline::insert_knot(double t) const {
  // Boehm's knot insertion: one more knot and one more control point, with the curve itself
  // unchanged. Example with degree 2, knots 0 0 0 1 1 1 and t = 0.5: k is 2, the points P0 P1 P2
  // become P0, (P0+P1)/2, (P1+P2)/2, P2, and the knots become 0 0 0 0.5 1 1 1.
  if (!is_valid() || control.size() >= kMaxInsertControl || !std::isfinite(t)) return std::nullopt;
  const auto [lo, hi] = domain();
  t = std::clamp(t, lo, hi);
  const auto p = static_cast<std::size_t>(degree);
  const std::size_t n = control.size();
  std::size_t k = p;
  // The search stops at n - 1 even when t equals the upper end of the domain, so k names a span
  // inside the domain and knots[i + p] below stays within the vector.
  for (std::size_t j = p; j < n; ++j) {
    if (knots[j] <= t) k = j;
  }
  const std::vector<HPoint> pw = homogeneous();
  std::vector<HPoint> q;
  q.reserve(n + 1);
  q.push_back(pw[0]);
  for (std::size_t i = 1; i <= n; ++i) {
    // Points up to k - p lie before the influence of t and are copied. Points after k are copied
    // shifted by one. The p points between are blends of two old neighbours.
    if (i + p <= k) {
      q.push_back(pw[i]);
    } else if (i > k) {
      q.push_back(pw[i - 1]);
    } else {
      const double den = knots[i + p] - knots[i];
      // Coinciding knots give a zero denominator. The factor 0 then keeps the earlier point
      // instead of producing NaN.
      const double a = std::fabs(den) < kDivTol ? 0.0 : (t - knots[i]) / den;
      q.push_back(lerp(pw[i - 1], pw[i], a));
    }
  }
  std::vector<double> nk;
  nk.reserve(knots.size() + 1);
  nk.insert(nk.end(), knots.begin(), knots.begin() + static_cast<std::ptrdiff_t>(k + 1));
  nk.push_back(t);
  nk.insert(nk.end(), knots.begin() + static_cast<std::ptrdiff_t>(k + 1), knots.end());
  return from_homogeneous(degree, std::move(nk), q, /*rational=*/!weights.empty());
}

// Inserts t until it has multiplicity p, at which point the curve passes through a control point
// there and can be cut at it. Unlike split_at it accepts the ends of the domain, which clamped
// relies on, and it leaves validating the halves to the caller.
std::optional<std::pair<Spline, Spline>> Spline::split_raw(double t) const {
  Spline c = *this;
  c.fit.clear();
  const auto p = static_cast<std::size_t>(degree);
  for (int inserted = 0;; ++inserted) {
    if (multiplicity(c.knots, t) >= p || inserted == kMaxSplitInsertions) break;
    std::optional<Spline> next = c.insert_knot(t);
    if (!next) return std::nullopt;
    c = std::move(*next);
  }
  // The layout below assumes exactly p copies. This also refuses a t that already had more, such
  // as the end of a clamped curve with its p + 1 copies, and a t the capped loop could not raise
  // far enough.
  if (multiplicity(c.knots, t) != p) return std::nullopt;
  // l is the first knot equal to t, so control point l - 1 lies on the curve at t. With degree 2
  // and knots 0 0 0 0.5 0.5 1 1 1, l is 3: the first half takes control points 0 to 2, the second
  // 2 to 4, and both own a copy of point 2.
  std::size_t l = 0;
  while (l < c.knots.size() && !(std::fabs(c.knots[l] - t) < kKnotEq)) ++l;
  if (l == 0) return std::nullopt;
  const bool rational = !c.weights.empty();
  if (c.control.size() < l || (rational && c.weights.size() < l) || c.knots.size() < l + p) return std::nullopt;

  Spline first;
  first.degree = degree;
  first.knots.assign(c.knots.begin(), c.knots.begin() + static_cast<std::ptrdiff_t>(l));
  // The p knots near t are replaced by p + 1 exact copies, which clamps the new end and removes
  // differences within the tolerance.
  first.knots.insert(first.knots.end(), p + 1, t);
  first.control.assign(c.control.begin(), c.control.begin() + static_cast<std::ptrdiff_t>(l));
  if (rational) first.weights.assign(c.weights.begin(), c.weights.begin() + static_cast<std::ptrdiff_t>(l));

  Spline second;
  second.degree = degree;
  second.knots.assign(p + 1, t);
  second.knots.insert(second.knots.end(), c.knots.begin() + static_cast<std::ptrdiff_t>(l + p), c.knots.end());
  second.control.assign(c.control.begin() + static_cast<std::ptrdiff_t>(l - 1), c.control.end());
  if (rational) second.weights.assign(c.weights.begin() + static_cast<std::ptrdiff_t>(l - 1), c.weights.end());
  return std::pair{std::move(first), std::move(second)};
}

std::optional<std::pair<Spline, Spline>> Spline::split_at(double t) const {
  const auto [lo, hi] = domain();
  // Written as a negated range test so that a NaN parameter is refused as well. A cut within the
  // tolerance of an end would leave a half without length.
  if (!(lo + kKnotEq < t && t < hi - kKnotEq)) return std::nullopt;
  auto parts = split_raw(t);
  if (!parts || !parts->first.is_valid() || !parts->second.is_valid()) return std::nullopt;
  return parts;
}

// Cuts at t1 first and then at t0 inside what remains, and parameters keep their values: on the
// domain 0 to 1, the range 0.2 to 0.7 first leaves 0 to 0.7, then 0.2 to 0.7. A bound at or beyond
// its end of the domain needs no cut, and split_at would refuse one there. The arguments are not
// swapped: with t1 inside the domain, a t0 at or past it gives no value.
std::optional<Spline> Spline::sub_between(double t0, double t1) const {
  const auto [lo, hi] = domain();
  const double lo_cut = lo + kKnotEq;
  const double hi_cut = hi - kKnotEq;
  Spline c = *this;
  c.fit.clear();
  // The result counts as open even when no cut is made and it covers the full domain.
  c.closed = false;
  if (t1 < hi_cut) {
    auto parts = c.split_at(t1);
    if (!parts) return std::nullopt;
    c = std::move(parts->first);
  }
  if (t0 > lo_cut) {
    auto parts = c.split_at(t0);
    if (!parts) return std::nullopt;
    c = std::move(parts->second);
  }
  return c;
}

// [SECTION] Clamping and degree elevation

std::optional<Spline> Spline::clamped() const {
  if (!is_valid()) return std::nullopt;
  const auto [lo, hi] = domain();
  const auto p = static_cast<std::size_t>(degree);
  Spline c = *this;
  c.fit.clear();
  c.fit_opts = FitOptions{};
  // An end that is already clamped must be skipped, because split_raw rejects the p + 1 copies
  // found there. Otherwise cutting at the end of the domain and keeping the inner half drops the
  // knots and control points that lie outside.
  if (!ends_at(c.knots, p, lo, /*front=*/true)) {
    auto parts = c.split_raw(lo);
    if (!parts) return std::nullopt;
    c = std::move(parts->second);
  }
  if (!ends_at(c.knots, p, hi, /*front=*/false)) {
    auto parts = c.split_raw(hi);
    if (!parts) return std::nullopt;
    c = std::move(parts->first);
  }
  // split_raw does not copy the flag to its halves, so it is restored from the source.
  c.closed = closed;
  if (!c.is_valid()) return std::nullopt;
  return c;
}

// Splits the clamped curve into Bézier pieces, raises each piece on its own and joins them again.
// The target may equal the current degree, in which case the record is just clamped, but it cannot
// be lower.
std::optional<Spline> Spline::elevated(std::uint64_t target) const {
  if (target < degree || target > kMaxDegree) return std::nullopt;
  if (target == degree) return clamped();
  std::optional<Spline> s = clamped();
  if (!s) return std::nullopt;
  const auto [lo, hi] = s->domain();
  const auto p = static_cast<std::size_t>(degree);
  std::vector<double> breaks;
  // Collects the distinct inner knots. Comparing with the last one kept is enough because the
  // knots of a valid record are sorted.
  for (double k : s->knots) {
    if (!(k > lo + kKnotEq && k < hi - kKnotEq)) continue;
    if (!breaks.empty() && std::fabs(k - breaks.back()) < kKnotEq) continue;
    breaks.push_back(k);
  }
  const std::size_t pieces = breaks.size() + 1;
  if (pieces * p >= kMaxElevatedControl) return std::nullopt;
  // With multiplicity p at each break, neighbouring pieces share one control point, so piece i is
  // the points i * p to i * p + p.
  for (double u : breaks) {
    for (int i = 0; i < kMaxBreakInsertions && multiplicity(s->knots, u) < p; ++i) {
      std::optional<Spline> next = s->insert_knot(u);
      if (!next) return std::nullopt;
      s = std::move(next);
    }
  }
  const std::vector<HPoint> h = s->homogeneous();
  // Two cubic pieces must give 2 * 3 + 1 = 7 points. A break with more than p copies gives another
  // count, and slicing would then mix the pieces.
  if (h.size() != pieces * p + 1) return std::nullopt;
  std::vector<HPoint> points;
  const auto q = static_cast<std::size_t>(target);
  points.reserve(pieces * q + 1);
  for (std::size_t i = 0; i < pieces; ++i) {
    std::vector<HPoint> piece(h.begin() + static_cast<std::ptrdiff_t>(i * p),
                              h.begin() + static_cast<std::ptrdiff_t>(i * p + p + 1));
    while (piece.size() < q + 1) piece = nurbs::elevate_bezier(piece);
    // Later pieces skip their first point, which the previous piece has already added. Going from
    // degree 2 to 3 with two pieces turns 5 points into 4 + 3 = 7.
    points.insert(points.end(), piece.begin() + (i == 0 ? 0 : 1), piece.end());
  }
  std::vector<double> bp;
  bp.reserve(breaks.size() + 2);
  bp.push_back(lo);
  bp.insert(bp.end(), breaks.begin(), breaks.end());
  bp.push_back(hi);
  Spline out = from_homogeneous(target, nurbs::bezier_knots(bp, target), points, /*rational=*/!weights.empty());
  out.closed = closed;
  if (!out.is_valid()) return std::nullopt;
  return out;
}

// [SECTION] Reversal, joining and extension

Spline Spline::reversed() const {
  Spline r;
  r.degree = degree;
  r.closed = closed;
  r.knots.reserve(knots.size());
  if (!knots.empty()) {
    const double sum = knots.front() + knots.back();
    // Mirrors the knots about the middle of their range, which keeps the first and last value: 0 0
    // 0 1 3 3 3 becomes 0 0 0 2 3 3 3.
    for (std::size_t i = 0; i < knots.size(); ++i) r.knots.push_back(sum - knots[knots.size() - 1 - i]);
  }
  r.control.assign(control.rbegin(), control.rend());
  r.weights.assign(weights.rbegin(), weights.rend());
  r.fit.assign(fit.rbegin(), fit.rend());
  r.fit_opts = fit_opts;
  r.fit_opts.start_tangent.reset();
  r.fit_opts.end_tangent.reset();
  // Start and end trade places and the tangents flip, since the curve is now walked the other way.
  // The values are read from this record because those in r have just been reset.
  if (fit_opts.end_tangent) r.fit_opts.start_tangent = -*fit_opts.end_tangent;
  if (fit_opts.start_tangent) r.fit_opts.end_tangent = -*fit_opts.start_tangent;
  return r;
}

// Appends other to this curve. Both are first brought to the higher degree, which also clamps
// them, so the ends of the curves are their outer control points. The parameters of this curve
// stay as they are and those of other are remapped to follow.
std::optional<Spline> Spline::joined(const Spline& other) const {
  const std::uint64_t d = std::max(degree, other.degree);
  const std::optional<Spline> a = elevated(d);
  if (!a) return std::nullopt;
  const std::optional<Spline> b = other.elevated(d);
  if (!b) return std::nullopt;
  std::vector<HPoint> ha = a->homogeneous();
  const std::vector<HPoint> hb = b->homogeneous();
  if (ha.empty() || hb.empty()) return std::nullopt;
  // Multiplying all homogeneous points of b by one factor leaves its shape alone but makes its
  // first weight equal the last weight of a, so one shared point can serve both.
  const double r = std::fabs(hb.front().w) > kDivTol ? ha.back().w / hb.front().w : 1.0;
  if (!(std::isfinite(r) && r > 0)) return std::nullopt;
  if (ha.size() + hb.size() > kMaxJoinedControl) return std::nullopt;

  const auto [lo_a, hi_a] = a->domain();
  const auto [lo_b, hi_b] = b->domain();
  const double k_len = std::max(spline::detail::polygon_length(a->control), kLenTol);
  const double l_len = spline::detail::polygon_length(b->control);
  // Gives b a parameter range in proportion to its polygon length, so speed stays similar across
  // the joint. If a has length 10 over 0 to 1 and b has length 5 over 0 to 2, m is 0.5, the scale
  // is 0.25 and b ends up on 1 to 1.5.
  const double m = (hi_a - lo_a) / k_len * l_len;
  const double scale = std::isfinite(m) && m > kBulgeTol && hi_b - lo_b > kDivTol ? m / (hi_b - lo_b) : 1.0;

  const auto dz = static_cast<std::size_t>(d);
  // Dropping the last knot of a and the first d + 1 of b leaves d copies at the joint, which
  // matches the one control point the two curves share there.
  std::vector<double> knots_out(a->knots.begin(), a->knots.end() - 1);
  for (std::size_t i = dz + 1; i < b->knots.size(); ++i) knots_out.push_back(hi_a + (b->knots[i] - lo_b) * scale);

  // Ends that do not meet are pulled to their midpoint, which bends the neighbouring spans of both
  // curves. The midpoint is multiplied by the weight again because xy holds weighted coordinates.
  const Vec2 mid = (cartesian(ha.back()) + cartesian(hb.front())) * 0.5;
  ha.back().xy = mid * ha.back().w;
  std::vector<HPoint> points = std::move(ha);
  points.reserve(points.size() + hb.size());
  for (std::size_t i = 1; i < hb.size(); ++i) points.push_back({hb[i].xy * r, hb[i].w * r});
  Spline out = from_homogeneous(d, std::move(knots_out), points,
                                /*rational=*/!weights.empty() || !other.weights.empty());
  if (!out.is_valid()) return std::nullopt;
  for (const Vec2& p : out.control) {
    if (!p.is_finite()) return std::nullopt;
  }
  return out;
}

std::optional<Spline> Spline::extended(SplineEnd end, double length) const {
  if (!(std::isfinite(length) && length > 0) || closed) return std::nullopt;
  const std::optional<Spline> s = clamped();
  if (!s) return std::nullopt;
  const auto [lo, hi] = s->domain();
  const bool at_end = end == SplineEnd::End;
  const double t = at_end ? hi : lo;
  const Vec2 p = s->eval(t);
  const Vec2 tangent = s->unit_tangent(t);
  const Vec2 dir = at_end ? tangent : -tangent;
  // Without a direction there is nothing to extend along.
  if (dir == Vec2{0, 0}) return std::nullopt;
  const Vec2 e = p + dir * length;
  // The line is built with the curve's own degree and placed on the side being extended, so the
  // direction of travel is preserved. At the start the line comes first in the join, so there the
  // curve's own parameters are remapped.
  if (at_end) return s->joined(from_line(s->degree, p, e));
  return from_line(s->degree, e, p).joined(*s);
}

// [SECTION] Arc length

std::vector<std::pair<double, double>> Spline::length_intervals(std::span<const double> knots, double a, double b) {
  // Cuts the range at the knots, where smoothness can drop and quadrature would lose accuracy, and
  // divides each part into four. From 0 to 2 with a knot at 1 this gives eight intervals of 0.25.
  // Repeated knots add no empty interval, and when a equals b the result is empty.
  std::vector<double> breaks{a};
  const auto add = [&](double v) {
    if (std::fabs(v - breaks.back()) < 1e-15) return;
    breaks.push_back(v);
  };
  for (double k : knots) {
    if (a < k && k < b) add(k);
  }
  add(b);
  std::vector<std::pair<double, double>> out;
  out.reserve(4 * (breaks.size() - 1));
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double e = breaks[i];
    const double f = breaks[i + 1];
    for (int j = 0; j < 4; ++j) out.emplace_back(e + (f - e) * j * 0.25, e + (f - e) * (j + 1) * 0.25);
  }
  return out;
}

double Spline::length_between(double t0, double t1) const {
  if (!is_valid() || !std::isfinite(t0) || !std::isfinite(t1)) return 0.0;
  const auto [lo, hi] = domain();
  // The order of t0 and t1 does not matter, and the parts outside the domain contribute nothing.
  const double a = std::clamp(std::min(t0, t1), lo, hi);
  const double b = std::clamp(std::max(t0, t1), lo, hi);
  double sum = 0.0;
  std::size_t hint = 0;
  for (const auto& [e, f] : length_intervals(knots, a, b)) sum += spline::detail::gauss_valid(*this, e, f, &hint);
  return std::isfinite(sum) ? sum : 0.0;
}

// Walks the intervals, adding up length until the target falls inside one, then bisects there. For
// a straight curve with speed 10 on 0 to 1, start 0.2 and length 3: the first interval of 0.2 adds
// 2, the next would reach 4, and bisecting for the remaining 1 gives 0.5. A negative length walks
// towards the lower end.
double Spline::param_at_length(double t0, double length) const {
  const auto [lo, hi] = domain();
  // One-sided comparisons rather than std::clamp: an invalid record may have
  // its ends out of order or NaN, and then t0 is returned as far as they allow.
  double start = lo;
  if (std::isfinite(t0)) {
    start = t0;
    if (start < lo) start = lo;
    if (start > hi) start = hi;
  }
  if (degree == 0 || !is_valid() || length == 0 || !std::isfinite(length)) return start;
  const bool forward = length > 0;
  auto intervals = forward ? length_intervals(knots, start, hi) : length_intervals(knots, lo, start);
  // The backward walk must meet the interval next to start first.
  if (!forward) std::reverse(intervals.begin(), intervals.end());
  const double target = std::fabs(length);
  double acc = 0.0;
  std::size_t hint = 0;
  for (const auto& [e, f] : intervals) {
    const double g = spline::detail::gauss_valid(*this, e, f, &hint);
    if (g > 0 && acc + g >= target) {
      const double from = forward ? e : f;
      double near = from;
      double far = forward ? f : e;
      const double remaining = target - acc;
      for (int i = 0; i < 60; ++i) {
        const double mid = (near + far) / 2;
        // The length is measured from the fixed side of the interval each time, not from near, so
        // errors do not add up over the halvings. The min and max keep the bounds ascending on a
        // backward walk.
        const double len = spline::detail::gauss_valid(*this, std::min(from, mid), std::max(from, mid), &hint);
        if (len < remaining) {
          near = mid;
        } else {
          far = mid;
        }
      }
      return (near + far) / 2;
    }
    acc += g;
  }
  // The curve is shorter than the requested length, so the end of the domain in that direction is
  // returned.
  return forward ? hi : lo;
}

}  // namespace kavrel::geom
