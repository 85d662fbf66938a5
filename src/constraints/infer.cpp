// Automatic constraint inference over a set of objects.
#include "constraints/infer.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "constraints/queries.hpp"
#include "doc/drawing.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints::inference {
namespace {

using geom::kPi;
using geom::kTau;
using Tag = doc::ConstraintKind::Tag;
using Kind = Sub::Kind;

// Holds the tolerances after bounding, so the searches below needn't check the options again.
struct Tol {
  double dist = 0;
  double angle = 0;  // radians
};

// A finite option is clamped, so a negative tolerance becomes 0 and an angle of 60 becomes 45
// degrees. A NaN or infinite one falls back to 0.05 units and 1 degree for infer(), but to exact
// matching (0) for the extra searches of infer_placed().
Tol tolerances(const InferOptions& o, bool placed) {
  Tol t;
  t.dist = std::isfinite(o.distance_tolerance) ? std::clamp(o.distance_tolerance, 0.0, 1e9) : (placed ? 0.0 : 0.05);
  const double deg = std::isfinite(o.angle_tolerance) ? std::clamp(o.angle_tolerance, 0.0, 45.0) : (placed ? 0.0 : 1.0);
  t.angle = deg * kPi / 180.0;
  return t;
}

bool allows(const InferOptions& o, doc::ConstraintKind k) {
  if (o.auto_types.empty()) return true;
  return std::any_of(o.auto_types.begin(), o.auto_types.end(),
                     [&](const std::string& s) { return ascii_iequals(s, k.name()); });
}

// Unlike allows(), this is false for an empty list, so callers test for emptiness themselves.
bool names(const InferOptions& o, std::string_view kind) {
  return std::any_of(o.auto_types.begin(), o.auto_types.end(), [&](const std::string& s) { return ascii_iequals(s, kind); });
}

double reduce(double a) { return geom::norm_angle(a); }

double length(const GeoLine& l) { return std::hypot(l.b.x - l.a.x, l.b.y - l.a.y); }

// Projection parameter of p on the segment; 0 for a degenerate one.
double param(const GeoLine& l, Vec2 p) {
  const Vec2 d = l.b - l.a;
  const double sq = d.length_sq();
  // Segments up to 1e-9 long count as degenerate, which keeps the division below away from zero.
  // The result is not clamped: values below 0 or above 1 mean p projects beyond an end, and
  // callers rely on that.
  if (sq <= 1e-18) return 0;
  return (p - l.a).dot(d) / sq;
}

Vec2 at(const GeoLine& l, double t) { return l.a + (l.b - l.a) * t; }

double dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The angle between two directions folded into [0, π/2].
double fold_angle(const GeoLine& i, const GeoLine& j) {
  const Vec2 u = i.b - i.a;
  const Vec2 v = j.b - j.a;
  // The absolute cross product gives an angle in [0, π], and folding the upper half makes the
  // order of a segment's ends irrelevant. Directions (1, 0) and (-1, 0.01) give about 3.132, which
  // folds to about 0.01.
  double th = std::atan2(std::abs(u.cross(v)), u.dot(v));
  if (th > kPi / 2) th = kPi - th;
  return th;
}

doc::Constraint candidate(doc::ConstraintKind k, std::vector<GeomRef> refs) {
  doc::Constraint c;
  c.kind = k;
  c.refs = std::move(refs);
  return c;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// p lies on the segment within tol, its unclamped parameter in [0, 1].
bool on_segment(const GeoLine& l, Vec2 p, double tol) {
  if ((l.b - l.a).length_sq() <= 1e-18) return dist(p, l.a) <= tol;
  const double t = param(l, p);
  return t >= 0 && t <= 1 && dist(p, at(l, t)) <= tol;
}

}  // namespace

// Flattens the objects into points, segments and circles in handle order. infer() pairs entries by
// index, so this order also settles the order of its candidates. Handles past kMaxObjects, handles
// without an entity and non-finite geometry are left out.
Geo collect(const doc::Drawing& d, std::span<const Handle> handles) {
  Geo g;
  const std::size_t n = std::min(handles.size(), kMaxObjects);
  for (std::size_t i = 0; i < n; ++i) {
    const Handle h = handles[i];
    const doc::EntityRef e = d.entity(h);
    if (!e) continue;
    const auto& k = e->kind;
    if (const auto* l = k.get_if<doc::Line>()) {
      const Vec2 a = l->a.xy(), b = l->b.xy();
      if (!finite(a) || !finite(b)) continue;
      g.points.push_back({{h, Sub(Kind::Start)}, a});
      g.points.push_back({{h, Sub(Kind::End)}, b});
      g.lines.push_back({{h, Sub()}, a, b});
    } else if (const auto* p = k.get_if<doc::Point>()) {
      if (finite(p->p.xy())) g.points.push_back({{h, Sub()}, p->p.xy()});
    } else if (const auto* c = k.get_if<doc::Circle>()) {
      if (finite(c->center.xy()) && std::isfinite(c->radius)) g.circles.push_back({{h, Sub()}, c->center.xy(), c->radius});
    } else if (const auto* a = k.get_if<doc::Arc>()) {
      const double s = reduce(a->start), en = reduce(a->end);
      if (!finite(a->center.xy()) || !std::isfinite(a->radius)) continue;
      const double r = std::abs(a->radius);
      g.points.push_back({{h, Sub(Kind::Start)}, a->center.xy() + Vec2::polar(s) * r});
      g.points.push_back({{h, Sub(Kind::End)}, a->center.xy() + Vec2::polar(en) * r});
      // The sweep is reduced again because an arc may cross angle zero: from 350 to 10 degrees, en
      // - s is -340, which reduces to 20. An arc whose two angles coincide gets sweep 0, which
      // infer_placed() reads as a full turn.
      GeoCircle gc{{h, Sub()}, a->center.xy(), a->radius, true, s, reduce(en - s)};
      g.circles.push_back(gc);
    } else if (const auto* pl = k.get_if<doc::LwPolyline>()) {
      const std::size_t nv = pl->vertices.size();
      if (nv < 2 || nv > 4096) continue;
      const auto& v = pl->vertices;
      // A closed polyline has no free ends, so it contributes segments but no points.
      if (!pl->closed) {
        if (finite(v.front().p)) g.points.push_back({{h, Sub::vertex(0)}, v.front().p});
        if (finite(v.back().p)) g.points.push_back({{h, Sub::vertex(static_cast<std::uint32_t>(nv - 1))}, v.back().p});
      }
      // Closing adds the segment from the last vertex back to the first, reached through the
      // modulo below: four vertices give four segments when closed and three when open.
      const std::size_t segs = pl->closed ? nv : nv - 1;
      for (std::size_t s = 0; s < segs; ++s) {
        const auto& p0 = v[s];
        const auto& p1 = v[(s + 1) % nv];
        // Only straight segments become lines. The negated comparison also rejects a NaN bulge,
        // which a plain >= test would let through.
        if (!(std::abs(p0.bulge) < 1e-9) || !finite(p0.p) || !finite(p1.p)) continue;
        g.lines.push_back({{h, Sub::segment(static_cast<std::uint32_t>(s))}, p0.p, p1.p});
      }
    }
  }
  if (g.points.size() > kMaxGeoEntries) g.points.resize(kMaxGeoEntries);
  if (g.lines.size() > kMaxGeoEntries) g.lines.resize(kMaxGeoEntries);
  if (g.circles.size() > kMaxGeoEntries) g.circles.resize(kMaxGeoEntries);
  return g;
}

// Candidates come out grouped: Coincident first, then circle pairs, line-circle tangents,
// Horizontal and Vertical, Collinear and Perpendicular, and finally Parallel and Equal.
// infer_placed() depends on the Coincident ones leading.
std::vector<doc::Constraint> infer(const doc::Drawing& d, std::span<const Handle> handles, const InferOptions& opts) {
  const Geo g = collect(d, handles);
  const Tol tol = tolerances(opts, /*placed=*/false);
  std::vector<doc::Constraint> out;
  auto push = [&](doc::ConstraintKind k, std::vector<GeomRef> refs) {
    if (out.size() < kMaxCandidates && allows(opts, k)) out.push_back(candidate(k, std::move(refs)));
  };
  const auto& pts = g.points;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      // Two points of one object are never paired, so a line shorter than the tolerance doesn't
      // get its own ends joined.
      if (pts[i].ref.handle != pts[j].ref.handle && dist(pts[i].p, pts[j].p) <= tol.dist) {
        push(Tag::Coincident, {pts[i].ref, pts[j].ref});
      }
    }
  }
  const auto& cs = g.circles;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    for (std::size_t j = i + 1; j < cs.size(); ++j) {
      const double dd = dist(cs[i].center, cs[j].center);
      if (dd <= tol.dist) {
        // Testing the centres first keeps two equal circles on one centre from also matching
        // internal tangency, where both distances would be 0. Otherwise radii 5 and 3 are tangent
        // at a centre distance of 8 (outside) or 2 (inside).
        push(Tag::Concentric, {cs[i].ref, cs[j].ref});
      } else if (std::abs(dd - (cs[i].radius + cs[j].radius)) <= tol.dist ||
                 std::abs(dd - std::abs(cs[i].radius - cs[j].radius)) <= tol.dist) {
        push(Tag::Tangent, {cs[i].ref, cs[j].ref});
      }
    }
  }
  const auto& ls = g.lines;
  if (!ls.empty()) {
    for (const GeoLine& l : ls) {
      for (const GeoCircle& c : cs) {
        if (l.ref.handle == c.ref.handle) continue;
        const double t = param(l, c.center);
        const double dd = dist(c.center, at(l, std::clamp(t, 0.0, 1.0)));
        // The foot of the perpendicular must fall on the segment, with slack for rounding at the
        // ends. For a line from (0,0) to (10,0) and radius 3, centre (5,3) gives t = 0.5 and
        // matches, while (12,3) gives t = 1.2 and does not.
        if (std::abs(dd - c.radius) <= tol.dist && t >= -1e-9 && t <= 1.000000001 && length(l) > tol.dist) {
          push(Tag::Tangent, {l.ref, c.ref});
        }
      }
    }
    for (const GeoLine& l : ls) {
      if (!(length(l) > tol.dist)) continue;
      // Absolute differences fold the direction into the first quadrant, so drawing direction
      // doesn't matter. A run of 100 with a rise of 1 is about 0.57 degrees, Horizontal at the
      // default tolerance.
      const double ang = std::atan2(std::abs(l.b.y - l.a.y), std::abs(l.b.x - l.a.x));
      if (ang <= tol.angle) {
        push(Tag::Horizontal, {l.ref});
      } else if (kPi / 2 - ang <= tol.angle) {
        push(Tag::Vertical, {l.ref});
      }
    }
  }
  // Pairs are held back here so that every Collinear and Perpendicular candidate precedes the
  // Parallel and Equal ones.
  std::vector<std::pair<std::size_t, std::size_t>> parallel, equal;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    for (std::size_t j = i + 1; j < ls.size(); ++j) {
      if (!(length(ls[i]) > tol.dist) || !(length(ls[j]) > tol.dist)) continue;
      const double th = fold_angle(ls[i], ls[j]);
      if (th <= tol.angle) {
        // Distance is measured to the segment, not to its infinite line. With line i spanning 0 to
        // 10 on an axis, a line from 2 to 8 on it is Collinear, but one from 12 to 20 goes to the
        // parallel list.
        auto near = [&](Vec2 p) { return dist(p, at(ls[i], std::clamp(param(ls[i], p), 0.0, 1.0))) <= tol.dist; };
        if (near(ls[j].a) && near(ls[j].b)) {
          push(Tag::Collinear, {ls[i].ref, ls[j].ref});
        } else {
          parallel.emplace_back(i, j);
        }
      } else if (std::abs(kPi / 2 - th) <= tol.angle) {
        // Only segments that meet end to end qualify here; infer_placed() adds the ones that meet
        // partway along.
        const bool touch = dist(ls[j].a, ls[i].a) <= tol.dist || dist(ls[j].a, ls[i].b) <= tol.dist ||
                           dist(ls[j].b, ls[i].a) <= tol.dist || dist(ls[j].b, ls[i].b) <= tol.dist;
        if (touch) push(Tag::Perpendicular, {ls[i].ref, ls[j].ref});
      }
      // Independent of the angle tests, so one pair can yield both Parallel and Equal.
      if (std::abs(length(ls[i]) - length(ls[j])) <= tol.dist) equal.emplace_back(i, j);
    }
  }
  for (const auto& [i, j] : parallel) push(Tag::Parallel, {ls[i].ref, ls[j].ref});
  for (const auto& [i, j] : equal) push(Tag::Equal, {ls[i].ref, ls[j].ref});
  for (std::size_t i = 0; i < cs.size(); ++i) {
    for (std::size_t j = i + 1; j < cs.size(); ++j) {
      if (std::abs(cs[i].radius - cs[j].radius) <= tol.dist) push(Tag::Equal, {cs[i].ref, cs[j].ref});
    }
  }
  return out;
}

