// Boundary polygons, prepared clip regions and rectangle clipping.
#include "render/clip.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"
#include "doc/entity.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/tol.hpp"
#include "render/dispatch.hpp"
#include "render/fill.hpp"

namespace kavrel::render {
namespace {

// One absolute margin serves two measures: distances between points, when joining pieces or
// dropping repeats, and parameters running 0 to 1 along a segment. Changing it shifts both.
constexpr double kEps = 1e-12;
// Triangle output of one call stops growing past this many corners.
constexpr std::size_t kMaxTriCorners = 6'000'000;

Bounds2 box_of(std::initializer_list<Vec2> pts) {
  Bounds2 b;
  for (Vec2 p : pts) b.extend(p);
  return b;
}

// Comparisons are closed, so boxes that only share an edge or corner still meet. An invalid box
// meets nothing.
bool boxes_meet(const Bounds2& a, const Bounds2& b) noexcept {
  return a.is_valid() && b.is_valid() && a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y &&
         b.min.y <= a.max.y;
}

// Clips a convex polygon against one directed edge a→b (inside: left side).
std::vector<Vec2> clip_edge(const std::vector<Vec2>& poly, Vec2 a, Vec2 b) {
  // One step of Sutherland-Hodgman clipping. The cross product is positive left of the edge and
  // zero on it, so points on the edge are kept. Its size grows with distance from the edge, which
  // gives the crossing: with cp = 3 and cq = -1, t = 3 / 4, three quarters of the way from p to q.
  std::vector<Vec2> out;
  const Vec2 e = b - a;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = poly[i];
    const Vec2 q = poly[(i + 1) % n];
    const double cp = e.cross(p - a);
    const double cq = e.cross(q - a);
    const bool pin = cp >= 0;
    const bool qin = cq >= 0;
    if (pin) out.push_back(p);
    if (pin != qin) {
      const double t = cp / (cp - cq);
      if (std::isfinite(t)) out.push_back(p + (q - p) * t);
    }
  }
  return out;
}

// Correct for convex polygons only, which is what clipping a triangle yields. Five corners give
// three triangles, all sharing poly[0].
void fan(const std::vector<Vec2>& poly, std::vector<Vec2>& out) {
  if (poly.size() < 3) return;
  for (std::size_t i = 1; i + 1 < poly.size(); ++i) out.insert(out.end(), {poly[0], poly[i], poly[i + 1]});
}

// An invalid box gives 0, so the tolerances derived from this fall to their 1e-9 floor.
double larger_side(const Bounds2& b) noexcept { return b.is_valid() ? std::max(b.width(), b.height()) : 0.0; }

}  // namespace

// [SECTION] Prepared regions

std::size_t PolyClip::band_of(double y) const noexcept {
  // Heights below the region fall in band 0 and those at or above its top in the last band, so the
  // result is always a valid index. The negated test also sends NaN to band 0.
  const double b = (y - bounds_.min.y) / band_height_;
  if (!(std::isfinite(b) && b > 0)) return 0;
  return std::min<std::size_t>(saturating_cast<std::size_t>(b), kBands - 1);
}

std::optional<PolyClip> PolyClip::make(const std::vector<Vec2>& points) {
  // The cleaning guarantees at least three finite vertices and a height above kEps, so the band
  // height divided by below is not zero.
  auto clean = clip::clean_polygon(points);
  if (!clean) return std::nullopt;
  PolyClip pc;
  pc.vertices_ = std::move(*clean);
  pc.bounds_ = Bounds2::from_points(pc.vertices_);
  pc.band_height_ = pc.bounds_.is_valid() ? pc.bounds_.height() / static_cast<double>(kBands) : 0.0;
  const std::size_t n = pc.vertices_.size();
  // Edge i runs from vertex i to the next, wrapping at the end, and is listed in every band its
  // height range touches. With bands 10 high starting at y = 0, an edge from y = 12 to y = 35 gets
  // lo = 1 and hi = 4, so bands 1, 2 and 3. This must round as band_of() does, or contains() and
  // crossings() would look in a band that lacks the edge.
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = pc.vertices_[i];
    const Vec2 b = pc.vertices_[(i + 1) % n];
    const std::size_t lo = pc.band_of(std::min(a.y, b.y));
    const double top = (std::max(a.y, b.y) - pc.bounds_.min.y) / pc.band_height_;
    std::size_t hi = 1;
    if (std::isfinite(top) && top > 0) hi = std::min<std::size_t>(saturating_cast<std::size_t>(top), kBands - 1) + 1;
    for (std::size_t k = lo; k < hi; ++k) pc.bands_[k].push_back(static_cast<std::uint32_t>(i));
  }
  // The triangles follow the even-odd rule, the same parity that contains() counts, so fills and
  // lines agree on what is inside. Triangles with a flat box cover no area and are dropped.
  const std::vector<std::vector<Vec2>> loops{pc.vertices_};
  const auto tri = fill::triangulate_evenodd(loops);
  for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
    const Bounds2 box = box_of({tri[i], tri[i + 1], tri[i + 2]});
    if (box.width() > 0 && box.height() > 0) pc.triangles_.push_back({{tri[i], tri[i + 1], tri[i + 2]}, box});
  }
  return pc;
}

