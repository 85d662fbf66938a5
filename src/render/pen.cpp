// Stroking wide polylines with plot-style ends and joins, and filling areas
// with plot-style fill patterns.
#include "render/pen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.hpp"

namespace kavrel::render::pen {
namespace {

// Turns styled primitives into plain triangles. apply pairs each primitive with the pen of the
// same index, sends areas to pattern and wide polylines to stroke, then appends the result to the
// list's triangle points and points the primitive at it. stroke lays a rectangle per segment and
// covers the gaps with joins and caps, while pattern cuts each triangle into strips or cells
// described by a Family. Both emit through tri, and one cell budget is shared by the areas of an
// apply call.
constexpr double kPi = 3.141592653589793;

// Appends a triangle turned counter-clockwise; degenerate ones are dropped.
void tri(std::vector<Vec2>& out, Vec2 a, Vec2 b, Vec2 c) {
  const double area2 = (b - a).cross(c - a);
  if (!std::isfinite(area2) || std::fabs(area2) <= 1e-300) return;
  if (area2 > 0) {
    out.insert(out.end(), {a, b, c});
  } else {
    out.insert(out.end(), {a, c, b});
  }
}

// A vector no longer than 1e-9 counts as having no direction, so near-coincident points give zero
// rather than a direction made of rounding noise.
Vec2 unit_or_zero(Vec2 v) { return v.length() > 1e-9 ? v.unit() : Vec2{}; }

// Strips across n, repeating every period and filled for width, both in multiples of pattern's
// unit (one millimetre when apply calls). With c the strips are cut again along it into squares of
// side width, and checker drops every other square.
struct Family {
  Vec2 n;
  std::optional<Vec2> c;
  double period;
  double width;
  bool checker;
};

constexpr double kR = 0.7071067811865476;

// Codes 0 and 1 have no family, so pattern would return an empty list for them, which apply would
// take as an area with nothing in it. That is why apply calls pattern only from code 2 up.
std::vector<Family> families(std::uint8_t fill) {
  switch (fill) {
    case 0:
    case 1:
      return {};
    case 2:
      return {{{1, 0}, Vec2{0, 1}, 0.5, 0.5, true}};
    case 3:
      return {{{0, 1}, std::nullopt, 1, 0.2, false}, {{1, 0}, std::nullopt, 1, 0.2, false}};
    case 4:
      return {{{kR, kR}, Vec2{kR, -kR}, 0.7, 0.35, false}};
    case 5:
      return {{{0, 1}, std::nullopt, 1, 1.0 / 3, false}};
    case 6:
      return {{{kR, kR}, std::nullopt, 1, 1.0 / 3, false}};
    case 7:
      return {{{kR, -kR}, std::nullopt, 1, 1.0 / 3, false}};
    case 8:
      return {{{1, 0}, Vec2{0, 1}, 0.5, 0.2, false}};
    default:
      return {{{1, 0}, std::nullopt, 1, 1.0 / 3, false}};
  }
}

// Keeps the part of the polygon where p . n >= lo (sign +1) or <= hi (sign -1).
std::vector<Vec2> clip_half(const std::vector<Vec2>& poly, Vec2 n, double bound, double sign) {
  std::vector<Vec2> out;
  const std::size_t m = poly.size();
  for (std::size_t i = 0; i < m; ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % m];
    const double da = sign * (a.dot(n) - bound), db = sign * (b.dot(n) - bound);
    if (da >= 0) out.push_back(a);
    // The ends lie on different sides, so da - db cannot be zero. With da = 1 and db = -3 the new
    // corner is a quarter of the way from a to b. A corner exactly on the bound may come out
    // twice; tri drops the empty triangle this makes.
    if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  return out;
}

std::vector<Vec2> band(const std::vector<Vec2>& poly, Vec2 n, double lo, double hi) {
  return clip_half(clip_half(poly, n, lo, 1), n, hi, -1);
}

// Fanning from the first corner fills convex polygons only, which a triangle cut by half planes
// remains. Fewer than three corners add nothing.
void fan(std::vector<Vec2>& out, const std::vector<Vec2>& poly) {
  for (std::size_t i = 2; i < poly.size(); ++i) tri(out, poly[0], poly[i - 1], poly[i]);
}

}  // namespace

void round_fan(std::vector<Vec2>& out, Vec2 c, double r, Vec2 f, Vec2 g, Vec2 through) {
  const double a0 = std::atan2(f.y, f.x);
  double d = std::atan2(g.y, g.x) - a0;
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  // A half turn can go either way: take the side `through` points to, so a
  // cap never folds back over its own line.
  if (std::fabs(d) > kPi - 1e-9 && (through.x != 0 || through.y != 0)) {
    const Vec2 mid = Vec2::polar(a0 + d / 2);
    if (mid.dot(through) < 0) d = d > 0 ? d - 2 * kPi : d + 2 * kPi;
  }
  // Slices cover at most 15 degrees: a quarter turn takes 6, a half turn 12.
  const int n = std::clamp(saturating_cast<int>(std::ceil(std::fabs(d) / kPi * 12)), 1, 24);
  Vec2 prev = c + Vec2::polar(a0) * r;
  for (int i = 1; i <= n; ++i) {
    const Vec2 q = c + Vec2::polar(a0 + d * i / n) * r;
    tri(out, c, prev, q);
    prev = q;
  }
}

// Code 1 ends flush at p, 2 reaches h further as a rectangle, 0 and 3 add a half disc, and the
// others a triangle with its tip h out. d must have unit length, as it scales both breadth and
// reach.
void cap(std::vector<Vec2>& out, std::uint8_t end, Vec2 p, Vec2 d, double h) {
  const Vec2 m = d.perp() * h;
  const Vec2 l = p + m, r = p - m, t = d * h;
  switch (end) {
    case 1:
      return;
    case 2:
      tri(out, l, r, r + t);
      tri(out, l, r + t, l + t);
      return;
    case 0:
    case 3:
      round_fan(out, p, h, l - p, r - p, d);
      return;
    default:
      tri(out, l, r, p + t);
      return;
  }
}

std::vector<Vec2> stroke(std::span<const Vec2> points, std::uint8_t end, std::uint8_t join, double h) {
  std::vector<Vec2> out;
  if (!(std::isfinite(h) && h > 0) || points.empty()) return out;
  std::vector<Vec2> p;
  for (const Vec2 q : points) {
    if (!q.is_finite()) continue;
    // Repeats are dropped relative to the width, before segments and joins are formed, since they
    // would give a join no direction.
    if (!p.empty() && p.back().dist(q) <= h * 1e-9) continue;
    p.push_back(q);
  }
  if (p.empty()) return out;
  if (p.size() == 1) {
    // A lone point becomes two caps back to back: a disc, a square of side 2h or a diamond, and
    // nothing for end code 1.
    cap(out, end, p[0], {1, 0}, h);
    cap(out, end, p[0], {-1, -0.0}, h);
    return out;
  }
  bool closed = false;
  // The repeated closing point is removed; the modulo indexing below then supplies the last
  // segment and a join at the start, and no caps are drawn.
  if (p.size() >= 3 && p.back().dist(p.front()) <= h * 1e-9) {
    closed = true;
    p.pop_back();
  }
  const std::size_t n = p.size();
  const std::size_t segs = closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % n];
    if (!(a.dist(b) > 1e-9)) continue;
    const Vec2 m = (b - a).unit().perp() * h;
    tri(out, a + m, a - m, b - m);
    tri(out, a + m, b - m, b + m);
  }
  // An open line has joins at its inner points only, its two ends being left to the caps.
  for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
    const Vec2 P = p[i];
    const Vec2 d1 = unit_or_zero(P - p[(i + n - 1) % n]);
    const Vec2 d2 = unit_or_zero(p[(i + 1) % n] - P);
    const double x = d1.cross(d2);
    // Straight on, the rectangles already meet. An exact reversal also has a zero cross product
    // but a negative dot product, so it still gets its join.
    if (std::fabs(x) <= 1e-12 && d1.dot(d2) > 0) continue;
    const double s = x > 0 ? -h : h;
    const Vec2 A = P + d1.perp() * s;
    const Vec2 B = P + d2.perp() * s;
    const Vec2 k = unit_or_zero((A - P) + (B - P));
    // q is the cosine of half the turn, and the mitre tip lies h / q from P: a 90 degree turn
    // gives 0.707 and a ratio of 1.414. On a reversal k is zero, the ratio infinite, and the mitre
    // falls back to a bevel.
    const double q = (A - P).dot(k) / h;
    const double ratio = q > 1e-9 ? 1 / q : std::numeric_limits<double>::infinity();
    switch (join) {
      case 0:
      case 3:
        round_fan(out, P, h, A - P, B - P, k.length() > 0 ? k : d1);
        break;
      case 1:
        if (ratio <= 10) {
          const Vec2 T = P + k * (h * ratio);
          tri(out, P, A, T);
          tri(out, P, T, B);
        } else {
          tri(out, P, A, B);
        }
        break;
      case 2:
        tri(out, P, A, B);
        break;
      default:
        tri(out, P, A, B);
        tri(out, A, P + k * h, B);
        break;
    }
  }
  if (!closed) {
    cap(out, end, p[0], unit_or_zero(p[0] - p[1]), h);
    cap(out, end, p[n - 1], unit_or_zero(p[n - 1] - p[n - 2]), h);
  }
  return out;
}

