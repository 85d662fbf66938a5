// PEDIT's Join: grows an open polyline by the lines, arcs and open
// polylines that touch its free ends, one after another, and erases what it
// used. Objects on locked layers are neither joined nor erased.
#include <algorithm>
#include <cmath>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace {

// An object that may still be joined. Its two end points are kept beside the chain so that the
// repeated search does not have to work them out again.
struct Candidate {
  doc::Handle handle;
  curves::Chain chain;
  geom::Vec2 c0;
  geom::Vec2 c1;
  bool taken = false;
};

std::optional<curves::Chain> candidate_chain(const doc::EntityKind& kind) {
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    // A closed polyline has no free end to attach to.
    if (pl->closed) return std::nullopt;
    return curves::Chain::of(kind);
  }
  if (kind.get_if<doc::Line>() == nullptr && kind.get_if<doc::Arc>() == nullptr) return std::nullopt;
  return curves::Chain::of(kind);
}

}  // namespace

// Returns how many objects were used. Zero is a success that leaves the drawing unchanged, for
// instance when nothing touches the ends.
std::expected<std::size_t, EngineError> pedit_join(Session& s, doc::Handle target,
                                                   std::span<const doc::Handle> handles, double fuzz) {
  auto e = curves::entity(s, target);
  if (!e) return std::unexpected(e.error());
  auto pl = as_lwpoly(e->kind);
  if (!pl) return std::unexpected(other("Select a polyline."));
  if (pl->closed) return std::unexpected(other("Cannot join to a closed polyline."));
  if (curves::is_locked(s, target)) return std::unexpected(other("The object is on a locked layer."));
  doc::LwPolyline open = *pl;
  open.closed = false;
  auto base = curves::Chain::of(open);
  if (!base || base->segments.empty()) return 0;

  std::vector<Candidate> pool;
  pool.reserve(handles.size());
  for (const doc::Handle h : handles) {
    // The target may be in its own list; it would otherwise be joined to itself and then erased.
    if (h == target) continue;
    auto c = curves::entity(s, h);
    // A locked object would be erased by the join: it stays out instead.
    if (!c || curves::is_locked(s, h)) continue;
    auto chain = candidate_chain(c->kind);
    if (!chain || chain->segments.empty()) continue;
    const auto a = chain->start();
    const auto b = chain->end();
    if (!a || !b) continue;
    pool.push_back({h, std::move(*chain), *a, *b});
  }

  // NaN is tested separately because std::max would hand it straight back, and then no points
  // would ever count as near. Zero and negative values are raised to 1e-6.
  const double eps = std::isnan(fuzz) ? 1e-6 : std::max(fuzz, 1e-6);
  const double eps2 = eps * eps;
  const auto near = [eps2](geom::Vec2 a, geom::Vec2 b) { return (a - b).length_sq() <= eps2; };
  // Pieces put in front are kept in reverse order, so both ends grow at the
  // back of a vector.
  std::vector<geom::Segment> front;
  std::vector<geom::Segment> back = std::move(base->segments);
  std::vector<doc::Handle> joined;
  std::size_t first = 0;  // no candidate before it is left
  while (true) {
    // The current free start is at the back of front once something was put there. Until then it
    // is the first segment of back, which is never empty because the base has segments.
    const geom::Vec2 st = front.empty() ? back.front().start() : front.back().start();
    const geom::Vec2 en = back.back().end();
    while (first < pool.size() && pool[first].taken) ++first;
    Candidate* found = nullptr;
    // Every round searches the whole remaining list again, since a piece passed over earlier may
    // touch the new end. With a target from 0 to 1 and candidates 2-3 and 1-2, the second is taken
    // first and then the first one fits.
    for (std::size_t i = first; i < pool.size(); ++i) {
      Candidate& c = pool[i];
      if (c.taken) continue;
      if (near(c.c0, en) || near(c.c1, en) || near(c.c0, st) || near(c.c1, st)) {
        found = &c;
        break;
      }
    }
    if (found == nullptr) break;
    found->taken = true;
    joined.push_back(found->handle);
    const auto& segs = found->chain.segments;
    // The end of the polyline is tried before its start, and a piece that runs the wrong way is
    // reversed so that all segments keep one direction.
    if (near(found->c0, en)) {
      back.insert(back.end(), segs.begin(), segs.end());
    } else if (near(found->c1, en)) {
      const auto rev = found->chain.reversed();
      back.insert(back.end(), rev.segments.begin(), rev.segments.end());
    } else if (near(found->c1, st)) {
      // Inserted last segment first to suit front's reversed order, which leaves the piece's own
      // first segment at the back as the new free start.
      front.insert(front.end(), segs.rbegin(), segs.rend());
    } else {
      const auto rev = found->chain.reversed();
      front.insert(front.end(), rev.segments.rbegin(), rev.segments.rend());
    }
  }
  if (joined.empty()) return 0;

  curves::Chain out;
  out.segments.reserve(front.size() + back.size());
  out.segments.assign(front.rbegin(), front.rend());
  out.segments.insert(out.segments.end(), back.begin(), back.end());
  doc::LwPolyline result;
  result.vertices = out.vertices();
  for (geom::PolyVertex& v : result.vertices) v.start_width = v.end_width = 0;
  // The result closes when its two ends meet within the tolerance, as when two lines complete a
  // triangle with the target. A single segment is never closed.
  result.closed = out.segments.size() > 1 && near(out.segments.front().start(), out.segments.back().end());
  result.const_width = pl->const_width;
  result.elevation = pl->elevation;
  result.plinegen = pl->plinegen;

  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  // The target is rewritten before anything is erased, so if that fails the joined objects are
  // still there.
  auto ok = (*d)->modify_entity(target, [&](doc::Entity& x) { x.kind = std::move(result); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  for (const doc::Handle h : joined) (*d)->remove_entity(h);
  return joined.size();
}

}  // namespace kavrel::commands::reshape
