// TRIM and EXTEND geometry: edges gathered as lines and arcs, lines, arcs,
// circles and lightweight polylines cut at their crossings with them, and
// lines, arcs and open polylines lengthened to the nearest one.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <string>

#include "doc/extents.hpp"
#include "doc/prims.hpp"
#include "engine/cmd/draw/curves.hpp"
#include "doc/shapes.hpp"
#include "engine/cmd/modify/modify.hpp"
#include "engine/cmd/modify/trim.hpp"
#include "engine/cmd/modify/work.hpp"
#include "engine/select/select.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine::cmd::modify {

namespace {

using doc::EntityKind;
using geom::Segment;
using geom::Vec2;

// Angles are in radians, and full turns are measured against this one value.
constexpr double kTrimTurn = 2 * std::numbers::pi;
// A full circle as an arc edge: just short of a whole turn, so it never
// reads as a zero sweep.
constexpr double kCircleEnd = 6.283185307178586 - 1e-12;
// Half-length given to lines that should run on without end. Crossings are sought only within this
// distance, so an edge farther off than 1e8 units is not found.
constexpr double kReach = 1e8;

// Wraps an angle into [0, 2π). NaN and infinities become 0, so callers can compare the result
// without a check of their own.
double nrm(double a) {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTrimTurn);
  if (r < 0) r += kTrimTurn;
  // Adding a full turn to a tiny negative remainder such as -1e-17 rounds to exactly 2π, which
  // would break the half-open range, so that case becomes 0.
  return r >= kTrimTurn ? 0 : r;
}

// Counter-clockwise sweep from s to e, always above 1e-9 and at most a full turn. Running from
// 3π/2 to π/2 gives nrm(-π) = π. Equal angles give a whole turn rather than nothing, so a sweep
// can be divided by and a full arc keeps its length.
double trim_sweep(double s, double e) {
  const double w = nrm(e - s);
  return w > 1e-9 ? w : kTrimTurn;
}

Segment line_seg(Vec2 a, Vec2 b) { return Segment{geom::Line{a, b}}; }
// The arc always runs counter-clockwise from s to e, and a negative radius is taken by its size.
Segment arc_seg(Vec2 c, double r, double s, double e) {
  return Segment{geom::DirectedArc{geom::Arc{c, std::fabs(r), s, e}, true}};
}
Segment circle_seg(Vec2 c, double r) { return arc_seg(c, r, 0, kCircleEnd); }

EngineError trim_msg(std::string_view text) { return EngineError::message(std::string(text)); }
// The flag is true here and in the refusals for circles, ellipses and closed splines with fewer
// than two crossings. It is false for objects that cannot be edited or trimmed, and for a closed
// polyline with a single distinct cut.
TrimRefusal no_crossing() { return {trim_msg("Object does not intersect a cutting edge."), true}; }

// Collects the crossings edge by edge, so the points come unsorted and a point where two edges
// meet can appear twice. Callers turn them into parameters along the object, then sort and filter.
std::vector<Vec2> cut_points(const Segment& cutter, std::span<const Segment> edges) {
  std::vector<Vec2> out;
  for (const Segment& e : edges) {
    for (Vec2 p : geom::intersect::intersect_segments_ext(e, cutter, false)) out.push_back(p);
  }
  return out;
}

// Reduces a primitive to lines and arcs, the only shapes the crossing code takes. Kinds without a
// branch here add nothing and so never act as edges.
void add_edge_prim(const doc::Prim& p, std::vector<Segment>& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          out.push_back(v.seg);
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          out.push_back(circle_seg(v.center, v.radius));
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse> || std::is_same_v<T, doc::Prim::Spline>) {
          std::vector<Vec2> pts;
          if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
            // Ellipses and splines become chords, so their crossings are only as exact as this
            // tolerance. It scales with the major axis for an ellipse (0.01 for a semi-axis of
            // 100) but is a fixed 1e-4 for a spline.
            v.ellipse.tessellate(pts, 1e-4 * v.ellipse.major.length());
          } else {
            pts = v.spline.tessellate(1e-4);
          }
          // Starting at 1 pairs each point with the one before it, so an empty or single-point
          // list yields no edge.
          for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(line_seg(pts[i - 1], pts[i]));
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          out.push_back(line_seg(v.base - v.dir * kReach, v.base + v.dir * kReach));
        } else if constexpr (std::is_same_v<T, doc::Prim::Polygon>) {
          const std::size_t n = v.points.size();
          // The modulo joins the last point back to the first, closing the outline.
          for (std::size_t i = 0; i < n; ++i) out.push_back(line_seg(v.points[i], v.points[(i + 1) % n]));
        }
      },
      p.v);
}