std::optional<std::vector<Vec2>> pattern(std::span<const Vec2> tris, std::uint8_t fill, std::uint64_t& budget,
                                         double unit) {
  // Here nullopt means the area stays solid, whereas an empty vector means that the pattern left
  // no triangles in it.
  if (!(std::isfinite(unit) && unit > 0)) return std::nullopt;
  const std::vector<Family> fams = families(fill);
  std::vector<Vec2> out;
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    std::vector<Vec2> t{tris[i], tris[i + 1], tris[i + 2]};
    if (!t[0].is_finite() || !t[1].is_finite() || !t[2].is_finite()) continue;
    if ((t[1] - t[0]).cross(t[2] - t[0]) < 0) std::swap(t[1], t[2]);
    for (const Family& f : fams) {
      const double o = f.period * unit, w = f.width * unit;
      auto range = [&](Vec2 n) {
        double lo = INFINITY, hi = -INFINITY;
        for (const Vec2 v : t) {
          lo = std::min(lo, v.dot(n) / o);
          hi = std::max(hi, v.dot(n) / o);
        }
        // Cells are counted from the drawing's origin, not from the triangle, so strips continue
        // unbroken across neighbouring triangles. With a period of 1, a triangle from 2.3 to 4.1
        // gives k from 1 to 4.
        return std::pair{std::floor(lo) - 1, std::floor(hi)};
      };
      const auto [kmin, kmax] = range(f.n);
      double mmin = 0, mmax = 0;
      if (f.c) std::tie(mmin, mmax) = range(*f.c);
      if (!std::isfinite(kmin) || !std::isfinite(kmax) || !std::isfinite(mmin) || !std::isfinite(mmax)) {
        return std::nullopt;
      }
      const double cells = (kmax - kmin + 1) * (mmax - mmin + 1);
      // Compared as doubles before the cast, which a count too large for the integer would make
      // undefined. Without c the second factor is 1. Cells charged for earlier triangles stay
      // spent even when the area is then refused.
      if (!std::isfinite(cells) || cells > static_cast<double>(budget)) return std::nullopt;
      budget -= static_cast<std::uint64_t>(cells);
      for (double k = kmin; k <= kmax; ++k) {
        const auto strip = band(t, f.n, k * o, k * o + w);
        if (strip.size() < 3) continue;
        if (!f.c) {
          fan(out, strip);
          continue;
        }
        for (double m = mmin; m <= mmax; ++m) {
          if (f.checker && std::fmod(std::fabs(k + m), 2.0) == 1.0) continue;
          fan(out, band(strip, *f.c, m * o, m * o + w));
        }
      }
    }
  }
  return out;
}

