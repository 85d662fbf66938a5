// Constraint references: how a pick (an object with a sub-part or a point)
// becomes the part of an object a constraint ties, the names of constraint
// kinds, and the one road by which a command hands a constraint to the solver.
#include "commands/constraints/constraints.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "constraints/model.hpp"
#include "constraints/queries.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "geom/spline.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;
using geom::Vec2;

namespace refs_detail {

// Drops z: distances and picks are all worked out in the plane.
Vec2 xy(const geom::Vec3& v) { return {v.x, v.y}; }

// An angle brought into [0, 2π); a non-finite one counts as 0.
double turn(double a) {
  if (!std::isfinite(a)) return 0;
  constexpr double tau = 2 * std::numbers::pi;
  // fmod keeps the sign of its argument, so -π/2 stays negative and becomes 3π/2 by adding a turn.
  double r = std::fmod(a, tau);
  if (r < 0) r += tau;
  // A tiny negative angle plus a full turn can round to exactly 2π, which lies outside the
  // half-open range.
  if (r >= tau) r = 0;
  return r;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment, the projection clamped to its ends.
double seg_dist(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // Ends closer than about 1e-9 count as one point, which avoids dividing by almost nothing.
  // Written as a negation so that a NaN length takes this branch too.
  if (!(len2 > 1e-18)) return dist(p, a);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  // For the segment (0,0)-(10,0) and p = (15,3), t is 1.5 and becomes 1, so the distance is
  // measured to the end (10,0) and not to the endless line.
  t = std::clamp(t, 0.0, 1.0);
  return dist(p, {a.x + t * dx, a.y + t * dy});
}

// A total order that also places NaN, for which plain `<` answers false both ways. The
// nearest-part searches thus keep a consistent order on any distance.
bool less_total(double a, double b) { return std::strong_order(a, b) < 0; }

// Objects without straight parts that a constraint takes as a whole.
bool whole_kind(const doc::Entity& e) {
  const auto& k = e.kind;
  return k.get_if<doc::Point>() || k.get_if<doc::Circle>() || k.get_if<doc::Arc>() || k.get_if<doc::Ellipse>() ||
         k.get_if<geom::Spline>() || k.get_if<doc::Insert>();
}

// The object's size, on which the near-point tolerance grows.
double object_size(const doc::Entity& e) {
  const auto& k = e.kind;
  if (const auto* l = k.get_if<doc::Line>()) return dist(xy(l->a), xy(l->b));
  if (const auto* c = k.get_if<doc::Circle>()) return c->radius;
  if (const auto* a = k.get_if<doc::Arc>()) return a->radius;
  if (const auto* el = k.get_if<doc::Ellipse>()) return std::hypot(el->major.x, el->major.y);
  // The longest stretch between consecutive vertices, not the total length, and the closing
  // segment is not counted. The tolerance thus follows the scale of single segments.
  if (const auto* p = k.get_if<doc::LwPolyline>()) {
    double best = 0;
    const std::size_t n = std::min(p->vertices.size(), kMaxPickVertices);
    for (std::size_t i = 0; i + 1 < n; ++i) best = std::max(best, dist(p->vertices[i].p, p->vertices[i + 1].p));
    return best;
  }
  if (const auto* s = k.get_if<geom::Spline>()) {
    if (s->control.empty()) return 0;
    // Measured between the end control points, so a spline that comes back to its start has a size
    // near 0, and resolve is left with the aperture as tolerance.
    return dist(s->control.front(), s->control.back());
  }
  return 0;
}

// The finite characteristic point nearest p; the earliest wins a tie.
std::optional<std::pair<Sub, Vec2>> nearest_point(const std::vector<std::pair<Sub, Vec2>>& pts, Vec2 p) {
  std::optional<std::pair<Sub, Vec2>> best;
  double bd = 0;
  for (const auto& [sub, q] : pts) {
    if (!finite(q)) continue;
    const double d = dist(p, q);
    if (!best || less_total(d, bd)) {
      best = std::pair{sub, q};
      bd = d;
    }
  }
  return best;
}

// The straight-part rule.
std::optional<Sub> straight_part(const doc::Entity& e, const std::optional<Vec2>& p) {
  const std::vector<LinePart> parts = line_parts(e);
  if (parts.empty()) {
    // Curves, points and inserts have no straight part and are taken whole. What remains, such as
    // a polyline without vertices, has nothing to offer.
    if (whole_kind(e)) return Sub();
    return std::nullopt;
  }
  // Without a picked point the first part stands for the object: the line itself, or segment 0 of
  // a polyline.
  if (!p) return parts.front().sub;
  std::size_t best = 0;
  double bd = seg_dist(*p, parts[0].a, parts[0].b);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const double d = seg_dist(*p, parts[i].a, parts[i].b);
    if (less_total(d, bd)) {
      best = i;
      bd = d;
    }
  }
  return parts[best].sub;
}

std::string_view type_name(const doc::Entity& e) { return e.kind.type_name(); }

std::string trimmed(std::string_view t) { return std::string(trim_white_space(t)); }

}  // namespace refs_detail

