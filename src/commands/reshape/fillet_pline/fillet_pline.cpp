// FILLET and CHAMFER with a lightweight polyline among the two picks: two
// straight segments of one polyline (adjacent or one apart), or an end
// segment of an open polyline with a line, which the polyline then absorbs.
#include <cmath>
#include <numbers>
#include <string>

#include "commands/modify/work.hpp"
#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "geom/intersect.hpp"

namespace kavrel::commands::fillet_pline {

namespace {

using geom::PolyVertex;
using geom::Vec2;
using reshape::other;

// Turns two picks into a corner cut. fillet_pline looks at the kinds of the two entities and hands
// them to same_polyline or polyline_and_line. Both find the picked span, work out the corner point
// x and the kept end on each side, and let corner() compute the two cut points and the bulge
// between them. The result is either written into the polyline's vertex list through push_point
// and write_vertices, or, without trimming, added as a loose arc or line by add_loose. Cuts are
// computed in pick order and flipped to vertex order where the two differ.
constexpr std::string_view kStraightOnly = "Fillet and chamfer work on straight polyline segments.";

// Gives exactly Vec2{} for anything up to 1e-9 long. corner() compares against that value to
// detect a side with no direction.
Vec2 fp_unit(Vec2 v) {
  const double l = v.length();
  return l <= 1e-9 ? Vec2{} : v / l;
}

Side side_toward(Vec2 x, Vec2 to) { return Side{fp_unit(to - x), to.dist(x)}; }

// The projection is clamped to 0..1, so a point past an end is measured to that end and not to the
// infinite line. A zero-length line takes t = 0, which avoids the division by zero.
double segment_distance(const geom::Segment& seg, Vec2 p) {
  if (const auto* l = seg.line()) {
    const Vec2 d = l->end - l->start;
    const double l2 = d.length_sq();
    const double t = l2 > 0 ? std::clamp((p - l->start).dot(d) / l2, 0.0, 1.0) : 0.0;
    return p.dist(l->start + d * t);
  }
  return p.dist(seg.arc()->arc.closest(p));
}

// One segment per span, zero-length spans included, so that segment k always
// runs from vertex k.
std::vector<geom::Segment> spans_of(const doc::LwPolyline& pl) {
  std::vector<geom::Segment> out;
  const std::size_t n = pl.vertices.size();
  if (n < 2) return out;
  // A closed polyline has one more span, from the last vertex back to the first: 4 vertices give 4
  // spans closed and 3 open.
  const std::size_t count = pl.closed ? n : n - 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PolyVertex& v = pl.vertices[i];
    const Vec2 next = pl.vertices[(i + 1) % n].p;
    if (const auto a = geom::bulge_to_arc(v.p, next, v.bulge)) {
      out.push_back(geom::Segment{*a});
    } else {
      out.push_back(geom::Segment{geom::Line{v.p, next}});
    }
  }
  return out;
}

// Running the cut the other way swaps its ends, and the same arc then turns in the opposite sense,
// hence the negated bulge.
CornerCut flipped(CornerCut c) { return CornerCut{c.second, c.first, -c.bulge}; }

// Used when trimming is off. A cut without extent, as from a zero radius, is neither arc nor line;
// nothing is added then, and the empty optional is a success, not an error.
std::expected<std::optional<doc::Handle>, EngineError> add_loose(FilletTarget t, const doc::Entity& source,
                                                                 const CornerCut& cut) {
  std::optional<doc::EntityKind> kind;
  if (const auto da = geom::bulge_to_arc(cut.first, cut.second, cut.bulge)) {
    const geom::Arc& a = da->arc;
    kind = doc::EntityKind(doc::Arc{{a.center.x, a.center.y, 0}, std::fabs(a.radius), a.start, a.end});
  } else if (cut.first.dist(cut.second) > 1e-12) {
    kind = doc::EntityKind(doc::Line{{cut.first.x, cut.first.y, 0}, {cut.second.x, cut.second.y, 0}});
  }
  if (!kind) return std::nullopt;
  auto h = reshape::add_beside(t, source, std::move(*kind));
  if (!h) return std::unexpected(h.error());
  return *h;
}

// Replaces the vertex list alone; the closed flag and the other properties of the polyline stay as
// they were.
std::expected<void, EngineError> write_vertices(FilletTarget t, doc::Handle h, std::vector<PolyVertex> vs) {
  auto ok = t.w.modify_entity(h, [&](doc::Entity& e) {
    if (auto* pl = e.kind.get_if<doc::LwPolyline>()) pl->vertices = std::move(vs);
  });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return {};
}

// Segments a and b are put in running order, so that b follows a directly or with one span
// between. Everything from the end of a to the start of b is then replaced by the two cut points.
std::expected<std::optional<doc::Handle>, EngineError> same_polyline(FilletTarget t, const doc::Entity& e,
                                                                     const ChamferRule* rule, bool trim, Vec2 p1,
                                                                     Vec2 p2, double radius) {
  const auto& pl = *e.kind.get_if<doc::LwPolyline>();
  const auto segs = spans_of(pl);
  const auto s = picked_segment(segs, p1);
  const auto u = picked_segment(segs, p2);
  if (!s || !u) return std::unexpected(other("Select two segments."));
  if (*s == *u) return std::unexpected(other("Select two different segments of the polyline."));
  const std::size_t n = segs.size();
  // The index k segments further on: it wraps on a closed polyline and is empty past the end of an
  // open one. With 4 closed segments, one ahead of 3 is 0.
  const auto ahead = [&](std::size_t i, std::size_t k) -> std::optional<std::size_t> {
    if (pl.closed) return (i + k) % n;
    return i + k < n ? std::optional(i + k) : std::nullopt;
  };
  std::size_t a = 0;
  std::size_t b = 0;
  // Adjacent pairs are tried before pairs one apart. On a closed polyline of four segments,
  // opposite segments are two apart both ways; the first pick then becomes a, so the span
  // following the first pick is the one removed.
  if (ahead(*s, 1) == *u) {
    a = *s, b = *u;
  } else if (ahead(*u, 1) == *s) {
    a = *u, b = *s;
  } else if (ahead(*s, 2) == *u) {
    a = *s, b = *u;
  } else if (ahead(*u, 2) == *s) {
    a = *u, b = *s;
  } else {
    return std::unexpected(other("The segments must be adjacent or separated by one segment."));
  }
  const bool adjacent = ahead(a, 1) == b;
  const geom::Line* la = segs[a].line();
  const geom::Line* lb = segs[b].line();
  if (la == nullptr || lb == nullptr) return std::unexpected(other(kStraightOnly));
  // Adjacent segments share this vertex, so no intersection is needed. Segments one apart meet
  // where their extensions cross: (0,0)-(4,0) and (5,1)-(5,5) give x = (5,0), and the vertices
  // (4,0) and (5,1) drop out.
  Vec2 x = la->end;
  if (!adjacent) {
    const auto hit = geom::intersect::line_line_infinite(la->start, la->end, lb->start, lb->end);
    if (!hit) return std::unexpected(other("The segments are parallel."));
    x = hit->p;
  }
  // Each side is measured from x to the far end that is kept, which is the most a cut may take
  // from it.
  const Side side_a = side_toward(x, la->start);
  const Side side_b = side_toward(x, lb->end);
  const bool first_on_a = *s == a;
  // The sides go in pick order because a chamfer rule may return a different distance for each;
  // the first distance belongs to the first pick. The flip below restores vertex order.
  auto cut = first_on_a ? corner(x, side_a, side_b, rule, radius) : corner(x, side_b, side_a, rule, radius);
  if (!cut) return std::unexpected(cut.error());
  const CornerCut c = first_on_a ? *cut : flipped(*cut);
  if (!trim) return add_loose(t, e, c);

  std::vector<PolyVertex> vs = pl.vertices;
  const std::size_t nv = vs.size();
  std::size_t ia = a;
  std::size_t ib = b;
  if (pl.closed) {
    // Rotating a closed list so that a starts at index 0 keeps the replaced stretch from wrapping.
    // With n = 4, a = 3 and b = 0, ib becomes 1, and old vertices 1 and 2 follow the cut.
    const std::size_t shift = a % std::max<std::size_t>(nv, 1);
    std::rotate(vs.begin(), vs.begin() + static_cast<std::ptrdiff_t>(shift), vs.end());
    ia = 0;
    ib = (b + n - a) % n;
  }
  const PolyVertex& a_end = vs[(ia + 1) % nv];
  std::vector<PolyVertex> out(vs.begin(), vs.begin() + static_cast<std::ptrdiff_t>(ia + 1));
  // A vertex's bulge describes the span that leaves it, so the first cut point carries the arc and
  // the second starts a straight span. Both take the widths of the vertex that ended segment a.
  push_point(out, PolyVertex{c.first, c.bulge, a_end.start_width, a_end.end_width});
  push_point(out, PolyVertex{c.second, 0, a_end.start_width, a_end.end_width});
  for (std::size_t i = ib + 1; i < nv; ++i) push_point(out, vs[i]);
  if (auto ok = write_vertices(t, e.handle, std::move(out)); !ok) return std::unexpected(ok.error());
  return e.handle;
}

// The caller must have checked that pe is a lightweight polyline and le a line, since both are
// dereferenced without a test. The vertex list is turned so that the joined end is last, edited
// there, and turned back.
std::expected<std::optional<doc::Handle>, EngineError> polyline_and_line(FilletTarget t, const doc::Entity& pe,
                                                                         Vec2 pl_pick, const doc::Entity& le,
                                                                         Vec2 line_pick, bool polyline_first,
                                                                         const ChamferRule* rule, bool trim,
                                                                         double radius) {
  const auto& pl = *pe.kind.get_if<doc::LwPolyline>();
  const auto& line = *le.kind.get_if<doc::Line>();
  const Vec2 la = line.a.xy();
  const Vec2 lb = line.b.xy();
  const auto segs = spans_of(pl);
  const auto k = picked_segment(segs, pl_pick);
  if (!k) return std::unexpected(other("Select a polyline segment."));
  if (pl.closed || (*k != 0 && *k + 1 != segs.size())) {
    return std::unexpected(other("A line fillets or chamfers with an end segment of an open polyline."));
  }
  bool reversed = false;
  // A single segment is an end segment at both ends, so the end nearer the crossing point is
  // joined. Parallel lines leave reversed false and are refused by the intersection further down.
  if (segs.size() == 1) {
    const Vec2 s0 = segs[0].start();
    const Vec2 s1 = segs[0].end();
    if (const auto hit = geom::intersect::line_line_infinite(s0, s1, la, lb)) {
      reversed = s0.dist(hit->p) < s1.dist(hit->p);
    }
  } else {
    reversed = *k == 0;
  }
  std::vector<PolyVertex> vs = reversed ? curves::reverse_vertices(pl.vertices, false) : pl.vertices;
  if (vs.size() < 2) return std::unexpected(other("Select a polyline segment."));
  const std::size_t nv = vs.size();
  // The bulge of the last span is stored on the vertex before the last one.
  if (std::fabs(vs[nv - 2].bulge) > 1e-12) return std::unexpected(other(kStraightOnly));
  const Vec2 q = vs[nv - 2].p;
  const Vec2 e = vs[nv - 1].p;
  const auto hit = geom::intersect::line_line_infinite(q, e, la, lb);
  if (!hit) return std::unexpected(other("Lines are parallel."));
  const Vec2 x = hit->p;
  // Keeps the line end on the picked side of x. With x = (0,0), ends (-2,0) and (6,0) and a pick
  // at (4,0), the products are -8 and 24, so (6,0) stays.
  const Vec2 kept = (la - x).dot(line_pick - x) < (lb - x).dot(line_pick - x) ? lb : la;
  const Side pside = side_toward(x, q);
  const Side lside = side_toward(x, kept);
  auto cut = polyline_first ? corner(x, pside, lside, rule, radius) : corner(x, lside, pside, rule, radius);
  if (!cut) return std::unexpected(cut.error());
  const CornerCut c = polyline_first ? *cut : flipped(*cut);
  if (!trim) return add_loose(t, pe, c);

  // The old end vertex gives way to both cut points and the kept line end, so 3 vertices become 5,
  // or 4 when a zero radius merges the cut points.
  const PolyVertex last = vs.back();
  vs.pop_back();
  push_point(vs, PolyVertex{c.first, c.bulge, last.start_width, last.end_width});
  push_point(vs, PolyVertex{c.second, 0, last.start_width, last.end_width});
  push_point(vs, PolyVertex{kept, 0, last.start_width, last.end_width});
  if (reversed) vs = curves::reverse_vertices(vs, false);
  if (auto ok = write_vertices(t, pe.handle, std::move(vs)); !ok) return std::unexpected(ok.error());
  // The line goes only after the polyline that absorbs it has been written.
  t.w.remove_entity(le.handle);
  return pe.handle;
}

}  // namespace