bool PolyClip::contains(Vec2 p) const noexcept {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  if (!clip::inside(bounds_, p)) return false;
  bool in = false;
  const std::size_t n = vertices_.size();
  // Counts the edges crossed by a ray going right from p; an odd count means inside. One band is
  // enough because it lists every edge that spans p.y.
  for (std::uint32_t i : bands_[band_of(p.y)]) {
    const Vec2 a = vertices_[i];
    const Vec2 b = vertices_[(i + 1) % n];
    // Taking one end as strictly above and the other as not makes a vertex shared by two edges
    // count once. It also skips horizontal edges, so the division never meets b.y == a.y.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

// Returns the parameters strictly between 0 and 1 where the segment p to q meets the outline,
// ascending and without repeats. Each edge is solved as p + d * t = a + e * s. Parallel edges are
// skipped.
std::vector<double> PolyClip::crossings(Vec2 p, Vec2 q) const {
  std::vector<double> ts;
  const Vec2 d = q - p;
  const std::size_t b0 = band_of(std::min(p.y, q.y));
  const std::size_t b1 = band_of(std::max(p.y, q.y));
  const std::size_t n = vertices_.size();
  for (std::size_t band = b0; band <= b1; ++band) {
    for (std::uint32_t i : bands_[band]) {
      const Vec2 a = vertices_[i];
      const Vec2 e = vertices_[(i + 1) % n] - a;
      const double den = d.x * e.y - d.y * e.x;
      if (std::fabs(den) < geom::kDivTol) continue;
      const double t = ((a.x - p.x) * e.y - (a.y - p.y) * e.x) / den;
      const double s = (d.y * (a.x - p.x) - d.x * (a.y - p.y)) / den;
      // The slack on s keeps a crossing through a vertex from slipping between the two edges that
      // share it.
      if (t > 0 && t < 1 && s >= -kEps && s <= 1 + kEps) ts.push_back(t);
    }
  }
  // The same crossing can be found several times, by an edge listed in several bands or by two
  // edges meeting at a vertex. Sorting brings the repeats together so that comparing with the last
  // kept value removes them.
  std::sort(ts.begin(), ts.end());
  std::vector<double> out;
  for (double t : ts) {
    if (out.empty() || !(std::fabs(t - out.back()) <= kEps)) out.push_back(t);
  }
  return out;
}

std::vector<std::vector<Vec2>> PolyClip::clip_polyline(const std::vector<Vec2>& points) const {
  std::vector<std::vector<Vec2>> pieces;
  if (points.size() < 2) return pieces;
  std::vector<Vec2> cur;
  auto end_piece = [&] {
    // A moved-from vector has no specified content, so the clear that follows is needed before cur
    // is used again.
    if (cur.size() >= 2) pieces.push_back(std::move(cur));
    cur.clear();
  };
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p = points[i];
    const Vec2 q = points[i + 1];
    if (!p.is_finite() || !q.is_finite()) {
      end_piece();
      continue;
    }
    const Vec2 d = q - p;
    // A cheap rejection by the region's box before the edges are searched.
    if (!clip::clip_params(bounds_, p, d, 0, 1)) {
      end_piece();
      continue;
    }
    std::vector<double> ts = crossings(p, q);
    // With the ends added, no outline crossing lies between two neighbouring parameters, so the
    // midpoint decides for the whole span. For a square from 0 to 10 and a segment from (-5, 5) to
    // (15, 5), the list is 0, 0.25, 0.75, 1; only the middle span has its midpoint inside, giving
    // (0, 5) to (10, 5).
    ts.insert(ts.begin(), 0.0);
    ts.push_back(1.0);
    bool any = false;
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
      const double t0 = ts[k];
      const double t1 = ts[k + 1];
      if (!(t1 - t0 > kEps)) continue;
      if (!contains(p + d * ((t0 + t1) / 2))) continue;
      any = true;
      const Vec2 a = p + d * t0;
      const Vec2 b = p + d * t1;
      // A span that starts where the last one ended continues the piece, also across segments. Any
      // gap closes the piece and starts another.
      if (!cur.empty() && cur.back().dist(a) <= kEps) {
        cur.push_back(b);
      } else {
        end_piece();
        cur = {a, b};
      }
    }
    if (!any) end_piece();
  }
  end_piece();
  return pieces;
}

