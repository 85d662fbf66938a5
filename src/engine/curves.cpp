// The curve helpers: entity access, picking and distances, the arc
// constructions, chains, bulges and the tangent-circle solvers.
//
// [SECTION] index: Angles and entities · Picking · Arc
// constructions · Last curve · Bulges · Chains · Tangent targets · TTR · TTT
#include "engine/curves.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/prims.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"
#include "geom/spline.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::curves {

namespace {

// Starting value for the nearest-so-far searches. A finite candidate beats it, while a NaN
// distance compares false and is passed over.
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite_arc(const geom::Arc& a) {
  return a.center.is_finite() && std::isfinite(a.radius) && std::isfinite(a.start) && std::isfinite(a.end);
}

// Last gate of the arc constructions, catching overflow or NaN that their own threshold tests let
// through. It doesn't look at the size of the radius, so each construction tests that itself.
std::optional<geom::Arc> checked(const geom::Arc& a) {
  if (!finite_arc(a)) return std::nullopt;
  return a;
}

// The result lies in [0, 2π): a point straight below c gives -π/2 from atan2 and comes back as
// 3π/2.
double angle_of(Vec2 p, Vec2 c) { return reduce(std::atan2(p.y - c.y, p.x - c.x)); }

// Distance from p to the segment a–b (projection clamped to the segment).
double seg_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double l2 = d.length_sq();
  // t is the position of the projection along a–b, 0 at a and 1 at b. With a = (0,0), b = (10,0)
  // and p = (14,3) it is 1.4, clamped to 1, so the distance is 5, measured from b. A segment
  // shorter than about 1e-9 is treated as the point a, which avoids dividing by zero.
  double t = l2 <= 1e-18 ? 0.0 : (p - a).dot(d) / l2;
  t = std::clamp(t, 0.0, 1.0);
  return p.dist(a + d * t);
}

// Unlike seg_distance, the projection isn't clamped, so the foot may lie beyond a or b. The
// tangent solvers need this because their line targets have no ends.
Vec2 foot_on_line(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double l2 = d.length_sq();
  if (l2 <= 1e-18) return a;
  return a + d * ((p - a).dot(d) / l2);
}

}  // namespace

// [SECTION] Angles and entities

double reduce(double angle) noexcept { return geom::norm_angle(angle); }

[[nodiscard]] std::expected<doc::Entity, EngineError> entity(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::unexpected(EngineError::message("no such object"));
  return *e;
}

// A missing document, entity or layer counts as not locked, so a caller that must tell these cases
// apart has to look the entity up itself.
bool is_locked(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return false;
  const doc::EntityRef e = d->entity(h);
  if (!e) return false;
  const doc::Layer* l = d->layer(e->common.layer);
  return l != nullptr && l->locked;
}

std::optional<doc::Handle> handle_value(const JsonValue& v) {
  if (const auto* s = v.if_string()) return doc::Handle::parse_hex(*s);
  if (const auto* n = v.if_number(); n != nullptr && n->is_integer()) {
    if (const auto u = n->as_u64()) return doc::Handle(*u);
  }
  return std::nullopt;
}

// [SECTION] Picking

std::optional<doc::Handle> pick_at(const Session& s, double x, double y) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  return select::pick(*d, s.space(), x, y, s.pick_tolerance());
}

// [SECTION] Arc constructions

std::optional<geom::Arc> arc_sca(Vec2 s, Vec2 c, double a) {
  if (!std::isfinite(a) || std::abs(a) < 1e-12) return std::nullopt;
  const double r = s.dist(c);
  const double theta = angle_of(s, c);
  // More than a full turn is cut to one. Start and end then reduce to nearly the same angle, which
  // the sweep code below reads as a whole circle.
  const double m = std::clamp(a, -geom::kTau, geom::kTau);
  geom::Arc arc{c, r, 0, 0};
  // The stored arc runs counter-clockwise, so a negative angle puts s at the end. With s at angle
  // 0 and a = -π/2, the arc runs from 3π/2 to 0.
  if (m > 0) {
    arc.start = theta;
    arc.end = reduce(theta + m);
  } else {
    arc.start = reduce(theta + m);
    arc.end = theta;
  }
  // Written as a negated comparison so that a NaN radius is rejected too. The same form is used by
  // the other guards here.
  if (!(r > 1e-9)) return std::nullopt;
  return checked(arc);
}

