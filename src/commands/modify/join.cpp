// JOIN: objects that meet end to end made into one. Splines and ellipses go
// to the curve join; lines, arcs and open polylines become one new polyline
// in the space of the first object.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_set>

#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/work.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::Handle;
using geom::Segment;
using geom::Vec2;

// One segment of the chain search with the object it came from. An open polyline contributes
// several segments under one owner, which is how polyline_join later tells whether the whole
// object was used.
struct Owned {
  Segment seg;
  Handle owner;
};

// Appends the segments of a line, an arc or an open polyline in plan view. Closed polylines and
// other kinds add nothing, so they can never be joined or removed.
void pool_of(const doc::Entity& e, std::vector<Owned>& pool) {
  if (const auto* l = e.kind.get_if<doc::Line>()) {
    pool.push_back({Segment{geom::Line{{l->a.x, l->a.y}, {l->b.x, l->b.y}}}, e.handle});
  } else if (const auto* a = e.kind.get_if<doc::Arc>()) {
    const geom::Arc arc{{a->center.x, a->center.y}, std::fabs(a->radius), geom::norm_angle(a->start),
                        geom::norm_angle(a->end)};
    pool.push_back({Segment{geom::DirectedArc{arc, true}}, e.handle});
  } else if (const auto* lw = e.kind.get_if<doc::LwPolyline>(); lw != nullptr && !lw->closed) {
    for (auto& seg : geom::Polyline{lw->vertices, false}.segments()) pool.push_back({std::move(seg), e.handle});
  }
}

// An arc keeps its start and end angles; flipping the direction flag is enough to swap the ends of
// travel.
Segment reversed(const Segment& seg) {
  if (const auto* l = seg.line()) return Segment{geom::Line{l->end, l->start}};
  geom::DirectedArc a = *seg.arc();
  a.ccw = !a.ccw;
  return Segment{a};
}

// The bulge is the tangent of a quarter of the sweep, negative for clockwise travel: a half circle
// gives 1, a quarter circle about 0.414. As in the length helpers, a sweep of 1e-9 or less counts
// as a full turn.
double bulge_of(const Segment& seg) {
  const auto* da = seg.arc();
  if (da == nullptr) return 0;
  const double sw0 = geom::norm_angle(da->arc.end - da->arc.start);
  const double sweep = sw0 > 1e-9 ? sw0 : 2 * std::numbers::pi;
  const double b = std::tan(sweep / 4);
  return da->ccw ? b : -b;
}

std::expected<Handle, EngineError> polyline_join(Session& s, std::span<const Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  std::optional<doc::Common> common;
  std::optional<doc::Space> space;
  std::vector<Owned> pool;
  std::vector<Handle> selected;
  std::unordered_set<Handle> seen;
  for (const Handle h : handles) {
    // A handle given twice would put the same segments in the pool twice, and the object could
    // then be chained to itself.
    if (!seen.insert(h).second) continue;
    const doc::EntityRef e = current->entity(h);
    if (!e) continue;
    const auto where = current->space_of(h);
    // The first object found in the drawing settles the properties and the space of the result.
    if (!common) {
      common = e->common;
      space = where;
    }
    // The result lives in one space; a locked source is never taken.
    if (where != space || work::locked(*current, *e)) continue;
    selected.push_back(h);
    pool_of(*e, pool);
  }
  if (pool.size() < 2) return std::unexpected(reshape::other("Select at least two objects to join."));
  std::vector<std::pair<Vec2, Vec2>> ends;
  ends.reserve(pool.size());
  // ends[i] belongs to pool[i], so the indices that grow_chain returns address the pool directly.
  for (const auto& o : pool) ends.emplace_back(o.seg.start(), o.seg.end());
  const curve_edits::ChainGrowth g = curve_edits::grow_chain(ends);
  if (g.links.size() < 2) return std::unexpected(reshape::other("Objects are not connected."));
  std::unordered_set<Handle> owners;
  for (const std::size_t i : g.joined) owners.insert(pool[i].owner);
  // Sources are removed whole. If one segment of a polyline were in the chain and another were
  // not, the second would vanish with its owner, so the join is refused.
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (!g.taken[i] && owners.contains(pool[i].owner)) {
      return std::unexpected(reshape::other("Only part of a polyline connects; join it whole or explode it first."));
    }
  }
  std::vector<Segment> chain;
  chain.reserve(g.links.size());
  // Segments the chain runs through backwards are turned, so that each one starts where the
  // previous one ended.
  for (const auto& link : g.links) chain.push_back(link.reversed ? reversed(pool[link.index].seg) : pool[link.index].seg);
  doc::LwPolyline pl;
  pl.closed = chain.front().start().dist(chain.back().end()) <= 1e-6;
  pl.vertices.reserve(chain.size() + 1);
  // Each vertex carries the bulge of the segment that leaves it. Three lines in a row give three
  // starts plus the final end; four lines round a square give four vertices and the closed flag,
  // since the last segment runs back to the first vertex.
  for (const auto& seg : chain) pl.vertices.push_back(geom::PolyVertex{seg.start(), bulge_of(seg), 0, 0});
  if (!pl.closed) pl.vertices.push_back(geom::PolyVertex{chain.back().end(), 0, 0, 0});

  doc::Drawing w = *current;
  for (const Handle h : selected) {
    // Selected objects that the chain did not reach stay in the drawing.
    if (owners.contains(h)) w.remove_entity(h);
  }
  auto made = work::push(w, *space, doc::Entity{std::move(pl), *common, {}});
  if (!made) return std::unexpected(made.error());
  if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  // The old selection may hold handles that were just removed.
  s.set_selection({});
  return *made;
}

}  // namespace

std::expected<Handle, EngineError> join(Session& s, std::span<const Handle> handles) {
  // An error from the curve join ends the command; an empty result means it did not take these
  // objects, and the polyline join gets them.
  auto curves = curve_edits::join_curves(s, handles);
  if (!curves) return std::unexpected(curves.error());
  if (*curves) return **curves;
  return polyline_join(s, handles);
}

Run run_join(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto h = join(s, *targets);
  if (!h) return std::unexpected(h.error());
  return draw::added(*h);
}

}  // namespace kavrel::commands::modify