using namespace refs_detail;

const doc::Entity* find_entity(const doc::Drawing& d, Handle h) {
  // The reference held here ends with the function, so the returned pointer relies on the drawing
  // still holding the entity and must not outlive a change to it.
  const doc::EntityRef e = d.entity(h);
  return e ? e.get() : nullptr;
}

bool can_constrain(const doc::Entity& e) {
  const auto& k = e.kind;
  return k.get_if<doc::Line>() || k.get_if<doc::LwPolyline>() || whole_kind(e);
}

// The order of the points matters: resolve takes the first when a point is needed and no hint is
// given, and nearest_point lets the earlier one win a tie.
std::vector<std::pair<Sub, Vec2>> object_points(const doc::Drawing& d, const doc::Entity& e) {
  std::vector<std::pair<Sub, Vec2>> out;
  const auto& k = e.kind;
  if (const auto* l = k.get_if<doc::Line>()) {
    const Vec2 a = xy(l->a);
    const Vec2 b = xy(l->b);
    out = {{Sub::Kind::Start, a}, {Sub::Kind::End, b}, {Sub::Kind::Mid, {(a.x + b.x) / 2, (a.y + b.y) / 2}}};
  } else if (const auto* p = k.get_if<doc::Point>()) {
    out = {{Sub(), xy(p->p)}};
  } else if (const auto* c = k.get_if<doc::Circle>()) {
    out = {{Sub::Kind::Center, xy(c->center)}};
  } else if (const auto* a = k.get_if<doc::Arc>()) {
    const double s = turn(a->start);
    const double en = turn(a->end);
    // Arcs run counterclockwise, possibly through angle 0. From 270° to 90° the difference is
    // -180°, which turn makes a sweep of 180°, so the middle lies at 360°, not at 180°.
    const double sweep = turn(en - s);
    // Equal start and end mean a full circle here, not an empty arc, so the middle is put opposite
    // the start.
    const double mid = sweep <= 1e-9 ? s + std::numbers::pi : s + sweep / 2;
    const Vec2 c0 = xy(a->center);
    const double r = std::abs(a->radius);
    const auto at = [&](double ang) { return Vec2{c0.x + r * std::cos(ang), c0.y + r * std::sin(ang)}; };
    out = {{Sub::Kind::Start, at(s)}, {Sub::Kind::End, at(en)}, {Sub::Kind::Mid, at(mid)}, {Sub::Kind::Center, c0}};
  } else if (const auto* pl = k.get_if<doc::LwPolyline>()) {
    const std::size_t n = std::min(pl->vertices.size(), kMaxPickVertices);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(Sub::vertex(static_cast<std::uint32_t>(i)), pl->vertices[i].p);
  } else if (k.get_if<doc::Ellipse>() || k.get_if<geom::Spline>() || k.get_if<doc::Insert>()) {
    out = kc::model::ref_points(d, e.handle);
  }
  return out;
}

// A line is a single part named as the whole object, while a polyline gives one numbered segment
// per pair of neighbouring vertices. An empty result means there is nothing straight to refer to.
std::vector<LinePart> line_parts(const doc::Entity& e) {
  std::vector<LinePart> out;
  if (const auto* l = e.kind.get_if<doc::Line>()) {
    out.push_back({Sub(), xy(l->a), xy(l->b)});
    return out;
  }
  const auto* pl = e.kind.get_if<doc::LwPolyline>();
  if (pl == nullptr) return out;
  const std::size_t n = std::min(pl->vertices.size(), kMaxPickVertices);
  // Needed before the count below, as n - 1 on an unsigned zero would wrap to a huge number.
  if (n == 0) return out;
  // Four vertices give 4 segments when closed and 3 when open. With two vertices a closing segment
  // would only retrace the first, so it is left out.
  const std::size_t count = (pl->closed && n > 2) ? n : n - 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back({Sub::segment(static_cast<std::uint32_t>(i)), pl->vertices[i].p, pl->vertices[(i + 1) % n].p});
  }
  return out;
}

