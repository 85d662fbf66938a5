// The model-space list patched after an edit: the stores' chunks tell the
// entities an edit rewrote, and only those are drawn again. The chunks
// before the first one rewritten and after the last keep their runs of
// primitives where they are: only the run between is rewritten.
#include "render/patch.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>

#include "base/saturate.hpp"
#include "render/lookups.hpp"
#include "render/space.hpp"

namespace kavrel::render {

namespace {

template <class T>
bool same(const T& a, const T& b) noexcept {
  return &a.get() == &b.get();
}

// Whether everything a model-space list reads besides the entities
// themselves is the very same in both drawings.
bool same_but_model(const doc::Drawing& a, const doc::Drawing& b) noexcept {
  return same(a.header, b.header) && same(a.foreign, b.foreign) && same(a.layers, b.layers) &&
         same(a.linetypes, b.linetypes) && same(a.text_styles, b.text_styles) && same(a.dim_styles, b.dim_styles) &&
         same(a.mleader_styles, b.mleader_styles) && same(a.table_styles, b.table_styles) &&
         same(a.mline_styles, b.mline_styles) && same(a.blocks, b.blocks) &&
         same(a.plot_style_tables, b.plot_style_tables) && same(a.anno_scales, b.anno_scales) &&
         same(a.hidden_objects, b.hidden_objects) && same(a.constraints, b.constraints) &&
         same(a.parametric, b.parametric);
}

using Seen = std::unordered_set<const void*>;
using Chunks = std::span<const Cow<doc::Chunk>>;

// The records of the chunks in draw order.
std::vector<const doc::Entity*> records_of(Chunks chunks) {
  std::vector<const doc::Entity*> out;
  for (const Cow<doc::Chunk>& c : chunks) {
    for (const doc::EntityRef& e : c->entities()) out.push_back(e.get());
  }
  return out;
}

// The records but those in `left_out`, in order.
std::vector<const doc::Entity*> kept(const std::vector<const doc::Entity*>& records, const Seen& left_out) {
  std::vector<const doc::Entity*> out;
  out.reserve(records.size());
  for (const doc::Entity* e : records) {
    if (!left_out.contains(e)) out.push_back(e);
  }
  return out;
}

// The primitives from `at` on are the runs of the chunks' entities in draw
// order (a run may be empty): where those runs end. Only the chunks'
// handles are read, never their records.
std::size_t past_runs(const std::vector<DPrim>& prims, std::size_t at, Chunks chunks) noexcept {
  for (const Cow<doc::Chunk>& c : chunks) {
    for (const std::uint64_t h : c->handles()) {
      while (at < prims.size() && prims[at].owner == h) ++at;
    }
  }
  return at;
}

// The same from the other end: the primitives before `at` end with the
// chunks' runs; where those runs begin.
std::size_t before_runs(const std::vector<DPrim>& prims, std::size_t at, Chunks chunks) noexcept {
  for (auto c = chunks.rbegin(); c != chunks.rend(); ++c) {
    const doc::Chunk::HandleList& handles = (*c)->handles();
    for (auto h = handles.rbegin(); h != handles.rend(); ++h) {
      while (at > 0 && prims[at - 1].owner == *h) --at;
    }
  }
  return at;
}

std::uint64_t entities_in(Chunks chunks) noexcept {
  std::uint64_t n = 0;
  for (const Cow<doc::Chunk>& c : chunks) n += c->size();
  return n;
}

// Puts `with` in place of the elements [from, to): the elements after them
// move once, and not at all when as many come as go.
void splice(std::vector<DPrim>& v, std::size_t from, std::size_t to, const std::vector<DPrim>& with) {
  const std::size_t going = to - from;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(from);
  if (with.size() > going) {
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), with.size() - going, DPrim{});
  } else if (with.size() < going) {
    v.erase(at + static_cast<std::ptrdiff_t>(with.size()), v.begin() + static_cast<std::ptrdiff_t>(to));
  }
  std::copy(with.begin(), with.end(), v.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

std::optional<Patched> patch_model_list(DisplayList& list, const doc::Drawing& before, const doc::Drawing& after,
                                        const BuildOptions& options, std::size_t most) {
  if (list.sheet || list.truncated || list.omitted_copies > 0 || list.cut_texts > 0 || !list.pens.empty() ||
      !list.layer_ids.empty() || !list.texts.empty() || options.plot_styles || options.glyph_records) {
    return std::nullopt;
  }
  if (!same_but_model(before, after)) return std::nullopt;
  // Points sized by the space's extents are sized anew by any edit that
  // moves them.
  if (with_point_view(after, doc::Space::model(), options).point_height != options.point_height) return std::nullopt;
  const doc::EntityStore& was = *before.model;
  const doc::EntityStore& now = *after.model;
  const Chunks was_all(was.chunks()), now_all(now.chunks());
  // A chunk is shared until written, so the chunks both stores begin and
  // end with hold the very same entities in the same order: only those
  // between (the rewritten ones, and any shared ones among them) are looked
  // into.
  std::size_t head = 0;
  while (head < was_all.size() && head < now_all.size() && was_all[head].get() == now_all[head].get()) ++head;
  std::size_t tail = 0;
  while (tail < was_all.size() - head && tail < now_all.size() - head &&
         was_all[was_all.size() - 1 - tail].get() == now_all[now_all.size() - 1 - tail].get()) {
    ++tail;
  }
  const Chunks was_mid = was_all.subspan(head, was_all.size() - head - tail);
  const Chunks now_mid = now_all.subspan(head, now_all.size() - head - tail);
  if (was_mid.empty() && now_mid.empty()) return Patched{};

  // The records of the chunks between: those in both are the same entities
  // (a record is shared until written), the rest changed, came or went.
  const std::vector<const doc::Entity*> went_from = records_of(was_mid);
  const std::vector<const doc::Entity*> came_to = records_of(now_mid);
  const Seen went_set(went_from.begin(), went_from.end()), came_set(came_to.begin(), came_to.end());
  Seen gone, fresh;  // records only the old drawing holds, and only the new one
  std::unordered_set<std::uint64_t> gone_handles;
  for (const doc::Entity* e : went_from) {
    if (!came_set.contains(e)) {
      gone.insert(e);
      gone_handles.insert(e->handle.value);
    }
  }
  for (const doc::Entity* e : came_to) {
    if (!went_set.contains(e)) fresh.insert(e);
  }
  if (gone.size() > most || fresh.size() > most) return std::nullopt;
  // The entities both hold must stand in the same order (a change of draw
  // order moves entities without rewriting them).
  if (kept(went_from, gone) != kept(came_to, fresh)) return std::nullopt;

  // The new and changed entities drawn, in draw order, as one walk of the
  // space draws them.
  BuildOptions opts = options;
  opts.vertex_budget = vertex_budget_for(options, now.size());
  Builder b(after, opts, /*plotting=*/false);
  Ctx ctx = Ctx::top(after, 0);
  std::size_t drawn = 0;
  for (const doc::Entity* e : came_to) {
    if (!fresh.contains(e)) continue;
    ctx.owner = e->handle.value;
    entity(b, ctx, *e);
    ++drawn;
  }
  DisplayList& part = b.list;
  // Only where one walk would have drawn them the same: within the limits,
  // and with the block lists that walk would have kept.
  // A cut text is counted by the whole walk, which a patch cannot keep.
  if (part.truncated || part.omitted_copies > 0 || part.cut_texts > 0) return std::nullopt;
  if (saturating_add(list.vertex_count(), b.room_asked) > opts.vertex_budget ||
      saturating_add(list.vertex_count(), part.vertex_count()) > opts.vertex_budget ||
      saturating_add(list.expanded, part.expanded) > kExpandLimit) {
    return std::nullopt;
  }
  std::uint64_t cached = 0;
  for (const auto& [key, entry] : b.lookups().block_lists) {
    if (entry) cached = saturating_add<std::uint64_t>(cached, entry->list.vertex_count());
  }
  if (cached >= kCacheTotalVertices) return std::nullopt;

  const auto at_points = static_cast<std::uint32_t>(list.points.size());
  const auto at_tris = static_cast<std::uint32_t>(list.tri_points.size());
  const auto at_uses = static_cast<std::uint32_t>(list.glyph_uses.size());
  const auto at_meshes = static_cast<std::uint32_t>(list.glyph_meshes.size());
  const auto at_transforms = static_cast<std::uint32_t>(list.glyph_transforms.size());
  if (std::uint64_t{at_points} + part.points.size() > UINT32_MAX ||
      std::uint64_t{at_tris} + part.tri_points.size() > UINT32_MAX ||
      std::uint64_t{at_uses} + part.glyph_uses.size() > UINT32_MAX) {
    return std::nullopt;
  }

  // The old run of the chunks between, [from, to), found from the nearer
  // end of the list.
  std::size_t from = 0, to = 0;
  if (entities_in(was_all.first(head)) <= entities_in(was_all.last(tail))) {
    from = past_runs(list.prims, 0, was_all.first(head));
    to = past_runs(list.prims, from, was_mid);
  } else {
    to = before_runs(list.prims, list.prims.size(), was_all.last(tail));
    from = before_runs(list.prims, to, was_mid);
  }

  // That run's primitives anew in draw order: each kept entity's run of the
  // old list, each drawn one's run of the part, moved past the old arrays.
  std::vector<DPrim> prims;
  prims.reserve(to - from + part.prims.size());
  std::size_t old_at = from, part_at = 0;
  std::uint64_t glyph_corners = list.glyph_corners;
  const auto run_end = [](const std::vector<DPrim>& v, std::size_t at, std::size_t end) {
    std::size_t next = at;
    while (next < end && v[next].owner == v[at].owner) ++next;
    return next;
  };
  const auto drop_gone = [&] {
    while (old_at < to && gone_handles.contains(list.prims[old_at].owner)) {
      if (list.prims[old_at].kind == PrimKind::Glyph) glyph_corners -= std::min<std::uint64_t>(glyph_corners, list.prims[old_at].count);
      ++old_at;
    }
  };
  for (const doc::Entity* e : came_to) {
    const std::uint64_t h = e->handle.value;
    if (fresh.contains(e)) {
      if (part_at < part.prims.size() && part.prims[part_at].owner == h) {
        const std::size_t end = run_end(part.prims, part_at, part.prims.size());
        for (; part_at < end; ++part_at) {
          DPrim p = part.prims[part_at];
          if (p.kind == PrimKind::Glyph) {
            p.start += at_uses;
          } else {
            p.start += uses_tri_points(p.kind) ? at_tris : at_points;
          }
          prims.push_back(p);
        }
      }
      continue;
    }
    drop_gone();
    if (old_at < to && list.prims[old_at].owner == h) {
      const std::size_t end = run_end(list.prims, old_at, to);
      prims.insert(prims.end(), list.prims.begin() + static_cast<std::ptrdiff_t>(old_at),
                   list.prims.begin() + static_cast<std::ptrdiff_t>(end));
      old_at = end;
    }
  }
  drop_gone();
  // Every old primitive of the run is accounted for and every new one
  // placed, or the list was not the one of `before` (or its owners not in
  // runs).
  if (old_at != to || part_at != part.prims.size()) return std::nullopt;

  Patched out;
  out.drawn = drawn;
  out.removed = gone.size();
  out.vertices = part.points.size() + part.tri_points.size();
  splice(list.prims, from, to, prims);
  list.points.insert(list.points.end(), part.points.begin(), part.points.end());
  list.tri_points.insert(list.tri_points.end(), part.tri_points.begin(), part.tri_points.end());
  for (GlyphUse use : part.glyph_uses) {
    use.mesh += at_meshes;
    use.transform += at_transforms;
    list.glyph_uses.push_back(use);
  }
  list.glyph_meshes.insert(list.glyph_meshes.end(), part.glyph_meshes.begin(), part.glyph_meshes.end());
  list.glyph_transforms.insert(list.glyph_transforms.end(), part.glyph_transforms.begin(), part.glyph_transforms.end());
  list.glyph_corners = saturating_add(glyph_corners, part.glyph_corners);
  if (part.extents.is_valid()) {
    list.extents.extend_finite(part.extents.min);
    list.extents.extend_finite(part.extents.max);
  }
  list.expanded = saturating_add(list.expanded, part.expanded);
  return out;
}

}  // namespace kavrel::render