std::vector<Vec2> PolyClip::clip_triangles(const std::vector<Vec2>& corners) const {
  std::vector<Vec2> out;
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
    // Checked between input triangles, so the output can pass the limit by what one triangle adds.
    if (out.size() > kMaxTriCorners) break;
    const Vec2 a = corners[i], b = corners[i + 1], c = corners[i + 2];
    const Bounds2 box = box_of({a, b, c});
    if (!boxes_meet(box, bounds_)) continue;
    // Corners inside are not enough: a notch in a concave region can cut through a side between
    // them. The sides must also meet no part of the outline before the triangle is kept whole.
    if (contains(a) && contains(b) && contains(c) && crossings(a, b).empty() && crossings(b, c).empty() &&
        crossings(c, a).empty()) {
      out.insert(out.end(), {a, b, c});
      continue;
    }
    for (const Tri& t : triangles_) {
      if (!boxes_meet(box, t.box)) continue;
      std::array<Vec2, 3> r = t.p;
      // clip_edge() keeps the left side, so the clipping triangle must run counterclockwise; a
      // negative cross product means clockwise, and swapping two corners turns it round. The
      // winding of the clipped triangle does not matter.
      if ((r[1] - r[0]).cross(r[2] - r[0]) < 0) std::swap(r[1], r[2]);
      std::vector<Vec2> poly{a, b, c};
      for (int e = 0; e < 3 && poly.size() >= 3; ++e) poly = clip_edge(poly, r[e], r[(e + 1) % 3]);
      fan(poly, out);
    }
  }
  return out;
}

