// NURBS records: validity, evaluation, flattening, constructors and the
// affine transform.
#include "geom/spline.hpp"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/saturate.hpp"
#include "geom/nurbs.hpp"
#include "geom/spline_detail.hpp"

namespace kavrel::geom {

using spline::detail::BasisScratch;
using spline::detail::basis_into;

// [SECTION] Record rules

bool Spline::is_valid() const noexcept {
  const std::size_t n = control.size();
  // Testing the degree against the control count first keeps the sum on the next line from
  // wrapping for a huge stored degree. Past both tests n is at least 2 and there are at least 4
  // knots, so the pair count below cannot underflow.
  if (degree == 0 || degree >= n) return false;
  // A cubic (degree 3) with 4 control points needs exactly 8 knots.
  if (knots.size() != n + degree + 1) return false;
  const double* k = knots.data();
  const std::size_t pairs = knots.size() - 1;
  std::size_t i = 0;
#ifdef __SSE2__
  // Every evaluation checks this: neighbours are compared two lanes at a
  // time (false for NaN, as below), the verdicts gathered without a branch
  // each.
  __m128d ordered = _mm_castsi128_pd(_mm_set1_epi32(-1));
  // A round reads k[i] to k[i + 4], and the bound keeps that last index inside the list. With 8
  // knots there are 7 pairs: one round takes pairs 0 to 3 and the scalar loop below takes 4 to 6.
  for (; i + 4 <= pairs; i += 4) {
    const __m128d low = _mm_cmple_pd(_mm_loadu_pd(k + i), _mm_loadu_pd(k + i + 1));
    const __m128d high = _mm_cmple_pd(_mm_loadu_pd(k + i + 2), _mm_loadu_pd(k + i + 3));
    ordered = _mm_and_pd(ordered, _mm_and_pd(low, high));
  }
  // The mask holds one sign bit per lane, so 3 means both lanes stayed all ones. When the list is
  // too short for a single round, the starting value passes unchanged.
  if (_mm_movemask_pd(ordered) != 3) return false;
#endif
  for (; i < pairs; ++i) {
    // Written as a negated <= so that a NaN on either side fails; k[i] > k[i + 1] would let it
    // through. Equal neighbours pass, since repeated knots are legal.
    if (!(k[i] <= k[i + 1])) return false;
  }
  return true;
}

std::pair<double, double> Spline::domain() const noexcept {
  const std::size_t n = control.size();
  // Both reads are bounds-checked because this method is also open to records that fail is_valid.
  const double lo = degree < knots.size() ? knots[degree] : 0.0;
  const double hi = n < knots.size() ? knots[n] : 1.0;
  return {lo, hi};
}

double Spline::weight(std::size_t i) const noexcept { return i < weights.size() ? weights[i] : 1.0; }

std::vector<HPoint> Spline::homogeneous() const {
  std::vector<HPoint> out;
  out.reserve(control.size());
  for (std::size_t i = 0; i < control.size(); ++i) {
    const double w = weight(i);
    // The position is stored premultiplied: (3, 4) with weight 2 becomes (6, 8) with w = 2.
    // from_homogeneous divides it back out.
    out.push_back({control[i] * w, w});
  }
  return out;
}

// [SECTION] Basis and span

namespace spline {

std::size_t find_span(std::span<const double> k, std::size_t n, std::size_t p, double t) noexcept {
  // At the upper end no span satisfies t < k[s + 1], so the last one is used; this also covers
  // every parameter beyond it.
  if (t >= k[n]) return n - 1;
  std::size_t low = p;
  std::size_t high = n;
  std::size_t mid = low + (high - low) / 2;
  // The loop normally leaves through the break. The limit is for parameters that never meet it: a
  // NaN drives low up to n - 1, and a t below k[p] drives high down to p, so the result stays
  // within [p, n - 1] either way.
  for (int i = 0; i < 200; ++i) {
    if (k[mid] <= t && t < k[mid + 1]) break;
    if (t < k[mid]) {
      high = mid;
    } else {
      low = mid;
    }
    mid = low + (high - low) / 2;
  }
  return mid;
}

std::vector<double> basis(std::size_t span, std::uint64_t degree, std::span<const double> knots, double t) {
  if (degree == 0) return {1.0};
  // basis_into reads knots[span + 1 - degree] to knots[span + degree], and these tests keep both
  // ends in the list. The first one must come first, or the subtraction in the last could wrap.
  // For degree 2 and 6 knots, spans 1 to 3 are accepted.
  if (degree >= knots.size() || span + 1 < degree || span >= knots.size() - degree) return {};
  const auto p = static_cast<std::size_t>(degree);
  std::vector<double> out(p + 1);
  BasisScratch scratch(p);
  basis_into(span, p, knots, t, out.data(), scratch.left(), scratch.right());
  return out;
}

namespace detail {

// Cox-de Boor recurrence worked in place: after round j, n[0] to n[j] hold the degree j values for
// control points span - j to span. n, left and right need p + 1 entries, and lower, when given,
// needs p. For p = 1 between knots 0 and 4 at t = 1, left[1] = 1 and right[1] = 3, giving n =
// {0.75, 0.25}.
void basis_into(std::size_t span, std::size_t p, std::span<const double> knots, double t, double* n, double* left,
                double* right, double* lower) noexcept {
  n[0] = 1.0;
  for (std::size_t j = 1; j <= p; ++j) {
      // Before the last round n still holds the degree p - 1 values that the derivative formula
      // needs; the round then overwrites them.
      if (lower != nullptr && j == p) std::copy(n, n + p, lower);
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0.0;
    for (std::size_t r = 0; r < j; ++r) {
      const double den = right[r + 1] + left[j - r];
      // Repeated knots can make this width zero; the term then counts as 0 by convention instead
      // of turning into NaN.
      const double temp = std::fabs(den) <= kDivTol ? 0.0 : n[r] / den;
      n[r] = saved + right[r + 1] * temp;
      // Each quotient feeds two neighbouring entries: one share goes into n[r] now, and the other
      // is carried in saved to n[r + 1].
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
}

double polygon_length(std::span<const Vec2> points) noexcept {
  double len = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) len += points[i - 1].dist(points[i]);
  return len;
}

namespace {

// find_span for a valid record and a parameter already clamped to the
// domain: the same span (it is unique there), found without the bisection's
// unpredictable branches. Anything else (a NaN) takes find_span's path.
std::size_t span_in_domain(std::span<const double> k, std::size_t n, std::size_t p, double t) noexcept {
  if (t >= k[n]) return n - 1;
  if (!(t >= k[p])) return find_span(k, n, p, t);
  // The last s in [p, n - 1] with k[s] <= t. The knots never decrease, so
  // that is p plus the count of knots after k[p] at or below t: for a few
  // dozen knots the count, whose comparisons wait on nothing, is done before
  // a bisection's chain of dependent loads.
  if (n - p <= 32) {
    // Here k[p] <= t < k[n], and only knots p + 1 to n - 1 are counted, so the result stays within
    // [p, n - 1]. For knots {0, 0, 0, 1, 2, 3, 3, 3}, p = 2, n = 5 and t = 1.5, only k[3] = 1
    // counts and the span is 3.
    std::size_t even = 0;
    std::size_t odd = 0;
    std::size_t i = p + 1;
    for (; i + 1 < n; i += 2) {
      even += k[i] <= t ? 1 : 0;
      odd += k[i + 1] <= t ? 1 : 0;
    }
    // One knot is left over when the number of inner knots is odd.
    if (i < n) even += k[i] <= t ? 1 : 0;
    return p + even + odd;
  }
  // k[first] <= t throughout.
  std::size_t first = p;
  // The answer stays among the len candidates starting at first. Both outcomes shrink len by the
  // same half, so the number of rounds depends only on n - p: 33 candidates go 17, 9, 5, 3, 2, 1.
  std::size_t len = n - p;
  while (len > 1) {
    const std::size_t half = len / 2;
    first = k[first + half] <= t ? first + half : first;
    len -= half;
  }
  return first;
}

// basis_into for a degree known when compiling: the same operations in the
// same order, unrolled, with no scratch to set up.
template <std::size_t P, bool kLower>
[[gnu::always_inline]] inline void basis_fixed(const double* k, std::size_t span, double t, double* n,
                                               double* lower) noexcept {
  // Entry 0 of left and right is never read; the recurrence indexes both from 1.
  double left[P + 1];
  double right[P + 1];
  n[0] = 1.0;
#pragma GCC unroll 8
  for (std::size_t j = 1; j <= P; ++j) {
    if constexpr (kLower) {
      if (j == P) {
        for (std::size_t r = 0; r < P; ++r) lower[r] = n[r];
      }
    }
    left[j] = t - k[span + 1 - j];
    right[j] = k[span + j] - t;
    double saved = 0.0;
#pragma GCC unroll 8
    for (std::size_t r = 0; r < j; ++r) {
      const double den = right[r + 1] + left[j - r];
      const double temp = std::fabs(den) <= kDivTol ? 0.0 : n[r] / den;
      n[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
}

// A weight of 1 leaves every product it enters unchanged, so a polynomial
// record skips the lookups.
template <bool kRational>
double weight_of(const Spline& s, std::size_t i) noexcept {
  if constexpr (kRational) {
    return s.weight(i);
  } else {
    return 1.0;
  }
}

template <std::size_t P, bool kRational>
Vec2 eval_fixed(const Spline& s, std::size_t span, double t) noexcept {
  double nb[P + 1];
  basis_fixed<P, false>(s.knots.data(), span, t, nb, nullptr);
  // Basis value j belongs to control point span - P + j. The pointer needs span >= P, which the
  // span search guarantees for a valid record.
  const Vec2* control = s.control.data() + (span - P);
  Vec2 sum{0, 0};
  double wsum = 0.0;
#pragma GCC unroll 8
  for (std::size_t j = 0; j <= P; ++j) {
    const double c = nb[j] * weight_of<kRational>(s, span - P + j);
    sum += control[j] * c;
    wsum += c;
  }
  // Dividing by the summed weights projects back to the plane. If the weights cancel to about
  // zero, the undivided sum is returned in place of an infinite point.
  if (std::fabs(wsum) > kDivTol) return sum / wsum;
  return sum;
}

// Sums the weighted points and the weights, together with their derivatives, in one pass, then
// applies the quotient rule. Needs a valid record, a t inside the domain and the span that holds
// it.
template <std::size_t P, bool kRational>
PointDerivative point_derivative_fixed(const Spline& s, std::size_t span, double t) noexcept {
  const double* k = s.knots.data();
  double nb[P + 1];
  double mb[P];
  basis_fixed<P, true>(k, span, t, nb, mb);
  const Vec2* control = s.control.data() + (span - P);
  constexpr double pd = static_cast<double>(P);
  double w_sum = 0.0;
  double wd_sum = 0.0;
  Vec2 a_sum{0, 0};
  Vec2 ad_sum{0, 0};
#pragma GCC unroll 8
  for (std::size_t i = 0; i <= P; ++i) {
    // a and b are the two halves of the basis derivative P * (N(i) / width - N(i + 1) / next
    // width), taken from degree P - 1 values. mb has only P entries, so the first basis function
    // has no a and the last has no b. For a line between knots 0 and 4 the derivatives are -0.25
    // and 0.25, so the result is (C1 - C0) / 4.
    double a = 0.0;
    double b = 0.0;
    if (i > 0) {
      const double den = k[span + i] - k[span + i - P];
      if (std::fabs(den) > kDivTol) a = mb[i - 1] / den;
    }
    if (i < P) {
      const double den = k[span + i + 1] - k[span + i + 1 - P];
      if (std::fabs(den) > kDivTol) b = mb[i] / den;
    }
    const double dn = pd * (a - b);
    const double w = weight_of<kRational>(s, span - P + i);
    w_sum += w * nb[i];
    a_sum += control[i] * (w * nb[i]);
    wd_sum += w * dn;
    ad_sum += control[i] * (w * dn);
  }
  const Vec2 point = std::fabs(w_sum) > kDivTol ? a_sum / w_sum : a_sum;
  if (std::fabs(w_sum) < kDivTol) return {point, {0, 0}};
  // Quotient rule for C = A / w: C' = (A' - C * w') / w.
  const Vec2 d = (ad_sum - (a_sum / w_sum) * wd_sum) / w_sum;
  // An overflow costs only the derivative; the point is still returned.
  if (!d.is_finite()) return {point, {0, 0}};
  return {point, d};
}

// Calls fixed<P, rational>() for the degrees met in drawings (lines,
// conics, cubics), which take the unrolled paths; P = 0 stands for any other
// degree, worked out at run time.
template <class Fixed>
auto with_fixed_degree(const Spline& s, Fixed fixed) {
  // A non-empty list counts as rational even when it is shorter than the control list; weight()
  // fills the gaps with 1.
  const bool rational = !s.weights.empty();
  switch (s.degree) {
    case 1:
      return rational ? fixed.template operator()<1, true>() : fixed.template operator()<1, false>();
    case 2:
      return rational ? fixed.template operator()<2, true>() : fixed.template operator()<2, false>();
    case 3:
      return rational ? fixed.template operator()<3, true>() : fixed.template operator()<3, false>();
    default:
      // The rational flag has no effect here: the run-time branches call s.weight() directly.
      return fixed.template operator()<0, false>();
  }
}

}  // namespace

// Needs a record that passed is_valid; nothing here checks it again.
Vec2 eval_valid(const Spline& s, double t) {
  const auto [lo, hi] = s.domain();
  // An infinite t is clamped to a domain end, but a NaN fails both comparisons and reaches
  // span_in_domain unchanged.
  if (t < lo) t = lo;
  if (t > hi) t = hi;
  const auto p = static_cast<std::size_t>(s.degree);
  const std::size_t span = span_in_domain(s.knots, s.control.size(), p, t);
  return with_fixed_degree(s, [&]<std::size_t P, bool kRational>() -> Vec2 {
    // Must be a compile-time branch: the fixed versions are written for P of at least 1, and P = 0
    // would give them arrays of no entries.
    if constexpr (P > 0) {
      return eval_fixed<P, kRational>(s, span, t);
    } else {
      BasisScratch scratch(p);
      double* nb = scratch.values();
      basis_into(span, p, s.knots, t, nb, scratch.left(), scratch.right());
      Vec2 sum{0, 0};
      double wsum = 0.0;
      for (std::size_t j = 0; j <= p; ++j) {
        const std::size_t i = span - p + j;
        const double c = nb[j] * s.weight(i);
        sum += s.control[i] * c;
        wsum += c;
      }
      if (std::fabs(wsum) > kDivTol) return sum / wsum;
      return sum;
    }
  });
}

Vec2 derivative_valid(const Spline& s, double t, std::size_t* hint) {
  // Returning here avoids evaluating a point that would be thrown away.
  if (!std::isfinite(t)) return {0, 0};
  return point_derivative_valid(s, t, hint).derivative;
}

// The derivative's sums already hold the point's (the same products in the
// same order), so both come from one basis evaluation.
PointDerivative point_derivative_valid(const Spline& s, double t, std::size_t* hint) {
  // An infinite t still gives the domain end as its point, but the derivative is zero.
  if (!std::isfinite(t)) return {eval_valid(s, t), {0, 0}};
  const auto [lo, hi] = s.domain();
  if (t < lo) t = lo;
  if (t > hi) t = hi;
  const auto p = static_cast<std::size_t>(s.degree);
  const std::size_t n = s.control.size();
  const std::span<const double> k = s.knots;
  // The span is unique, so a hint that holds (or the span after it, where a
  // walk along the curve goes next) is the one a search would find.
  const auto holds = [&](std::size_t h) { return h >= p && h < n && k[h] <= t && t < k[h + 1]; };
  std::size_t span = 0;
  if (hint != nullptr && holds(*hint)) {
    span = *hint;
  } else if (hint != nullptr && holds(*hint + 1)) {
    span = *hint + 1;
    *hint = span;
  } else {
    span = span_in_domain(k, n, p, t);
    if (hint != nullptr) *hint = span;
  }
  return with_fixed_degree(s, [&]<std::size_t P, bool kRational>() -> PointDerivative {
    if constexpr (P > 0) {
      return point_derivative_fixed<P, kRational>(s, span, t);
    } else {
      // Two buffers are needed because basis_into keeps writing the degree p values after it has
      // saved the degree p - 1 ones.
      BasisScratch full(p);
      BasisScratch low(p);
      double* nb = full.values();
      double* mb = low.values();
      basis_into(span, p, k, t, nb, full.left(), full.right(), mb);
      const double pd = static_cast<double>(p);
      double w_sum = 0.0;
      double wd_sum = 0.0;
      Vec2 a_sum{0, 0};
      Vec2 ad_sum{0, 0};
      for (std::size_t i = 0; i <= p; ++i) {
        if (span + i < p) continue;
        const std::size_t ci = span + i - p;
        if (ci >= n) continue;
        double a = 0.0;
        double b = 0.0;
        if (i > 0) {
          const double den = k[span + i] - k[span + i - p];
          if (std::fabs(den) > kDivTol) a = mb[i - 1] / den;
        }
        if (i < p) {
          const double den = k[span + i + 1] - k[span + i + 1 - p];
          if (std::fabs(den) > kDivTol) b = mb[i] / den;
        }
        // Same formula as in point_derivative_fixed, with the degree known only at run time.
        const double dn = pd * (a - b);
        const double w = s.weight(ci);
        w_sum += w * nb[i];
        a_sum += s.control[ci] * (w * nb[i]);
        wd_sum += w * dn;
        ad_sum += s.control[ci] * (w * dn);
      }
      const Vec2 point = std::fabs(w_sum) > kDivTol ? a_sum / w_sum : a_sum;
      if (std::fabs(w_sum) < kDivTol) return {point, {0, 0}};
      const Vec2 d = (ad_sum - (a_sum / w_sum) * wd_sum) / w_sum;
      if (!d.is_finite()) return {point, {0, 0}};
      return {point, d};
    }
  });
}

Vec2 unit_tangent_valid(const Spline& s, double t) {
  // The derivative can vanish at a regular-looking point, for instance at the start of a clamped
  // curve whose first two control points coincide.
  const Vec2 u = derivative_valid(s, t).unit();
  if (u != Vec2{0, 0}) return u;
  const auto [lo, hi] = s.domain();
  const double h = (hi - lo) * 1e-6;
  // Clipping to the domain makes the difference one-sided at the ends: at lo it runs from lo to lo
  // + h. For the domain [0, 2], h is 2e-6.
  return (eval_valid(s, std::min(t + h, hi)) - eval_valid(s, std::max(t - h, lo))).unit();
}

}  // namespace detail
}  // namespace spline

// [SECTION] Evaluation and flattening

Vec2 Spline::eval(double t) const {
  // The check must come first: the detail functions index knots and control points on the strength
  // of it.
  if (!is_valid()) return control.empty() ? Vec2{0, 0} : control.front();
  return spline::detail::eval_valid(*this, t);
}

Vec2 Spline::derivative(double t) const {
  if (!is_valid()) return {0, 0};
  return spline::detail::derivative_valid(*this, t);
}

Vec2 Spline::unit_tangent(double t) const {
  // An invalid record evaluates to one point everywhere: no direction.
  if (!is_valid()) return {0, 0};
  return spline::detail::unit_tangent_valid(*this, t);
}

std::vector<Vec2> Spline::eval_uniform(std::size_t count) const {
  std::vector<Vec2> out;
  out.reserve(count + 1);
  if (!is_valid()) {
    // Even an invalid record yields count + 1 points, so callers can rely on the size.
    out.assign(count + 1, control.empty() ? Vec2{0, 0} : control.front());
    return out;
  }
  const auto [lo, hi] = domain();
  const auto p = static_cast<std::size_t>(degree);
  const std::size_t n = control.size();
  const std::span<const double> k = knots;
  BasisScratch scratch(p);
  double* nb = scratch.values();
  // The samples never decrease, so the span only moves forward and k[span] <= t carries over from
  // one sample to the next.
  std::size_t span = p;
  for (std::size_t i = 0; i <= count; ++i) {
    // A count of 0 would divide zero by zero, so it takes lo directly.
    double t = count == 0 ? lo : lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count);
    // As eval: clamped to the domain, and the one span with
    // k[span] <= t < k[span + 1] (the last span from the upper end on).
    if (t < lo) t = lo;
    // Rounding in the formula above can carry the last sample slightly past hi.
    if (t > hi) t = hi;
    // Otherwise the walk below steps over empty spans at repeated knots: with knots {0, 0, 0, 1,
    // 1, 2, 2, 2} and degree 2, t = 1 moves from span 2 straight on to 4.
    if (t >= k[n]) {
      span = n - 1;
    } else if (!(t >= k[span])) {
      // Only a parameter that is not a number goes back (to the search).
      span = spline::find_span(k, n, p, t);
    } else {
      while (span + 1 < n && t >= k[span + 1]) ++span;
    }
    basis_into(span, p, k, t, nb, scratch.left(), scratch.right());
    Vec2 sum{0, 0};
    double wsum = 0.0;
    for (std::size_t j = 0; j <= p; ++j) {
      const std::size_t c = span - p + j;
      const double w = nb[j] * weight(c);
      sum += control[c] * w;
      wsum += w;
    }
    out.push_back(std::fabs(wsum) > kDivTol ? sum / wsum : sum);
  }
  return out;
}

std::vector<Vec2> Spline::tessellate(double tolerance) const {
  if (!is_valid()) return control;
  const double len = spline::detail::polygon_length(control);
  // The floor keeps the division below away from zero and from negative tolerances.
  const double tol = std::isnan(tolerance) ? kLenTol : std::max(tolerance, kLenTol);
  // The error of a chord falls with the square of the step count, hence the root. A control
  // polygon 100 long at tolerance 0.01 gives 200 steps per degree, so a cubic gets 600 segments.
  // The polygon is never shorter than the curve when the weights are positive.
  double k = 2.0 * std::sqrt(len / tol);
  // A NaN length (non-finite control points) takes the lower bound.
  if (!(k > 8.0)) k = 8.0;
  if (k > 2000.0) k = 2000.0;
  const auto steps = saturating_cast<std::size_t>(k);
  // Large degrees are caught before the multiplication, so it cannot overflow. A valid degree is
  // at least 1 and steps at least 8, so m is never zero in the division below.
  const std::size_t m = degree >= 4000 ? 4000 : std::min<std::size_t>(static_cast<std::size_t>(degree) * steps, 4000);
  const auto [lo, hi] = domain();
  std::vector<Vec2> out;
  out.reserve(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    const double t = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(m);
    out.push_back(spline::detail::eval_valid(*this, t));
  }
  return out;
}

// [SECTION] Constructors

Spline Spline::from_control(std::vector<Vec2> control, std::uint64_t degree) {
  // Read before the move below empties the argument.
  const std::size_t n = control.size();
  Spline s;
  s.control = std::move(control);
  // Too few points for a curve: the record stays invalid by is_valid, so it evaluates to its one
  // point, or to the origin when there is none.
  if (n < 2) {
    s.degree = 1;
    s.knots = {0, 0, 1, 1};
    return s;
  }
  std::uint64_t p = degree == 0 ? 1 : degree;
  p = std::min<std::uint64_t>(p, n < 3 ? 1 : n - 1);
  s.degree = p;
  const auto pz = static_cast<std::size_t>(p);
  s.knots.reserve(n + pz + 1);
  s.knots.assign(pz + 1, 0.0);
  // Adds the n - p - 1 inner knots; the test is written as a sum so that nothing is subtracted
  // from an unsigned count. Five points at degree 3 give one inner knot, 0.5, and 9 knots in all.
  for (std::size_t j = 1; j + pz < n; ++j) {
    s.knots.push_back(static_cast<double>(j) / static_cast<double>(n - pz));
  }
  s.knots.insert(s.knots.end(), pz + 1, 1.0);
  return s;
}

Spline Spline::from_line(std::uint64_t degree, Vec2 a, Vec2 b) {
  const std::size_t p = degree == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(degree, 25));
  Spline s;
  s.degree = p;
  s.control.reserve(p + 1);
  for (std::size_t i = 0; i <= p; ++i) {
    // Evenly spaced control points make the curve linear in its parameter at any degree. From (0,
    // 0) to (3, 4) the knots run from 0 to 5, and t = 2.5 gives (1.5, 2).
    s.control.push_back(a + (b - a) * (static_cast<double>(i) / static_cast<double>(p)));
  }
  const double dist = a.dist(b);
  // Coincident or non-finite ends get a domain of length 1, so it never collapses to a single
  // value.
  const double len = std::isfinite(dist) && dist > kBulgeTol ? dist : 1.0;
  s.knots.assign(p + 1, 0.0);
  s.knots.insert(s.knots.end(), p + 1, len);
  return s;
}

std::optional<Spline> Spline::from_conic_arc(Vec2 c, Vec2 u, Vec2 v, double start, double sweep) {
  if (!c.is_finite() || !u.is_finite() || !v.is_finite() || !std::isfinite(start) || !std::isfinite(sweep)) {
    return std::nullopt;
  }
  // The upper limit leaves a little room for a full turn that rounding has pushed just over 2π.
  if (std::fabs(sweep) > 6.283185308179586 || std::fabs(sweep) < kBulgeTol) return std::nullopt;
  if (std::fabs(u.cross(v)) < kDivTol) return std::nullopt;
  // The small subtraction stops a quarter turn that rounds slightly high from becoming two pieces.
  // For a tiny sweep the result is not positive, and the clamp lifts it to 1.
  const double raw = std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9);
  const int pieces = std::clamp(saturating_cast<int>(raw), 1, 4);
  const double d = sweep / pieces;
  // A piece spans about a quarter turn at most, so w is at least about 0.7071 and the division by
  // it below is well defined.
  const double w = std::cos(d / 2);
  const auto point = [&](double th) { return c + u * std::cos(th) + v * std::sin(th); };

