// Grip dimensions: which to show, and where typed values put the grip.
#include "engine/grips/grip_dims.hpp"

#include <cmath>
#include <optional>

#include "doc/drawing.hpp"
#include "doc/grips.hpp"
#include "doc/shapes.hpp"
#include "engine/grips/grips.hpp"
#include "engine/session.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::grip_dims {

namespace {

// Turns a hot grip into a list of measurements, and typed measurements back into a point.
// grip_dims finds the entity of the prompt's hot grip, gets the full list from dims_of and cuts it
// down by the session settings. resolve reads a typed value as a Locus, a circle or a ray starting
// at the measured point, then intersects two of them or projects the cursor onto one. Typed
// indices refer to the list handed to resolve, so it must be the list they were taken from. The
// order in dims_of matters, because two of the settings keep just the front of it.
constexpr double kTiny = 1e-12;

// The bit follows from the position in the enumeration, so moving an enumerator changes what a
// stored DYNDIGRIP value selects.
std::uint32_t bit_of(GripDimKind k) { return 1u << static_cast<unsigned>(k); }

// The straight neighbours of polyline vertex k: previous first.
std::vector<Vec2> poly_neighbours(const doc::LwPolyline& pl, std::size_t k) {
  const auto& v = pl.vertices;
  const std::size_t n = v.size();
  // A closed polyline of two vertices does not wrap, as the same neighbour would be listed twice.
  const bool wrap = pl.closed && n > 2;
  std::vector<Vec2> out;
  if (k > 0 || wrap) {
    const std::size_t prev = k > 0 ? k - 1 : n - 1;
    // A bulge belongs to the segment that starts at its vertex. The segment before k is therefore
    // judged by v[prev], the one after by v[k].
    if (std::abs(v[prev].bulge) < kTiny) out.push_back(v[prev].p);
  }
  if (k + 1 < n || wrap) {
    const std::size_t next = k + 1 < n ? k + 1 : 0;
    if (std::abs(v[k].bulge) < kTiny) out.push_back(v[next].p);
  }
  return out;
}

// The points that one typed value allows: a circle for a length or radius, a ray for an angle.
struct Locus {
  bool circle = false;
  Vec2 origin;  // centre, or the ray's origin
  double radius = 0;
  Vec2 dir;  // unit direction of a ray
};

Vec2 project(const Locus& l, Vec2 c) {
  // A cursor behind the ray is held at its origin, so the grip never lands on the opposite side.
  if (!l.circle) return l.origin + l.dir * std::max(0.0, (c - l.origin).dot(l.dir));
  const double d = c.dist(l.origin);
  // At the centre the cursor gives no direction, so the point to the right is taken instead of
  // dividing by zero.
  if (d <= kTiny) return l.origin + Vec2{l.radius, 0};
  return l.origin + (c - l.origin) * (l.radius / d);
}

std::vector<Vec2> crossings(const Locus& a, const Locus& b) {
  std::vector<Vec2> out;
  if (!a.circle && !b.circle) {
    const double cr = a.dir.cross(b.dir);
    // Parallel rays give no crossing, even when they overlap; resolve then falls back to
    // projecting.
    if (std::abs(cr) < kTiny) return out;
    const Vec2 w = b.origin - a.origin;
    const double t = w.cross(b.dir) / cr;
    const double u = w.cross(a.dir) / cr;
    // Both parameters must lie ahead of their origins. The small slack keeps a crossing at an
    // origin itself from being lost to rounding.
    if (t >= -1e-9 && u >= -1e-9) out.push_back(a.origin + a.dir * t);
    return out;
  }
  if (a.circle && b.circle) {
    const double d = a.origin.dist(b.origin);
    // Leaves out circles with a common centre, too far apart, or one within the other. The slack
    // admits touching circles, for which the clamp below keeps the square root real.
    if (d < kTiny || d > a.radius + b.radius + 1e-9 || d < std::abs(a.radius - b.radius) - 1e-9) return out;
    // Distance from a's centre to the line through both crossings. Radii of 5 with centres 6 apart
    // give x = 3 and h = 4.
    const double x = (d * d + a.radius * a.radius - b.radius * b.radius) / (2 * d);
    const double h = std::sqrt(std::max(0.0, a.radius * a.radius - x * x));
    const Vec2 u = (b.origin - a.origin) / d;
    const Vec2 m = a.origin + u * x;
    out.push_back(m + u.perp() * h);
    out.push_back(m - u.perp() * h);
    return out;
  }
  const Locus& ray = a.circle ? b : a;
  const Locus& cir = a.circle ? a : b;
  const Vec2 f = ray.origin - cir.origin;
  const double bq = f.dot(ray.dir);
  const double cq = f.dot(f) - cir.radius * cir.radius;
  // The ray direction has length 1, so the quadratic has no leading factor and the roots are -bq ±
  // s.
  const double disc = bq * bq - cq;
  if (disc < 0) return out;
  const double s = std::sqrt(disc);
  for (double t : {-bq - s, -bq + s}) {
    if (t >= -1e-9) out.push_back(ray.origin + ray.dir * t);
  }
  return out;
}

}  // namespace