// Extended edges: lines run on both ways, arcs become their circles, open
// polylines run on at their line ends and close their end arcs.
bool add_extended(const EntityKind& kind, std::vector<Segment>& out) {
  // Returns true when the kind was dealt with here, even if nothing was added, and false when the
  // caller should use the object's plain primitives instead.
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    const double len = a.dist(b);
    // A line this short has no usable direction to run on along, and dividing by its length could
    // blow up, so it is added as it stands.
    if (len <= 1e-9) {
      out.push_back(line_seg(a, b));
    } else {
      const Vec2 u = (b - a) / len;
      out.push_back(line_seg(a - u * kReach, b + u * kReach));
    }
    return true;
  }
  if (const auto* a = kind.get_if<doc::Arc>()) {
    out.push_back(circle_seg({a->center.x, a->center.y}, a->radius));
    return true;
  }
  if (const auto* pl = kind.get_if<doc::LwPolyline>(); pl != nullptr && !pl->closed) {
    auto segs = geom::Polyline{pl->vertices, false}.segments();
    if (segs.empty()) return true;
    // Rewrites an end segment in place. A line is lengthened only at its outer end, so the joint
    // with its neighbour stays put, while an arc is replaced by its whole circle.
    auto push_line = [](Segment& seg, bool at_start) {
      auto* l = std::get_if<geom::Line>(&seg.shape);
      if (l == nullptr) {
        const auto& arc = seg.arc()->arc;
        seg = circle_seg(arc.center, arc.radius);
        return;
      }
      const double len = l->start.dist(l->end);
      if (len <= 1e-9) return;
      const Vec2 u = (l->end - l->start) / len;
      if (at_start) {
        l->start = l->start - u * kReach;
      } else {
        l->end = l->end + u * kReach;
      }
    };
    push_line(segs.front(), true);
    // A lone line is pushed out at both ends through these two calls. A lone arc has already
    // become a circle in the first call, and the line test skips a second pass over it.
    if (segs.size() > 1 || segs.back().line() != nullptr) push_line(segs.back(), false);
    out.insert(out.end(), segs.begin(), segs.end());
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The listed edge handles, sorted, so that each object's test is a search
// rather than a walk of the whole list.
std::optional<std::vector<doc::Handle>> sorted_edge_list(const EdgeSpec& spec) {
  // No list means that every visible object may be an edge. An empty list means that none may, and
  // the callers return early for it.
  if (!spec.objects) return std::nullopt;
  std::vector<doc::Handle> hs = *spec.objects;
  std::ranges::sort(hs);
  return hs;
}

// The one filter that all three ways of gathering edges go through: it drops the object being
// edited, hidden objects and those not listed.
void add_edge_entity(const doc::Drawing& d, const doc::Entity& e, const EdgeSpec& spec,
                     const std::optional<std::vector<doc::Handle>>& listed, doc::Handle leave_out,
                     std::vector<Segment>& out) {
  // Without leave_out an object would be tested against its own geometry and cross itself along
  // its whole length.
  if (e.handle == leave_out || !d.is_visible(e)) return;
  if (listed && !std::ranges::binary_search(*listed, e.handle)) return;
  // When add_extended turns the kind down, as it does for circles and closed polylines, control
  // falls through and the object counts with its ordinary shape.
  if (spec.extend_edges && add_extended(e.kind, out)) return;
  for (const auto& p : doc::prims(e.kind)) add_edge_prim(p, out);
}

}  // namespace

std::vector<Segment> edge_segments(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                   doc::Handle leave_out) {
  std::vector<Segment> out;
  const doc::EntityStore* store = d.space(space);
  if (store == nullptr) return out;
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  for (const auto& chunk : store->chunk_slices()) {
    for (const auto& ref : chunk.entities) add_edge_entity(d, *ref, spec, listed, leave_out, out);
  }
  return out;
}

