// Grip geometry: actions offered, actions applied, grips dragged, mode
// matrices.
#include "engine/grips/grips.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/grips.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "doc/mline.hpp"
#include "doc/prims.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/curves.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::grips {

namespace {

// Carries out grip edits on entities, returning a changed copy, or nullopt when the edit does not
// apply or would leave a degenerate shape. stretch_grip checks the target and the grip number,
// then stretch_kind does the work for the entity's kind. grip_action first asks grip_actions
// whether the action is offered, then applies it. Grip numbers are positions in the list from
// doc::grips; for polylines poly_grip turns them into a vertex or segment, so its numbering has to
// agree with that list. mode_matrix gives the transforms for the modes other than Stretch.
constexpr double kLen = 1e-9;
constexpr double kBulge = 1e-12;
constexpr double kProperMax = 6.283185306179586;  // 2π − 1e-9

struct ActionText {
  std::string_view name, label, banner;
};
// Indexed by the value of a GripAction, so the rows must stand in the order of the enumeration.
constexpr std::array<ActionText, 6> kActionText = {{
    {"addVertex", "Add vertex", "** ADD VERTEX **"},
    {"removeVertex", "Remove vertex", "** REMOVE VERTEX **"},
    {"toArc", "conVert to arc", "** CONVERT TO ARC **"},
    {"toLine", "conVert to line", "** CONVERT TO LINE **"},
    {"lengthen", "Lengthen", "** LENGTHEN **"},
    {"radius", "Radius", "** RADIUS **"},
}};

double norm(double a) { return geom::norm_angle(a); }
bool finite(Vec2 p) { return p.is_finite(); }
// Leaves z alone, so an edit in the plane keeps the point's height.
void set_xy(doc::Vec3& p, Vec2 v) {
  p.x = v.x;
  p.y = v.y;
}
void move_xy(doc::Vec3& p, Vec2 d) {
  p.x += d.x;
  p.y += d.y;
}

// Excludes both an arc shrunk to nothing and one grown to a full turn.
bool proper_sweep(double sweep) { return sweep > kLen && sweep < kProperMax; }

// The segments of a polyline that carry a middle grip, by first vertex.
std::vector<std::size_t> live_segments(const doc::LwPolyline& pl) {
  const std::size_t n = pl.vertices.size();
  // A closed polyline has an extra segment back to its first vertex. The test for zero keeps n - 1
  // from wrapping around on an empty one.
  const std::size_t segs = n == 0 ? 0 : (pl.closed ? n : n - 1);
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < segs; ++j) {
    const auto& a = pl.vertices[j];
    const auto& b = pl.vertices[(j + 1) % n];
    // A segment without length has no middle unless it has a bulge, so it gets no grip and shifts
    // the numbering that poly_grip works out.
    if (a.p.dist(b.p) > kLen || std::abs(a.bulge) >= kBulge) out.push_back(j);
  }
  return out;
}

Vec2 next_point(const doc::LwPolyline& pl, std::size_t j) { return pl.vertices[(j + 1) % pl.vertices.size()].p; }

doc::Arc to_doc_arc(const geom::Arc& a) { return doc::Arc{{a.center.x, a.center.y, 0}, a.radius, a.start, a.end}; }

geom::Arc arc_of(const doc::Arc& a) {
  return geom::Arc{a.center.xy(), std::abs(a.radius), norm(a.start), norm(a.end)};
}

// [SECTION] Actions on a polyline