std::optional<std::pair<GeomRef, GeomRef>> closest_points(const doc::Drawing& d, Handle a, Handle b) {
  const doc::Entity* ea = find_entity(d, a);
  const doc::Entity* eb = find_entity(d, b);
  if (ea == nullptr || eb == nullptr) return std::nullopt;
  // Midpoints are left out so that objects join at ends, vertices or centres. The cap of 1000
  // points a side bounds the double loop below at a million pairs.
  const auto no_mid = [](std::vector<std::pair<Sub, Vec2>> v) {
    std::erase_if(v, [](const auto& p) { return p.first.kind() == Sub::Kind::Mid; });
    if (v.size() > 1000) v.resize(1000);
    return v;
  };
  const auto pa = no_mid(object_points(d, *ea));
  const auto pb = no_mid(object_points(d, *eb));
  std::optional<std::pair<GeomRef, GeomRef>> best;
  double bd = 0;
  for (const auto& [sa, qa] : pa) {
    for (const auto& [sb, qb] : pb) {
      const double dd = dist(qa, qb);
      if (!std::isfinite(dd)) continue;
      // Strict comparison, so of several equally close pairs the first in point order is kept.
      if (!best || dd < bd) {
        best = std::pair{GeomRef{a, sa}, GeomRef{b, sb}};
        bd = dd;
      }
    }
  }
  return best;
}

// Works in two steps: the hint and the role choose a candidate sub-part, then the role decides
// whether that sub-part is acceptable. Errors are plain text, which the canvas echoes and the
// scripted form wraps.
std::expected<GeomRef, std::string> resolve(const doc::Drawing& d, Handle h, const Hint& hint, RefRole role,
                                            double aperture) {
  const doc::Entity* e = find_entity(d, h);
  if (e == nullptr) return std::unexpected("no such object " + h.hex());
  if (!can_constrain(*e)) return std::unexpected(std::string(type_name(*e)) + " objects cannot be constrained");
  std::optional<Sub> cand;
  if (const Sub* s = std::get_if<Sub>(&hint.value)) {
    cand = *s;
  } else if (const Vec2* p = std::get_if<Vec2>(&hint.value)) {
    // Point takes the nearest characteristic point however far it is. NearPoint does so only
    // within the tolerance and otherwise falls back on the straight part or the whole object.
    if (role == RefRole::Point || role == RefRole::NearPoint) {
      const auto q = nearest_point(object_points(d, *e), *p);
      if (role == RefRole::Point) {
        if (q) cand = q->first;
      } else if (q && dist(q->second, *p) <= std::max(2 * aperture, 0.15 * std::abs(object_size(*e)))) {
        cand = q->first;
      } else {
        cand = straight_part(*e, *p);
      }
    } else {
      cand = straight_part(*e, *p);
    }
  } else if (role == RefRole::Point) {
    const auto pts = object_points(d, *e);
    if (!pts.empty()) cand = pts.front().first;
  } else {
    cand = straight_part(*e, std::nullopt);
  }
  if (!cand) return std::unexpected("cannot use this " + std::string(type_name(*e)) + " here");
  // The ends and midpoint of a line are points, so a candidate counts as straight only when it is
  // the whole line or a segment.
  const bool straight = !line_parts(*e).empty() &&
                        (cand->kind() == Sub::Kind::Whole || cand->kind() == Sub::Kind::Segment);
  switch (role) {
    case RefRole::Circular:
      if (!e->kind.get_if<doc::Circle>() && !e->kind.get_if<doc::Arc>() && !e->kind.get_if<doc::Ellipse>()) {
        return std::unexpected(std::string("Select an arc, circle or ellipse"));
      }
      break;
    case RefRole::Line:
      if (!straight) return std::unexpected(std::string("Select a line or polyline segment"));
      break;
    case RefRole::Axis:
      // An ellipse has no straight part but does have an axis direction, so taken whole it can be
      // made horizontal or vertical. Its individual points cannot.
      if (!straight && !(e->kind.get_if<doc::Ellipse>() && cand->kind() == Sub::Kind::Whole)) {
        return std::unexpected(std::string("Select a line, polyline segment or ellipse"));
      }
      break;
    case RefRole::Point:
    case RefRole::Any:
    case RefRole::NearPoint:
      break;
  }
  return GeomRef{h, *cand};
}