// Same result type as edge_segments, but it looks up only candidates for the window in the spatial
// index. Use it where an edge outside the window cannot matter, as in trim; extend walks the whole
// space instead.
std::vector<Segment> edge_segments_near(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                        doc::Handle leave_out, const geom::Bounds2& window) {
  // Extended edges reach far beyond their boxes: only a full walk finds them.
  if (spec.extend_edges || !window.is_valid()) return edge_segments(d, space, spec, leave_out);
  std::vector<Segment> out;
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  const spatial::IndexRef index = select::index_for(d, space);
  auto visit = [&](const select::Candidate& c) {
    if (c.entity != nullptr) add_edge_entity(d, *c.entity, spec, listed, leave_out, out);
    return true;
  };
  (void)select::candidates(d, space, index.get(), window, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
  return out;
}

namespace {

// Gathers edges through an index shared by a batch, whose entries may since have been replaced.
// Each hit is a starting handle, and the geometry is read from the current drawing d, not from the
// indexed entity.
std::vector<Segment> batch_edge_segments(const doc::Drawing& d, const BatchEdges& batch, const EdgeSpec& spec,
                                         doc::Handle leave_out, const geom::Bounds2& window) {
  std::vector<Segment> out;
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  std::vector<doc::Handle> pending;
  auto visit = [&](const spatial::Hit& hit) {
    if (hit.entity == nullptr) return true;
    pending.push_back(hit.entity->handle);
    while (!pending.empty()) {
      const doc::Handle h = pending.back();
      pending.pop_back();
      // Follows replacements until a handle has none. If 10 became {20, 21} and 20 became {}, a
      // hit on 10 adds only 21. An empty entry means the object is gone. The mapping must hold no
      // cycle, or this loop would not end.
      if (const auto it = batch.became.find(h.value); it != batch.became.end()) {
        pending.insert(pending.end(), it->second.begin(), it->second.end());
      } else if (const doc::EntityRef e = d.entity(h)) {
        add_edge_entity(d, *e, spec, listed, leave_out, out);
      }
    }
    return true;
  };
  (void)batch.index->visit(window, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
  return out;
}

}  // namespace

// [SECTION] Trim

namespace {

// The largest value below `at` and the smallest above it (equal counts for
// neither); the defaults when there is none.
std::pair<double, double> enclosing(std::vector<double> cuts, double at, double lo0, double hi0) {
  // strong_order ranks every double, NaN included, so the sort always has a valid ordering; a
  // plain < would not give one with NaN present.
  std::ranges::sort(cuts, [](double a, double b) { return std::strong_order(a, b) < 0; });
  double lo = lo0;
  double hi = hi0;
  // With cuts 0.2, 0.5 and 0.8 and `at` 0.6 the result is (0.5, 0.8). With `at` exactly 0.5 it is
  // (0.2, 0.8), so the stretches on both sides of that cut are enclosed.
  for (double c : cuts) {
    if (c < at) lo = c;
    // The default doubles as the mark for "not found yet", so the first larger cut sticks. This
    // needs every cut to lie below hi0, which the callers' end filters see to.
    if (c > at && hi == hi0) hi = c;
  }
  return {lo, hi};
}

// Works in fractions of the line's length: the stretch between the cuts around the pick is dropped
// and what lies outside it is kept. For a line from x = 0 to 10 cut at 3 and 7, a pick at 5 leaves
// 0 to 3 and 7 to 10, while a pick at 1 leaves only 3 to 10.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_line(const doc::Line& l, std::span<const Segment> edges,
                                                              Vec2 pick) {
  const Vec2 a{l.a.x, l.a.y};
  const Vec2 b{l.b.x, l.b.y};
  const Vec2 d = b - a;
  const double d2 = d.length_sq();
  // A line of no length maps every point to 0. The filter below then drops all its cuts, and the
  // line is refused instead of dividing by zero.
  auto t_of = [&](Vec2 p) { return d2 > 1e-18 ? (p - a).dot(d) / d2 : 0.0; };
  std::vector<double> ts;
  for (Vec2 p : cut_points(line_seg(a, b), edges)) {
    const double t = t_of(p);
    // An edge that only touches an end of the line would cut off a piece of no length, so cuts at
    // the ends do not count.
    if (t > 1e-9 && t < 0.999999999) ts.push_back(t);
  }
  // The pick need not lie on the line. It is projected and held to the ends, so a pick past b
  // removes the last stretch.
  const auto [lo, hi] = enclosing(std::move(ts), std::clamp(t_of(pick), 0.0, 1.0), 0.0, 1.0);
  if (lo == 0 && hi == 1) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  auto line = [](Vec2 p, Vec2 q) { return EntityKind(doc::Line{{p.x, p.y, 0}, {q.x, q.y, 0}}); };
  if (lo > 0) out.push_back(line(a, a + d * lo));
  if (hi < 1) out.push_back(line(a + d * hi, b));
  return out;
}

EntityKind trim_arc_kind(Vec2 c, double r, double s, double e) {
  return EntityKind(doc::Arc{{c.x, c.y, 0}, std::fabs(r), nrm(s), nrm(e)});
}

// Measures everything as an offset from the start angle, so an arc that passes through angle 0
// still sorts in order. For an arc from 270° to 90° cut at 0°, the cut's offset is 90°. A pick at
// 30° has offset 120°, so the arc from 270° to 0° remains.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_arc(const doc::Arc& arc, std::span<const Segment> edges,
                                                             Vec2 pick) {
  const Vec2 c{arc.center.x, arc.center.y};
  const double s = nrm(arc.start);
  const double e = nrm(arc.end);
  const double w = trim_sweep(s, e);
  std::vector<double> offs;
  for (Vec2 p : cut_points(arc_seg(c, arc.radius, s, e), edges)) {
    const double o = nrm((p - c).angle() - s);
    if (o > 1e-9 && o < w - 1e-9) offs.push_back(o);
  }
  // A pick whose direction lies outside the arc's sweep counts as its end, so the last stretch is
  // the one removed.
  const double op = std::min(nrm(nrm((pick - c).angle()) - s), w);
  const auto [lo, hi] = enclosing(std::move(offs), op, 0.0, w);
  if (lo == 0 && hi == w) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  if (lo > 0) out.push_back(trim_arc_kind(c, arc.radius, s, s + lo));
  if (hi < w) out.push_back(trim_arc_kind(c, arc.radius, s + hi, e));
  return out;
}

// A circle has no ends, so one cut cannot bound a stretch and two distinct ones are needed. The
// result is always a single arc.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_circle(const doc::Circle& ci, std::span<const Segment> edges,
                                                                Vec2 pick) {
  const Vec2 c{ci.center.x, ci.center.y};
  std::vector<double> raw;
  for (Vec2 p : cut_points(circle_seg(c, ci.radius), edges)) raw.push_back(nrm((p - c).angle()));
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> angles;
  for (double a : raw) {
    // Two edges through the same point would otherwise pass for two cuts.
    if (angles.empty() || a - angles.back() >= 1e-9) angles.push_back(a);
  }
  if (angles.size() < 2) {
    return std::unexpected(TrimRefusal{trim_msg("Circle must intersect cutting edges at two or more points."), true});
  }
  const double p = nrm((pick - c).angle());
  double from = angles.back();
  double to = angles.front();
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double a = angles[i];
    const double b = angles[(i + 1) % angles.size()];
    const double w = trim_sweep(a, b);
    const double into = nrm(p - a);
    // Finds the span that holds the pick, the last one running round through angle 0 to the first
    // cut. The second test accepts a pick a hair before `a`, whose offset wraps to nearly a full
    // turn.
    if (into <= w + 1e-12 || kTrimTurn - into < 1e-12) {
      from = a;
      to = b;
    }
  }
  // The kept arc runs from the far cut on round to the near one. With cuts at 0° and 90° and a
  // pick at 45°, `from` is 0° and `to` is 90°, so the arc from 90° to 360° stays.
  return std::vector<EntityKind>{trim_arc_kind(c, ci.radius, to, from)};
}

// The sweep is taken counter-clockwise from start to end whichever way the segment is travelled,
// since direction changes no length.
double chain_span_len(const Segment& seg) {
  if (const auto* l = seg.line()) return l->start.dist(l->end);
  const auto& a = seg.arc()->arc;
  return std::fabs(a.radius) * trim_sweep(a.start, a.end);
}

