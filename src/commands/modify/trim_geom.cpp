// TRIM and EXTEND geometry: edges gathered as lines and arcs, lines, arcs,
// circles and lightweight polylines cut at their crossings with them, and
// lines, arcs and open polylines lengthened to the nearest one. Ellipses,
// splines and the rest go to the curve edits.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "commands/modify/trim.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/extents.hpp"
#include "doc/prims.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/select/select.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"
#include "geom/spline.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::EntityKind;
using geom::Segment;
using geom::Vec2;

// A full circle as an arc edge: just short of a whole turn, so it never
// reads as a zero sweep.
constexpr double kCircleEnd = 6.283185307178586 - 1e-12;

// Gathered edges and the objects being cut are both turned into the same Segment type, so one
// intersection routine serves every pairing.
Segment line_seg(Vec2 a, Vec2 b) { return Segment{geom::Line{a, b}}; }
// The radius is made positive and the sweep is marked counterclockwise from s to e, so code that
// measures offsets from the start angle can rely on that direction.
Segment arc_seg(Vec2 c, double r, double s, double e) {
  return Segment{geom::DirectedArc{geom::Arc{c, std::fabs(r), s, e}, true}};
}
Segment circle_seg(Vec2 c, double r) { return arc_seg(c, r, 0, kCircleEnd); }

EngineError trim_msg(std::string_view text) { return EngineError::message(std::string(text)); }

// Reduces one drawing primitive to lines and arcs appended to out. A primitive type with no branch
// here adds nothing, so it never cuts.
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
            // The tolerance argument grows with the major axis, so a large ellipse is not split
            // far more finely than a small one. The edge is then a chain of chords, and crossings
            // with it lie on those chords rather than on the exact curve.
            v.ellipse.tessellate(pts, 1e-4 * v.ellipse.major.length());
          } else {
            pts = v.spline.tessellate(1e-4);
          }
          // Starting at 1 makes an empty or single-point list add nothing and avoids unsigned
          // wraparound on size() - 1.
          for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(line_seg(pts[i - 1], pts[i]));
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          // An unbounded line becomes a finite one that runs kTrimReach times dir to either side
          // of its base, because the intersection code works on segments.
          out.push_back(line_seg(v.base - v.dir * kTrimReach, v.base + v.dir * kTrimReach));
        } else if constexpr (std::is_same_v<T, doc::Prim::Polygon>) {
          const std::size_t n = v.points.size();
          // The modulo joins the last point back to the first: with four points the final edge
          // runs from point 3 to point 0.
          for (std::size_t i = 0; i < n; ++i) out.push_back(line_seg(v.points[i], v.points[(i + 1) % n]));
        }
      },
      p.v);
}

// Extended edges: lines run on both ways, arcs become their circles, open
// polylines run on at their line ends and close their end arcs.
bool add_extended(const EntityKind& kind, std::vector<Segment>& out) {
  // True means the kind was handled here and its edges are already in out. On false nothing was
  // added, and add_edge_entity falls back to the ordinary primitives. Closed polylines take that
  // route, having no open ends to run on.
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    const double len = a.dist(b);
    // A line this short has no usable direction, and dividing by its length would blow up, so it
    // goes in unextended.
    if (len <= 1e-9) {
      out.push_back(line_seg(a, b));
    } else {
      const Vec2 u = (b - a) / len;
      out.push_back(line_seg(a - u * kTrimReach, b + u * kTrimReach));
    }
    return true;
  }
  if (const auto* a = kind.get_if<doc::Arc>()) {
    out.push_back(circle_seg({a->center.x, a->center.y}, a->radius));
    return true;
  }
  if (const auto* pl = kind.get_if<doc::LwPolyline>(); pl != nullptr && !pl->closed) {
    auto segs = geom::Polyline{pl->vertices, false}.segments();
    // Returning here keeps front() and back() below from being called on an empty vector, which is
    // undefined behaviour.
    if (segs.empty()) return true;
    // Changes the segment in place: an arc is replaced by its whole circle, and a line is moved
    // outward only at the end named by at_start, so an inner joint of the polyline stays where it
    // was.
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
        l->start = l->start - u * kTrimReach;
      } else {
        l->end = l->end + u * kTrimReach;
      }
    };
    push_line(segs.front(), true);
    // A single line segment must be pushed at both ends, so it passes through push_line twice. A
    // single arc has already become a full circle in the first call, and has nothing left to
    // extend.
    if (segs.size() > 1 || segs.back().line() != nullptr) push_line(segs.back(), false);
    out.insert(out.end(), segs.begin(), segs.end());
    return true;
  }
  return false;
}

}  // namespace