std::optional<doc::EntityKind> poly_action(doc::LwPolyline pl, std::size_t grip, GripAction action,
                                           std::optional<Vec2> point) {
  // pl is this function's own copy, so it can be edited in place and moved into the result, and a
  // refusal leaves the entity untouched.
  const PolyGrip g = poly_grip(pl, grip);
  auto& v = pl.vertices;
  const std::size_t n = v.size();
  switch (action) {
    case GripAction::AddVertex: {
      // Works from a vertex or a segment middle: the index is the vertex the segment starts at,
      // and the new vertex goes right after it. From the last vertex of an open polyline this
      // extends the end.
      if (!point || g.kind == PolyGrip::Kind::None) return std::nullopt;
      const std::size_t k = g.index;
      // Both halves become straight, since the old bulge described an arc between the old end
      // points. The widths are taken over from vertex k.
      geom::PolyVertex nv{*point, 0, v[k].start_width, v[k].end_width};
      v[k].bulge = 0;
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(k + 1), nv);
      return doc::EntityKind(std::move(pl));
    }
    case GripAction::RemoveVertex: {
      // At least two vertices have to remain.
      if (g.kind != PolyGrip::Kind::Vertex || n < 3) return std::nullopt;
      const std::size_t k = g.index;
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
      // The segment before the removed vertex now ends at another point, so its bulge no longer
      // fits and is cleared. For vertex 0 of a closed polyline that segment starts at the last
      // vertex; an open one has none there.
      if (k > 0) {
        v[k - 1].bulge = 0;
      } else if (pl.closed) {
        v.back().bulge = 0;
      }
      return doc::EntityKind(std::move(pl));
    }
    case GripAction::ToArc: {
      if (!point || g.kind != PolyGrip::Kind::SegmentMiddle) return std::nullopt;
      const std::size_t j = g.index;
      const double b = curves::bulge_through(v[j].p, *point, next_point(pl, j));
      // A bulge this close to zero is a straight segment, so the conversion is refused.
      if (!std::isfinite(b) || std::abs(b) < kBulge) return std::nullopt;
      v[j].bulge = b;
      return doc::EntityKind(std::move(pl));
    }
    case GripAction::ToLine:
      if (g.kind != PolyGrip::Kind::SegmentMiddle) return std::nullopt;
      v[g.index].bulge = 0;
      return doc::EntityKind(std::move(pl));
    // grip_actions does not offer these two for a polyline; the cases complete the switch.
    case GripAction::Lengthen:
    case GripAction::Radius:
      return std::nullopt;
  }
  std::unreachable();
}

// [SECTION] Ellipse grips

std::optional<doc::EntityKind> stretch_ellipse(doc::Ellipse e, std::size_t grip, Vec2 p) {
  // Grip 0 is the centre, 1 and 3 are the two ends of the major axis, and the rest belong to the
  // minor axis. The stored major axis must stay the longer one, with a ratio of at most 1, so a
  // drag that reverses the lengths swaps the axes.
  const Vec2 c = e.center.xy();
  const Vec2 major = e.major.xy();
  const double a = major.length();
  if (!(a > kLen)) return std::nullopt;
  if (grip == 0) return translated(e, p.x - c.x, p.y - c.y);
  const double b = a * e.ratio;
  const Vec2 u = major / a;
  if (grip == 1 || grip == 3) {
    // Grip 3 is the opposite end, so its vector is flipped to point the way the stored major axis
    // does.
    const Vec2 v = grip == 1 ? p - c : c - p;
    const double h = v.length();
    if (!(h > kLen)) return std::nullopt;
    // The minor half-length b is kept. With a = 10 and b = 5, dragging to 20 gives ratio 0.25.
    // Dragging to (4, 0) from the centre makes b the longer one: the major axis becomes (0, 5) and
    // the ratio 0.8.
    if (h >= b) {
      e.major = {v.x, v.y, 0};
      e.ratio = b / h;
    } else {
      e.major = {b * (-v.y / h), b * (v.x / h), 0};
      e.ratio = h / b;
      // The major axis has turned a quarter, and the start and end parameters are counted from it;
      // without the shift an elliptical arc would jump to another part of the curve.
      shift_params(e);
    }
  } else {
    // Distance of p from the line of the major axis, so movement along that axis has no effect on
    // the minor one.
    const double m = std::abs(u.x * (p.y - c.y) - u.y * (p.x - c.x));
    if (!(m > kLen)) return std::nullopt;
    if (m <= a) {
      e.ratio = m / a;
    } else {
      // With a = 10 and m = 20 the dragged axis becomes the major one, of length 20, at ratio 0.5.
      e.major = {m * -u.y, m * u.x, 0};
      e.ratio = a / m;
      shift_params(e);
    }
  }
  // Keeps rounding from lifting the ratio above 1 and an extreme drag from flattening it to zero.
  e.ratio = std::clamp(e.ratio, 1e-9, 1.0);
  return doc::EntityKind(std::move(e));
}