// `from` and `to` are distances along the chain, in the same measure as chain_span_len.
EntityKind piece_of(std::span<const Segment> segs, double from, double to) {
  doc::LwPolyline pl;
  pl.vertices = sub_polyline(segs, from, to);
  return EntityKind(std::move(pl));
}

}  // namespace

// Places cuts and pick alike by distance along the chain, which makes lines and arcs comparable.
// With two segments of length 10, a crossing halfway along the second lies at 10 + 0.5 * 10 = 15.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_polyline(const doc::LwPolyline& pl,
                                                                  std::span<const Segment> edges, Vec2 pick) {
  const auto segs = geom::Polyline{pl.vertices, pl.closed}.segments();
  std::vector<double> starts;
  double total = 0;
  for (const auto& seg : segs) {
    starts.push_back(total);
    total += chain_span_len(seg);
  }
  std::vector<double> cuts;
  double best = std::numeric_limits<double>::infinity();
  double sp = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const Segment& seg = segs[i];
    const double len = chain_span_len(seg);
    for (Vec2 p : cut_points(seg, edges)) {
      double f = 0;
      if (const auto* l = seg.line()) {
        const Vec2 d = l->end - l->start;
        const double d2 = d.length_sq();
        f = d2 > 1e-18 ? std::clamp((p - l->start).dot(d) / d2, 0.0, 1.0) : 0.0;
      } else {
        const auto& da = *seg.arc();
        const double w = std::max(trim_sweep(da.arc.start, da.arc.end), 1e-15);
        f = std::clamp(nrm((p - da.arc.center).angle() - da.arc.start) / w, 0.0, 1.0);
        // The angle is measured from the arc's counter-clockwise start, which is where a clockwise
        // segment finishes. A crossing 30° into a 90° sweep is at 1/3 counter-clockwise but at 2/3
        // along a clockwise segment.
        if (!da.ccw) f = 1 - f;
      }
      const double at = starts[i] + f * len;
      if (at > 1e-9 && at < total - 1e-9) cuts.push_back(at);
    }
    Vec2 q;
    if (const auto* l = seg.line()) {
      const Vec2 d = l->end - l->start;
      const double d2 = d.length_sq();
      q = l->start + d * (d2 > 1e-18 ? std::clamp((pick - l->start).dot(d) / d2, 0.0, 1.0) : 0.0);
    } else {
      q = seg.arc()->arc.closest(pick);
    }
    // Keeps the distance of the chain point nearest the pick. The strict comparison lets the
    // earlier segment win a tie, for instance at a shared vertex.
    if (q.dist(pick) < best) {
      best = q.dist(pick);
      sp = starts[i] + len * param_on(seg, q);
    }
  }
  if (cuts.empty()) return std::unexpected(no_crossing());
  std::ranges::sort(cuts, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::optional<double> lo;
  std::optional<double> hi;
  for (double c : cuts) {
    if (c < sp) lo = c;
    if (c > sp && !hi) hi = c;
  }
  std::vector<EntityKind> out;
  if (!pl.closed) {
    if (lo) out.push_back(piece_of(segs, 0, *lo));
    if (hi) out.push_back(piece_of(segs, *hi, total));
  } else {
    // One cut cannot open a loop into a piece that differs from the loop:
    // the loop stays as it is.
    std::vector<double> distinct;
    for (double c : cuts) {
      if (distinct.empty() || c - distinct.back() > 1e-9) distinct.push_back(c);
    }
    if (distinct.size() < 2) {
      return std::unexpected(TrimRefusal{trim_msg("Object does not intersect a cutting edge."), false});
    }
    // With no cut before the pick the stretch starts at the last cut, one lap back, and with none
    // after it the stretch ends at the first cut, one lap on. For a loop of length 40 cut at 10
    // and 30, a pick at 5 gives l = -10 and h = 10, and a pick at 35 gives l = 30 and h = 50.
    const double l = lo.value_or(cuts.back() - total);
    const double h = hi.value_or(total + cuts.front());
    // Laying the chain out twice lets a kept stretch run through the seam as one plain range. In
    // that loop of 40, a pick at 20 removes 10 to 30 and keeps 30 to 50.
    std::vector<Segment> doubled = segs;
    doubled.insert(doubled.end(), segs.begin(), segs.end());
    // Past the last cut the next one is the first: the kept stretch then
    // ends at the last cut without running round the seam again.
    const bool wrapped = h > total;
    out.push_back(piece_of(doubled, wrapped ? h - total : h, wrapped ? l : total + l));
  }
  // A single vertex draws nothing, so such a remnant is dropped. Every entry came from piece_of,
  // so the pointer is never null here.
  std::erase_if(out, [](const EntityKind& k) { return k.get_if<doc::LwPolyline>()->vertices.size() < 2; });
  return out;
}

namespace {
std::expected<std::vector<EntityKind>, TrimRefusal> trim_ellipse(const doc::Ellipse& e, std::span<const Segment> edges,
                                                                 Vec2 pick);
std::expected<std::vector<EntityKind>, TrimRefusal> trim_spline(const geom::Spline& sp, std::span<const Segment> edges,
                                                                Vec2 pick);
}  // namespace

// `pick` marks the stretch to take away, not the one to keep. On success the returned pieces
// together replace the object; on refusal nothing has been changed.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_kind(const EntityKind& kind, std::span<const Segment> edges,
                                                              Vec2 pick) {
  if (const auto* l = kind.get_if<doc::Line>()) return trim_line(*l, edges, pick);
  if (const auto* a = kind.get_if<doc::Arc>()) return trim_arc(*a, edges, pick);
  if (const auto* c = kind.get_if<doc::Circle>()) return trim_circle(*c, edges, pick);
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) return trim_polyline(*pl, edges, pick);
  if (const auto* el = kind.get_if<doc::Ellipse>()) return trim_ellipse(*el, edges, pick);
  if (const auto* sp = kind.get_if<geom::Spline>()) return trim_spline(*sp, edges, pick);
  return std::unexpected(TrimRefusal{trim_msg("Cannot trim that object."), false});
}