// fmod keeps the sign of its argument, so negative results are shifted up by a turn: -π/2 becomes
// 3π/2. For a tiny negative value that addition can round to exactly kTrimTurn, which the last
// line folds to 0 to keep the range half open.
double trim_turn(double a) {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTrimTurn);
  if (r < 0) r += kTrimTurn;
  return r >= kTrimTurn ? 0 : r;
}

// Measured counterclockwise, so it works across angle zero: from 3π/2 to π/2 gives π. Differences
// up to 1e-9 count as a whole turn, so the result is never zero and callers may divide by it or
// compare against it.
double trim_sweep(double s, double e) {
  const double w = trim_turn(e - s);
  return w > 1e-9 ? w : kTrimTurn;
}

TrimRefusal no_crossing() { return {trim_msg("Object does not intersect a cutting edge."), true}; }
EngineError no_edge() { return trim_msg("Object does not intersect an edge."); }

// Points come out in the order of the edges, not along the cutter, and two edges through one place
// give it twice. Callers sort, and merge duplicates where the count matters.
std::vector<Vec2> cut_points(const Segment& cutter, std::span<const Segment> edges) {
  std::vector<Vec2> out;
  for (const Segment& e : edges) {
    for (Vec2 p : geom::intersect::intersect_segments_ext(e, cutter, false)) out.push_back(p);
  }
  return out;
}

std::pair<double, double> enclosing(std::vector<double> cuts, double at, double lo0, double hi0) {
  // strong_order ranks every double, NaN included. A plain < is not a valid ordering once a NaN is
  // present, and sorting with it would be undefined.
  std::ranges::sort(cuts, [](double a, double b) { return std::strong_order(a, b) < 0; });
  double lo = lo0;
  double hi = hi0;
  for (double c : cuts) {
    if (c < at) lo = c;
    // The cuts ascend, so the first one above at is the nearest. While hi still equals hi0 none
    // has been found, and later cuts must not replace it.
    if (c > at && hi == hi0) hi = c;
  }
  return {lo, hi};
}

namespace {

// The listed edge handles, sorted, so that each object's test is a search
// rather than a walk of the whole list.
std::optional<std::vector<doc::Handle>> sorted_edge_list(const EdgeSpec& spec) {
  // nullopt and an empty list must stay distinct: the first admits every visible object, the
  // second none.
  if (!spec.objects) return std::nullopt;
  std::vector<doc::Handle> hs = *spec.objects;
  std::ranges::sort(hs);
  return hs;
}

// The one filter that all three ways of gathering edges go through. It drops the object being
// edited, which would otherwise meet itself along its whole length, then invisible and unlisted
// objects. listed must be sorted, since it is searched by bisection.
void add_edge_entity(const doc::Drawing& d, const doc::Entity& e, const EdgeSpec& spec,
                     const std::optional<std::vector<doc::Handle>>& listed, doc::Handle leave_out,
                     std::vector<Segment>& out) {
  if (e.handle == leave_out || !d.is_visible(e)) return;
  if (listed && !std::ranges::binary_search(*listed, e.handle)) return;
  if (spec.extend_edges && add_extended(e.kind, out)) return;
  for (const auto& p : doc::prims(e.kind)) add_edge_prim(p, out);
}

}  // namespace

std::vector<Segment> edge_segments(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                   doc::Handle leave_out) {
  std::vector<Segment> out;
  const doc::EntityStore* store = d.space(space);
  if (store == nullptr) return out;
  // An empty list can match nothing, so the walk over the whole space is skipped.
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  for (const auto& chunk : store->chunk_slices()) {
    for (const auto& ref : chunk.entities) add_edge_entity(d, *ref, spec, listed, leave_out, out);
  }
  return out;
}