// [SECTION] Dragging, kind by kind

std::optional<doc::EntityKind> stretch_kind(const doc::EntityKind& kind, std::size_t i, Vec2 p, Vec2 delta) {
  // Grips that stand for the whole entity use this: they shift it by the drag distance instead of
  // placing a point at p.
  const auto moved = [&] { return std::optional<doc::EntityKind>(translated(kind, delta.x, delta.y)); };
  // i has been checked against the grip count by stretch_grip. The cases below index their point
  // lists with it directly, so calling this with an unchecked number could read past the end.
  switch (kind.id()) {
    case doc::KindId::Line: {
      doc::Line l = *kind.get_if<doc::Line>();
      if (i == 1) return moved();
      set_xy(i == 0 ? l.a : l.b, p);
      return doc::EntityKind(l);
    }
    case doc::KindId::Point:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Image:
    case doc::KindId::Hatch:
    case doc::KindId::Tolerance:
    case doc::KindId::Region:
      return moved();
    case doc::KindId::Circle: {
      doc::Circle c = *kind.get_if<doc::Circle>();
      if (i == 0) return moved();
      const double r = p.dist(c.center.xy());
      // A zero or NaN radius is refused. Any grip but the centre sets the radius, whichever side
      // it is on.
      if (!(r > kLen)) return std::nullopt;
      c.radius = r;
      return doc::EntityKind(c);
    }
    case doc::KindId::Arc: {
      if (i == 3) return moved();
      const geom::Arc a = arc_of(*kind.get_if<doc::Arc>());
      std::array<Vec2, 3> pts = {a.start_point(), a.mid_point(), a.end_point()};
      // The two points that are not dragged stay fixed and the arc is rebuilt through all three.
      // Three points in a line have no arc, so that drag is refused.
      pts[i] = p;
      const auto na = geom::Arc::from_3_points(pts[0], pts[1], pts[2]);
      if (!na) return std::nullopt;
      return doc::EntityKind(to_doc_arc(*na));
    }
    case doc::KindId::Ellipse:
      return stretch_ellipse(*kind.get_if<doc::Ellipse>(), i, p);
    case doc::KindId::LwPolyline: {
      doc::LwPolyline pl = *kind.get_if<doc::LwPolyline>();
      const PolyGrip g = poly_grip(pl, i);
      if (g.kind == PolyGrip::Kind::None) return std::nullopt;
      if (g.kind == PolyGrip::Kind::Vertex) {
        // The bulges stay as they are, so arcs next to the vertex keep their included angle and
        // change radius.
        pl.vertices[g.index].p = p;
        return doc::EntityKind(std::move(pl));
      }
      const std::size_t j = g.index;
      const std::size_t k = (j + 1) % pl.vertices.size();
      // An arc's middle grip keeps both ends and bends the arc through p. A straight segment's
      // middle grip moves both ends by delta, which stretches the segments on either side.
      if (std::abs(pl.vertices[j].bulge) > kBulge) {
        pl.vertices[j].bulge = curves::bulge_through(pl.vertices[j].p, p, pl.vertices[k].p);
      } else {
        pl.vertices[j].p += delta;
        pl.vertices[k].p += delta;
      }
      return doc::EntityKind(std::move(pl));
    }
    case doc::KindId::Polyline3d: {
      doc::Polyline3d pl = *kind.get_if<doc::Polyline3d>();
      set_xy(pl.points[i], p);
      return doc::EntityKind(std::move(pl));
    }
    case doc::KindId::Leader: {
      doc::Leader l = *kind.get_if<doc::Leader>();
      set_xy(l.vertices[i], p);
      return doc::EntityKind(std::move(l));
    }
    case doc::KindId::Spline: {
      geom::Spline s = *kind.get_if<geom::Spline>();
      // When fit points exist they are the grips, and the curve is computed again from them,
      // replacing the old control points. Without them the control point itself is moved.
      if (!s.fit.empty()) {
        s.fit[i] = p;
        geom::Spline fitted = geom::Spline::fit_with(s.fit, s.closed, s.fit_opts);
        return doc::EntityKind(std::move(fitted));
      }
      s.control[i] = p;
      return doc::EntityKind(std::move(s));
    }
    case doc::KindId::Helix: {
      doc::Helix h = *kind.get_if<doc::Helix>();
      if (i == 0) return moved();
      const Vec2 c = h.center.xy();
      const double r = p.dist(c);
      if (i == 1) {
        // The base radius cannot be zero, because the start angle is taken from the same vector.
        // The top radius below has no such limit, so a helix may end in a point.
        if (!(r > kLen)) return std::nullopt;
        h.base_radius = r;
        h.start_angle = norm((p - c).angle());
      } else {
        h.top_radius = r;
      }
      return doc::EntityKind(h);
    }
    case doc::KindId::Ray:
    case doc::KindId::XLine: {
      if (i == 0) return moved();
      doc::EntityKind out = kind;
      // out is the copy to be returned, and rl refers into it through the base class shared by
      // both kinds, so setting rl.dir changes the result.
      auto& rl = kind.id() == doc::KindId::Ray ? static_cast<doc::RayLine&>(*out.get_if<doc::Ray>())
                                               : static_cast<doc::RayLine&>(*out.get_if<doc::XLine>());
      const Vec2 d = p - rl.base.xy();
      const double len = d.length();
      if (!(len > kLen)) return std::nullopt;
      // The direction is stored with length 1; how far away p was does not matter.
      rl.dir = {d.x / len, d.y / len, 0};
      return out;
    }
    case doc::KindId::Insert: {
      if (i == 0) return moved();
      doc::EntityKind out = kind;
      // Grip 0 is the insertion point, so attribute texts start at grip 1.
      doc::Attrib& at = out.get_if<doc::Insert>()->attribs[i - 1];
      move_xy(at.text.insert, delta);
      // The alignment point, if there is one, has to travel with the insertion point or the two
      // would disagree about where the text is.
      if (at.text.align_pt) move_xy(*at.text.align_pt, delta);
      return out;
    }
    case doc::KindId::Dimension: {
      doc::EntityKind out = kind;
      doc::Dimension& d = *out.get_if<doc::Dimension>();
      switch (i) {
        case 0:
          set_xy(d.p13, p);
          break;
        case 1:
          set_xy(d.p14, p);
          break;
        case 2:
          set_xy(d.defpt, p);
          // Moving this point on a diameter or radius dimension gives up a text position set by
          // hand. Dragging the text grip in the default case sets that flag again.
          if (std::holds_alternative<doc::DimKind::Diameter>(d.kind.v) ||
              std::holds_alternative<doc::DimKind::Radius>(d.kind.v)) {
            d.user_text_pos = false;
          }
          break;
        default:
          set_xy(d.text_mid, p);
          d.user_text_pos = true;
          break;
      }
      // The block was held for the old points, so it is dropped whichever grip was moved.
      d.block.reset();
      return out;
    }
    case doc::KindId::MLine: {
      doc::EntityKind out = kind;
      set_xy(out.get_if<doc::MLine>()->vertices[i].p, p);
      return out;
    }
    case doc::KindId::MLeader: {
      doc::EntityKind out = kind;
      doc::MLeader& ml = *out.get_if<doc::MLeader>();
      // Grips run through all leader lines in turn. With lines of 3 and 2 points, grip 4 is point
      // 1 of the second line, and grip 5 falls through to the landing.
      std::size_t k = i;
      for (auto& leader : ml.leaders) {
        if (k < leader.size()) {
          set_xy(leader[k], p);
          return out;
        }
        k -= leader.size();
      }
      // The landing takes its text and block along, while the leader points stay where they are.
      move_xy(ml.landing, delta);
      if (ml.text) move_xy(ml.text->insert, delta);
      if (ml.block) move_xy(ml.block->insert, delta);
      return out;
    }
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d: {
      doc::EntityKind out = kind;
      // out holds exactly one of the three kinds, so one of these lines acts and the other two get
      // null.
      if (auto* s = out.get_if<doc::Solid>()) set_xy(s->corners[i], p);
      if (auto* t = out.get_if<doc::Trace>()) set_xy(t->corners[i], p);
      if (auto* f = out.get_if<doc::Face3d>()) set_xy(f->corners[i], p);
      return out;
    }
    case doc::KindId::Viewport: {
      doc::EntityKind out = kind;
      doc::Viewport& vp = *out.get_if<doc::Viewport>();
      const auto corners = doc::viewport_corners(vp);
      // Flips between corners 0 and 2, or 1 and 3, to find the one diagonally opposite, which
      // stays fixed.
      const Vec2 opposite = corners[(i & 3) ^ 2];
      const Vec2 d = p - opposite;
      // Both sides need some size, as a viewport without width or height could not be projected.
      if (!(std::abs(d.x) > kLen) || !(std::abs(d.y) > kLen)) return std::nullopt;
      // With the fixed corner at (0, 0) and p at (8, -6), the centre becomes (4, -3) and the size
      // 8 by 6. The view height is not touched, so the viewport's scale changes with its height.
      const Vec2 mid = (p + opposite) * 0.5;
      set_xy(vp.center, mid);
      vp.width = std::abs(d.x);
      vp.height = std::abs(d.y);
      return out;
    }
    case doc::KindId::Wipeout: {
      doc::Wipeout w = *kind.get_if<doc::Wipeout>();
      w.boundary[i] = p;
      return doc::EntityKind(std::move(w));
    }
    case doc::KindId::Table: {
      doc::EntityKind out = kind;
      doc::Table& t = *out.get_if<doc::Table>();
      if (i == 0 || !t.breaks) return moved();
      auto& offs = t.breaks->offsets;
      // Offsets may be fewer than the grips. The list is filled up with zeros, so dragging grip 2
      // of a table with no offsets yet leaves the first part in place and moves the second.
      if (offs.size() < i) offs.resize(i, Vec2{0, 0});
      offs[i - 1] += delta;
      return out;
    }
    case doc::KindId::Unknown:
      return std::nullopt;
  }
  std::unreachable();
}

}  // namespace