// A chord subtending α at radius d has length 2d·sin(α/2), which is solved for α. With d = 5, l =
// 6 gives about 1.287 rad and l = -6 gives the rest of the turn, about 4.996. The angle passed on
// is positive in both cases, so the arc leaves s counter-clockwise.
std::optional<geom::Arc> arc_scl(Vec2 s, Vec2 c, double l) {
  const double d = s.dist(c);
  if (!std::isfinite(l) || std::abs(l) < 1e-12 || !(d > 1e-9) || std::abs(l) > 2 * d + 1e-9) return std::nullopt;
  // The guard above lets l exceed the diameter by 1e-9; the min keeps asin inside its domain in
  // that case.
  const double alpha = 2 * std::asin(std::min(std::abs(l) / (2 * d), 1.0));
  return arc_sca(s, c, l > 0 ? alpha : geom::kTau - alpha);
}

std::optional<geom::Arc> arc_sea(Vec2 s, Vec2 e, double a) {
  // Near zero the radius grows without bound, and for a full turn two distinct points don't fix a
  // circle, so both ends of the range are refused.
  if (!std::isfinite(a) || std::abs(a) < 1e-9 || std::abs(a) >= 6.283185306179586 || !(s.dist(e) > 1e-9)) {
    return std::nullopt;
  }
  // q is where the counter-clockwise arc starts and p where it ends. A negative angle swaps them
  // and continues with its absolute value.
  Vec2 p = e;
  Vec2 q = s;
  if (a <= 0) {
    p = s;
    q = e;
    a = std::abs(a);
  }
  const double h = p.dist(q);
  const Vec2 u = (p - q) / h;
  // The centre sits on the perpendicular bisector. For s = (0,0), e = (2,0) and a = π/2 the offset
  // is 1, giving centre (1,1) and radius √2. Beyond π the tangent turns negative, which moves the
  // centre across the chord and yields the major arc.
  const Vec2 c = (p + q) / 2 + Vec2{-u.y, u.x} * ((h / 2) / std::tan(a / 2));
  const double r = std::abs(h / (2 * std::sin(a / 2)));
  if (!(r > 1e-9)) return std::nullopt;
  return checked(geom::Arc{c, r, angle_of(q, c), angle_of(p, c)});
}

std::optional<geom::Arc> arc_sed(Vec2 s, Vec2 e, Vec2 d) {
  const double dl = d.length();
  if (!(dl > 1e-9)) return std::nullopt;
  const Vec2 u = d / dl;
  const Vec2 se = e - s;
  const double g = se.length();
  if (!(g > 1e-9)) return std::nullopt;
  const double k = 2 * (u.x * se.y - u.y * se.x);
  // k is twice the distance of e from the tangent line through s. When it is almost zero, e lies
  // straight ahead or behind and no finite circle fits.
  if (!(std::abs(k) >= std::max(g, 1.0) * 1e-12)) return std::nullopt;
  // w is the signed distance from s to the centre along the left normal of the direction, found by
  // requiring equal distances to s and e. For s = (0,0), direction (1,0) and e = (1,1), k is 2 and
  // w is 1, so the centre is (0,1).
  const double w = se.length_sq() / k;
  const Vec2 c = s + Vec2{-u.y, u.x} * w;
  const double r = c.dist(s);
  if (!(r > 1e-9)) return std::nullopt;
  // A centre on the left means travel from s to e is counter-clockwise. On the right it is
  // clockwise, so the ends are swapped for storage.
  if (w > 0) return checked(geom::Arc{c, r, angle_of(s, c), angle_of(e, c)});
  return checked(geom::Arc{c, r, angle_of(e, c), angle_of(s, c)});
}

std::optional<geom::Arc> arc_ser(Vec2 s, Vec2 e, double r) {
  const Vec2 se = e - s;
  const double g = se.length();
  // The chord can't be longer than the diameter. The 1e-9 slack admits a semicircle blurred by
  // rounding, and the max under the square root below absorbs the small negative value this can
  // leave.
  if (!std::isfinite(r) || !(g >= 1e-9) || !(std::abs(r) >= g / 2 - 1e-9)) return std::nullopt;
  const double q = std::sqrt(std::max(r * r - g * g / 4, 0.0));
  const Vec2 n = Vec2{-se.y, se.x} / g;
  const Vec2 mid = (s + e) / 2;
  // q is the distance from the chord's midpoint to the centre. For s = (0,0), e = (6,0) and r = 5
  // it is 4: the centre (3,4) gives the minor arc, and r = -5 gives (3,-4) and the major one. Both
  // run counter-clockwise from s to e.
  const Vec2 c = r > 0 ? mid + n * q : mid - n * q;
  if (!(std::abs(r) > 1e-9)) return std::nullopt;
  return checked(geom::Arc{c, std::abs(r), angle_of(s, c), angle_of(e, c)});
}

// [SECTION] Last curve

