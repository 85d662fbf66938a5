// Hatch boundary detection: the loops around a picked internal point (the
// region graph over the objects near the pick, widened until a region
// closes), the loops of selected closed objects, and closed polylines along
// the loops for BOUNDARY.
#include <algorithm>
#include <cmath>

#include "commands/hatch/hatch.hpp"
#include "doc/extents.hpp"
#include "doc/shapes.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"
#include "geom/region.hpp"
#include "geom/spline.hpp"

namespace kavrel::commands::hatch {

namespace {

// Turns drawing objects into hatch loops, from a picked point or from given objects. For a point,
// visible objects are flattened to polylines, the region search yields the outer loop and its
// islands, and closed objects inside are then added with their own outlines. For given objects the
// closed outlines are used directly, without a search. Each loop carries the handles it came from,
// which is what lets a hatch follow its boundary later. The tolerance and outline helpers also
// serve the code that refits and edits hatches.
bool search_kind(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::Dimension:
    case doc::KindId::Hatch:
      return false;
    default:
      return true;
  }
}

// Kinds whose open pieces may form an island of the graph.
bool island_kind(const doc::EntityKind& k) {
  switch (k.id()) {
    case doc::KindId::Line:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::LwPolyline:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
      // Closed objects are excluded because loops_at() adds those separately with their exact
      // outline; accepting them here would add the same island twice.
      return !closed_loop(k).has_value();
    default:
      return false;
  }
}

double span_of(const geom::Bounds2& b) { return b.is_valid() ? b.width() + b.height() : 0.0; }

// Edges may coincide, and an invalid box is never inside nor contains anything.
bool box_inside(const geom::Bounds2& inner, const geom::Bounds2& outer) {
  return inner.is_valid() && outer.is_valid() && inner.min.x >= outer.min.x && inner.min.y >= outer.min.y &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y;
}

// The candidate polylines of one search and the object each came from.
struct Pieces {
  // The two vectors run in parallel: handles[i] is the object that produced polys[i], and an
  // object with several polylines repeats its handle. The region search reports indices into
  // polys, so both must grow together.
  std::vector<std::vector<Vec2>> polys;
  std::vector<doc::Handle> handles;
};

void add_object(Pieces& out, const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& space_box,
                double floor) {
  const geom::Bounds2 own = doc::extents::entity_bounds(d, e, 0);
  for (auto& p : object_polys(d, e, space_box, own_tolerance(own, floor))) {
    out.polys.push_back(std::move(p));
    out.handles.push_back(e.handle);
  }
}

}  // namespace

// A variable that is absent, not a number or not finite means no gap is bridged; other values are
// held to 0 through 5000.
double gap_tolerance(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("HPGAPTOL");
  if (v == nullptr) return 0;
  const auto g = v->as_f64();
  if (!g || !std::isfinite(*g)) return 0;
  return std::clamp(*g, 0.0, 5000.0);
}

// Flattens each object by its own size, so a small circle in a huge drawing keeps its form. A 100
// by 100 box gives 0.01, unless floor is larger; an invalid box counts as span 0 and falls back to
// floor.
double own_tolerance(const geom::Bounds2& box, double floor) {
  const double span = span_of(box);
  if (!std::isfinite(span)) return std::max(floor, 1e-9);
  return std::max({span / 20000.0, floor, 1e-9 / 20000.0});
}