// The strict comparison keeps the earlier segment on a tie, as when the pick falls on a shared
// vertex. The result is empty only for an empty list.
std::optional<std::size_t> picked_segment(std::span<const geom::Segment> segments, Vec2 p) {
  std::optional<std::size_t> best;
  double best_d = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double d = segment_distance(segments[i], p);
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// Merges a point that coincides with the last one. The kept vertex takes the newer bulge, because
// the newer point is where the next span starts; without this, a cut reaching a segment's end
// would leave a zero-length span.
void push_point(std::vector<PolyVertex>& list, PolyVertex v) {
  if (!list.empty() && list.back().p.dist(v.p) <= 1e-12) {
    list.back().bulge = v.bulge;
    return;
  }
  list.push_back(v);
}

// With neither a rule nor a radius above 1e-12, both amounts stay 0 and both cut points land on x,
// which makes a sharp corner.
std::expected<CornerCut, EngineError> corner(Vec2 x, Side first, Side second, const ChamferRule* rule,
                                             double radius) {
  if (first.u == Vec2{} || second.u == Vec2{}) {
    return std::unexpected(other("The segments meet at a kept end; nothing to cut."));
  }
  double r1 = 0;
  double r2 = 0;
  double bulge = 0;
  if (rule != nullptr) {
    auto d = (*rule)(first.u, second.u);
    if (!d) return std::unexpected(d.error());
    r1 = d->first;
    r2 = d->second;
  } else if (radius > 1e-12) {
    const double theta = std::acos(std::clamp(first.u.dot(second.u), -1.0, 1.0));
    // Sides that fold back on each other or run straight on have no tangent arc of finite, useful
    // size.
    if (theta / 2 < 1e-9 || std::fabs(std::numbers::pi / 2 - theta / 2) < 1e-9) {
      return std::unexpected(other("The segments are parallel or in line."));
    }
    // Tangent length of the arc: at a right angle it equals the radius, and at 60 degrees radius 2
    // takes 2 / tan 30° = 3.46 from each side.
    r1 = r2 = radius / std::tan(theta / 2);
    // phi is the signed turn from arriving along the first side to leaving along the second. First
    // (-1,0) and second (0,1) turn left by 90 degrees, giving tan(22.5°) = 0.414.
    const double phi = std::atan2(-first.u.cross(second.u), -first.u.dot(second.u));
    bulge = std::tan(phi / 4);
  }
  // The tolerance lets a cut use up a whole side. The finiteness tests are needed as well, since
  // NaN passes both comparisons.
  if (r2 > second.length + 1e-9 || r1 > first.length + 1e-9 || !std::isfinite(r1) || !std::isfinite(r2)) {
    return std::unexpected(other(rule != nullptr ? "The chamfer distances are too large." : "Radius is too large."));
  }
  return CornerCut{x + first.u * r1, x + second.u * r2, bulge};
}

std::expected<Handled, EngineError> fillet_pline(FilletTarget t, doc::Handle h1, doc::Handle h2,
                                                 const ChamferRule* rule, bool trim, Vec2 p1, Vec2 p2,
                                                 double radius) {
  const doc::EntityRef r1 = t.w.entity(h1);
  const doc::EntityRef r2 = t.w.entity(h2);
  if (!r1 || !r2) return std::unexpected(other("no such object"));
  // Copies, because the helpers read the old geometry while they modify the entities.
  const doc::Entity first = *r1;
  const doc::Entity second = *r2;
  const bool poly1 = first.kind.get_if<doc::LwPolyline>() != nullptr;
  const bool poly2 = second.kind.get_if<doc::LwPolyline>() != nullptr;
  // With no polyline among the picks, this returns before the lock test and changes nothing.
  if (!poly1 && !poly2) return Handled{};
  if (modify::work::locked(t.w, first) || modify::work::locked(t.w, second)) {
    return std::unexpected(other(modify::work::kLockedObject));
  }
  const auto done = [](std::expected<std::optional<doc::Handle>, EngineError> r) -> std::expected<Handled, EngineError> {
    if (!r) return std::unexpected(r.error());
    return Handled{*r};
  };
  constexpr std::string_view kPairs = "A polyline fillets or chamfers with a line, or with another segment of itself.";
  if (poly1) {
    if (h1 == h2) return done(same_polyline(t, first, rule, trim, p1, p2, radius));
    if (second.kind.get_if<doc::Line>() != nullptr) {
      return done(polyline_and_line(t, first, p1, second, p2, /*polyline_first=*/true, rule, trim, radius));
    }
    return std::unexpected(other(kPairs));
  }
  if (first.kind.get_if<doc::Line>() != nullptr) {
    // The polyline and its pick are passed first although they were picked second; polyline_first
    // = false keeps the distances with the right pick.
    return done(polyline_and_line(t, second, p2, first, p1, /*polyline_first=*/false, rule, trim, radius));
  }
  return std::unexpected(other(kPairs));
}

}  // namespace kavrel::commands::fillet_pline
