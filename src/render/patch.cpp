// The model-space list patched after an edit: the stores' chunks tell the
// entities an edit rewrote, and only those are drawn again.
#include "render/patch.hpp"

#include <algorithm>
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

// The entities of the chunks of `from` that `to` does not hold.
std::vector<const doc::Entity*> entities_of_rewritten(const doc::EntityStore& from, const Seen& to_chunks) {
  std::vector<const doc::Entity*> out;
  for (const Cow<doc::Chunk>& c : from.chunks()) {
    if (to_chunks.contains(c.get())) continue;
    for (const doc::EntityRef& e : c->entities()) out.push_back(e.get());
  }
  return out;
}

// Every entity of the store in draw order, but those in `left_out`.
std::vector<const doc::Entity*> kept_in_order(const doc::EntityStore& store, const Seen& rewritten_chunks,
                                              const Seen& left_out) {
  std::vector<const doc::Entity*> out;
  out.reserve(store.size());
  for (const Cow<doc::Chunk>& c : store.chunks()) {
    const bool look = rewritten_chunks.contains(c.get());
    for (const doc::EntityRef& e : c->entities()) {
      if (!look || !left_out.contains(e.get())) out.push_back(e.get());
    }
  }
  return out;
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
  Seen was_chunks, now_chunks;
  for (const Cow<doc::Chunk>& c : was.chunks()) was_chunks.insert(c.get());
  for (const Cow<doc::Chunk>& c : now.chunks()) now_chunks.insert(c.get());
  // The records of rewritten chunks: those in both are the same entities
  // (a record is shared until written), the rest changed, came or went.
  const std::vector<const doc::Entity*> went_from = entities_of_rewritten(was, now_chunks);
  const std::vector<const doc::Entity*> came_to = entities_of_rewritten(now, was_chunks);
  const Seen went_set(went_from.begin(), went_from.end()), came_set(came_to.begin(), came_to.end());
  Seen gone, fresh;  // records only the old drawing holds, and only the new one
  std::vector<const doc::Entity*> drawn;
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
  Seen was_rewritten, now_rewritten;
  for (const Cow<doc::Chunk>& c : was.chunks()) {
    if (!now_chunks.contains(c.get())) was_rewritten.insert(c.get());
  }
  for (const Cow<doc::Chunk>& c : now.chunks()) {
    if (!was_chunks.contains(c.get())) now_rewritten.insert(c.get());
  }
  // The entities both hold must stand in the same order (a change of draw
  // order moves entities without rewriting them).
  if (kept_in_order(was, was_rewritten, gone) != kept_in_order(now, now_rewritten, fresh)) return std::nullopt;

  // The new and changed entities drawn, in draw order, as one walk of the
  // space draws them.
  BuildOptions opts = options;
  opts.vertex_budget = vertex_budget_for(options, now.size());
  Builder b(after, opts, /*plotting=*/false);
  Ctx ctx = Ctx::top(after, 0);
  for (const Cow<doc::Chunk>& c : now.chunks()) {
    if (!now_rewritten.contains(c.get())) continue;
    for (const doc::EntityRef& e : c->entities()) {
      if (!fresh.contains(e.get())) continue;
      ctx.owner = e->handle.value;
      entity(b, ctx, *e);
      drawn.push_back(e.get());
    }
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

  // The primitives in draw order: each kept entity's run of the old list,
  // each drawn one's run of the part, moved past the old arrays.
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
  std::vector<DPrim> prims;
  prims.reserve(list.prims.size() + part.prims.size());
  std::size_t old_at = 0, part_at = 0;
  std::uint64_t glyph_corners = list.glyph_corners;
  const auto run_end = [](const std::vector<DPrim>& v, std::size_t from) {
    std::size_t to = from;
    while (to < v.size() && v[to].owner == v[from].owner) ++to;
    return to;
  };
  const auto drop_gone = [&] {
    while (old_at < list.prims.size() && gone_handles.contains(list.prims[old_at].owner)) {
      if (list.prims[old_at].kind == PrimKind::Glyph) glyph_corners -= std::min<std::uint64_t>(glyph_corners, list.prims[old_at].count);
      ++old_at;
    }
  };
  for (const Cow<doc::Chunk>& c : now.chunks()) {
    const bool look = now_rewritten.contains(c.get());
    for (const doc::EntityRef& e : c->entities()) {
      const std::uint64_t h = e->handle.value;
      if (look && fresh.contains(e.get())) {
        if (part_at < part.prims.size() && part.prims[part_at].owner == h) {
          const std::size_t end = run_end(part.prims, part_at);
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
      if (old_at < list.prims.size() && list.prims[old_at].owner == h) {
        const std::size_t end = run_end(list.prims, old_at);
        prims.insert(prims.end(), list.prims.begin() + static_cast<std::ptrdiff_t>(old_at),
                     list.prims.begin() + static_cast<std::ptrdiff_t>(end));
        old_at = end;
      }
    }
  }
  drop_gone();
  // Every old primitive is accounted for and every new one placed, or the
  // list was not the one of `before` (or its owners not in runs).
  if (old_at != list.prims.size() || part_at != part.prims.size()) return std::nullopt;

  Patched out;
  out.drawn = drawn.size();
  out.removed = gone.size();
  out.vertices = part.points.size() + part.tri_points.size();
  list.prims = std::move(prims);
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