// [SECTION] Names

std::string_view action_name(GripAction a) noexcept { return kActionText[static_cast<std::size_t>(a)].name; }
std::string_view action_label(GripAction a) noexcept { return kActionText[static_cast<std::size_t>(a)].label; }
std::string_view action_banner(GripAction a) noexcept { return kActionText[static_cast<std::size_t>(a)].banner; }

// Accepts the plain name, as in "addVertex", or an object with that name as its single key and
// null as the value. A known name with any other value is an error.
std::expected<GripAction, std::string> action_from_json(const JsonValue& v) {
  const auto by_name = [](std::string_view s) -> std::optional<GripAction> {
    for (GripAction a : kGripActions) {
      if (action_name(a) == s) return a;
    }
    return std::nullopt;
  };
  if (const std::string* s = v.if_string()) {
    if (auto a = by_name(*s)) return *a;
    return std::unexpected("unknown variant `" + *s + "`");
  }
  if (const JsonObject* o = v.if_object(); o != nullptr && o->size() == 1) {
    const JsonMember& m = *o->begin();
    if (auto a = by_name(m.key); a && m.value.is_null()) return *a;
    return std::unexpected("unknown variant `" + m.key + "`");
  }
  return std::unexpected(std::string("expected a grip action"));
}

JsonValue action_to_json(GripAction a) { return JsonValue(std::string(action_name(a))); }