namespace clip {

std::optional<std::vector<Vec2>> clean_polygon(const std::vector<Vec2>& points) {
  const std::size_t n = points.size();
  // The stride keeps at most 4096 points: 10,000 points give k = 3, so 3,334 are looked at, while
  // 4,096 or fewer are all looked at.
  const std::size_t k = std::max<std::size_t>(1, (n + 4095) / 4096);
  std::vector<Vec2> kept;
  for (std::size_t i = 0; i < n; i += k) {
    const Vec2 p = points[i];
    if (!p.is_finite()) continue;
    // Compared with the last point kept, not the previous input point, so a run of tiny steps
    // still adds a point once it has moved far enough.
    if (!kept.empty() && !(p.dist(kept.back()) > kEps)) continue;
    kept.push_back(p);
  }
  while (kept.size() > 2 && kept.back().dist(kept.front()) <= kEps) kept.pop_back();
  if (kept.size() < 3) return std::nullopt;
  const Bounds2 box = Bounds2::from_points(kept);
  if (!(box.width() > kEps && box.height() > kEps)) return std::nullopt;
  // Points along a slanted line, such as (0, 0), (1, 1), (2, 2), pass the box test but enclose
  // nothing; the area test refuses them.
  if (!(std::fabs(geom::shoelace(kept)) > 1e-18)) return std::nullopt;
  return kept;
}

// Flattens a closed entity to a polygon in the xy plane. Open curves, kinds without an outline
// here and shapes clean_polygon() refuses all give nullopt.
std::optional<std::vector<Vec2>> boundary_polygon(const doc::EntityKind& kind) {
  std::vector<Vec2> pts;
  switch (kind.id()) {
    case doc::KindId::Circle: {
      const auto& c = *kind.get_if<doc::Circle>();
      if (!(std::isfinite(c.radius) && c.radius > 0)) return std::nullopt;
      // The display's own flattening at a chord tolerance of 0.2 % of the radius.
      circle_points(c.center.xy(), c.radius, 0.002 * c.radius, pts);
      break;
    }
    case doc::KindId::Ellipse: {
      const auto& e = *kind.get_if<doc::Ellipse>();
      // A full turn leaves a remainder of 0, or close to a whole turn through rounding, so both
      // ends are accepted. Equal start and end angles therefore also count as a full ellipse,
      // while a three-quarter arc is refused.
      const double sweep = std::fmod(e.end - e.start, geom::kTau);
      const double r = sweep < 0 ? sweep + geom::kTau : sweep;
      const bool whole = std::fabs(r) <= 1e-9 || std::fabs(r - geom::kTau) <= 1e-9;
      const double major = e.major.xy().length();
      if (!whole || !(std::isfinite(major) && major > 0) || !(std::isfinite(e.ratio) && e.ratio > 0)) {
        return std::nullopt;
      }
      const geom::Ellipse ge{e.center.xy(), e.major.xy(), e.ratio, e.start, e.end};
      // The tolerance is 0.2 % of the smaller half axis, so narrow ellipses stay smooth: a major
      // half axis of 10 with ratio 0.5 gives 0.01.
      ge.tessellate(pts, std::min(e.ratio, 1.0) * major * 0.002);
      break;
    }
    case doc::KindId::LwPolyline: {
      const auto& p = *kind.get_if<doc::LwPolyline>();
      if (p.vertices.size() > 1'000'000 || p.vertices.empty()) return std::nullopt;
      // An open polyline passes when its ends coincide within 1e-9; it is then flattened as
      // closed.
      if (!p.closed && !(p.vertices.front().p.dist(p.vertices.back().p) <= 1e-9)) return std::nullopt;
      geom::Polyline pl{p.vertices, true};
      // A tolerance of 0.1 % of the larger side: an outline 200 wide gets 0.2. The floor keeps it
      // above zero for degenerate boxes.
      const double tol = std::max(0.001 * larger_side(pl.bounds()), 1e-9);
      pts = pl.tessellate(std::isfinite(tol) ? tol : 1e-9);
      break;
    }
    case doc::KindId::Polyline3d: {
      const auto& p = *kind.get_if<doc::Polyline3d>();
      if (p.points.empty()) return std::nullopt;
      if (!p.closed && !(p.points.front().xy().dist(p.points.back().xy()) <= 1e-9)) return std::nullopt;
      const std::size_t n = std::min<std::size_t>(p.points.size(), 1'000'000);
      pts.reserve(n);
      for (std::size_t i = 0; i < n; ++i) pts.push_back(p.points[i].xy());
      break;
    }
    case doc::KindId::Spline: {
      const auto& s = *kind.get_if<geom::Spline>();
      if (s.control.size() > 100'000 || s.knots.size() > 100'000) return std::nullopt;
      const double tol = std::max(0.001 * larger_side(Bounds2::from_points(s.control)), 1e-9);
      pts = s.tessellate(std::isfinite(tol) ? tol : 1e-9);
      if (pts.empty()) return std::nullopt;
      // Closure is judged on the flattened curve, because a spline's end control points need not
      // lie on it.
      if (!s.closed && pts.front().dist(pts.back()) > 1e-9) return std::nullopt;
      break;
    }
    case doc::KindId::Line:
    case doc::KindId::Point:
    case doc::KindId::Arc:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::MLine:
    case doc::KindId::Leader:
    case doc::KindId::MLeader:
    case doc::KindId::Hatch:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Image:
    case doc::KindId::Wipeout:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
    case doc::KindId::Unknown:
      return std::nullopt;
  }
  return clean_polygon(pts);
}

std::optional<std::pair<double, double>> clip_params(const Bounds2& box, Vec2 p, Vec2 d, double t0, double t1) {
  auto axis = [&](double pv, double dv, double lo, double hi) {
    // Movement parallel to the sides would divide by zero, so position alone decides and the range
    // stays as it is.
    if (dv == 0) return pv >= lo && pv <= hi;
    double a = (lo - pv) / dv;
    double b = (hi - pv) / dv;
    if (dv < 0) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!axis(p.x, d.x, box.min.x, box.max.x)) return std::nullopt;
  if (!axis(p.y, d.y, box.min.y, box.max.y)) return std::nullopt;
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t0 <= t1)) return std::nullopt;
  return std::pair{t0, t1};
}