namespace refs_detail {

// The length of the list is the number of references the kind gets, and entry i says how pick i is
// read.
std::vector<RefRole> roles_of(ConstraintKind kind, std::size_t picks) {
  using T = ConstraintKind::Tag;
  switch (kind.tag()) {
    case T::Coincident: return {RefRole::NearPoint, RefRole::NearPoint};
    case T::Collinear:
    case T::Parallel:
    case T::Perpendicular: return {RefRole::Line, RefRole::Line};
    case T::Concentric: return {RefRole::Circular, RefRole::Circular};
    case T::Fix: return {RefRole::NearPoint};
    case T::Horizontal:
    case T::Vertical:
      // The pick count alone tells the two forms apart: two picks align two points, one pick
      // aligns the direction of a line, segment or ellipse.
      if (picks >= 2) return {RefRole::Point, RefRole::Point};
      return {RefRole::Axis};
    case T::Symmetric: return {RefRole::Any, RefRole::Any, RefRole::Line};
    case T::Tangent:
    case T::Smooth:
    case T::Equal:
    case T::Distance:
    case T::Angular:
    case T::Radius:
    case T::Diameter: return {RefRole::Any, RefRole::Any};
  }
  // The switch has no default, and each tag it lists returns. A newly added tag needs its own
  // case, since running into this line is undefined behaviour.
  std::unreachable();
}

}  // namespace refs_detail

// Resolves each pick under its role, in order, and stops at the first that fails. The result has
// one reference per role, so surplus picks are dropped.
std::expected<std::vector<GeomRef>, std::string> build_refs(const Session& s, ConstraintKind kind,
                                                            std::span<const Pick> picks) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(std::string("no active document"));
  const std::vector<RefRole> roles = roles_of(kind, picks.size());
  if (picks.size() < roles.size()) {
    return std::unexpected(std::string(kind.name()) + " needs " + std::to_string(roles.size()) + " object(s)");
  }
  // Arises only from the scripted form, because canvas picks carry their point. With nothing to
  // say which points are meant, the closest pair of the two objects is joined.
  if (kind.tag() == ConstraintKind::Tag::Coincident && picks.size() == 2 && picks[0].second.none() &&
      picks[1].second.none()) {
    const auto pair = closest_points(*d, picks[0].first, picks[1].first);
    if (!pair) return std::unexpected(std::string("Select two points"));
    return std::vector<GeomRef>{pair->first, pair->second};
  }
  const double aperture = s.pick_tolerance();
  std::vector<GeomRef> out;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    auto r = resolve(*d, picks[i].first, picks[i].second, roles[i], aperture);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(*r);
  }
  return out;
}

// An absent or null key gives an empty hint, which is not an error; resolve then picks a default
// part. Only a value that is present but unreadable is refused.
std::expected<Hint, EngineError> hint_param(std::string_view id, const JsonValue& params, std::string_view key) {
  if (!params.is_object()) return Hint{};
  const JsonValue* v = params.find(key);
  if (v == nullptr || v->is_null()) return Hint{};
  if (const std::string* text = v->if_string()) {
    // A sub-part name is tried before the text is read as a point, so the name wins if both
    // readings were possible.
    if (const auto sub = Sub::parse(*text)) return Hint{*sub};
    if (const auto p = point_value(*v)) return Hint{*p};
    return std::unexpected(bad(id, "`" + std::string(key) + "`: unknown point `" + *text + "`"));
  }
  if (const auto p = point_value(*v)) return Hint{*p};
  return std::unexpected(bad(id, "`" + std::string(key) + "` must be a point name or [x, y]"));
}

// A string is read as hexadecimal and a number as the handle's own value: "10" means handle 16,
// while the number 10 means the handle written A.
std::optional<Handle> handle_param(const JsonValue& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const JsonValue* v = params.find(key);
  if (v == nullptr) return std::nullopt;
  if (const std::string* text = v->if_string()) return Handle::parse_hex(*text);
  if (const auto n = v->as_u64(); n && v->if_number() != nullptr) return Handle{*n};
  return std::nullopt;
}