std::string_view mode_banner(GripMode m) noexcept {
  switch (m) {
    case GripMode::Stretch:
      return "** STRETCH **";
    case GripMode::Move:
      return "** MOVE **";
    case GripMode::Rotate:
      return "** ROTATE **";
    case GripMode::Scale:
      return "** SCALE **";
    case GripMode::Mirror:
      return "** MIRROR **";
  }
  std::unreachable();
}

GripMode next_mode(GripMode m) noexcept {
  // Steps through the enumeration by number and starts again after Mirror, so Mirror has to stay
  // the last enumerator.
  return m == GripMode::Mirror ? GripMode::Stretch : static_cast<GripMode>(static_cast<int>(m) + 1);
}

// [SECTION] Polyline grips

PolyGrip poly_grip(const doc::LwPolyline& pl, std::size_t grip) {
  // Grips alternate between vertices and segment middles until the middles run out. The k-th
  // middle is the k-th live segment, not segment k. With four open vertices and segment 0 of no
  // length, grip 1 is the middle of segment 1, grip 3 that of segment 2, and grips 4 and 5 are the
  // last two vertices.
  const std::vector<std::size_t> live = live_segments(pl);
  std::size_t at = 0;
  for (std::size_t k = 0; k < pl.vertices.size(); ++k) {
    if (at == grip) return {PolyGrip::Kind::Vertex, k};
    ++at;
    if (k < live.size()) {
      if (at == grip) return {PolyGrip::Kind::SegmentMiddle, live[k]};
      ++at;
    }
  }
  // A number past the last grip gives Kind::None, which callers must test before using the index.
  return {};
}