void apply(DisplayList& list, double mm_per_unit) {
  // The pens are taken out first, so the list ends without any even when the scale is unusable and
  // the primitives stay as they were.
  std::vector<Pen> pens = std::move(list.pens);
  list.pens.clear();
  if (!(std::isfinite(mm_per_unit) && mm_per_unit > 0)) return;
  std::uint64_t budget = kCellBudget;
  for (std::size_t i = 0; i < pens.size() && i < list.prims.size(); ++i) {
    DPrim& p = list.prims[i];
    const Pen& pen = pens[i];
    std::vector<Vec2> made;
    if (p.kind == PrimKind::Triangles && pen.fill >= 2) {
      auto pat = pattern(list.vertices(p), pen.fill, budget, 1 / mm_per_unit);
      if (!pat) continue;
      made = std::move(*pat);
    } else if (p.kind == PrimKind::Polyline && (pen.end != 0 || pen.join != 0) && p.width > 0.25f) {
      const std::span<const Vec2> pts = list.vertices(p);
      // The pen width is in millimetres and stroke wants half of it in drawing units: 0.5 mm at 10
      // mm per unit gives 0.025.
      made = stroke(std::vector<Vec2>(pts.begin(), pts.end()), pen.end, pen.join, p.width * 0.5 / mm_per_unit);
    } else {
      continue;
    }
    const std::uint64_t start = list.tri_points.size();
    // start and count are stored in 32 bits; a result that would pass that range is discarded and
    // the primitive keeps its old form.
    if (start + made.size() > 0xFFFFFFFFull) continue;
    list.tri_points.insert(list.tri_points.end(), made.begin(), made.end());
    p.start = static_cast<std::uint32_t>(start);
    p.count = static_cast<std::uint32_t>(made.size());
    p.kind = PrimKind::Triangles;
    p.width = 0;
  }
}

}  // namespace kavrel::render::pen
