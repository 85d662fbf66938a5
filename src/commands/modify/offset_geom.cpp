// Offset geometry: lines and rays shifted along their normal, circles and
// arcs with a new radius, polylines span by span, ellipses and splines
// through moved sample points. Pure: no drawing, no session.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "commands/modify/offset.hpp"
#include "geom/intersect.hpp"
#include "geom/spline.hpp"
#include "geom/spline_fit.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::modify {

namespace {

using geom::Segment;
using geom::Vec2;

// Smallest radius an offset circle or arc may keep; at or below it the copy counts as collapsed.
// Arc spans of a polyline use the larger limit below.
constexpr double kOffsetMinRadius = 1e-12;
constexpr double kOffsetSpanMinRadius = 1e-9;
constexpr double kOffsetJoinTol = 1e-9;

Vec2 off_xy(geom::Vec3 p) { return {p.x, p.y}; }
geom::Vec3 off_flat(Vec2 p) { return {p.x, p.y, 0}; }

// The unit left normal of a direction; zero when the direction has no length.
Vec2 off_normal(Vec2 dir) { return dir.unit().perp(); }

// The cross product is positive when `side` lies left of `dir`, so the result is the shift along
// the left normal. A side point exactly on the line counts as left.
double off_signed(Vec2 dir, Vec2 from, Vec2 side, double d) { return dir.cross(side - from) >= 0 ? d : -d; }

// A side point nearer the centre than the radius shrinks the curve, any other grows it. With r = 5
// and d = 2, a side point 3 from the centre gives 3 and one 8 away gives 7; with d = 6 the inner
// result is -1, so nothing is returned.
std::optional<double> off_radius(Vec2 center, double r, double d, Vec2 side) {
  const double nr = side.dist(center) < r ? r - d : r + d;
  // Written as a negated comparison so that a NaN radius is refused too.
  if (!(nr > kOffsetMinRadius)) return std::nullopt;
  return nr;
}

// Serves both rays and construction lines: only the base point moves, the direction is copied
// unchanged.
void off_ray(const doc::RayLine& rl, double d, Vec2 side, doc::RayLine& out) {
  const Vec2 dir{rl.dir.x, rl.dir.y};
  const Vec2 base = off_xy(rl.base);
  const double s = off_signed(dir, base, side, d);
  out.base = off_flat(base + off_normal(dir) * s);
  out.dir = rl.dir;
}

// S is inside a closed sample polygon (closing edge included): an odd number
// of crossings of the horizontal ray to its right.
bool off_inside(std::span<const Vec2> pts, Vec2 s) {
  if (pts.size() < 3) return false;
  bool inside = false;
  // j trails i by one and starts at the last point, so the first edge tested is the closing one.
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Vec2 a = pts[i];
    const Vec2 b = pts[j];
    // The first test holds only when the edge straddles s.y, so the division never sees b.y ==
    // a.y. Comparing both ends with the same strict > counts a vertex lying at the ray's height
    // once, not twice.
    if ((a.y > s.y) != (b.y > s.y) && s.x < (b.x - a.x) * (s.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// The result is a polyline with straight pieces through moved samples, not an ellipse. The
// tolerance scales with the major axis: a length of 50 samples at 0.05.
std::optional<doc::EntityKind> off_ellipse(const doc::Ellipse& el, double d, Vec2 side) {
  const geom::Ellipse g{off_xy(el.center), off_xy(el.major), el.ratio, el.start, el.end};
  const double tol = 0.001 * off_xy(el.major).length();
  std::vector<Vec2> samples;
  g.tessellate(samples, tol);
  const double s = off_inside(samples, side) ? d : -d;
  const double sweep = geom::norm_angle(el.end - el.start);
  // The difference of the two angles of a full ellipse can reduce to about 2π or to about 0, so
  // both count as closed.
  const bool closed = std::fabs(sweep - geom::kTau) <= 1e-9 || sweep <= 1e-9;
  doc::LwPolyline pl;
  pl.closed = closed;
  for (Vec2 p : offset_points(samples, closed, s)) pl.vertices.push_back({p, 0, 0, 0});
  if (pl.vertices.empty()) return std::nullopt;
  return doc::EntityKind(std::move(pl));
}

std::optional<doc::EntityKind> off_spline(const geom::Spline& sp, double d, Vec2 side) {
  const std::vector<Vec2> samples = sp.tessellate(0.001);
  if (samples.empty()) return std::nullopt;
  const std::size_t n = samples.size();
  // The side is judged against the short chord at the middle sample; with 9 samples that is from
  // index 4 to 5. The min keeps the second index in range when there is a single sample.
  const Vec2 p1 = samples[n / 2];
  const Vec2 p2 = samples[std::min(n / 2 + 1, n - 1)];
  const double s = (p2 - p1).cross(side - p1) > 0 ? d : -d;
  const std::vector<Vec2> moved = offset_points(samples, sp.closed, s);
  // Thinning the points bounds the size of the refitted spline, since the fit below runs with zero
  // tolerance on what is kept.
  const std::vector<Vec2> kept = decimate(moved);
  geom::FitOptions opts;
  opts.knots = geom::KnotParam::Chord;
  opts.tolerance = 0;
  geom::Spline fitted = geom::Spline::fit_with(kept, sp.closed, opts);
  if (!fitted.is_valid()) return std::nullopt;
  return doc::EntityKind(std::move(fitted));
}

// The point of a span nearest p.
Vec2 off_closest(const Segment& seg, Vec2 p) {
  if (const geom::DirectedArc* a = seg.arc()) return a->arc.closest(p);
  const geom::Line& l = *seg.line();
  const Vec2 ab = l.end - l.start;
  const double len2 = ab.length_sq();
  // The clamp keeps the answer on the span. A span no longer than about 1e-9 uses its start
  // instead of dividing by almost zero.
  const double t = len2 <= 1e-18 ? 0.0 : std::clamp((p - l.start).dot(ab) / len2, 0.0, 1.0);
  return l.start + ab * t;
}

Vec2 off_direction(const Segment& seg) {
  if (const geom::DirectedArc* a = seg.arc()) {
    // Turning the radius by a quarter gives the counter-clockwise tangent; a clockwise arc travels
    // the other way.
    const Vec2 t = (seg.at(0.5) - a->arc.center).perp().unit();
    return a->ccw ? t : t * -1.0;
  }
  return seg.line()->dir();
}

// Positive `s` moves a span to the left of its travel. The centre of a counter-clockwise arc is on
// its left, so that arc shrinks while a clockwise one grows: radius 5 and s = 2 give 3 or 7. An
// arc that shrinks away yields nothing and the caller drops it.
std::optional<Segment> off_span(const Segment& seg, double s) {
  if (const geom::DirectedArc* a = seg.arc()) {
    geom::DirectedArc moved = *a;
    moved.arc.radius = a->ccw ? a->arc.radius - s : a->arc.radius + s;
    if (!(moved.arc.radius > kOffsetSpanMinRadius)) return std::nullopt;
    return Segment{moved};
  }
  const geom::Line& l = *seg.line();
  const Vec2 shift = off_normal(l.end - l.start) * s;
  return Segment{geom::Line{l.start + shift, l.end + shift}};
}

// A bulge is the tangent of a quarter of the sweep, negative for clockwise travel: a half circle
// gives tan(π/4) = 1.
double off_bulge(const Segment& seg) {
  const geom::DirectedArc* a = seg.arc();
  if (a == nullptr) return 0;
  double sweep = a->arc.sweep();
  if (sweep <= 1e-9) sweep = geom::kTau;
  const double b = std::tan(sweep / 4);
  return a->ccw ? b : -b;
}

}  // namespace

// A closed list is expected to repeat its first point at the end, which is why both of its ends
// take their direction from points[1] - points[n - 2] and move alike.
std::vector<Vec2> offset_points(std::span<const Vec2> points, bool closed, double distance) {
  const std::size_t n = points.size();
  if (n == 0) return {};
  // One point has no direction: an open list moves it along y, a closed one keeps it.
  if (n == 1) return {closed ? points[0] : points[0] + Vec2{0, distance}};
  std::vector<Vec2> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 tangent;
    if (i == 0) {
      tangent = closed ? points[1] - points[n - 2] : points[1] - points[0];
    } else if (i + 1 == n) {
      tangent = closed ? points[1] - points[n - 2] : points[n - 1] - points[n - 2];
    } else {
      tangent = points[i + 1] - points[i - 1];
    }
    out.push_back(points[i] + off_normal(tangent) * distance);
  }
  return out;
}

std::vector<Vec2> decimate(std::span<const Vec2> points) {
  const std::size_t count = points.size();
  if (count <= 40) return {points.begin(), points.end()};
  // With 100 points the step is 2.5, so indexes 0, 2, 5, 7 up to 97 are taken and then 99. Above
  // 40 points the last computed index stays below the final one, so the end point is not taken
  // twice.
  const double step = static_cast<double>(count) / 40;
  std::vector<Vec2> out;
  out.reserve(41);
  for (std::size_t i = 0; i < 40; ++i) out.push_back(points[static_cast<std::size_t>(static_cast<double>(i) * step)]);
  out.push_back(points.back());
  return out;
}

Vec2 join_point(const Segment& before, const Segment& after) {
  const Vec2 end = before.end();
  // Spans that already touch need no crossing, as with tangent neighbours.
  if (end.dist(after.start()) <= kOffsetJoinTol) return after.start();
  std::optional<Vec2> best;
  double best_d = std::numeric_limits<double>::infinity();
  // The spans are extended, so a gap closes and an overlap is cut back. The path (0,0), (10,0),
  // (10,10) moved left by 1 gives spans ending at (10,1) and starting at (9,0), which cross at
  // (9,1). Of several crossings the one nearest the end of `before` wins; with none, as for
  // parallel lines, the start of `after` is used.
  for (Vec2 x : geom::intersect::intersect_segments_ext(before, after, /*extend=*/true)) {
    const double dx = x.dist(end);
    if (dx < best_d) {
      best = x;
      best_d = dx;
    }
  }
  return best.value_or(after.start());
}

std::optional<doc::LwPolyline> offset_polyline(const doc::LwPolyline& pl, double distance, Vec2 side) {
  const std::vector<Segment> spans = geom::Polyline{pl.vertices, pl.closed}.segments();
  if (spans.empty()) return std::nullopt;
  std::size_t nearest = 0;
  double nearest_d = std::numeric_limits<double>::infinity();
  Vec2 at;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Vec2 c = off_closest(spans[i], side);
    const double dc = c.dist(side);
    if (dc < nearest_d) {
      nearest = i;
      nearest_d = dc;
      at = c;
    }
  }
  // One sign, taken from the span nearest the side point, applies to the whole path.
  const double s = off_direction(spans[nearest]).cross(side - at) > 0 ? distance : -distance;
  std::vector<Segment> moved;
  moved.reserve(spans.size());
  // Collapsed spans are left out, so their neighbours become adjacent and are joined directly in
  // the loop below.
  for (const Segment& seg : spans) {
    if (auto m = off_span(seg, s)) moved.push_back(std::move(*m));
  }
  if (moved.empty()) return std::nullopt;
  doc::LwPolyline out;
  out.closed = pl.closed;
  out.const_width = pl.const_width;
  const std::size_t n = moved.size();
  for (std::size_t i = 0; i < n; ++i) {
    // On a closed path the first vertex joins the last span to the first, through the modulo. An
    // open path starts at its own first point and gets its end added after the loop, so n spans
    // give n + 1 vertices.
    const Vec2 p = i == 0 && !pl.closed ? moved[0].start() : join_point(moved[(i + n - 1) % n], moved[i]);
    out.vertices.push_back({p, off_bulge(moved[i]), 0, 0});
  }
  if (!pl.closed) out.vertices.push_back({moved.back().end(), 0, 0, 0});
  return out;
}

std::optional<doc::EntityKind> offset_kind(const doc::EntityKind& kind, double distance, Vec2 side) {
  const double d = distance;
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a = off_xy(l->a);
    const Vec2 b = off_xy(l->b);
    // For a line from (0,0) to (10,0), d = 2 and side (5,3), the cross product is 30, so the copy
    // lies at y = 2; side (5,-3) puts it at y = -2.
    const Vec2 shift = off_normal(b - a) * off_signed(b - a, a, side, d);
    return doc::EntityKind(doc::Line{off_flat(a + shift), off_flat(b + shift)});
  }
  if (const auto* r = kind.get_if<doc::Ray>()) {
    doc::Ray out;
    off_ray(*r, d, side, out);
    return doc::EntityKind(out);
  }
  if (const auto* x = kind.get_if<doc::XLine>()) {
    doc::XLine out;
    off_ray(*x, d, side, out);
    return doc::EntityKind(out);
  }
  if (const auto* c = kind.get_if<doc::Circle>()) {
    const Vec2 center = off_xy(c->center);
    const auto r = off_radius(center, c->radius, d, side);
    if (!r) return std::nullopt;
    return doc::EntityKind(doc::Circle{off_flat(center), *r});
  }
  if (const auto* a = kind.get_if<doc::Arc>()) {
    const Vec2 center = off_xy(a->center);
    const auto r = off_radius(center, a->radius, d, side);
    if (!r) return std::nullopt;
    return doc::EntityKind(doc::Arc{off_flat(center), *r, geom::norm_angle(a->start), geom::norm_angle(a->end)});
  }
  if (const auto* e = kind.get_if<doc::Ellipse>()) return off_ellipse(*e, d, side);
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    auto out = offset_polyline(*pl, d, side);
    if (!out) return std::nullopt;
    return doc::EntityKind(std::move(*out));
  }
  if (const auto* sp = kind.get_if<geom::Spline>()) return off_spline(*sp, d, side);
  return std::nullopt;
}

}  // namespace kavrel::commands::modify