// [SECTION] Actions

std::vector<GripAction> grip_actions(const doc::EntityKind& kind, std::size_t grip) {
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    const PolyGrip g = poly_grip(*pl, grip);
    if (g.kind == PolyGrip::Kind::Vertex) {
      // The same limit as in poly_action, so removal is not offered where it would be refused.
      if (pl->vertices.size() >= 3) return {GripAction::AddVertex, GripAction::RemoveVertex};
      return {GripAction::AddVertex};
    }
    if (g.kind == PolyGrip::Kind::SegmentMiddle) {
      const bool arc = std::abs(pl->vertices[g.index].bulge) > kBulge;
      return {GripAction::AddVertex, arc ? GripAction::ToLine : GripAction::ToArc};
    }
    return {};
  }
  if (kind.get_if<doc::Arc>() != nullptr) {
    // An arc's grips 0 and 2 are its ends and 1 its middle; the centre, grip 3, has no actions.
    if (grip == 0 || grip == 2) return {GripAction::Lengthen};
    if (grip == 1) return {GripAction::Radius};
    return {};
  }
  if (kind.get_if<doc::Line>() != nullptr && (grip == 0 || grip == 2)) return {GripAction::Lengthen};
  return {};
}

std::optional<doc::EntityKind> grip_action(const doc::EntityKind& kind, std::size_t grip, GripAction action,
                                           std::optional<Vec2> point, std::optional<double> value) {
  // After this test the code below can rely on the pairing: a line comes with Lengthen at one of
  // its ends, an arc with Radius at its middle or Lengthen at an end.
  const auto offered = grip_actions(kind, grip);
  if (std::find(offered.begin(), offered.end(), action) == offered.end()) return std::nullopt;
  if (point && !finite(*point)) return std::nullopt;
  if (value && !std::isfinite(*value)) return std::nullopt;
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) return poly_action(*pl, grip, action, point);
  if (const auto* l = kind.get_if<doc::Line>()) {
    doc::Line out = *l;
    // A reference into the copy; the fixed end f is read from the original line.
    doc::Vec3& moving = grip == 0 ? out.a : out.b;
    const Vec2 f = (grip == 0 ? l->b : l->a).xy();
    const Vec2 m = moving.xy();
    const double len = m.dist(f);
    if (!(len > kLen)) return std::nullopt;
    const Vec2 dir = (m - f) / len;
    double nl = 0;
    // A typed value is a change in length and takes precedence over a point. On a line from (0, 0)
    // to (10, 0), grip 2 with -3 gives length 7, and the point (12, 5) gives 12, since its
    // sideways part is ignored.
    if (value) {
      nl = len + *value;
    } else if (point) {
      nl = (*point - f).dot(dir);
    } else {
      return std::nullopt;
    }
    // Stops the moving end from reaching or passing the fixed one.
    if (!(nl > kLen) || !std::isfinite(nl)) return std::nullopt;
    set_xy(moving, f + dir * nl);
    return doc::EntityKind(out);
  }
  if (const auto* arc = kind.get_if<doc::Arc>()) {
    doc::Arc out = *arc;
    const Vec2 c = arc->center.xy();
    const double r = std::abs(arc->radius);
    if (action == GripAction::Radius) {
      // Here the value is the new radius itself, not a change. With neither value nor point the
      // NAN fails the next test, so the action is refused.
      const double nr = value ? *value : point ? point->dist(c) : NAN;
      if (!(nr > kLen) || !std::isfinite(nr)) return std::nullopt;
      out.radius = nr;
      return doc::EntityKind(out);
    }
    double& end_angle = grip == 0 ? out.start : out.end;
    if (value) {
      if (!(r > kLen)) return std::nullopt;
      // An arc length divided by the radius is an angle: 10 at radius 5 adds 2 radians. The start
      // goes backwards and the end forwards, so a positive value lengthens the arc at either grip.
      end_angle = grip == 0 ? out.start - *value / r : out.end + *value / r;
    } else if (point) {
      if (!(point->dist(c) > kLen)) return std::nullopt;
      // The point gives a direction alone; the radius stays.
      end_angle = (*point - c).angle();
    } else {
      return std::nullopt;
    }
    end_angle = norm(end_angle);
    double sweep = norm(out.end - out.start);
    // Ends that meet could mean no arc or a full one. Counting them as a full turn makes
    // proper_sweep refuse both.
    if (sweep <= kLen) sweep = geom::kTau;
    if (!proper_sweep(sweep)) return std::nullopt;
    return doc::EntityKind(out);
  }
  return std::nullopt;
}