std::vector<doc::Constraint> infer_placed(const doc::Drawing& d, std::span<const Handle> fresh,
                                          std::span<const Handle> neighbours, const InferOptions& opts) {
  std::vector<Handle> list;
  std::unordered_set<Handle> in_list;
  std::unordered_set<Handle> is_new;
  // New objects enter the list first, so the cap cuts neighbours before it cuts them.
  for (std::size_t i = 0; i < fresh.size() && i < kMaxObjects; ++i) {
    list.push_back(fresh[i]);
    in_list.insert(fresh[i]);
    is_new.insert(fresh[i]);
  }
  for (const Handle h : neighbours) {
    if (list.size() >= kMaxObjects) break;
    if (in_list.insert(h).second) list.push_back(h);
  }
  std::vector<doc::Constraint> kept;
  for (auto& c : infer(d, list, opts)) {
    const Tag t = c.kind.tag();
    const bool kind_ok = t == Tag::Coincident || t == Tag::Parallel || t == Tag::Perpendicular ||
                         t == Tag::Horizontal || t == Tag::Vertical || t == Tag::Tangent;
    // Relations between neighbours alone are dropped, since placing the new objects did not create
    // them.
    const bool touches_new =
        std::any_of(c.refs.begin(), c.refs.end(), [&](const GeomRef& r) { return is_new.contains(r.handle); });
    if (kind_ok && touches_new) kept.push_back(std::move(c));
  }
  if (!opts.auto_types.empty() && !names(opts, "coincident")) return kept;
  // Collecting from the same list yields the same references as infer() used, so the comparisons
  // with kept below work.
  const Geo g = collect(d, list);
  const Tol tol = tolerances(opts, /*placed=*/true);
  std::vector<doc::Constraint> definite, on_object;
  for (const GeoPoint& p : g.points) {
    if (!is_new.contains(p.ref.handle)) continue;
    // A point already joined to another point gets no second target.
    const bool taken = std::any_of(kept.begin(), kept.end(), [&](const doc::Constraint& c) {
      return c.kind.tag() == Tag::Coincident && std::find(c.refs.begin(), c.refs.end(), p.ref) != c.refs.end();
    });
    if (taken) continue;
    std::optional<GeomRef> target;
    // The first matching line in list order wins, and circles are tried only when no line matches.
    // Within a line the midpoint goes first: on (0,0) to (10,0) with tolerance 0.05, point
    // (5,0.02) takes Mid and (7,0.02) takes the line itself.
    for (const GeoLine& l : g.lines) {
      if (l.ref.handle == p.ref.handle) continue;
      const doc::EntityRef e = d.entity(l.ref.handle);
      const bool whole_line = l.ref.sub.kind() == Kind::Whole && e && e->kind.get_if<doc::Line>() != nullptr;
      if (whole_line && dist((l.a + l.b) * 0.5, p.p) <= tol.dist) {
        target = GeomRef{l.ref.handle, Sub(Kind::Mid)};
        break;
      }
      const double t = param(l, p.p);
      if (t >= 0 && t <= 1 && dist(p.p, at(l, t)) <= tol.dist && length(l) > tol.dist) {
        target = l.ref;
        break;
      }
    }
    if (!target) {
      for (const GeoCircle& c : g.circles) {
        if (c.ref.handle == p.ref.handle) continue;
        if (dist(c.center, p.p) <= tol.dist) {
          target = GeomRef{c.ref.handle, Sub(Kind::Center)};
          break;
        }
        if (!(std::abs(dist(c.center, p.p) - c.radius) <= tol.dist)) continue;
        if (c.arc) {
          const double sweep = c.sweep <= 1e-9 ? kTau : c.sweep;
          const double a = reduce((p.p - c.center).angle() - c.start);
          // A point a rounding error before the start angle reduces to almost a full turn instead
          // of 0; the second test still accepts it.
          if (!(a <= sweep + 1e-12 || std::abs(a - kTau) <= 1e-12)) continue;
        }
        target = c.ref;
        break;
      }
    }
    if (!target || kept.size() + definite.size() + on_object.size() >= kMaxCandidates) continue;
    auto c = candidate(Tag::Coincident, {p.ref, *target});
    (target->sub.kind() != Kind::Whole ? definite : on_object).push_back(std::move(c));
  }
  if (opts.auto_types.empty() || names(opts, "perpendicular")) {
    for (const GeoLine& l1 : g.lines) {
      if (!is_new.contains(l1.ref.handle)) continue;
      for (const GeoLine& l2 : g.lines) {
        if (l2.ref.handle == l1.ref.handle) continue;
        // Accepted pairs go into kept at once, so when both lines are new, the same pair in
        // reverse order is found here and skipped.
        const bool already = std::any_of(kept.begin(), kept.end(), [&](const doc::Constraint& c) {
          if (c.kind.tag() != Tag::Perpendicular) return false;
          const auto has = [&](const GeomRef& r) { return std::find(c.refs.begin(), c.refs.end(), r) != c.refs.end(); };
          return has(l1.ref) && has(l2.ref);
        });
        if (already) continue;
        const bool touch = on_segment(l2, l1.a, tol.dist) || on_segment(l2, l1.b, tol.dist) ||
                           on_segment(l1, l2.a, tol.dist) || on_segment(l1, l2.b, tol.dist);
        if (touch && std::abs(kPi / 2 - fold_angle(l1, l2)) <= tol.angle && length(l1) > tol.dist &&
            length(l2) > tol.dist && kept.size() < kMaxCandidates) {
          kept.push_back(candidate(Tag::Perpendicular, {l1.ref, l2.ref}));
        }
      }
    }
  }
  // The final order is point-to-point joins, then targets with a specific sub such as Mid or
  // Center, then the other kept relations, then points on whole objects. With kept = C C H P,
  // definite = M and on_object = O, the result is C C M H P O.
  std::vector<doc::Constraint> out;
  std::size_t lead = 0;
  while (lead < kept.size() && kept[lead].kind.tag() == Tag::Coincident) ++lead;
  for (std::size_t i = 0; i < lead; ++i) out.push_back(kept[i]);
  for (auto& c : definite) out.push_back(std::move(c));
  for (std::size_t i = lead; i < kept.size(); ++i) out.push_back(kept[i]);
  for (auto& c : on_object) out.push_back(std::move(c));
  return out;
}

// All candidates are computed before the first add(), and none is recomputed afterwards. A
// candidate that add() refuses is skipped without a report, so the result may hold fewer ids than
// there were candidates.
std::vector<std::uint32_t> autoconstrain(doc::Drawing& d, std::span<const Handle> handles, const InferOptions& opts) {
  std::vector<std::uint32_t> ids;
  for (auto& c : infer(d, handles, opts)) {
    auto id = add(d, std::move(c), SolveOptions{});
    if (id) ids.push_back(*id);
  }
  return ids;
}

}  // namespace kavrel::constraints::inference