std::vector<Segment> edge_segments_near(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                        doc::Handle leave_out, const geom::Bounds2& window) {
  // Extended edges reach far beyond their boxes: only a full walk finds them.
  if (spec.extend_edges || !window.is_valid()) return edge_segments(d, space, spec, leave_out);
  std::vector<Segment> out;
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  const spatial::IndexRef index = select::index_for(d, space);
  auto visit = [&](const select::Candidate& c) {
    // Candidates are picked by box alone, so an edge found here may still miss the object. The
    // exact test comes later, in cut_points.
    if (c.entity != nullptr) add_edge_entity(d, *c.entity, spec, listed, leave_out, out);
    return true;
  };
  (void)select::candidates(d, space, index.get(), window, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
  return out;
}

namespace {

// Searches the batch's starting index but reads geometry from the current drawing d. Each hit is
// followed through batch.became to the objects that now stand in its place.
std::vector<Segment> batch_edge_segments(const doc::Drawing& d, const BatchEdges& batch, const EdgeSpec& spec,
                                         doc::Handle leave_out, const geom::Bounds2& window) {
  std::vector<Segment> out;
  if (spec.objects && spec.objects->empty()) return out;
  const auto listed = sorted_edge_list(spec);
  std::vector<doc::Handle> pending;
  auto visit = [&](const spatial::Hit& hit) {
    if (hit.entity == nullptr) return true;
    pending.push_back(hit.entity->handle);
    // A piece may itself have been trimmed later in the batch, so replacements go back on the
    // stack until a handle has no entry. If A became B and C, and B then became D, a hit on A
    // yields edges from C and D.
    while (!pending.empty()) {
      const doc::Handle h = pending.back();
      pending.pop_back();
      // This lookup comes before the drawing lookup because trim removes the source object. An
      // entry with an empty list means nothing was left of it, and it adds no edge.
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

// Works in the line's parameter t, 0 at a and 1 at b. For (0,0) to (10,0) with edges crossing at x
// = 3 and x = 7, a pick at (5,1) projects to t = 0.5, the enclosing cuts are 0.3 and 0.7, and the
// pieces run from 0 to 3 and from 7 to 10.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_line(const doc::Line& l, std::span<const Segment> edges,
                                                              Vec2 pick) {
  const Vec2 a{l.a.x, l.a.y};
  const Vec2 b{l.b.x, l.b.y};
  const Vec2 d = b - a;
  const double d2 = d.length_sq();
  // A line of practically zero length maps every point to 0. The filter below then drops all its
  // crossings and the trim is refused, with no division by zero.
  auto t_of = [&](Vec2 p) { return d2 > 1e-18 ? (p - a).dot(d) / d2 : 0.0; };
  std::vector<double> ts;
  for (Vec2 p : cut_points(line_seg(a, b), edges)) {
    const double t = t_of(p);
    // Crossings at the very ends are dropped: they would cut nothing off or leave a piece of no
    // length. It also keeps the exact tests against 0 and 1 below valid.
    if (t > 1e-9 && t < 0.999999999) ts.push_back(t);
  }
  const auto [lo, hi] = enclosing(std::move(ts), std::clamp(t_of(pick), 0.0, 1.0), 0.0, 1.0);
  if (lo == 0 && hi == 1) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  auto line = [](Vec2 p, Vec2 q) { return EntityKind(doc::Line{{p.x, p.y, 0}, {q.x, q.y, 0}}); };
  if (lo > 0) out.push_back(line(a, a + d * lo));
  if (hi < 1) out.push_back(line(a + d * hi, b));
  return out;
}

EntityKind trim_arc_kind(Vec2 c, double r, double s, double e) {
  return EntityKind(doc::Arc{{c.x, c.y, 0}, std::fabs(r), trim_turn(s), trim_turn(e)});
}

// Measures everything as an offset from the start angle, so an arc across angle zero needs no
// special case. For an arc from 3π/2 to π/2 crossed at angle 0, the cut has offset π/2. A pick at
// π/4 has offset 3π/4, so the piece kept runs from 3π/2 to 0.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_arc(const doc::Arc& arc, std::span<const Segment> edges,
                                                             Vec2 pick) {
  const Vec2 c{arc.center.x, arc.center.y};
  const double s = trim_turn(arc.start);
  const double e = trim_turn(arc.end);
  const double w = trim_sweep(s, e);
  std::vector<double> offs;
  for (Vec2 p : cut_points(arc_seg(c, arc.radius, s, e), edges)) {
    const double o = trim_turn((p - c).angle() - s);
    if (o > 1e-9 && o < w - 1e-9) offs.push_back(o);
  }
  const double op = std::min(trim_turn(trim_turn((pick - c).angle()) - s), w);
  const auto [lo, hi] = enclosing(std::move(offs), op, 0.0, w);
  if (lo == 0 && hi == w) return std::unexpected(no_crossing());
  std::vector<EntityKind> out;
  if (lo > 0) out.push_back(trim_arc_kind(c, arc.radius, s, s + lo));
  if (hi < w) out.push_back(trim_arc_kind(c, arc.radius, s + hi, e));
  return out;
}

// A circle has no ends, so one crossing cannot bound a part to remove and two distinct ones are
// needed. What remains is always a single arc, running counterclockwise from the far side of the
// picked gap round to its near side.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_circle(const doc::Circle& ci, std::span<const Segment> edges,
                                                                Vec2 pick) {
  const Vec2 c{ci.center.x, ci.center.y};
  std::vector<double> raw;
  for (Vec2 p : cut_points(circle_seg(c, ci.radius), edges)) raw.push_back(trim_turn((p - c).angle()));
  std::ranges::sort(raw, [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::vector<double> angles;
  for (double a : raw) {
    // Edges meeting on the circle report nearly equal angles. Left in, one place could pass for
    // the two crossings required below.
    if (angles.empty() || a - angles.back() >= 1e-9) angles.push_back(a);
  }
  if (angles.size() < 2) {
    return std::unexpected(TrimRefusal{trim_msg("Circle must intersect cutting edges at two or more points."), true});
  }
  const double p = trim_turn((pick - c).angle());
  double from = angles.back();
  double to = angles.front();
  // Finds the gap between neighbouring cuts that holds the pick, the modulo closing the ring. With
  // cuts at 0 and π and a pick at π/2, the first gap matches, from = 0 and to = π, and the lower
  // half from π to 0 is kept.
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double a = angles[i];
    const double b = angles[(i + 1) % angles.size()];
    const double w = trim_sweep(a, b);
    const double into = trim_turn(p - a);
    if (into <= w + 1e-12 || kTrimTurn - into < 1e-12) {
      from = a;
      to = b;
    }
  }
  return std::vector<EntityKind>{trim_arc_kind(c, ci.radius, to, from)};
}

// True length along the segment, used to place cuts and the pick as distances from the first
// vertex. Lines and arcs thus share one scale along the chain.
double chain_span_len(const Segment& seg) {
  if (const auto* l = seg.line()) return l->start.dist(l->end);
  const auto& a = seg.arc()->arc;
  return std::fabs(a.radius) * trim_sweep(a.start, a.end);
}

// from and to are distances along segs on the scale of chain_span_len, not segment indices.
EntityKind piece_of(std::span<const Segment> segs, double from, double to) {
  doc::LwPolyline pl;
  pl.vertices = sub_polyline(segs, from, to);
  return EntityKind(std::move(pl));
}

}  // namespace

// Lays the chain out as one distance axis, finds every cut and the point nearest the pick on it,
// then keeps what lies outside the two cuts round the pick. A cut can fall inside any segment, and
// the stretch removed may span several.
std::expected<std::vector<EntityKind>, TrimRefusal> trim_polyline(const doc::LwPolyline& pl,
                                                                  std::span<const Segment> edges, Vec2 pick) {
  const auto segs = geom::Polyline{pl.vertices, pl.closed}.segments();
  std::vector<double> starts;
  double total = 0;
  for (const auto& seg : segs) {
    // starts[i] is the distance at which segment i begins, taken before its own length is added.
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
        f = std::clamp(trim_turn((p - da.arc.center).angle() - da.arc.start) / w, 0.0, 1.0);
        // The fraction is measured counterclockwise from the arc's start angle. A clockwise
        // segment is travelled the other way, so it is flipped to grow along the chain.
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
    // The strict comparison lets the earlier segment win when the pick is equally near two of
    // them.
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
    // A crossing at a shared vertex can be reported by both neighbouring segments, so cuts within
    // 1e-9 are merged before counting.
    for (double c : cuts) {
      if (distinct.empty() || c - distinct.back() > 1e-9) distinct.push_back(c);
    }
    if (distinct.size() < 2) {
      // The text matches no_crossing(), but the flag is false because an edge does cross the loop.
      // Callers must tell the two apart by the flag.
      return std::unexpected(TrimRefusal{trim_msg("Object does not intersect a cutting edge."), false});
    }
    // A missing neighbour is borrowed from across the seam, shifted by one lap. On a loop of
    // length 40 with cuts at 5 and 25, a pick at 30 has none above it, so h = 45; a pick at 2 has
    // none below, so l = -15.
    const double l = lo.value_or(cuts.back() - total);
    const double h = hi.value_or(total + cuts.front());
    // Two laps end to end let the kept stretch cross the seam as one plain range. With the same
    // cuts and a pick at 10, it runs from 25 to 45.
    std::vector<Segment> doubled = segs;
    doubled.insert(doubled.end(), segs.begin(), segs.end());
    // Past the last cut the next one is the first: the kept stretch then
    // ends at the last cut without running round the seam again.
    const bool wrapped = h > total;
    // For the pick at 30, h = 45 wraps to 5 and the piece runs from 5 to 25. Without the wrap it
    // would be asked for from 45 to 65.
    out.push_back(piece_of(doubled, wrapped ? h - total : h, wrapped ? l : total + l));
  }
  // Every piece here was built by piece_of as an LwPolyline, so get_if cannot return null.
  std::erase_if(out, [](const EntityKind& k) { return k.get_if<doc::LwPolyline>()->vertices.size() < 2; });
  return out;
}

std::expected<std::vector<EntityKind>, TrimRefusal> trim_kind(const EntityKind& kind, std::span<const Segment> edges,
                                                              Vec2 pick) {
  if (const auto* l = kind.get_if<doc::Line>()) return trim_line(*l, edges, pick);
  if (const auto* a = kind.get_if<doc::Arc>()) return trim_arc(*a, edges, pick);
  if (const auto* c = kind.get_if<doc::Circle>()) return trim_circle(*c, edges, pick);
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) return trim_polyline(*pl, edges, pick);
  return reshape::trim_other(kind, edges, pick);
}

// [SECTION] Extend

namespace {

// The crossing ahead of m along u nearest m.
std::optional<Vec2> ahead(Vec2 m, Vec2 u, std::span<const Segment> edges) {
  // The search is one long segment from m, so only crossings on the outward side are found, up to
  // kTrimReach away.
  std::optional<Vec2> best;
  for (Vec2 p : cut_points(line_seg(m, m + u * kTrimReach), edges)) {
    // Drops a crossing at m itself, so an end already touching an edge goes on to the next one.
    // Written as a negated comparison, it rejects NaN as well.
    if (!(u.dot(p - m) > 1e-9)) continue;
    if (!best || p.dist(m) < best->dist(m)) best = p;
  }
  return best;
}

// A zero vector stands for no direction. The probe in ahead then has no length, no crossing passes
// its forward test, and the extend is refused.
Vec2 probe_dir(Vec2 v) {
  const double n = v.length();
  return n > 1e-9 ? v / n : Vec2{};
}

}  // namespace

std::expected<EntityKind, EngineError> extend_kind(const EntityKind& kind, std::span<const Segment> edges, Vec2 pick) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    // A pick equally far from both ends extends the start. For (0,0) to (10,0) picked at (8,0)
    // with an edge at x = 15, the end moves and the line becomes (0,0) to (15,0).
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
    const double s = trim_turn(arc->start);
    const double e = trim_turn(arc->end);
    const double w = trim_sweep(s, e);
    const bool at_start = pick.dist(c + Vec2::polar(s) * r) <= pick.dist(c + Vec2::polar(e) * r);
    std::optional<double> best;
    double best_key = 0;
    // The whole circle is intersected, because the crossings wanted lie outside the present arc.
    // Those inside its sweep are dropped just below.
    for (Vec2 p : cut_points(circle_seg(c, r), edges)) {
      const double a = trim_turn((p - c).angle());
      const double into = trim_turn(a - s);
      if (!(into > w + 1e-12 && kTrimTurn - into >= 1e-12)) continue;
      // The key is the angle the chosen end must travel: clockwise from the start,
      // counterclockwise from the end. For an arc from 0 to π/2 with crossings at π and 3π/2, the
      // end moves to π, a travel of π/2, while the start would move to 3π/2.
      double key = at_start ? trim_turn(s - a) : trim_turn(a - e);
      // A crossing practically at the end would win with no travel, so it is ranked behind all
      // others.
      if (key <= 1e-9) key = kTrimTurn;
      if (!best || key < best_key) {
        best = a;
        best_key = key;
      }
    }
    if (!best) return std::unexpected(no_edge());
    return at_start ? trim_arc_kind(c, r, *best, e) : trim_arc_kind(c, r, s, *best);
  }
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
    out.vertices[mi].p = *hit;
    return EntityKind(std::move(out));
  }
  return reshape::extend_other(kind, edges, pick);
}

