// Intersections of lines, circles, arcs and path segments.
#include "geom/intersect.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::geom::intersect {

namespace {

// Positions within this of a segment's ends still count as on it.
constexpr double kEndSlack = 1e-9;

// The slack is a fraction of the segment, not a length: on a segment 1000 long it lets a point lie
// 1e-6 past the end. NaN fails both comparisons and counts as outside.
bool within_unit(double t) noexcept { return t >= -kEndSlack && t <= 1 + kEndSlack; }

// The absolute value matters to circle_circle, which gives no points for a negative radius.
Circle circle_of(const Arc& a) noexcept { return {a.center, std::fabs(a.radius)}; }

// Tests only the angle, so p must already lie on the arc's circle.
bool on_arc(const Arc& a, Vec2 p) noexcept { return a.contains_angle((p - a.center).angle()); }

}  // namespace

std::optional<Vec2> line_line(const Line& a, const Line& b) noexcept {
  const Vec2 da = a.end - a.start;
  const Vec2 db = b.end - b.start;
  // Checked before the division, since den goes to zero for parallel lines.
  if (parallel(da, db)) return std::nullopt;
  const Vec2 w = b.start - a.start;
  const double den = da.cross(db);
  // For (0, 0)-(4, 0) and (1, -1)-(1, 3), den is 16 and both s and u are 4 / 16 = 0.25, so the
  // point is (1, 0).
  const double s = w.cross(db) / den;
  const double u = w.cross(da) / den;
  if (!within_unit(s) || !within_unit(u)) return std::nullopt;
  const Vec2 p = a.start + da * s;
  if (!p.is_finite()) return std::nullopt;
  return p;
}

std::optional<LineLineHit> line_line_infinite(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) noexcept {
  const Vec2 da = a1 - a0;
  const Vec2 db = b1 - b0;
  if (parallel(da, db)) return std::nullopt;
  const Vec2 w = b0 - a0;
  const double den = da.cross(db);
  const double t = w.cross(db) / den;
  const double u = w.cross(da) / den;
  const Vec2 p = a0 + da * t;
  // A NaN or infinite input point (or an overflow) gives no point, never a
  // NaN one.
  if (!p.is_finite() || !std::isfinite(t) || !std::isfinite(u)) return std::nullopt;
  return LineLineHit{p, t, u};
}

std::vector<LineHit> line_circle(const Line& line, const Circle& circle) {
  const Vec2 dl = line.end - line.start;
  const Vec2 s = line.start - circle.center;
  const double c = dl.dot(dl);
  if (!(c >= kLenSqTol) || !std::isfinite(c) || !std::isfinite(circle.radius) || !s.is_finite()) return {};
  // h is the position of the foot of the perpendicular from the centre, and f is that foot
  // relative to the centre. For the line (-10, 3)-(10, 3) and radius 5 at the origin, h = 0.5, f =
  // (0, 3), disc = 16 and k = 0.2, so the hits are (-4, 3) at 0.3 and (4, 3) at 0.7.
  const double h = -dl.dot(s) / c;
  const Vec2 f = s + dl * h;
  const double r2 = circle.radius * circle.radius;
  const double disc = r2 - f.length_sq();
  const double eps = r2 * 1e-12;
  if (!std::isfinite(disc) || disc < -eps) return {};
  // Near tangency the two roots merge into the foot itself; the band scales with the squared
  // radius.
  if (disc <= eps) return {{circle.center + f, h}};
  const double k = std::sqrt(disc / c);
  return {{circle.center + f - dl * k, h - k}, {circle.center + f + dl * k, h + k}};
}

std::vector<Vec2> circle_circle(const Circle& c1, const Circle& c2) {
  const double r1 = c1.radius;
  const double r2 = c2.radius;
  const Vec2 delta = c2.center - c1.center;
  const double d = delta.length();
  if (r1 < 0 || r2 < 0 || d == 0 || !std::isfinite(d) || !std::isfinite(r1) || !std::isfinite(r2)) return {};
  // Scaled to the largest size so that the squares below neither overflow nor
  // underflow.
  const double sc = std::max({d, r1, r2});
  const double ds = d / sc;
  const double r1s = r1 / sc;
  const double r2s = r2 / sc;
  // Too far apart, or one circle inside the other.
  if (ds > r1s + r2s || ds < std::fabs(r1s - r2s)) return {};
  // x is the scaled distance from c1 to the common chord and h2 the square of half its length.
  // Radii 5 and 5 at distance 6 give x = 0.5 and h2 = 4/9, so the points lie 3 along and 4 to
  // either side.
  const double x = (ds * ds + (r1s - r2s) * (r1s + r2s)) / (2 * ds);
  const double h2 = (r1s - x) * (r1s + x);
  if (h2 < -1e-12) return {};
  const Vec2 u = delta / d;
  const Vec2 p = c1.center + u * (sc * x);
  if (!p.is_finite()) return {};
  if (h2 <= 1e-12) return {p};
  const double hh = sc * std::sqrt(h2);
  const Vec2 q1 = p + u.perp() * hh;
  const Vec2 q2 = p - u.perp() * hh;
  if (!q1.is_finite() || !q2.is_finite()) return {};
  return {q1, q2};
}

namespace {

std::vector<Vec2> line_arc(const Line& l, const Arc& a, bool extend) {
  std::vector<Vec2> out;
  for (const LineHit& hit : line_circle(l, circle_of(a))) {
    // The line's position and the arc's angle are both waived with extend; order stays that of
    // increasing t.
    if (extend || (within_unit(hit.t) && on_arc(a, hit.p))) out.push_back(hit.p);
  }
  return out;
}

}  // namespace

std::vector<Vec2> intersect_segments_ext(const Segment& a, const Segment& b, bool extend) {
  const Line* la = a.line();
  const Line* lb = b.line();
  if (la && lb) {
    if (extend) {
      if (const auto hit = line_line_infinite(la->start, la->end, lb->start, lb->end)) return {hit->p};
      return {};
    }
    if (const auto p = line_line(*la, *lb)) return {*p};
    return {};
  }
  if (la) return line_arc(*la, b.arc()->arc, extend);
  if (lb) return line_arc(*lb, a.arc()->arc, extend);
  // Neither piece is a line here, so both arc pointers are set. The travel direction is not read,
  // as it does not change which points lie on an arc.
  const Arc& aa = a.arc()->arc;
  const Arc& ab = b.arc()->arc;
  std::vector<Vec2> out;
  for (const Vec2 p : circle_circle(circle_of(aa), circle_of(ab))) {
    if (extend || (on_arc(aa, p) && on_arc(ab, p))) out.push_back(p);
  }
  return out;
}

}  // namespace kavrel::geom::intersect