// [SECTION] Extend

namespace {

EngineError no_edge() { return trim_msg("Object does not intersect an edge."); }

// The crossing ahead of m along u nearest m.
std::optional<Vec2> ahead(Vec2 m, Vec2 u, std::span<const Segment> edges) {
  std::optional<Vec2> best;
  for (Vec2 p : cut_points(line_seg(m, m + u * kReach), edges)) {
    // Written as a negation so that a NaN is skipped too. A crossing at m itself does not count,
    // so an end already resting on an edge moves on to the next one.
    if (!(u.dot(p - m) > 1e-9)) continue;
    if (!best || p.dist(m) < best->dist(m)) best = p;
  }
  return best;
}

// Points that coincide give a zero vector. With it no crossing passes the test in `ahead`, so the
// extension ends as "no edge" rather than in a division by zero.
Vec2 probe_dir(Vec2 v) {
  const double n = v.length();
  return n > 1e-9 ? v / n : Vec2{};
}

}  // namespace

namespace {
std::expected<EntityKind, EngineError> extend_ellipse(const doc::Ellipse& e, std::span<const Segment> edges, Vec2 pick);
std::expected<EntityKind, EngineError> extend_spline(const geom::Spline& sp, std::span<const Segment> edges, Vec2 pick);
}  // namespace

// Moves the end nearer the pick to the first edge ahead of it and leaves the other end alone. A
// tie moves the start, except for splines, where it moves the end.
std::expected<EntityKind, EngineError> extend_kind(const EntityKind& kind, std::span<const Segment> edges, Vec2 pick) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    const bool at_start = pick.dist(a) <= pick.dist(b);
    const Vec2 m = at_start ? a : b;
    const Vec2 f = at_start ? b : a;
    const auto hit = ahead(m, probe_dir(m - f), edges);
    if (!hit) return std::unexpected(no_edge());
    const Vec2 na = at_start ? *hit : a;
    const Vec2 nb = at_start ? b : *hit;
    return EntityKind(doc::Line{{na.x, na.y, 0}, {nb.x, nb.y, 0}});
  }
  if (const auto* arc = kind.get_if<doc::Arc>()) {
    const Vec2 c{arc->center.x, arc->center.y};
    const double r = std::fabs(arc->radius);
    const double s = nrm(arc->start);
    const double e = nrm(arc->end);
    const double w = trim_sweep(s, e);
    const bool at_start = pick.dist(c + Vec2::polar(s) * r) <= pick.dist(c + Vec2::polar(e) * r);
    std::optional<double> best;
    double best_key = 0;
    // Crossings are sought on the whole circle, because the ones wanted lie outside the present
    // arc.
    for (Vec2 p : cut_points(circle_seg(c, r), edges)) {
      const double a = nrm((p - c).angle());
      const double into = nrm(a - s);
      // Leaves out crossings already on the arc, its start included; the end may only grow into
      // the gap.
      if (!(into > w + 1e-12 && kTrimTurn - into >= 1e-12)) continue;
      // The key is how far the moving end must travel. For an arc from 0° to 90° with crossings at
      // 120° and 300°, moving the end gives 30° and 210° and picks 120°. Moving the start gives
      // 240° and 60° and picks 300°.
      double key = at_start ? nrm(s - a) : nrm(a - e);
      // A crossing at the end itself would count as nearest while moving nothing, so it is ranked
      // last, a full turn away.
      if (key <= 1e-9) key = kTrimTurn;
      if (!best || key < best_key) {
        best = a;
        best_key = key;
      }
    }
    if (!best) return std::unexpected(no_edge());
    return at_start ? trim_arc_kind(c, r, *best, e) : trim_arc_kind(c, r, s, *best);
  }
  // A closed polyline, or one with fewer than two vertices, fails this test and drops through to
  // the refusal at the bottom.
  if (const auto* pl = kind.get_if<doc::LwPolyline>(); pl != nullptr && !pl->closed && pl->vertices.size() >= 2) {
    const std::size_t n = pl->vertices.size();
    const bool first = pick.dist(pl->vertices.front().p) <= pick.dist(pl->vertices.back().p);
    const std::size_t mi = first ? 0 : n - 1;
    const std::size_t ni = first ? 1 : n - 2;
    const Vec2 m = pl->vertices[mi].p;
    const auto hit = ahead(m, probe_dir(m - pl->vertices[ni].p), edges);
    if (!hit) return std::unexpected(no_edge());
    doc::LwPolyline out;
    out.vertices = pl->vertices;
    // Only the end vertex moves, along the straight direction from its neighbour, and the vertex
    // count stays the same.
    out.vertices[mi].p = *hit;
    return EntityKind(std::move(out));
  }
  if (const auto* el = kind.get_if<doc::Ellipse>()) return extend_ellipse(*el, edges, pick);
  if (const auto* sp = kind.get_if<geom::Spline>()) return extend_spline(*sp, edges, pick);
  return std::unexpected(trim_msg("Cannot extend that object."));
}

// [SECTION] Ellipses