namespace {

// Where a line, open polyline or arc ends and the direction it leaves in;
// none for other kinds, closed polylines and lines of no length.
std::optional<std::pair<Vec2, Vec2>> curve_end(const doc::Entity& e) {
  if (const auto* l = e.kind.get_if<doc::Line>()) {
    const Vec2 a = l->a.xy();
    const Vec2 b = l->b.xy();
    const double len = a.dist(b);
    if (len > 1e-9) return std::pair{b, (b - a) / len};
  } else if (const auto* p = e.kind.get_if<doc::LwPolyline>()) {
    if (p->closed) return std::nullopt;
    const auto segs = geom::Polyline{p->vertices, false}.segments();
    if (!segs.empty()) return std::pair{segs.back().end(), segs.back().tangent(1)};
  } else if (const auto* a = e.kind.get_if<doc::Arc>()) {
    const double end = reduce(a->end);
    const Vec2 c = a->center.xy();
    // The arc is taken as running counter-clockwise, so it leaves along the radius turned left: an
    // end at angle 0 heads in direction (0,1).
    return std::pair{c + Vec2::polar(end) * std::abs(a->radius), Vec2{-std::sin(end), std::cos(end)}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<Vec2, Vec2>> last_curve_end(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return std::nullopt;
  // Backwards through the chunks, so only the tail of a large space is read.
  const std::vector<doc::ChunkSlice> chunks = store->chunk_slices();
  for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
    for (auto it = chunk->entities.rbegin(); it != chunk->entities.rend(); ++it) {
      // Entities without a usable end, such as circles or closed polylines, are passed over, so
      // the answer may come from an entity well before the last one.
      if (auto end = curve_end(**it)) return end;
    }
  }
  return std::nullopt;
}

// [SECTION] Bulges

double bulge_through(Vec2 p1, Vec2 p2, Vec2 p3) {
  const auto arc = geom::Arc::from_3_points(p1, p2, p3);
  if (!arc) return 0;
  double sweep = reduce(arc->end - arc->start);
  if (sweep <= 1e-9) sweep = geom::kTau;
  const double tol = std::max(arc->radius, 1.0) * 1e-6;
  // The arc runs counter-clockwise, so it starts at p1 only when the path does too; otherwise the
  // path is clockwise and the bulge is negative. (1,0), (0,1), (-1,0) sweeps π and gives tan(π/4)
  // = 1, and the same points in reverse give -1. The tolerance grows with the radius because the
  // arc's ends are recomputed from angles.
  if (arc->start_point().dist(p1) <= tol) return std::tan(sweep / 4);
  return -std::tan(sweep / 4);
}

std::vector<geom::PolyVertex> reverse_vertices(std::span<const geom::PolyVertex> v, bool closed) {
  const std::size_t n = v.size();
  if (n < 2) return {v.begin(), v.end()};
  std::vector<geom::PolyVertex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    geom::PolyVertex& nv = out[k];
    nv.p = v[n - 1 - k].p;
    // The last vertex of an open polyline starts no segment, so it keeps its default bulge and
    // widths. The unused values on the old last vertex are dropped.
    if (!closed && k == n - 1) continue;
    // A vertex holds the data of the segment that leaves it, so the reversed vertex k needs the
    // data of the old vertex before its own point. With n = 4, k = 0 reads index 2, and k = 3
    // wraps to index 3, the closing segment.
    const std::size_t j = (2 * n - 2 - k) % n;
    // Travelled backwards, an arc turns the other way, so its bulge changes sign, and the widths
    // trade places.
    nv.bulge = -v[j].bulge;
    nv.start_width = v[j].end_width;
    nv.end_width = v[j].start_width;
  }
  return out;
}

// [SECTION] Chains

namespace {

double piece_len(const geom::Segment& s) {
  if (const auto* l = s.line()) return l->start.dist(l->end);
  const auto* a = s.arc();
  double sweep = reduce(a->arc.end - a->arc.start);
  // Equal start and end angles mean a whole circle here, not an empty arc; without this its length
  // would be zero and the walks would skip it.
  if (sweep <= 1e-9) sweep = geom::kTau;
  return a->arc.radius * sweep;
}

// `at` is expected to lie on the piece. For arcs the radius is turned left and then negated for
// clockwise travel. A piece or radius no longer than 1e-9 gives the zero vector, so callers can't
// count on a unit direction.
Vec2 piece_tangent(const geom::Segment& s, Vec2 at) {
  if (const auto* l = s.line()) {
    const Vec2 d = l->end - l->start;
    const double len = d.length();
    return len <= 1e-9 ? Vec2{} : d / len;
  }
  const auto* a = s.arc();
  const Vec2 r = at - a->arc.center;
  const double len = r.length();
  if (len <= 1e-9) return {};
  const Vec2 t = Vec2{-r.y, r.x} / len;
  return a->ccw ? t : -t;
}

// Repeated points make no piece. If they all coincide nothing is added, and Chain::of then reports
// no chain.
void line_pieces(std::vector<geom::Segment>& out, std::span<const Vec2> pts) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (pts[i - 1].dist(pts[i]) > 1e-15) out.push_back(geom::Segment{geom::Line{pts[i - 1], pts[i]}});
  }
}

}  // namespace