std::optional<ConstraintKind> kind_from_name(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (t.starts_with("gc")) t.remove_prefix(2);
  const std::string n = ascii_lowercase(t);
  using T = ConstraintKind::Tag;
  static constexpr std::pair<std::string_view, T> kNames[] = {
      {"coincident", T::Coincident}, {"collinear", T::Collinear},   {"concentric", T::Concentric},
      {"fix", T::Fix},               {"parallel", T::Parallel},     {"perpendicular", T::Perpendicular},
      {"horizontal", T::Horizontal}, {"vertical", T::Vertical},     {"tangent", T::Tangent},
      {"smooth", T::Smooth},         {"symmetric", T::Symmetric},   {"equal", T::Equal},
  };
  // The whole word has to match, so shortened names such as "par" are not accepted.
  for (const auto& [name, tag] : kNames) {
    if (n == name) return ConstraintKind(tag);
  }
  return std::nullopt;
}

// Gives the type codes that dc_kind reads, so the two must change together. Several words share a
// code, for example "radius" and "radial" both give 5.
std::optional<int> dc_from_name(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (t.starts_with("dc")) t.remove_prefix(2);
  const std::string n = ascii_lowercase(t);
  static constexpr std::pair<std::string_view, int> kNames[] = {
      {"linear", 0}, {"aligned", 1}, {"distance", 1}, {"horizontal", 2}, {"vertical", 3},
      {"angular", 4}, {"angle", 4},  {"radius", 5},   {"radial", 5},     {"diameter", 6},
  };
  for (const auto& [name, code] : kNames) {
    if (n == name) return code;
  }
  return std::nullopt;
}

// Codes 1 to 6 name their kind directly. Code 0, linear, leaves the axis open, and it is chosen
// from the measured geometry below.
ConstraintKind dc_kind(const doc::Drawing& d, int type, std::span<const GeomRef> refs) {
  using T = ConstraintKind::Tag;
  switch (type) {
    case 1: return ConstraintKind::distance(doc::DistAxis::Aligned);
    case 2: return ConstraintKind::distance(doc::DistAxis::Horizontal);
    case 3: return ConstraintKind::distance(doc::DistAxis::Vertical);
    case 4: return ConstraintKind(T::Angular);
    case 5: return ConstraintKind(T::Radius);
    case 6: return ConstraintKind(T::Diameter);
    default: break;
  }
  const ConstraintKind h = ConstraintKind::distance(doc::DistAxis::Horizontal);
  const ConstraintKind v = ConstraintKind::distance(doc::DistAxis::Vertical);
  // A distance that cannot be measured counts as 0, so the other axis wins if it has a positive
  // length.
  const double hv = kc::measure(d, h, refs).value_or(0.0);
  const double vv = kc::measure(d, v, refs).value_or(0.0);
  // The longer extent decides: measures of 8 across and 3 up give a horizontal distance. Equal
  // measures also give horizontal.
  return hv >= vv ? h : v;
}

EngineError err(const kc::SolveError& e) { return EngineError::message(e.display()); }

// Replaces the content of the session's drawing in one assignment, so callers finish and check
// their copy first. Pointers taken from the drawing earlier should be fetched again afterwards.
void adopt(Session& s, doc::Drawing d) {
  auto m = s.doc_mut();
  if (m) **m = std::move(d);
}

// Solves on a copy and adopts it only on success, so a constraint that cannot be met leaves the
// drawing untouched.
std::expected<std::uint32_t, EngineError> add_constraint(Session& s, doc::Constraint c) {
  const doc::Drawing* cur = s.drawing();
  if (cur == nullptr) return std::unexpected(EngineError::no_document());
  kc::SolveOptions opts;
  if (!c.refs.empty()) {
    // The first referenced object is the anchor: it is held, and the others are offered to the
    // solver for adjustment. Picking A then B therefore moves B towards A.
    const Handle first = c.refs.front().handle;
    opts.hold.push_back(first);
    for (std::size_t i = 1; i < c.refs.size(); ++i) {
      // Further references to the first object are skipped, as it would otherwise be listed both
      // as held and as adjustable.
      if (c.refs[i].handle != first) opts.adjust.push_back(c.refs[i].handle);
    }
  }
  doc::Drawing copy = *cur;
  // Any id brought in by the caller is cleared; the one that counts is the id returned by kc::add.
  c.id = 0;
  auto id = kc::add(copy, std::move(c), opts);
  if (!id) return std::unexpected(err(id.error()));
  adopt(s, std::move(copy));
  return *id;
}

}  // namespace kavrel::commands::constraints