namespace {

// The parameter t is not the angle seen from the centre. With m = (4, 0) and ratio 0.5, t = 45°
// gives (2.83, 1.41), which lies at about 26.6°. Start, end and cuts are all values of t.
struct EllipseFrame {
  Vec2 c, m, n;  // centre, major semi-axis, minor semi-axis (ratio x perp(major))
  Vec2 at(double t) const { return c + m * std::cos(t) + n * std::sin(t); }
};

EllipseFrame frame_of(const doc::Ellipse& e) {
  const Vec2 m{e.major.x, e.major.y};
  return {{e.center.x, e.center.y}, m, Vec2{-m.y, m.x} * e.ratio};
}

// Closed when the parameters differ by a whole number of turns, zero included. Parameters that are
// not finite also count as closed.
bool ellipse_closed(const doc::Ellipse& e) {
  const double d = e.end - e.start;
  if (!std::isfinite(d)) return true;
  const double w = nrm(d);
  return w <= 1e-9 || w >= kTrimTurn - 1e-9;
}

// The edge's signed distance: from its circle, or from its infinite line.
double edge_side(const Segment& edge, Vec2 p) {
  if (const auto* l = edge.line()) {
    const Vec2 d = l->end - l->start;
    const Vec2 q = p - l->start;
    // The cross product over the length: positive on the left of the line, negative on the right.
    // The floor keeps a line of no length from dividing by zero.
    return (d.x * q.y - d.y * q.x) / std::max(d.length(), 1e-300);
  }
  const auto& a = edge.arc()->arc;
  return p.dist(a.center) - a.radius;
}

// Where a curve crosses the edges: chords of `steps` samples over
// [first, first + span], each crossing refined by bisection on the edge's
// signed distance.
template <class At>
std::vector<double> curve_cuts(const At& at, double first, double span, int steps, std::span<const Segment> edges) {
  // Parameters come back in order of step, then edge. A crossing where two chords meet can be
  // reported by both, so callers drop or tolerate repeats.
  std::vector<double> out;
  for (int i = 0; i < steps; ++i) {
    const double c0 = first + span * i / steps;
    const double c1 = first + span * (i + 1) / steps;
    const Vec2 p0 = at(c0);
    const Vec2 p1 = at(c1);
    const Segment chord = line_seg(p0, p1);
    for (const Segment& e : edges) {
      for (Vec2 x : geom::intersect::intersect_segments_ext(chord, e, false)) {
        const Vec2 d = p1 - p0;
        const double l2 = d.length_sq();
        // First estimate: the crossing's place along the chord, taken as the same fraction of the
        // parameter step.
        const double u = l2 > 1e-18 ? std::clamp(d.dot(x - p0) / l2, 0.0, 1.0) : 0.0;
        double t = c0 + (c1 - c0) * u;
        double s0 = edge_side(e, p0);
        const double s1 = edge_side(e, p1);
        // Bisection needs the ends of the step on opposite sides of the edge. When a circle is
        // crossed twice within one step both ends are on the same side, and each crossing keeps
        // its estimate from the chord.
        if (std::isfinite(s0) && std::isfinite(s1) && s0 * s1 <= 0) {
          double lo = c0;
          double hi = c1;
          for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            const double sm = edge_side(e, at(mid));
            // The sign change always stays between lo and hi, and s0 is the side at lo, so it must
            // be updated together with lo. Sixty halvings bring the interval down to the
            // resolution of a double.
            if (s0 * sm <= 0) {
              hi = mid;
            } else {
              lo = mid;
              s0 = sm;
            }
          }
          t = (lo + hi) / 2;
        }
        out.push_back(t);
      }
    }
  }
  return out;
}

std::vector<double> ellipse_cuts(const EllipseFrame& f, double first, double span, std::span<const Segment> edges) {
  // For a full turn this is one sample every half degree of the parameter; shorter arcs are
  // sampled more finely.
  return curve_cuts([&](double t) { return f.at(t); }, first, span, 720, edges);
}

EntityKind ellipse_piece(const doc::Ellipse& e, double start, double end) {
  doc::Ellipse out{{e.center.x, e.center.y, 0}, {e.major.x, e.major.y, 0}, e.ratio, start, end};
  return EntityKind(out);
}

std::expected<std::vector<EntityKind>, TrimRefusal> trim_ellipse(const doc::Ellipse& e,
                                                                 std::span<const Segment> edges, Vec2 pick) {
  const EllipseFrame f = frame_of(e);
  const double ml = f.m.length();
  double theta = 0;
  if (ml >= 1e-9) {
    const Vec2 u = f.m / ml;
    const Vec2 d = pick - f.c;
    // Dividing each component by its semi-axis turns the pick into the ellipse's own parameter.
    // With semi-axes 4 and 2, a pick at (2.83, 1.41) gives atan2(0.707, 0.707) = 45°. The floor
    // covers an ellipse that is nearly flat.
    theta = nrm(std::atan2(d.dot(Vec2{-u.y, u.x}) / std::max(e.ratio * ml, 1e-9), d.dot(u) / ml));
  }
  if (!ellipse_closed(e)) {
    const double s = e.start;
    const double w = trim_sweep(s, e.end);
    std::vector<double> kept;
    for (double t : ellipse_cuts(f, s, w, edges)) {
      // Cuts become offsets from the start, as for arcs, so an ellipse arc running through
      // parameter 0 still sorts in order.
      const double r = nrm(nrm(t) - s);
      if (r > 1e-9 && r < w - 1e-9) kept.push_back(r);
    }
    if (kept.empty()) return std::unexpected(no_crossing());
    const auto [lo, hi] = enclosing(std::move(kept), std::min(nrm(theta - s), w), 0.0, w);
    if (lo == 0 && hi == w) return std::unexpected(no_crossing());
    std::vector<EntityKind> out;
    if (lo > 0) out.push_back(ellipse_piece(e, s, nrm(s + lo)));
    if (hi < w) out.push_back(ellipse_piece(e, nrm(s + hi), e.end));
    return out;
  }
  std::vector<double> raw;
  for (double t : ellipse_cuts(f, e.start, kTrimTurn, edges)) raw.push_back(nrm(t));
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> cuts;
  for (double t : raw) {
    if (cuts.empty() || t - cuts.back() >= 1e-9) cuts.push_back(t);
  }
  if (cuts.size() < 2) {
    return std::unexpected(TrimRefusal{trim_msg("Ellipse must intersect cutting edges at two or more points."), true});
  }
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const double c = cuts[k];
    const double n = cuts[(k + 1) % cuts.size()];
    const double span = nrm(n - c);
    const double t = nrm(theta - c);
    const double limit = span <= 1e-9 ? kTrimTurn + 1e-12 : span + 1e-12;
    // The piece runs from the next cut on round to this one, which leaves out the span holding the
    // pick. With cuts at 30° and 150° and a pick at 90°, the part from 150° round to 30° stays.
    if (t <= limit || kTrimTurn - t < 1e-12) return std::vector<EntityKind>{ellipse_piece(e, n, c)};
  }
  return std::unexpected(no_crossing());
}

