// Curve frames, ellipse distances and spline end frames.
#include "constraints/curves.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/spline.hpp"

namespace kavrel::constraints {
namespace {

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A control point in homogeneous form, (x·w, y·w, w). The operators treat w like x and y, so
// differences of control points also carry the change of weight that the quotient rule in
// spline_end needs.
struct H {
  double x = 0;
  double y = 0;
  double w = 1;
  H operator-(const H& o) const { return {x - o.x, y - o.y, w - o.w}; }
  H operator*(double s) const { return {x * s, y * s, w * s}; }
  H operator/(double s) const { return {x / s, y / s, w / s}; }
};

}  // namespace

// Curvature is cross(d1, d2) / |d1|³. With d1 = (2, 0) and d2 = (0, 4), the cross product is 8 and
// |d1|³ is 8, so the curvature is 1.
std::optional<Frame> Frame::from_derivs(Vec2 point, Vec2 d1, Vec2 d2) {
  const double s = std::hypot(d1.x, d1.y);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(s > 1e-300) || !std::isfinite(s) || !finite(point)) return std::nullopt;
  const double k = d1.cross(d2) / (s * s * s);
  const Vec2 t = d1 / s;
  // A length that passed the first test can still have a cube that underflows to zero: 1e-150
  // cubed does, and the quotient is then not finite.
  if (!std::isfinite(k) || !finite(t)) return std::nullopt;
  return Frame{point, t, k};
}

Vec2 Ell::at(double t) const { return center + major * std::cos(t) + major.perp() * (ratio * std::sin(t)); }

// Stretches the offset across the major axis by a/b, which turns the ellipse into a circle of
// radius a, then measures from that circle. With a = 4 and b = 2, a point 3 out along the minor
// axis gives 2·3 - 4 = 2, although its true distance is 1.
double Ell::on(Vec2 p) const {
  const double a = major.length();
  const double b = a * std::abs(ratio);
  const Vec2 d = p - center;
  if (!(a > 1e-300) || !(b > 1e-300)) return d.length() - a;
  const Vec2 m = major / a;
  const double u = m.dot(d);
  const double v = m.cross(d);
  const double q = a / b;
  return std::sqrt(u * u + q * q * v * v) - a;
}

// The raw vector is half the gradient of u²/a² + v²/b², so its length is not a distance: at the
// major end of an ellipse with a = 4 it is 4/16 = 0.25. A degenerate ellipse uses the plain offset
// from the centre.
std::pair<Vec2, double> Ell::normal(Vec2 p) const {
  const double a = major.length();
  const double b = a * std::abs(ratio);
  const Vec2 d = p - center;
  Vec2 n = d;
  if (a > 1e-300 && b > 1e-300) {
    const Vec2 m = major / a;
    n = m * (m.dot(d) / (a * a)) + m.perp() * (m.cross(d) / (b * b));
  }
  const double len = n.length();
  if (len > 1e-9) return {n / len, len};
  return {Vec2{}, len};
}

std::optional<Frame> Ell::frame(double t) const {
  const Vec2 minor = major.perp() * ratio;
  const Vec2 p = at(t);
  const Vec2 d1 = major * -std::sin(t) + minor * std::cos(t);
  const Vec2 d2 = major * -std::cos(t) - minor * std::sin(t);
  return Frame::from_derivs(p, d1, d2);
}

namespace curves {

std::optional<Frame> spline_end(const geom::Spline& s, bool at_end) {
  // The cap keeps the sums n + p + 1 and 2p + 2 below from wrapping on a huge stored degree.
  const std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(s.degree, 1u << 20));
  const std::size_t n = s.control.size();
  const std::size_t m = s.knots.size();
  if (!(p > 0 && p < n && m == n + p + 1 && m >= 2 * p + 2)) return std::nullopt;
  for (std::size_t i = 1; i < m; ++i) {
    if (!(s.knots[i] >= s.knots[i - 1])) return std::nullopt;
  }
  double big = 1;
  for (double k : s.knots) big = std::max(big, std::abs(k));
  const double tol = 1e-12 * big;
  // Clamped means the p + 1 knots at this end coincide within the tolerance. For a cubic with 8
  // knots, the end check covers indexes 4 to 7.
  const std::size_t first = at_end ? m - p - 1 : 0;
  for (std::size_t i = first; i < first + p + 1; ++i) {
    if (!(std::abs(s.knots[i] - s.knots[first]) <= tol)) return std::nullopt;
  }
  const std::size_t cnt = std::min<std::size_t>(n, 3);
  std::vector<H> h;
  for (std::size_t i = 0; i < cnt; ++i) {
    const std::size_t idx = at_end ? n - 1 - i : i;
    const double w = s.weight(idx);
    h.push_back({s.control[idx].x * w, s.control[idx].y * w, w});
  }
  const std::size_t uc = std::min(m, p + 3);
  std::vector<double> u(uc);
  // The far end is handled as the start of the reversed curve. Negating the reversed knots keeps
  // them ascending: 0, 0, 1, 1 becomes -1, -1, 0, 0.
  for (std::size_t j = 0; j < uc; ++j) u[j] = at_end ? -s.knots[m - 1 - j] : s.knots[j];
  if (h.size() < 2 || uc < p + 2) return std::nullopt;
  const double d1 = u[p + 1] - u[1];
  if (!(std::abs(d1) > 1e-300)) return std::nullopt;
  const double pd = static_cast<double>(p);
  const H a1 = (h[1] - h[0]) * (pd / d1);
  H a2{0, 0, 0};
  if (p >= 2) {
    if (h.size() < 3 || uc < p + 3) return std::nullopt;
    const double e1 = u[p + 2] - u[2];
    const double e2 = u[p + 1] - u[2];
    if (!(std::abs(e1) > 1e-300) || !(std::abs(e2) > 1e-300)) return std::nullopt;
    const H q1 = (h[2] - h[1]) / e1;
    const H q0 = (h[1] - h[0]) / d1;
    a2 = (q1 - q0) * (pd * (pd - 1) / e2);
  }
  const double w0 = h[0].w;
  if (!(std::abs(w0) > 1e-300)) return std::nullopt;
  const Vec2 c0{h[0].x / w0, h[0].y / w0};
  const double wp = a1.w;
  // Quotient rule: the homogeneous derivatives a1 and a2 become derivatives of the projected
  // curve. With equal weights wp and a2.w are zero and only the division by w0 remains.
  const Vec2 c1 = (Vec2{a1.x, a1.y} - c0 * wp) / w0;
  const Vec2 c2 = (Vec2{a2.x, a2.y} - c1 * (2 * wp) - c0 * a2.w) / w0;
  auto f = Frame::from_derivs(c0, c1, c2);
  // The frame was computed for travel away from the end. Turning the direction round flips the
  // tangent and also the side the curve bends to.
  if (f && at_end) {
    f->tangent = -f->tangent;
    f->curvature = -f->curvature;
  }
  return f;
}

}  // namespace curves
}  // namespace kavrel::constraints