// Translates polyline indices to object handles. Out-of-range indices are dropped, and sorting
// before unique removes repeats from objects that gave several polylines.
std::vector<doc::Handle> handles_of(std::span<const doc::Handle> handles, std::span<const std::uint64_t> indices) {
  std::vector<doc::Handle> out;
  for (std::uint64_t i : indices) {
    if (i < handles.size()) out.push_back(handles[i]);
  }
  std::sort(out.begin(), out.end(), [](doc::Handle a, doc::Handle b) { return a.value < b.value; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Gives the outline of an object that is closed by itself, or nothing when it is open or of
// another kind. Circles and polylines keep their arcs; ellipses and splines become straight
// segments.
std::optional<std::vector<geom::PolyVertex>> closed_loop(const doc::EntityKind& kind) {
  if (const auto* c = kind.get_if<doc::Circle>()) {
    const Vec2 ctr{c->center.x, c->center.y};
    // Two vertices at the ends of the horizontal diameter, each with bulge 1 for a half circle,
    // describe the full circle exactly.
    return std::vector<geom::PolyVertex>{{{ctr.x - c->radius, ctr.y}, 1, 0, 0}, {{ctr.x + c->radius, ctr.y}, 1, 0, 0}};
  }
  if (const auto* el = kind.get_if<doc::Ellipse>()) {
    const double sweep = el->end - el->start;
    if (std::isfinite(sweep)) {
      // The sweep is reduced to one turn, and a remainder near 0 or near a full turn counts as
      // closed. A sweep of two turns leaves 0 and passes; a half turn leaves pi and is open.
      double r = std::fmod(sweep, geom::kTau);
      if (r < 0) r += geom::kTau;
      if (!(r <= 1e-9 || std::abs(r - geom::kTau) <= 1e-9)) return std::nullopt;
    }
    geom::Ellipse g{{el->center.x, el->center.y}, {el->major.x, el->major.y}, el->ratio, 0, geom::kTau};
    std::vector<Vec2> pts;
    g.tessellate(pts, 0.001 * Vec2{el->major.x, el->major.y}.length());
    // The last point of a full turn falls on the first, and a loop closes implicitly, so the
    // repeat is dropped.
    if (!pts.empty()) pts.pop_back();
    return straight(pts);
  }
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    if (pl->vertices.empty()) return std::nullopt;
    if (pl->closed) return pl->vertices;
    // A polyline without the closed flag still counts when its ends meet.
    if (pl->vertices.front().p.dist(pl->vertices.back().p) <= 1e-9) return pl->vertices;
    return std::nullopt;
  }
  if (const auto* sp = kind.get_if<geom::Spline>()) {
    if (!sp->closed) return std::nullopt;
    return straight(sp->tessellate(0.001));
  }
  return std::nullopt;
}

std::vector<std::vector<Vec2>> object_polys(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& box,
                                            double tolerance) {
  auto polys = select::hit_polylines(d, e, tolerance);
  const doc::KindId id = e.kind.id();
  if (id != doc::KindId::Ray && id != doc::KindId::XLine) return polys;
  // Unbounded lines need a finite length that reaches across the space. A 100 by 50 box gives 4 *
  // 150 = 600 to each side of the midpoint.
  const double half = box.is_valid() ? 4.0 * std::max(span_of(box), 1.0) : 4.0;
  for (auto& p : polys) {
    if (p.size() != 2) continue;
    // Halving before adding avoids overflow with very large coordinates.
    const Vec2 mid{p[0].x * 0.5 + p[1].x * 0.5, p[0].y * 0.5 + p[1].y * 0.5};
    const Vec2 delta = p[1] - p[0];
    const double len = delta.length();
    // A piece with no usable direction collapses to its midpoint instead of dividing by nearly
    // zero.
    const Vec2 dir = len <= 1e-9 ? Vec2{0, 0} : Vec2{delta.x / len, delta.y / len};
    p = {mid - dir * half, mid + dir * half};
  }
  return polys;
}

// [SECTION] Loops around a point

std::expected<Loops, EngineError> loops_at(const Session& s, Vec2 pick) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Space space = s.space();
  const doc::EntityStore* store = d->space(space);
  const geom::Bounds2 ext = d->extents(space);
  // Empty or infinite extents count as size 0, which leaves the tolerances below at their fixed
  // minimums. For extents of 1000 by 1000, eps is 2e-6.
  const double wh = std::isfinite(span_of(ext)) ? span_of(ext) : 0.0;
  const double eps = std::max(wh * 1e-9, 1e-9);
  const double gap = gap_tolerance(*d);
  if (store == nullptr) return std::unexpected(EngineError::message(std::string(kNotFound)));
  const doc::LayerLookup layers(d->layers);

  // Small spaces are searched whole; large ones through the index, in a
  // window around the pick that widens until the region found lies well
  // inside it (so nothing outside could have cut it), or covers the space.
  const auto index = select::index_for(*d, space);
  std::optional<geom::PickedBoundary> found;
  Pieces pieces;
  // The half width starts at 1/256 of the extents and grows fourfold per round: with a span of
  // 1024 it is 4, then 16, then 64. The second term keeps the window wider than the gap to be
  // bridged.
  double r = std::max(wh / 256.0, 64.0 * eps + gap);
  for (std::size_t round = 0;; ++round) {
    geom::Bounds2 window{{pick.x - r, pick.y - r}, {pick.x + r, pick.y + r}};
    // A whole-space round is the last one, so the limit on widenings also guarantees that the loop
    // ends.
    const bool whole = index == nullptr || round >= kMaxWidenings || !pick.is_finite() ||
                       box_inside(ext.grown(eps), window);
    // Pieces restart each round because the indices in found refer to this exact list; keeping
    // older entries would also duplicate objects.
    pieces = {};
    auto visit = [&](const select::Candidate& c) {
      const doc::Entity& e = *c.entity;
      if (search_kind(e) && d->is_visible(e, layers)) add_object(pieces, *d, e, ext, eps);
      return true;
    };
    if (whole) {
      for (const doc::EntityRef& e : store->iter()) visit(select::Candidate{e.get(), std::nullopt, std::nullopt, e->handle});
    } else {
      (void)select::candidates(*d, space, index.get(), window, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
    }
    found = geom::region::boundary_at_gap(pieces.polys, pick, eps, gap);
    if (whole) break;
    if (found) {
      // The margin leaves room for objects that lie just off the loop but within the gap
      // tolerance.
      const geom::Bounds2 box = geom::Bounds2::from_points(found->outer).grown(gap + 16.0 * eps);
      if (box_inside(box, window)) break;
    }
    r *= 4.0;
  }
  if (!found) return std::unexpected(EngineError::message(std::string(kNotFound)));

  Loops loops;
  doc::HatchLoop outer;
  outer.vertices = straight(found->outer);
  outer.outer = true;
  outer.sources = handles_of(pieces.handles, found->sources);
  loops.push_back(std::move(outer));
  const geom::Bounds2 outer_box = geom::Bounds2::from_points(found->outer);
  const std::vector<Vec2>& outer_pts = found->outer;
  const double outer_area = std::abs(area_of(outer_pts));
  const double on_boundary = 10.0 * eps;
  // The smallest area difference, at least 0.001, at which a closed object counts as different
  // from the outer loop itself.
  const double threshold = 1000.0 * std::max(wh * 1e-9, 1e-6);

  // Closed objects inside the outer loop are islands with their exact shape.
  auto near_vertex = [&](Vec2 p) {
    if (!std::isfinite(on_boundary)) return false;
    return std::any_of(outer_pts.begin(), outer_pts.end(), [&](Vec2 q) { return p.dist(q) <= on_boundary; });
  };
  auto closed_island = [&](const doc::Entity& e) {
    // The outer loop occupies one entry, so this stops once kMaxIslands islands have been added.
    if (loops.size() > geom::region::kMaxIslands || !d->is_visible(e, layers)) return;
    const geom::Bounds2 b = doc::extents::entity_bounds(*d, e, 0);
    // The box test is cheap and rejects most of the work before any outline is flattened.
    if (!box_inside(b, outer_box)) return;
    auto loop = closed_loop(e.kind);
    if (!loop) return;
    const auto pts = flatten(*loop, std::max(eps, 0.001 * b.width()));
    for (const Vec2& p : pts) {
      const bool in = outer_pts.size() >= 3 && inside(p, outer_pts);
      if (!in && !near_vertex(p)) return;
    }
    // Rejects the object that forms the outer loop itself. The negated comparison also rejects a
    // NaN area.
    if (!(std::abs(std::abs(area_of(pts)) - outer_area) >= threshold)) return;
    // An object around the pick cannot be an island, since the picked spot would then be left
    // unfilled.
    if (pts.size() >= 3 && inside(pick, pts)) return;
    doc::HatchLoop island;
    island.vertices = std::move(*loop);
    island.sources = {e.handle};
    loops.push_back(std::move(island));
  };
  if (index == nullptr) {
    for (const doc::EntityRef& e : store->iter()) closed_island(*e);
  } else {
    auto visit = [&](const select::Candidate& c) {
      closed_island(*c.entity);
      return true;
    };
    (void)select::candidates(*d, space, index.get(), outer_box, /*with_unbounded=*/false, /*topmost_first=*/false,
                             visit);
  }

  // Islands the graph found, made of open pieces only.
  for (const geom::Island& isl : found->islands) {
    const auto hs = handles_of(pieces.handles, isl.sources);
    // One closed or vanished source disqualifies the island, as does having no sources at all.
    const bool ok = !hs.empty() && std::all_of(hs.begin(), hs.end(), [&](doc::Handle h) {
      const doc::EntityRef e = d->entity(h);
      return e && island_kind(e->kind);
    });
    if (!ok) continue;
    doc::HatchLoop island;
    island.vertices = straight(isl.points);
    island.sources = hs;
    loops.push_back(std::move(island));
  }
  return loops;
}

// [SECTION] Loops of selected objects

std::expected<Loops, EngineError> loops_from_handles(const Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  Loops loops;
  for (doc::Handle h : handles) {
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    auto loop = closed_loop(e->kind);
    if (!loop) continue;
    doc::HatchLoop l;
    l.vertices = std::move(*loop);
    // The first object that yields a loop becomes the outer one, so the order of the handles
    // matters; missing or open objects before it do not count.
    l.outer = loops.empty();
    l.sources = {h};
    loops.push_back(std::move(l));
  }
  if (loops.empty()) return std::unexpected(EngineError::message(std::string(kNoClosed)));
  return loops;
}

std::expected<std::vector<doc::Handle>, EngineError> boundary_at(Session& s, Vec2 pick) {
  auto loops = loops_at(s, pick);
  if (!loops) return std::unexpected(loops.error());
  std::vector<doc::Handle> out;
  // Islands become polylines too, each with the loop's arcs and marked closed. The outer loop
  // comes first in the returned handles, as in loops_at().
  for (doc::HatchLoop& l : *loops) {
    doc::LwPolyline pl;
    pl.vertices = std::move(l.vertices);
    pl.closed = true;
    auto h = s.add_entity(std::move(pl));
    if (!h) return std::unexpected(h.error());
    out.push_back(*h);
  }
  return out;
}

}  // namespace kavrel::commands::hatch