std::vector<GripDim> dims_of(const doc::EntityKind& kind, std::size_t grip) {
  const auto gs = doc::grips(kind);
  if (grip >= gs.size()) return {};
  const Vec2 g = gs[grip];
  std::vector<Vec2> neighbours;
  if (kind.get_if<doc::Line>() != nullptr) {
    if (grip == 0) neighbours.push_back(gs[2]);
    if (grip == 2) neighbours.push_back(gs[0]);
  } else if (const auto* c = kind.get_if<doc::Circle>()) {
    // The centre grip moves the circle and has no length or angle to measure.
    if (grip == 0) return {};
    const Vec2 centre = c->center.xy();
    const double r = g.dist(centre);
    return {{centre, r, GripDimKind::RadiusDim}, {centre, r, GripDimKind::LengthChangeDim}};
  } else if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    const auto pg = grips::poly_grip(*pl, grip);
    if (pg.kind == grips::PolyGrip::Kind::Vertex) neighbours = poly_neighbours(*pl, pg.index);
  }
  // A neighbour at the grip itself would give a zero length and no angle.
  std::erase_if(neighbours, [&](Vec2 q) { return !q.is_finite() || q.dist(g) <= kTiny; });
  std::vector<GripDim> out;
  // All lengths come before all length changes, so a polyline vertex with two neighbours starts
  // with two lengths, and a line end with its length and length change. Angles come last and use
  // the first neighbour alone.
  for (Vec2 q : neighbours) out.push_back({q, g.dist(q), GripDimKind::LengthDim});
  for (Vec2 q : neighbours) out.push_back({q, g.dist(q), GripDimKind::LengthChangeDim});
  if (!neighbours.empty()) {
    const Vec2 q = neighbours.front();
    const double a = geom::norm_angle((g - q).angle());
    out.push_back({q, a, GripDimKind::AngleDim});
    out.push_back({q, a, GripDimKind::AngleChangeDim});
  }
  return out;
}

std::vector<GripDim> grip_dims(const Session& session) {
  if (!session.settings.dynmode || !session.running) return {};
  const auto prompt = session.current_prompt();
  if (!prompt || !prompt->hot_grip) return {};
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return {};
  const doc::EntityRef e = d->entity(prompt->hot_grip->handle);
  if (!e) return {};
  std::vector<GripDim> all = dims_of(e->kind, prompt->hot_grip->grip);
  switch (session.settings.dyndivis) {
    case 0:
      if (all.size() > 1) all.resize(1);
      return all;
    case 1:
      if (all.size() > 2) all.resize(2);
      return all;
    default:
      // A DYNDIGRIP of 5, for example, keeps LengthDim (1) and AngleDim (4).
      std::erase_if(all, [&](const GripDim& g) { return (session.settings.dyndigrip & bit_of(g.dim_kind)) == 0; });
      return all;
  }
}

Vec2 resolve(std::span<const GripDim> dims, std::span<const std::pair<std::size_t, double>> typed, Vec2 cursor) {
  std::vector<Locus> loci;
  for (const auto& [i, v] : typed) {
    // A point is fixed by two loci, so later values are ignored. Values with a bad index or an
    // unusable number do not count towards the two.
    if (loci.size() == 2) break;
    if (i >= dims.size()) continue;
    const GripDim& g = dims[i];
    switch (g.dim_kind) {
      case GripDimKind::LengthDim:
      case GripDimKind::RadiusDim:
      case GripDimKind::LengthChangeDim: {
        // A change is added to the measured length: 10 measured and -3 typed give a radius of 7.
        const double r = g.dim_kind == GripDimKind::LengthChangeDim ? g.measured + v : v;
        if (std::isfinite(r) && r > kTiny) loci.push_back({true, g.measured_from, r, {}});
        break;
      }
      case GripDimKind::AngleDim:
      case GripDimKind::AngleChangeDim: {
        const double a = g.dim_kind == GripDimKind::AngleChangeDim ? g.measured + v : v;
        if (std::isfinite(a)) loci.push_back({false, g.measured_from, 0, Vec2::polar(a)});
        break;
      }
    }
  }
  if (loci.empty()) return cursor;
  if (loci.size() == 2) {
    std::optional<Vec2> best;
    double best_d = 0;
    // Two loci can cross twice; the cursor decides which crossing is meant.
    for (Vec2 p : crossings(loci[0], loci[1])) {
      if (!p.is_finite()) continue;
      const double d = p.dist(cursor);
      if (!best || d < best_d) {
        best = p;
        best_d = d;
      }
    }
    if (best) return *best;
  }
  // Reached with one locus, or with two that do not meet. In the second case the first typed value
  // wins and the other has no effect.
  return project(loci.front(), cursor);
}

}  // namespace kavrel::engine::grip_dims