std::optional<Chain> Chain::of(const doc::EntityKind& kind) {
  Chain c;
  if (const auto* l = kind.get_if<doc::Line>()) {
    c.segments.push_back(geom::Segment{geom::Line{l->a.xy(), l->b.xy()}});
  } else if (const auto* ci = kind.get_if<doc::Circle>()) {
    const double r = std::abs(ci->radius);
    // Two halves rather than one full arc keep start and end apart and give each piece the bulge 1
    // in vertices(); a full turn would need tan(π/2), which has no finite value.
    c.segments.push_back(geom::Segment{geom::DirectedArc{geom::Arc{ci->center.xy(), r, 0, geom::kPi}, true}});
    c.segments.push_back(geom::Segment{geom::DirectedArc{geom::Arc{ci->center.xy(), r, geom::kPi, 0}, true}});
    c.closed = true;
  } else if (const auto* a = kind.get_if<doc::Arc>()) {
    c.segments.push_back(geom::Segment{
        geom::DirectedArc{geom::Arc{a->center.xy(), std::abs(a->radius), reduce(a->start), reduce(a->end)}, true}});
  } else if (const auto* e = kind.get_if<doc::Ellipse>()) {
    const geom::Ellipse g{e->center.xy(), e->major.xy(), e->ratio, e->start, e->end};
    std::vector<Vec2> pts;
    // From here on the ellipse is a run of chords, so lengths and tangents along it are
    // approximate. The tolerance follows the major axis, so it stays proportionate at any size.
    g.tessellate(pts, 1e-4 * e->major.xy().length());
    line_pieces(c.segments, pts);
    const double sweep = reduce(e->end - e->start);
    // reduce turns a sweep of 2π into 0, and rounding may leave it just below 2π, so both ends of
    // the range are tested.
    c.closed = std::abs(sweep - geom::kTau) <= 1e-9 || sweep <= 1e-9;
  } else if (const auto* p = kind.get_if<doc::LwPolyline>()) {
    c.segments = geom::Polyline{p->vertices, p->closed}.segments();
    c.closed = p->closed;
  } else if (const auto* p3 = kind.get_if<doc::Polyline3d>()) {
    std::vector<Vec2> pts;
    // Only x and y are kept, so lengths are measured in plan and a vertical step vanishes.
    for (const auto& q : p3->points) pts.push_back(q.xy());
    // The first point is repeated to give the closing edge a piece of its own; otherwise len()
    // would miss it.
    if (p3->closed && !pts.empty()) pts.push_back(pts.front());
    line_pieces(c.segments, pts);
    c.closed = p3->closed;
  } else if (const auto* sp = kind.get_if<doc::Box<doc::Spline>>()) {
    const auto pts = (**sp).tessellate(1e-4);
    line_pieces(c.segments, pts);
    c.closed = (**sp).closed;
  } else {
    return std::nullopt;
  }
  if (c.segments.empty()) return std::nullopt;
  return c;
}

std::optional<Vec2> Chain::start() const {
  if (segments.empty()) return std::nullopt;
  return segments.front().start();
}

std::optional<Vec2> Chain::end() const {
  if (segments.empty()) return std::nullopt;
  return segments.back().end();
}

double Chain::len() const {
  double total = 0;
  for (const auto& s : segments) total += piece_len(s);
  return total;
}

std::vector<geom::PolyVertex> Chain::vertices() const {
  std::vector<geom::PolyVertex> out;
  for (const auto& s : segments) {
    if (const auto* l = s.line()) {
      out.push_back(geom::PolyVertex{l->start, 0, 0, 0});
      continue;
    }
    const auto* a = s.arc();
    double sweep = reduce(a->arc.end - a->arc.start);
    if (sweep <= 1e-9) sweep = geom::kTau;
    if (a->ccw) {
      out.push_back(geom::PolyVertex{a->arc.start_point(), std::tan(sweep / 4), 0, 0});
    } else {
      // The arc itself is stored counter-clockwise whatever the travel, so clockwise travel begins
      // at its end point and takes a negative bulge.
      out.push_back(geom::PolyVertex{a->arc.end_point(), -std::tan(sweep / 4), 0, 0});
    }
  }
  // An open chain needs a vertex for its final point. In a closed one the last piece leads back to
  // the first vertex, so adding it would duplicate that point.
  if (!closed && !segments.empty()) out.push_back(geom::PolyVertex{segments.back().end(), 0, 0, 0});
  return out;
}

