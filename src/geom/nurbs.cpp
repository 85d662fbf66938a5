// Knot vectors of Bézier chains, Bézier degree elevation and arc-length
// quadrature.
#include "geom/nurbs.hpp"

#include "geom/spline.hpp"
#include "geom/spline_detail.hpp"

namespace kavrel::geom::nurbs {

// The knots come out in breakpoint order, so ascending breakpoints give ascending knots.
// Breakpoints 0, 1, 2 at degree 2 give 0 0 0 1 1 2 2 2. With no breakpoints the last index wraps
// around, but the loop never runs and the result is empty.
std::vector<double> bezier_knots(std::span<const double> breakpoints, std::uint64_t degree) {
  std::vector<double> out;
  const std::size_t last = breakpoints.size() - 1;
  for (std::size_t i = 0; i < breakpoints.size(); ++i) {
    const std::uint64_t rep = (i == 0 || i == last) ? degree + 1 : degree;
    out.insert(out.end(), static_cast<std::size_t>(rep), breakpoints[i]);
  }
  return out;
}

std::vector<HPoint> elevate_bezier(std::span<const HPoint> r) {
  std::vector<HPoint> q;
  if (r.empty()) return q;
  const std::size_t m = r.size() - 1;
  const double m1 = static_cast<double>(m + 1);
  q.reserve(m + 2);
  for (std::size_t i = 0; i <= m + 1; ++i) {
    const double a = static_cast<double>(i) / m1;
    // The end cases avoid reading r[-1] and r[m + 1], which do not exist. Two points R0, R1 become
    // R0, their midpoint, R1; a single point comes out twice.
    if (i == 0) {
      q.push_back({r[0].xy * (1 - a), r[0].w * (1 - a)});
    } else if (i == m + 1) {
      q.push_back({r[m].xy * a, r[m].w * a});
    } else {
      q.push_back({r[i - 1].xy * a + r[i].xy * (1 - a), r[i - 1].w * a + r[i].w * (1 - a)});
    }
  }
  return q;
}

double gauss(const Spline& spline, double a, double b) {
  if (!spline.is_valid()) return 0.0;
  return spline::detail::gauss_valid(spline, a, b);
}

}  // namespace kavrel::geom::nurbs

namespace kavrel::geom::spline::detail {

double gauss_valid(const Spline& s, double a, double b, std::size_t* hint) {
  static constexpr double kX1 = 0.5384693101056831;
  static constexpr double kX2 = 0.906179845938664;
  static constexpr double kW0 = 0.5688888888888889;
  static constexpr double kW1 = 0.4786286704993665;
  static constexpr double kW2 = 0.2369268850561891;
  const double c = (a + b) / 2;
  const double h = (b - a) / 2;
  std::size_t own_hint = 0;
  // All five evaluations share one span hint. A caller's hint is used in place, so it can carry
  // over to the next call.
  std::size_t* span = hint != nullptr ? hint : &own_hint;
  const auto speed = [&](double t) { return derivative_valid(s, t, span).length(); };
  // The weights add up to 2, so a constant speed v gives 2v·h = v·(b - a). Swapped limits give a
  // negative length.
  double sum = kW0 * speed(c);
  sum += kW1 * speed(c - kX1 * h);
  sum += kW1 * speed(c + kX1 * h);
  sum += kW2 * speed(c - kX2 * h);
  sum += kW2 * speed(c + kX2 * h);
  return sum * h;
}

}  // namespace kavrel::geom::spline::detail
