// Associative hatch upkeep: after a command, every associative hatch whose
// boundary objects changed is refitted to them; one that can no longer be
// refitted, or was itself changed apart from its boundary, becomes a plain
// hatch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/hatch/hatch.hpp"
#include "doc/extents.hpp"
#include "engine/chunk_memo.hpp"
#include "geom/curve.hpp"
#include "geom/region.hpp"

namespace kavrel::commands::hatch::assoc {

namespace {

// Decides, from a drawing before and after a command, what happens to each associative hatch.
// update() takes the hatches from a memoized scan, rebuilds loops through refill() when a source
// changed, and otherwise checks whether the hatch itself was edited or is new. Both drawings are
// only read: the outcome is a list of replacement hatches and messages for the caller. The memo is
// the one piece of shared state, and warm() can fill it ahead of time.
geom::Bounds2 sources_box(const doc::Drawing& d, std::span<const doc::Handle> sources) {
  geom::Bounds2 box;
  for (doc::Handle h : sources) {
    const doc::EntityRef e = d.entity(h);
    if (!e) continue;
    const geom::Bounds2 b = doc::extents::entity_bounds(d, *e, 0);
    if (b.is_valid()) box = geom::Bounds2::union_(box, b);
  }
  return box;
}

// Maps a coordinate from the old extent to the same relative place in the new one. With p 3, old
// extent 2 to 6 and new extent 10 to 18, the result is 10 + 1/4 * 8 = 12.
double axis_map(double p, double old_min, double old_span, double new_min, double new_span) {
  // A flat old extent would divide by about zero, so the point is only shifted by the move of the
  // minimum. The negated comparison sends a NaN span here too.
  if (!(old_span > 1e-12) || !std::isfinite(new_span)) return p + (new_min - old_min);
  return new_min + (p - old_min) / old_span * new_span;
}

// The flag alone is not enough: a hatch whose loops all lack sources has nothing to follow and is
// left out of the scan.
bool follows_sources(const doc::Entity& e) {
  const doc::Hatch* h = e.kind.get_if<doc::Hatch>();
  return h != nullptr && h->associative &&
         std::any_of(h->loops.begin(), h->loops.end(), [](const doc::HatchLoop& l) { return !l.sources.empty(); });
}

ChunkMemo hatch_memo;

// Every associative hatch of the drawing, model first, then each layout, in
// draw order.
std::vector<doc::EntityRef> associative_hatches(const doc::Drawing& d) {
  return hatch_memo.collect(d, doc::kind_bit(doc::KindId::Hatch), follows_sources);
}

bool has_outer(std::span<const doc::HatchLoop> loops) {
  return std::any_of(loops.begin(), loops.end(), [](const doc::HatchLoop& l) { return l.outer; });
}

// Flag and sources are cleared together, so the result holds no stale links and follows_sources()
// no longer selects it.
void make_plain(doc::Hatch& h) {
  h.associative = false;
  for (doc::HatchLoop& l : h.loops) l.sources.clear();
}

// Some source named an entity before that is gone now or holds other data.
bool boundary_changed(const doc::Hatch& h, const doc::Drawing& before, const doc::Drawing& after) {
  for (const doc::HatchLoop& l : h.loops) {
    for (doc::Handle s : l.sources) {
      const doc::EntityRef b = before.entity(s);
      // A source that did not exist before cannot have changed, so it says nothing either way.
      if (!b) continue;
      const doc::EntityRef a = after.entity(s);
      if (!a) return true;
      // The pointer test is a shortcut for untouched entities. After it only the kind is compared,
      // so a change to an object's common properties does not trigger a refit.
      if (a.get() != b.get() && !(a->kind == b->kind)) return true;
    }
  }
  return false;
}

// True when the hatch kept its loops or merely lost some. With equal counts the loops are compared
// position by position, so reordering them counts as a change; with different counts each current
// loop must equal some old one.
bool only_removed(const doc::Hatch& now, const doc::Hatch& old) {
  if (now.loops.size() == old.loops.size()) {
    for (std::size_t i = 0; i < now.loops.size(); ++i) {
      if (now.loops[i].vertices != old.loops[i].vertices) return false;
    }
    return true;
  }
  // Bounds the pairwise comparison. Above the limit the answer is false, which makes update() turn
  // the hatch plain.
  if (static_cast<std::uint64_t>(now.loops.size()) * old.loops.size() > kMaxMatchWork) return false;
  return std::all_of(now.loops.begin(), now.loops.end(), [&](const doc::HatchLoop& n) {
    return std::any_of(old.loops.begin(), old.loops.end(),
                       [&](const doc::HatchLoop& o) { return o.vertices == n.vertices; });
  });
}

}  // namespace

// Keeps the sources that still exist and are not hatches, in their given order, looking at no more
// than the first kMaxSources.
std::vector<doc::Handle> follow(std::span<const doc::Handle> sources, const doc::Drawing& d) {
  std::vector<doc::Handle> out;
  for (doc::Handle h : sources.subspan(0, std::min(sources.size(), kMaxSources))) {
    const doc::EntityRef e = d.entity(h);
    if (e && e->kind.id() != doc::KindId::Hatch) out.push_back(h);
  }
  return out;
}

std::expected<std::vector<geom::PolyVertex>, Failure> refill(const doc::Drawing& before, const doc::Drawing& after,
                                                             const doc::HatchLoop& loop) {
  const std::vector<doc::Handle> srcs = follow(loop.sources, after);
  if (srcs.empty()) return std::unexpected(Failure::Erased);
  // A single closed source supplies its outline directly, so arcs stay arcs instead of becoming
  // the straight segments of the region search below.
  if (srcs.size() == 1) {
    if (auto exact = closed_loop(after.entity(srcs[0])->kind)) return *exact;
  }
  const geom::Bounds2 box = sources_box(after, srcs);
  if (!box.is_valid()) return std::unexpected(Failure::NoArea);
  // Tolerances scale with the size of the sources. A 30 by 10 box has span 40, giving a flattening
  // tolerance of 0.002 and an eps of 4e-8.
  const double span = box.width() + box.height();
  const double tol = std::max(span, 1e-9) / 20000.0;
  const double eps = std::max(span * 1e-9, 1e-9);
  const double gap = gap_tolerance(after);
  std::vector<std::vector<Vec2>> polys;
  for (doc::Handle h : srcs) {
    for (auto& p : object_polys(after, *after.entity(h), box, tol)) polys.push_back(std::move(p));
  }
  std::optional<std::vector<Vec2>> pts;
  // An outer loop is found again from a point inside its old outline, carried over to the matching
  // place in the new box. This picks the same area when the sources enclose several.
  if (loop.outer) {
    // Measured over the surviving sources only, so that the old and new boxes describe the same
    // set of objects.
    geom::Bounds2 old_box = sources_box(before, srcs);
    if (!old_box.is_valid()) old_box = box;
    const auto own = flatten(loop.vertices, std::max(old_box.width() + old_box.height(), 1e-9) / 20000.0);
    if (auto p = geom::region::interior_point(own)) {
      const Vec2 mapped{axis_map(p->x, old_box.min.x, old_box.width(), box.min.x, box.width()),
                        axis_map(p->y, old_box.min.y, old_box.height(), box.min.y, box.height())};
      pts = geom::region::enclosing_loop_gap(polys, mapped, eps, gap);
    }
  }
  // Used for inner loops, and for outer ones when no interior point or no enclosing loop was
  // found.
  if (!pts) pts = geom::region::outline(polys, eps, gap);
  if (!pts || pts->empty()) return std::unexpected(Failure::NoArea);
  return straight(*pts);
}

namespace {

// Both outlines are flattened at a tolerance from their own size: a fixed one
// cuts the corners of a small circle by more than the area check allows.
double shape_tolerance(std::span<const geom::PolyVertex> a, std::span<const geom::PolyVertex> b) {
  geom::Bounds2 box;
  for (const geom::PolyVertex& v : a) box.extend(v.p);
  for (const geom::PolyVertex& v : b) box.extend(v.p);
  const double span = box.is_valid() ? box.width() + box.height() : 0.0;
  if (!std::isfinite(span)) return 0.001;
  // Two bulged vertices of a circle of radius 0.01 span 0.02, which gives 1e-6 here; the cap of
  // 0.001 applies from a span of 20 upward.
  return std::clamp(span / 20000.0, 1e-9, 0.001);
}

}  // namespace

// Compares box corners and absolute areas of the flattened outlines, so the direction and the
// starting vertex do not matter.
bool same_shape(std::span<const geom::PolyVertex> a, std::span<const geom::PolyVertex> b) {
  const double flat = shape_tolerance(a, b);
  const auto pa = flatten(a, flat);
  const auto pb = flatten(b, flat);
  const geom::Bounds2 ba = geom::Bounds2::from_points(pa);
  const geom::Bounds2 bb = geom::Bounds2::from_points(pb);
  if (!ba.is_valid() || !bb.is_valid()) return false;
  // For a 4 by 5 outline size is 10, so corners may differ by 0.001 and areas by 0.01. The added 1
  // keeps the tolerance above zero for tiny shapes.
  const double size = ba.width() + ba.height() + 1;
  const double tol = size * 0.0001;
  if (ba.min.dist(bb.min) > tol || ba.max.dist(bb.max) > tol) return false;
  return std::abs(std::abs(area_of(pa)) - std::abs(area_of(pb))) <= size * tol;
}

Update update(const doc::Drawing& before, const doc::Drawing& after) {
  Update out;
  std::size_t verified = 0;
  for (const doc::EntityRef& e : associative_hatches(after)) {
    const doc::Hatch* h = e->kind.get_if<doc::Hatch>();
    const doc::EntityRef old_ref = before.entity(e->handle);
    const doc::Hatch* old = old_ref ? old_ref->kind.get_if<doc::Hatch>() : nullptr;
    doc::Hatch next = *h;
    if (boundary_changed(*h, before, after)) {
      // The old drawing tells where the sources used to be. A hatch that was not there before has
      // loops that belong to the new drawing, so that one serves as both.
      const doc::Drawing& base = old != nullptr ? before : after;
      std::vector<doc::HatchLoop> rebuilt;
      std::optional<Failure> stop;
      for (const doc::HatchLoop& l : h->loops) {
        if (l.sources.empty()) {
          rebuilt.push_back(l);
          continue;
        }
        auto v = refill(base, after, l);
        if (v) {
          rebuilt.push_back(doc::HatchLoop{std::move(*v), l.outer, follow(l.sources, after)});
          continue;
        }
        // An erased island just disappears from the hatch, while an erased outer boundary, or a
        // loop that encloses nothing, ends the association.
        if (v.error() == Failure::Erased && !l.outer) continue;
        stop = v.error();
        break;
      }
      if (stop) {
        make_plain(next);
        out.messages.push_back("Hatch " + e->handle.hex() + ": its boundary " +
                               (*stop == Failure::Erased ? "was erased" : "no longer encloses an area") +
                               "; the hatch is no longer associative.");
      } else if (has_outer(rebuilt)) {
        next.loops = std::move(rebuilt);
      } else if (has_outer(h->loops)) {
        make_plain(next);
      } else {
        next.loops = std::move(rebuilt);
      }
    } else if (old_ref && old_ref.get() == e.get()) {
      // The same entity object in both drawings, with its boundary unchanged, needs no further
      // check.
      continue;
    } else if (old == nullptr) {
      // A new hatch is checked against its sources, as it may arrive with links that do not fit
      // its loops. Those beyond kMaxVerified are made plain without the costly refill.
      if (++verified > kMaxVerified) {
        make_plain(next);
      } else {
        for (const doc::HatchLoop& l : h->loops) {
          if (l.sources.empty()) continue;
          auto v = refill(after, after, l);
          if (!v || !same_shape(l.vertices, *v)) {
            make_plain(next);
            break;
          }
        }
      }
    } else if (!only_removed(*h, *old)) {
      // The boundary stayed but the hatch's own loops changed, so they no longer follow the
      // sources. Changing only a property such as the pattern passes this test and keeps the link.
      make_plain(next);
    }
    // Reports real differences only; a refit that gives identical loops produces no entry.
    if (!(next == *h)) out.changed.emplace_back(e->handle, std::move(next));
  }
  return out;
}

// Runs the scan for its effect on the memo and discards the list.
void warm(const doc::Drawing& d) { (void)associative_hatches(d); }

}  // namespace kavrel::commands::hatch::assoc