// [SECTION] Dragging

std::optional<doc::EntityKind> stretch_grip(const doc::EntityKind& kind, std::size_t grip, Vec2 to) {
  if (!finite(to)) return std::nullopt;
  const std::vector<Vec2> gs = doc::grips(kind);
  if (grip >= gs.size()) return std::nullopt;
  // Both the target and the distance moved are passed on: point grips are set to the target,
  // whole-entity grips shift by the difference.
  return stretch_kind(kind, grip, to, to - gs[grip]);
}

void shift_params(doc::Ellipse& e) {
  // fmod keeps the sign of its first argument, so an end below the start is brought up by one
  // turn.
  double sweep = std::fmod(e.end - e.start, geom::kTau);
  if (sweep < 0) sweep += geom::kTau;
  const bool partial = std::isfinite(sweep) && sweep > kLen && sweep < geom::kTau && !(geom::kTau - sweep <= kLen);
  // A full ellipse looks the same from any starting parameter, so its values are left alone.
  if (!partial) return;
  // Takes off a quarter turn to make up for the major axis having turned forwards by one; a start
  // at 90 degrees becomes 0.
  e.start = norm(e.start - geom::kPi / 2);
  e.end = norm(e.end - geom::kPi / 2);
}

doc::EntityKind translated(const doc::EntityKind& kind, double dx, double dy) {
  doc::EntityKind out = kind;
  out.transform(geom::Mat3::translate(dx, dy));
  return out;
}

// [SECTION] Mode matrices

std::optional<geom::Mat3> mode_matrix(GripMode mode, Vec2 base, Vec2 target) {
  // Shifts the base to the origin, applies the linear part there and shifts back, so the base
  // itself stays fixed.
  const auto about = [&](const geom::Mat3& linear) {
    return geom::Mat3::translate(base).then_before(linear.then_before(geom::Mat3::translate(-base)));
  };
  const Vec2 d = target - base;
  switch (mode) {
    case GripMode::Stretch:
      // Stretching moves single grips, which no one matrix can describe; stretch_grip does that.
      return std::nullopt;
    case GripMode::Move:
      return geom::Mat3::translate(d);
    case GripMode::Rotate: {
      const double a = norm(d.angle());
      return about(geom::Mat3{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0});
    }
    case GripMode::Scale: {
      // The distance from the base is the factor itself: a target 2.5 units away enlarges 2.5
      // times, one 0.5 away halves.
      const double f = d.length();
      if (!(f > kLen) || !std::isfinite(f)) return std::nullopt;
      return about(geom::Mat3::scale(f));
    }
    case GripMode::Mirror: {
      // The mirror line runs through base and target, so they must differ to give it a direction.
      if (!(d.length() > kLen)) return std::nullopt;
      const double t = d.angle();
      // Reflection across a line at angle t uses twice that angle. For an upright line, t is 90
      // degrees, c2 is -1 and s2 is 0, so x changes sign and y stays.
      const double c2 = std::cos(2 * t);
      const double s2 = std::sin(2 * t);
      return about(geom::Mat3{c2, s2, s2, -c2, 0, 0});
    }
  }
  std::unreachable();
}

}  // namespace kavrel::engine::grips