  Spline s;
  s.degree = 2;
  s.control.push_back(point(start));
  s.weights.push_back(1.0);
  for (int i = 0; i < pieces; ++i) {
    const double th = start + i * d;
    const double mid = th + d / 2;
    // The middle control point is where the end tangents meet. For the unit circle's first quarter
    // it is (0.7071, 0.7071) / 0.7071 = (1, 1). Neighbouring pieces share their end point, so a
    // full turn has 9 control points.
    s.control.push_back(c + (u * std::cos(mid) + v * std::sin(mid)) / w);
    s.weights.push_back(w);
    s.control.push_back(point(th + d));
    s.weights.push_back(1.0);
  }
  // Each piece gets a knot width of its angle times the mean axis length, which is the exact arc
  // length for a circle. The floor keeps the breaks increasing for very small arcs.
  const double h = std::max(std::fabs(d) * (u.length() + v.length()) * 0.5, kLenTol);
  std::vector<double> breaks;
  for (int j = 0; j <= pieces; ++j) breaks.push_back(j * h);
  s.knots = nurbs::bezier_knots(breaks, 2);
  // Catches a knot list that does not fit the 2 * pieces + 1 control points, and breaks that
  // became NaN.
  if (!s.is_valid()) return std::nullopt;
  return s;
}

Spline Spline::from_homogeneous(std::uint64_t degree, std::vector<double> knots, std::span<const HPoint> points,
                                bool rational) {
  Spline s;
  s.degree = degree;
  s.knots = std::move(knots);
  s.control.reserve(points.size());
  // The division happens whether or not the weights are kept: (6, 8) with w = 2 is stored as (3,
  // 4). The record is not validated here; that is left to the caller.
  for (const HPoint& h : points) s.control.push_back(std::fabs(h.w) > kDivTol ? h.xy / h.w : h.xy);
  if (rational) {
    s.weights.reserve(points.size());
    for (const HPoint& h : points) s.weights.push_back(h.w);
  }
  return s;
}

// [SECTION] Transform

void Spline::transform(const Mat3& m) {
  // Knots and weights stay as they are: each curve point is a weighted average of control points,
  // and an affine map preserves such averages.
  for (Vec2& p : control) p = m.apply(p);
  for (Vec2& p : fit) p = m.apply(p);
  // Pointers let the loop replace or clear each tangent in place.
  for (std::optional<Vec2>* t : {&fit_opts.start_tangent, &fit_opts.end_tangent}) {
    if (!*t) continue;
    const Vec2 u = m.apply_vec(**t).unit();
    if (u == Vec2{0, 0}) {
      t->reset();
    } else {
      *t = u;
    }
  }
}

}  // namespace kavrel::geom