std::optional<std::pair<Vec2, Vec2>> Chain::at_length(double s) const {
  if (segments.empty()) return std::nullopt;
  double acc = 0;
  for (const auto& seg : segments) {
    const double l = piece_len(seg);
    // Pieces without length are skipped because the fraction below divides by l.
    if (l == 0) continue;
    // With pieces of length 3 and 4, s = 5 falls in the second at t = 0.5. At a joint, s = 3, the
    // earlier piece wins, so the direction is the incoming one. A negative s clamps to the start,
    // and one past the end falls through to the chain's end point.
    if (s <= acc + l + 1e-12) {
      const double t = std::clamp((s - acc) / l, 0.0, 1.0);
      const Vec2 p = seg.at(t);
      return std::pair{p, piece_tangent(seg, p)};
    }
    acc += l;
  }
  const Vec2 p = segments.back().at(1);
  return std::pair{p, piece_tangent(segments.back(), p)};
}

Chain Chain::reversed() const {
  Chain out;
  out.closed = closed;
  out.segments.reserve(segments.size());
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (const auto* l = it->line()) {
      out.segments.push_back(geom::Segment{geom::Line{l->end, l->start}});
    } else {
      const auto* a = it->arc();
      // The arc's angles stay as they are; flipping the direction flag alone swaps its start and
      // end.
      out.segments.push_back(geom::Segment{geom::DirectedArc{a->arc, !a->ccw}});
    }
  }
  return out;
}

// Only a pointer to the chain is kept, so the chain must outlive the index and its segments must
// not change meanwhile. The sums are added in the same order as in Chain::at_length, which keeps
// the results identical.
ChainIndex::ChainIndex(const Chain& chain) : chain_(&chain) {
  double acc = 0;
  for (std::size_t i = 0; i < chain.segments.size(); ++i) {
    const double l = piece_len(chain.segments[i]);
    if (l == 0) continue;
    pieces_.push_back(i);
    before_.push_back(acc);
    acc += l;
    after_.push_back(acc);
  }
}

std::optional<std::pair<Vec2, Vec2>> ChainIndex::at_length(double s) const {
  const auto& segs = chain_->segments;
  if (segs.empty()) return std::nullopt;
  // The first piece whose end (plus the walk's tolerance) reaches s.
  const auto it = std::partition_point(after_.begin(), after_.end(), [s](double end) { return !(s <= end + 1e-12); });
  // The search relies on after_ being in ascending order, which holds because pieces without
  // length were left out. Finding nothing means s lies past the end or no piece has length.
  if (it != after_.end()) {
    const auto k = static_cast<std::size_t>(it - after_.begin());
    const geom::Segment& seg = segs[pieces_[k]];
    const double t = std::clamp((s - before_[k]) / piece_len(seg), 0.0, 1.0);
    const Vec2 p = seg.at(t);
    return std::pair{p, piece_tangent(seg, p)};
  }
  const Vec2 p = segs.back().at(1);
  return std::pair{p, piece_tangent(segs.back(), p)};
}

[[nodiscard]] std::expected<Chain, EngineError> chain_of(const Session& s, doc::Handle h) {
  auto e = entity(s, h);
  if (!e) return std::unexpected(e.error());
  auto c = Chain::of(e->kind);
  if (!c) return std::unexpected(EngineError::message("Cannot divide/measure that object."));
  return std::move(*c);
}