std::expected<EntityKind, EngineError> extend_ellipse(const doc::Ellipse& e, std::span<const Segment> edges, Vec2 pick) {
  if (ellipse_closed(e)) return std::unexpected(trim_msg("Cannot extend a closed ellipse."));
  const EllipseFrame f = frame_of(e);
  const double d_end = pick.dist(f.at(e.end));
  const double d_start = pick.dist(f.at(e.start));
  const double w = trim_sweep(e.start, e.end);
  const bool move_start = d_start <= d_end;
  std::optional<double> best;
  double best_key = 0;
  // The whole ellipse is searched, not just the present arc. The choice then follows the arc case,
  // with distances in the parameter, not in length.
  for (double t : ellipse_cuts(f, 0, kTrimTurn, edges)) {
    const double c = nrm(t);
    const double into = nrm(c - e.start);
    if (into <= w + 1e-12 || kTrimTurn - into < 1e-12) continue;
    double key = move_start ? nrm(e.start - c) : nrm(c - e.end);
    if (key <= 1e-9) key = kTrimTurn;
    if (!best || key < best_key) {
      best = c;
      best_key = key;
    }
  }
  if (!best) return std::unexpected(no_edge());
  return move_start ? ellipse_piece(e, *best, e.end) : ellipse_piece(e, e.start, *best);
}

}  // namespace

// [SECTION] Splines

namespace {

TrimRefusal spline_refusal(std::string_view text) { return TrimRefusal{trim_msg(text), false}; }

// Expects the cuts ascending and without repeats, as trim_spline prepares them; g is the parameter
// of the pick.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_closed_spline(const geom::Spline& sp,
                                                                       std::span<const double> cuts, double g) {
  if (cuts.size() < 2) {
    return std::unexpected(TrimRefusal{trim_msg("Spline must intersect cutting edges at two or more points."), true});
  }
  const auto [t0, t1] = sp.domain();
  const double a = cuts.front();
  const double b = cuts.back();
  std::optional<geom::Spline> out;
  // The pick lies on the stretch that holds the seam, so everything between the first and last cut
  // stays. Over a domain 0 to 10 with cuts 2, 5 and 8, a pick at 9 keeps 2 to 8.
  if (!(a < g && g < b)) {
    out = sp.sub_between(a, b);
  } else {
    double lo = a;
    double hi = b;
    for (double c : cuts) {
      if (c < g) lo = c;
    }
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      // Walking backwards, the last value stored is the smallest cut above g. With cuts 2, 5 and 8
      // and a pick at 6, lo is 5 and hi is 8.
      if (*it > g) hi = *it;
    }
    const auto clamped = sp.clamped();
    std::optional<geom::Spline> head = clamped ? clamped->sub_between(hi, t1) : std::nullopt;
    std::optional<geom::Spline> tail = clamped ? clamped->sub_between(t0, lo) : std::nullopt;
    // The kept curve runs through the seam, so the part after hi comes first and the part up to lo
    // follows: 8 to 10, then 0 to 5. If either part is missing the spline is refused rather than
    // returned in half.
    if (head && tail) out = head->joined(*tail);
  }
  if (!out) return std::unexpected(spline_refusal("Cannot trim that spline."));
  out->closed = false;
  return std::vector<EntityKind>{EntityKind(std::move(*out))};
}

std::expected<std::vector<EntityKind>, TrimRefusal> trim_spline(const geom::Spline& sp, std::span<const Segment> edges,
                                                                Vec2 pick) {
  if (!sp.is_valid()) return std::unexpected(spline_refusal("Invalid spline."));
  const auto [t0, t1] = sp.domain();
  // Scaled to the domain, so that cuts at its ends are dropped whatever range the knots cover.
  const double margin = 1e-9 * (t1 - t0);
  std::vector<double> raw;
  for (double t : curve_cuts([&](double u) { return sp.eval(u); }, t0, t1 - t0, 512, edges)) {
    if (t > t0 + margin && t < t1 - margin) raw.push_back(t);
  }
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> cuts;
  for (double t : raw) {
    if (cuts.empty() || std::fabs(t - cuts.back()) > 1e-9) cuts.push_back(t);
  }
  const double g = curves::spline_param_of(sp, pick);
  if (sp.closed) return trim_closed_spline(sp, cuts, g);
  const auto [lo, hi] = enclosing(std::move(cuts), g, t0, t1);
  if (lo == t0 && hi == t1) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  if (t0 < lo) {
    if (auto piece = sp.sub_between(t0, lo)) out.emplace_back(std::move(*piece));
  }
  if (hi < t1) {
    if (auto piece = sp.sub_between(hi, t1)) out.emplace_back(std::move(*piece));
  }
  return out;
}