// [SECTION] On the drawing

namespace {

// The object as found, with its drawing and space, so that trim and extend look it up once.
struct PickedObject {
  const doc::Drawing* d = nullptr;
  doc::EntityRef e;
  doc::Space space;
};

// Gathers the refusals shared by trim and extend: no drawing, an unknown handle, a locked object.
// It only reads, so a refusal here leaves the drawing untouched.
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

std::expected<std::vector<doc::Handle>, TrimRefusal> trim(Session& s, doc::Handle h, const EdgeSpec& spec, Vec2 pick,
                                                          const BatchEdges* batch) {
  auto p = picked_for_edit(s, h);
  if (!p) return std::unexpected(TrimRefusal{p.error(), false});
  // Only edges whose boxes meet the object's can cut it.
  const geom::Bounds2 box = doc::extents::entity_bounds(*p->d, *p->e, 0);
  // Widens the box a little so that edges merely touching it survive rounding. The margin scales
  // with the object: a box of 100 by 50 gets about 0.00015, and the 1e-9 keeps it above zero for a
  // point-sized box.
  const double margin = box.is_valid() ? 1e-6 * ((box.max.x - box.min.x) + (box.max.y - box.min.y)) + 1e-9 : 0.0;
  // The batch index serves only its own space and needs a valid box to search by. Extended edges
  // are excluded because they can cross the object from far outside their own boxes.
  const bool batched = batch != nullptr && batch->index && batch->space == p->space && !spec.extend_edges &&
                       box.is_valid();
  const auto edges = batched ? batch_edge_segments(*p->d, *batch, spec, h, box.grown(margin))
                             : edge_segments_near(*p->d, p->space, spec, h, box.grown(margin));
  auto pieces = trim_kind(p->e->kind, edges, pick);
  if (!pieces) return std::unexpected(pieces.error());
  // The only way a piece could fail to be placed is a used-up handle seed
  // (the space holds the object): checked first, the edit then goes straight
  // into the drawing. A working copy of the whole drawing per pick would
  // copy the chunks it touches and the handle shard again on every pick of
  // a batch, where written in place they are copied once.
  if (!work::handles_left(*p->d, pieces->size())) {
    return std::unexpected(TrimRefusal{trim_msg(work::kNoHandleLeft), false});
  }
  // Held in its own reference because the pieces copy its common properties after the object has
  // been removed from the drawing.
  const doc::EntityRef source = p->e;
  const doc::Space space = p->space;
  auto d = s.doc_mut();
  if (!d) return std::unexpected(TrimRefusal{d.error(), false});
  doc::Drawing& w = **d;
  w.remove_entity(h);
  std::vector<doc::Handle> made;
  for (auto& k : *pieces) {
    auto nh = work::push(w, space, doc::Entity{std::move(k), source->common, {}});
    assert(nh && "trim: a piece failed to be placed after its handles were checked");
    if (!nh) return std::unexpected(TrimRefusal{nh.error(), false});
    made.push_back(*nh);
  }
  return made;
}

std::expected<void, EngineError> extend(Session& s, doc::Handle h, const EdgeSpec& spec, Vec2 pick) {
  auto p = picked_for_edit(s, h);
  if (!p) return std::unexpected(p.error());
  // Every edge of the space is gathered, not just those near the object's box, since the edge to
  // reach normally lies outside it.
  const auto edges = edge_segments(*p->d, p->space, spec, h);
  auto kind = extend_kind(p->e->kind, edges, pick);
  if (!kind) return std::unexpected(kind.error());
  return reshape::set_kind(s, h, std::move(*kind));
}

// Only a stored integer 0 turns trimming off. No drawing, no such variable, or a value that is not
// an integer all give true.
bool trim_mode(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return true;
  const doc::HVal* v = d->header->get("TRIMMODE");
  if (v == nullptr) return true;
  const auto i = v->as_i64();
  return !i || *i != 0;
}

}  // namespace kavrel::commands::modify