double spline_param_of(const geom::Spline& spline, Vec2 p) {
  const std::size_t n = spline.control.size();
  // The degree is capped at the knot count before the conversion, so an oversized value can't slip
  // past the bounds checks below.
  const auto deg = static_cast<std::size_t>(std::min<std::uint64_t>(spline.degree, spline.knots.size()));
  // The domain runs from knot [degree] to knot [control count]; a knot list too short for either
  // falls back to 0 or 1.
  const double t0 = deg < spline.knots.size() ? spline.knots[deg] : 0.0;
  const double t1 = n < spline.knots.size() ? spline.knots[n] : 1.0;
  auto dist = [&](double t) { return spline.eval(t).dist(p); };
  double best = t0;
  double best_d = kInf;
  // The distance can have several local minima, so the coarse scan first finds the right
  // neighbourhood; the ternary search alone could settle in a wrong one.
  for (int i = 0; i <= 400; ++i) {
    const double t = t0 + (t1 - t0) * i / 400;
    const double d = dist(t);
    if (d < best_d) {
      best_d = d;
      best = t;
    }
  }
  const double step = (t1 - t0) / 400;
  double lo = std::max(best - step, t0);
  double hi = std::min(best + step, t1);
  // Each round keeps two thirds of the bracket, so 60 rounds shrink it to about 3e-11 of its
  // width. This assumes a single minimum within one sample step of the best.
  for (int round = 0; round < 60; ++round) {
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    if (dist(m2) > dist(m1)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return (lo + hi) / 2;
}

// [SECTION] Tangent targets

std::optional<TanObj> TanObj::from_kind(const doc::EntityKind& kind, Vec2 pick) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    if (!(l->a.xy().dist(l->b.xy()) > 1e-9)) return std::nullopt;
    return TanObj{Line{l->a.xy(), l->b.xy()}};
  }
  if (const auto* c = kind.get_if<doc::Circle>()) return TanObj{Circle{c->center.xy(), std::abs(c->radius)}};
  // Arcs count as whole circles, and lines and rays as endless lines, so a touch point may fall
  // outside the drawn entity.
  if (const auto* a = kind.get_if<doc::Arc>()) return TanObj{Circle{a->center.xy(), std::abs(a->radius)}};
  if (const auto* r = kind.get_if<doc::Ray>()) return TanObj{Line{r->base.xy(), (r->base + r->dir).xy()}};
  if (const auto* x = kind.get_if<doc::XLine>()) return TanObj{Line{x->base.xy(), (x->base + x->dir).xy()}};
  if (const auto* p = kind.get_if<doc::LwPolyline>()) {
    const auto segs = geom::Polyline{p->vertices, p->closed}.segments();
    const geom::Segment* best = nullptr;
    double best_d = kInf;
    for (const auto& s : segs) {
      const double d = s.line() != nullptr ? seg_distance(pick, s.line()->start, s.line()->end)
                                           : pick.dist(s.arc()->arc.closest(pick));
      // A polyline offers just the segment nearest the pick, and on a tie the earlier one stays.
      if (best == nullptr || d < best_d) {
        best = &s;
        best_d = d;
      }
    }
    if (best == nullptr) return std::nullopt;
    if (const auto* l = best->line()) return TanObj{Line{l->start, l->end}};
    return TanObj{Circle{best->arc()->arc.center, std::abs(best->arc()->arc.radius)}};
  }
  return std::nullopt;
}

// For a circle target the touch point lies on the line of centres, on one side or the other; the
// one whose distance from c is closer to r wins. With target radius 5 at the origin, c = (2,0) and
// r = 7, the near point is 3 away and the far one (-5,0) is 7 away, so the far one is returned.
// Concentric circles have no such line, so +x is used.
Vec2 TanObj::touch(Vec2 c, double r) const {
  if (const auto* l = std::get_if<Line>(&v)) return foot_on_line(c, l->p1, l->p2);
  const auto& ci = std::get<Circle>(v);
  const Vec2 d = c - ci.center;
  const double len = d.length();
  const Vec2 u = len <= 1e-9 ? Vec2{1, 0} : d / len;
  const Vec2 near = ci.center + u * ci.radius;
  const Vec2 far = ci.center - u * ci.radius;
  return std::abs(far.dist(c) - r) < std::abs(near.dist(c) - r) ? far : near;
}

namespace {

// Unit direction p1 → p2, zero when the points (nearly) coincide.
Vec2 unit_dir(Vec2 p1, Vec2 p2) {
  const Vec2 d = p2 - p1;
  const double len = d.length();
  return len <= 1e-9 ? Vec2{} : d / len;
}

}  // namespace

std::vector<TanObj> TanObj::offsets(double d) const {
  if (const auto* l = std::get_if<Line>(&v)) {
    const Vec2 u = unit_dir(l->p1, l->p2);
    const Vec2 n{-u.y, u.x};
    return {TanObj{Line{l->p1 + n * d, l->p2 + n * d}}, TanObj{Line{l->p1 - n * d, l->p2 - n * d}}};
  }
  const auto& c = std::get<Circle>(v);
  // Radius R + d holds the centres of circles touching from outside, and |R - d| those where one
  // circle contains the other. For R = 5 and d = 2 these are 7 and 3. When R equals d the second
  // would shrink to a point and is left out.
  std::vector<TanObj> out{TanObj{Circle{c.center, std::abs(c.radius + d)}}};
  if (std::abs(c.radius - d) > 1e-9) out.push_back(TanObj{Circle{c.center, std::abs(c.radius - d)}});
  return out;
}