std::vector<std::vector<Vec2>> clip_polyline(const std::vector<Vec2>& points, const Bounds2& box) {
  std::vector<std::vector<Vec2>> pieces;
  if (!box.is_valid()) return pieces;
  // Lines wholly inside are returned with their points untouched, free of rounding from the
  // clipping arithmetic.
  if (std::all_of(points.begin(), points.end(), [&](Vec2 p) { return inside(box, p); })) {
    if (points.size() >= 2) pieces.push_back(points);
    return pieces;
  }
  std::vector<Vec2> cur;
  auto end_piece = [&] {
    if (cur.size() >= 2) pieces.push_back(std::move(cur));
    cur.clear();
  };
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 p = points[i];
    const Vec2 q = points[i + 1];
    if (!p.is_finite() || !q.is_finite()) {
      end_piece();
      continue;
    }
    const Vec2 d = q - p;
    // A rectangle is convex, so a segment has at most one span inside it and no midpoint tests are
    // needed, unlike in PolyClip.
    const auto r = clip_params(box, p, d, 0, 1);
    if (!r) {
      end_piece();
      continue;
    }
    const Vec2 a = p + d * r->first;
    const Vec2 b = p + d * r->second;
    if (cur.empty() || cur.back().dist(a) > kEps) {
      end_piece();
      cur.push_back(a);
    }
    cur.push_back(b);
    // Ending short of q means the segment left the box, so the piece stops here; otherwise the
    // next segment carries it on.
    if (b.dist(q) > kEps) end_piece();
  }
  end_piece();
  return pieces;
}

// Sutherland-Hodgman against the four sides in turn, each working on the previous result. A
// concave polygon stays one loop, so parts separated by the box may remain joined by edges along
// its side.
std::vector<Vec2> clip_polygon(const std::vector<Vec2>& points, const Bounds2& box) {
  if (!box.is_valid()) return {};
  std::vector<Vec2> poly = points;
  // x >= min.x, x <= max.x, y >= min.y, y <= max.y.
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto value = [&](Vec2 p) {
      switch (side) {
        case 0: return p.x - box.min.x;
        case 1: return box.max.x - p.x;
        case 2: return p.y - box.min.y;
        default: return box.max.y - p.y;
      }
    };
    std::vector<Vec2> out;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p = poly[i];
      const Vec2 q = poly[(i + 1) % n];
      const double vp = value(p);
      const double vq = value(q);
      const bool pin = vp >= 0;
      const bool qin = vq >= 0;
      if (pin) out.push_back(p);
      if (pin != qin) {
        // For vp = -2 and vq = 6, t = -2 / -8 = 0.25. If overflow makes the quotient non-finite, p
        // itself stands in for the crossing.
        double t = vp / (vp - vq);
        t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
        out.push_back(p + (q - p) * t);
      }
    }
    poly = std::move(out);
  }
  return poly;
}

std::vector<Vec2> clip_triangles(const std::vector<Vec2>& corners, const Bounds2& box) {
  std::vector<Vec2> out;
  if (corners.size() < 3) return out;
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
    const Vec2 a = corners[i], b = corners[i + 1], c = corners[i + 2];
    if (inside(box, a) && inside(box, b) && inside(box, c)) {
      out.insert(out.end(), {a, b, c});
      continue;
    }
    // Each side can add one corner, so a triangle becomes at most seven corners, or five
    // triangles.
    fan(clip_polygon({a, b, c}, box), out);
  }
  return out;
}

std::optional<std::pair<Vec2, Vec2>> clip_infinite(bool one_sided, const Bounds2& box, Vec2 base, Vec2 direction) {
  if (!box.is_valid() || !base.is_finite() || !direction.is_finite()) return std::nullopt;
  if (direction.x == 0 && direction.y == 0) return std::nullopt;
  // Bounds of opposite sign are halved before adding, since hi - lo could overflow for huge boxes.
  auto mid = [](double lo, double hi) {
    return (lo >= 0) == (hi >= 0) ? lo + (hi - lo) / 2 : lo / 2 + hi / 2;
  };
  const Vec2 centre{mid(box.min.x, box.max.x), mid(box.min.y, box.max.y)};
  // Longer than the distance from base to any point of the box, so cutting the line to this length
  // loses nothing visible. For a box from 0 to 10, base (-5, 5) and direction (2, 0), reach is 60
  // and t runs to 30; clipping leaves 2.5 to 7.5, from (0, 5) to (10, 5).
  const double reach = 2 * (box.width() + box.height() + base.dist(centre));
  // The floor avoids dividing by zero when a tiny nonzero direction has a length that rounds to 0.
  const double len = std::max(direction.length(), 1e-300);
  const double t0 = one_sided ? 0.0 : -reach / len;
  const auto r = clip_params(box, base, direction, t0, reach / len);
  if (!r) return std::nullopt;
  return std::pair{base + direction * r->first, base + direction * r->second};
}

}  // namespace clip
}  // namespace kavrel::render
