/*
 * Measures a region and sorts its loops into outer boundaries and holes, treating each bulge loop
 * as a closed polyline. Area, perimeter, box and segments come straight from those polylines. The
 * moments and the nesting test work on flattened loops instead, with a tolerance taken from the
 * region's box. Flattened loops stay in loop order, one per loop, because props and renest use the
 * same index for both lists. Only renest changes the region, and only its outer flags.
 */
#include "doc/region_ops.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavrel::doc {

using geom::Vec2;

namespace {

geom::Polyline as_polyline(const HatchLoop& loop) { return geom::Polyline{loop.vertices, /*closed=*/true}; }

// Relative to the region's size, so flattening error stays proportionate.
double working_tolerance(const Region& region) {
  const geom::Bounds2 b = bounds(region);
  // Written as negated comparisons so that NaN limits take the fallback along with an empty box.
  // Otherwise a box of 300 by 200 gives 500 * 1e-5 = 0.005.
  if (!(b.min.x <= b.max.x) || !(b.min.y <= b.max.y)) return 1e-6;
  return std::max((b.width() + b.height()) * 1e-5, 1e-12);
}

// Even-odd test against the closed polygon through pts.
bool contains(const std::vector<Vec2>& pts, Vec2 p) noexcept {
  const std::size_t n = pts.size();
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = pts[i];
    const Vec2 b = pts[i == 0 ? n - 1 : i - 1];
    // The half-open test on y counts a vertex level with p for one of its two edges, not both. It
    // also skips horizontal edges, so the division never meets a zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

// Midpoint of the first edge longer than 1e-12 with a finite midpoint; the
// closing edge is tried last.
std::optional<Vec2> test_point(const std::vector<Vec2>& pts) {
  const std::size_t n = pts.size();
  for (std::size_t k = 1; k <= n; ++k) {
    const Vec2 a = pts[k - 1];
    const Vec2 b = pts[k % n];
    if (!(a.dist(b) > 1e-12)) continue;
    const Vec2 mid = (a + b) * 0.5;
    if (mid.is_finite()) return mid;
  }
  return std::nullopt;
}

}  // namespace

std::vector<geom::Polyline> polylines(const Region& region) {
  std::vector<geom::Polyline> out;
  out.reserve(region.loops.size());
  for (const HatchLoop& loop : region.loops) out.push_back(as_polyline(loop));
  return out;
}

std::vector<std::vector<Vec2>> tessellate(const Region& region, double tolerance) {
  std::vector<std::vector<Vec2>> out;
  out.reserve(region.loops.size());
  for (const geom::Polyline& pl : polylines(region)) out.push_back(pl.tessellate(tolerance));
  return out;
}

double area(const Region& region) {
  double total = 0;
  for (const HatchLoop& loop : region.loops) {
    const double a = std::abs(as_polyline(loop).area());
    total += loop.outer ? a : -a;
  }
  return total;
}

double perimeter(const Region& region) {
  double total = 0;
  for (const geom::Polyline& pl : polylines(region)) total += pl.len();
  return total;
}

geom::Bounds2 bounds(const Region& region) {
  geom::Bounds2 box;
  for (const geom::Polyline& pl : polylines(region)) {
    const geom::Bounds2 b = pl.bounds();
    if (b.is_valid()) box = geom::Bounds2::union_(box, b);
  }
  return box;
}

std::vector<geom::Segment> segments(const Region& region) {
  std::vector<geom::Segment> out;
  for (const geom::Polyline& pl : polylines(region)) {
    auto segs = pl.segments();
    out.insert(out.end(), segs.begin(), segs.end());
  }
  return out;
}

RegionProps props(const Region& region) {
  const auto flat = tessellate(region, working_tolerance(region));
  double a = 0, sx = 0, sy = 0, ixx = 0, iyy = 0, ixy = 0;
  for (std::size_t l = 0; l < flat.size(); ++l) {
    const std::vector<Vec2>& p = flat[l];
    const std::size_t n = p.size();
    if (n < 3) continue;
    double winding = 0;
    // Taken relative to p[0], which keeps the products small far from the origin and makes the
    // closing edge's term zero.
    for (std::size_t i = 0; i + 1 < n; ++i) winding += (p[i] - p[0]).cross(p[i + 1] - p[0]);
    winding *= 0.5;
    // Outer loops add and holes subtract, whichever way they wind.
    const bool positive = region.loops[l].outer != (winding < 0);
    // Sums signed triangles from the origin to each edge. A unit square at the origin gives a = 1
    // and iyy = 1/3.
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p0 = p[i];
      const Vec2 p1 = p[(i + 1) % n];
      const double c = p0.x * p1.y - p1.x * p0.y;
      const double w = positive ? c : -c;
      a += w / 2;
      sx += (p0.x + p1.x) * w / 6;
      sy += (p0.y + p1.y) * w / 6;
      iyy += (p0.x * p0.x + p0.x * p1.x + p1.x * p1.x) * w / 12;
      ixx += (p0.y * p0.y + p0.y * p1.y + p1.y * p1.y) * w / 12;
      ixy += (2 * p0.x * p0.y + p0.x * p1.y + p1.x * p0.y + 2 * p1.x * p1.y) * w / 24;
    }
  }
  RegionProps r;
  // With almost no net area the centroid falls back to the origin, and the shifts below then
  // change nothing.
  r.centroid = std::abs(a) > geom::kDivTol ? Vec2{sx / a, sy / a} : Vec2{0, 0};
  r.bounds = bounds(region);
  r.area = area(region);
  r.perimeter = perimeter(region);
  r.ixx = ixx;
  r.iyy = iyy;
  r.ixy = ixy;
  const double cx = r.centroid.x;
  const double cy = r.centroid.y;
  // Parallel axis shift, using the flattened area `a` to match the integrals. For the unit square,
  // iyy becomes 1/3 - 1/4 = 1/12.
  r.ixx_centroid = ixx - a * cy * cy;
  r.iyy_centroid = iyy - a * cx * cx;
  r.ixy_centroid = ixy - a * cx * cy;
  return r;
}

void renest(Region& region) {
  const auto flat = tessellate(region, working_tolerance(region));
  const std::size_t count = flat.size();
  for (std::size_t j = 0; j < count; ++j) {
    std::size_t enclosing = 0;
    if (const auto p = test_point(flat[j])) {
      for (std::size_t l = 0; l < count; ++l) {
        if (l != j && flat[l].size() >= 3 && contains(flat[l], *p)) ++enclosing;
      }
    }
    // Of three nested loops, the outermost has 0 around it and is outer, the next has 1 and is a
    // hole, the innermost has 2 and is outer. A loop without a test point counts as outer.
    region.loops[j].outer = enclosing % 2 == 0;
  }
}

}  // namespace kavrel::doc