std::vector<TanEq> eq_variants(const TanObj& t) {
  if (const auto* l = std::get_if<TanObj::Line>(&t.v)) {
    const Vec2 u = unit_dir(l->p1, l->p2);
    const Vec2 n{-u.y, u.x};
    // This makes n·p + c the signed distance from the line. For the line y = 2 pointing along +x,
    // n is (0,1) and c is -2, so a centre at height 5 with radius 3 meets the condition with s =
    // 1; s = -1 covers the other side.
    const double c = -n.dot(l->p1);
    return {TanEq{TanEq::Line{c, 1, n.x, n.y}}, TanEq{TanEq::Line{c, -1, n.x, n.y}}};
  }
  const auto& ci = std::get<TanObj::Circle>(t.v);
  // The three ways to touch a circle of radius R: from outside (distance R + r), inside it (R -
  // r), and around it (r - R). The s of the last one isn't read, because residual tests `inside`
  // first.
  return {TanEq{TanEq::Circle{ci.center.x, ci.center.y, ci.radius, 1, false}},
          TanEq{TanEq::Circle{ci.center.x, ci.center.y, ci.radius, -1, false}},
          TanEq{TanEq::Circle{ci.center.x, ci.center.y, ci.radius, 0, true}}};
}

// [SECTION] TTR

namespace {

std::vector<Vec2> meet(const TanObj& a, const TanObj& b) {
  const auto* la = std::get_if<TanObj::Line>(&a.v);
  const auto* lb = std::get_if<TanObj::Line>(&b.v);
  const auto* ca = std::get_if<TanObj::Circle>(&a.v);
  const auto* cb = std::get_if<TanObj::Circle>(&b.v);
  if (ca != nullptr && cb != nullptr) {
    return geom::intersect::circle_circle(geom::Circle{ca->center, ca->radius}, geom::Circle{cb->center, cb->radius});
  }
  if (la != nullptr && lb != nullptr) {
    const Vec2 da = la->p2 - la->p1;
    const Vec2 db = lb->p2 - lb->p1;
    const double cr = da.cross(db);
    // The cross product is the product of the lengths times the sine of the angle, so this rejects
    // parallel lines regardless of length. The tiny floor keeps the threshold above zero, so a
    // line of no length is rejected too.
    if (!(std::abs(cr) >= std::max(da.length() * db.length(), 1e-300) * 1e-14)) return {};
    const double t = (lb->p1 - la->p1).cross(db) / cr;
    return {la->p1 + da * t};
  }
  const TanObj::Line& l = la != nullptr ? *la : *lb;
  const TanObj::Circle& c = ca != nullptr ? *ca : *cb;
  std::vector<Vec2> out;
  for (const auto& hit : geom::intersect::line_circle(geom::Line{l.p1, l.p2}, geom::Circle{c.center, c.radius})) {
    out.push_back(hit.p);
  }
  return out;
}

// Tests a candidate centre against the target itself rather than its offsets: a circle of radius r
// around p must touch t to within w.
bool at_distance(const TanObj& t, Vec2 p, double r, double w) {
  if (const auto* l = std::get_if<TanObj::Line>(&t.v)) {
    return std::abs(p.dist(foot_on_line(p, l->p1, l->p2)) - r) <= w;
  }
  const auto& c = std::get<TanObj::Circle>(t.v);
  const double d = p.dist(c.center);
  return std::min(std::abs(d - (c.radius + r)), std::abs(d - std::abs(c.radius - r))) <= w;
}

}  // namespace

std::optional<geom::Circle> ttr(const TanObj& a, const TanObj& b, Vec2 pick_a, Vec2 pick_b, double r) {
  if (!std::isfinite(r) || !(r > 1e-9)) return std::nullopt;
  const double w = std::max(r, 1.0) * 1e-6;
  std::optional<geom::Circle> best;
  double best_score = kInf;
  // Each centre at distance r from both targets is a meeting point of their offsets. For the x and
  // y axes with r = 2 these are (±2, ±2). Picks at (3,0) and (0,3) score 2 for (2,2) but 6 for
  // (-2,2), so (2,2) is chosen.
  for (const TanObj& oa : a.offsets(r)) {
    for (const TanObj& ob : b.offsets(r)) {
      for (const Vec2 p : meet(oa, ob)) {
        if (!p.is_finite() || !at_distance(a, p, r, w) || !at_distance(b, p, r, w)) continue;
        const double score = a.touch(p, r).dist(pick_a) + b.touch(p, r).dist(pick_b);
        if (!best || score < best_score) {
          best = geom::Circle{p, r};
          best_score = score;
        }
      }
    }
  }
  return best;
}