std::expected<EntityKind, EngineError> extend_spline(const geom::Spline& sp, std::span<const Segment> edges, Vec2 pick) {
  if (sp.closed) return std::unexpected(trim_msg("Cannot extend a closed spline."));
  if (!sp.is_valid()) return std::unexpected(trim_msg("Invalid spline."));
  const auto [t0, t1] = sp.domain();
  const double d_end = pick.dist(sp.eval(t1));
  const double d_start = pick.dist(sp.eval(t0));
  const bool at_end = d_end <= d_start;
  const Vec2 base = at_end ? sp.eval(t1) : sp.eval(t0);
  // The tangent follows rising parameter, which at the start points into the curve, so it is
  // reversed there to point outward.
  const Vec2 dir = at_end ? sp.unit_tangent(t1) : sp.unit_tangent(t0) * -1.0;
  if (dir.x == 0 && dir.y == 0) return std::unexpected(trim_msg("The spline has no direction at that end."));
  std::optional<double> best;
  // The edge is sought along a straight ray from the end, and its distance along that ray is the
  // length the spline is then extended by.
  for (Vec2 x : cut_points(line_seg(base, base + dir * kReach), edges)) {
    const double dist = dir.dot(x - base);
    if (dist > 1e-9 && (!best || dist < *best)) best = dist;
  }
  if (!best) return std::unexpected(no_edge());
  auto grown = sp.extended(at_end ? geom::SplineEnd::End : geom::SplineEnd::Start, *best);
  if (!grown) return std::unexpected(trim_msg("Cannot extend that spline."));
  return EntityKind(std::move(*grown));
}

}  // namespace

// [SECTION] On the drawing

namespace {

struct PickedObject {
  const doc::Drawing* d = nullptr;
  doc::EntityRef e;
  doc::Space space;
};

// Checks shared by trim and extend: a document is open, the object exists and belongs to a space,
// and it is not locked. The drawing pointer in the result is borrowed from the session.
std::expected<PickedObject, EngineError> picked_for_edit(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::EntityRef e = d->entity(h);
  const auto space = d->space_of(h);
  if (!e || !space) return std::unexpected(trim_msg("no such object"));
  if (work::locked(*d, *e)) return std::unexpected(trim_msg(work::kLockedObject));
  return PickedObject{d, std::move(e), *space};
}

}  // namespace

// Replaces the object by its remaining pieces and returns their new handles in the order they were
// made. The handle h does not carry over to any of them.
std::expected<std::vector<doc::Handle>, TrimRefusal> trim(Session& s, doc::Handle h, const EdgeSpec& spec, Vec2 pick,
                                                          const BatchEdges* batch) {
  auto p = picked_for_edit(s, h);
  if (!p) return std::unexpected(TrimRefusal{p.error(), false});
  // Only edges whose boxes meet the object's can cut it.
  const geom::Bounds2 box = doc::extents::entity_bounds(*p->d, *p->e, 0);
  // Keeps an edge that just touches the box from being missed through rounding. A box of 100 by 50
  // is widened by about 0.00015.
  const double margin = box.is_valid() ? 1e-6 * ((box.max.x - box.min.x) + (box.max.y - box.min.y)) + 1e-9 : 0.0;
  // The batch index serves only its own space. Extended edges reach beyond their indexed boxes, so
  // they always take the other path.
  const bool batched = batch != nullptr && batch->index && batch->space == p->space && !spec.extend_edges &&
                       box.is_valid();
  const auto edges = batched ? batch_edge_segments(*p->d, *batch, spec, h, box.grown(margin))
                             : edge_segments_near(*p->d, p->space, spec, h, box.grown(margin));
  auto pieces = trim_kind(p->e->kind, edges, pick);
  if (!pieces) return std::unexpected(pieces.error());
  // Every piece is placed on a working copy first: a piece that cannot be
  // placed leaves the drawing as it was.
  doc::Drawing w = *p->d;
  const doc::Common common = p->e->common;
  w.remove_entity(h);
  std::vector<doc::Handle> made;
  for (auto& k : *pieces) {
    auto nh = work::push(w, p->space, doc::Entity{std::move(k), common, {}});
    if (!nh) return std::unexpected(TrimRefusal{nh.error(), false});
    made.push_back(*nh);
  }
  // The session is changed only here, after every piece has been placed, so an earlier return
  // drops just the copy.
  if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(TrimRefusal{ok.error(), false});
  return made;
}

std::expected<void, EngineError> extend(Session& s, doc::Handle h, const EdgeSpec& spec, Vec2 pick) {
  auto p = picked_for_edit(s, h);
  if (!p) return std::unexpected(p.error());
  // The edge to reach may lie anywhere ahead of the object, so no window around its box is used
  // and the whole space is walked.
  const auto edges = edge_segments(*p->d, p->space, spec, h);
  auto kind = extend_kind(p->e->kind, edges, pick);
  if (!kind) return std::unexpected(kind.error());
  return modify2::set_kind(s, h, std::move(*kind));
}

// Trimming is on unless TRIMMODE holds the integer 0. With no drawing, no such variable or a value
// that is not an integer, the answer is true.
bool trim_mode(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return true;
  const doc::HVal* v = d->header->get("TRIMMODE");
  if (v == nullptr) return true;
  const auto i = v->as_i64();
  return !i || *i != 0;
}

}  // namespace kavrel::engine::cmd::modify