// [SECTION] TTT

namespace {

// One equation's error f at the current circle, and its partial derivatives with respect to x, y
// and r, which form a row of the Jacobian.
struct Residual {
  double f = 0;
  std::array<double, 3> g{};
};

Residual residual(const TanEq& e, double x, double y, double r) {
  if (const auto* l = std::get_if<TanEq::Line>(&e.v))
    return {l->nx * x + l->ny * y + l->c - l->s * r, {l->nx, l->ny, -l->s}};
  const auto& c = std::get<TanEq::Circle>(e.v);
  const Vec2 d{x - c.cx, y - c.cy};
  // The floor avoids dividing by zero when the centres coincide.
  const double len = std::max(d.length(), 1e-12);
  const Vec2 u = d / len;
  if (c.inside) return {len + c.r - r, {u.x, u.y, -1}};
  return {len - (c.r + c.s * r), {u.x, u.y, -c.s}};
}

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Newton's method on the three equations from (x, y, r); none when it fails.
std::optional<std::array<double, 3>> solve3(const std::array<const TanEq*, 3>& eqs, std::array<double, 3> v,
                                            double scale) {
  // Up to 60 corrections are made; the extra pass only checks the result of the last one.
  for (int step = 0; step <= 60; ++step) {
    std::array<Residual, 3> res;
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
      res[i] = residual(*eqs[i], v[0], v[1], v[2]);
      worst = std::max(worst, std::abs(res[i].f));
    }
    if (worst < scale * 1e-11) return v;
    if (step == 60) return std::nullopt;
    std::array<std::array<double, 3>, 3> j{};
    for (int i = 0; i < 3; ++i) j[i] = res[i].g;
    const double det = det3(j);
    // The three conditions don't fix a circle near this point, as with three parallel lines, so no
    // step can be computed.
    if (!std::isfinite(det) || std::abs(det) < 1e-14) return std::nullopt;
    std::array<double, 3> delta{};
    // Cramer's rule: each unknown's step is the determinant with its column replaced by the
    // negated errors, divided by det.
    for (int col = 0; col < 3; ++col) {
      auto m = j;
      for (int i = 0; i < 3; ++i) m[i][col] = -res[i].f;
      delta[col] = det3(m) / det;
    }
    for (int k = 0; k < 3; ++k) {
      v[k] += delta[k];
      if (!std::isfinite(v[k])) return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<geom::Circle> ttt(std::span<const std::pair<TanObj, Vec2>, 3> picks) {
  const Vec2 p1 = picks[0].second;
  const Vec2 p2 = picks[1].second;
  const Vec2 p3 = picks[2].second;
  const Vec2 g = (p1 + p2 + p3) / 3;
  const double m = (g.dist(p1) + g.dist(p2) + g.dist(p3)) / 3;
  // Newton's method finds a root near where it starts, so two starts are tried: the centroid of
  // the picks with their mean distance, and the circle through them when there is one. The floor
  // keeps the radius positive when the picks coincide.
  std::vector<std::array<double, 3>> guesses{{g.x, g.y, std::max(m, 0.001)}};
  if (const auto c = geom::Circle::from_3_points(p1, p2, p3)) guesses.push_back({c->center.x, c->center.y, c->radius});
  const double scale = std::max({m, p1.dist(p2), 1e-6});
  const auto v1 = eq_variants(picks[0].first);
  const auto v2 = eq_variants(picks[1].first);
  const auto v3 = eq_variants(picks[2].first);
  std::optional<geom::Circle> best;
  double best_score = kInf;
  for (const auto& e1 : v1) {
    for (const auto& e2 : v2) {
      // The side of each target isn't known beforehand, so every combination is solved: 8 for
      // three lines, 27 for three circles, each from up to two starts.
      for (const auto& e3 : v3) {
        for (const auto& guess : guesses) {
          const auto sol = solve3({&e1, &e2, &e3}, guess, scale);
          if (!sol) continue;
          const double r = (*sol)[2];
          // The equations also have roots with a negative or vanishing radius, or one so large
          // that it is nearly a line; these aren't usable circles.
          if (!(r > scale * 1e-9 && r <= scale * 1e6)) continue;
          const Vec2 c{(*sol)[0], (*sol)[1]};
          double score = 0;
          for (const auto& [t, p] : picks) score += t.touch(c, r).dist(p);
          // The same circle is often reached from both starts with slightly different rounding;
          // the margin keeps the first one.
          if (!best || score < best_score - 1e-12) {
            best = geom::Circle{c, r};
            best_score = score;
          }
        }
      }
    }
  }
  return best;
}

}  // namespace kavrel::engine::curves
