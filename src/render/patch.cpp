// The model-space list patched after an edit: the stores' chunks tell the
// entities an edit rewrote, and only those are drawn again. The chunks
// before the first one rewritten and after the last keep their runs of
// primitives where they are: only the run between is rewritten.
#include "render/patch.hpp"

#include <algorithm>
#include <span>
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

using Chunks = std::span<const Cow<doc::Chunk>>;

// A walk over the records of a run of chunks, in draw order, reading only
// the chunks' lists (record pointers and handles), never the records.
class RecordWalk {
 public:
  explicit RecordWalk(Chunks chunks) noexcept : chunks_(chunks) { settle(); }
  bool done() const noexcept { return chunk_ == chunks_.size(); }
  const doc::EntityRef& ref() const noexcept { return chunks_[chunk_]->entities()[slot_]; }
  const doc::Entity* record() const noexcept { return ref().get(); }
  std::uint64_t handle() const noexcept { return chunks_[chunk_]->handles()[slot_]; }
  void next() noexcept {
    ++slot_;
    settle();
  }

 private:
  // Past the chunks that are done (an empty one among them).
  void settle() noexcept {
    while (chunk_ < chunks_.size() && slot_ == chunks_[chunk_]->size()) {
      ++chunk_;
      slot_ = 0;
    }
  }
  Chunks chunks_;
  std::size_t chunk_ = 0;
  std::size_t slot_ = 0;
};

// Whether `store` holds the very record `e` (under its handle).
bool store_holds(const doc::EntityStore& store, const doc::Entity* e, std::uint64_t handle) {
  return store.get(doc::Handle{handle}).get() == e;
}

// The records of the chunks between that only the old store holds (gone:
// erased or replaced) and only the new one (fresh: added or replacements),
// as their positions among those chunks' records, in order.
struct RunChanges {
  std::vector<std::size_t> gone;
  std::vector<std::size_t> fresh;
  std::size_t compared = 0;
  bool reordered = false;  // records both hold stand in another order
  bool too_many = false;   // more than the limit came or went: the walk stopped there
};

// One walk over both runs of records side by side. Records both stores
// hold stand in the same order (or the walk says they do not), so the
// walk keeps them in step: the same record is kept, the same handle under
// another record was replaced, and only where neither holds is the index
// asked which side holds what (an erasure, an addition). It stops as soon
// as more than `most` records came or went.
RunChanges compare_runs(Chunks was_mid, Chunks now_mid, const doc::EntityStore& was, const doc::EntityStore& now,
                     std::size_t most) {
  RunChanges out;
  RecordWalk a(was_mid), b(now_mid);
  std::size_t i = 0, j = 0;
  const auto gone = [&] {
    out.gone.push_back(i++);
    a.next();
  };
  const auto fresh = [&] {
    out.fresh.push_back(j++);
    b.next();
  };
  while (!a.done() || !b.done()) {
    if (out.gone.size() > most || out.fresh.size() > most) {
      out.too_many = true;
      return out;
    }
    ++out.compared;
    if (!a.done() && !b.done()) {
      if (a.record() == b.record()) {
        a.next();
        b.next();
        ++i;
        ++j;
        continue;
      }
      if (a.handle() == b.handle()) {
        gone();
        fresh();
        continue;
      }
    }
    if (!a.done() && !store_holds(now, a.record(), a.handle())) {
      gone();
      continue;
    }
    if (!b.done() && !store_holds(was, b.record(), b.handle())) {
      fresh();
      continue;
    }
    // Both records are in both stores, here out of step: the draw order
    // changed.
    out.reordered = true;
    return out;
  }
  if (out.gone.size() > most || out.fresh.size() > most) out.too_many = true;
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

bool same_prim(const DPrim& a, const DPrim& b) noexcept {
  return a.owner == b.owner && a.width == b.width && a.start == b.start && a.count == b.count && a.rgb == b.rgb &&
         a.kind == b.kind && a.contrast == b.contrast;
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

Patched patch_model_list(DisplayList& list, const doc::Drawing& before, const doc::Drawing& after,
                         const BuildOptions& options, std::size_t most) {
  const Patched refused{};
  if (list.sheet || list.truncated || list.omitted_copies > 0 || list.cut_texts > 0 || !list.pens.empty() ||
      !list.layer_ids.empty() || !list.texts.empty() || options.plot_styles || options.glyph_records) {
    return refused;
  }
  if (!same_but_model(before, after)) return refused;
  // Points sized by the space's extents are sized anew by any edit that
  // moves them.
  if (with_point_view(after, doc::Space::model(), options).point_height != options.point_height) return refused;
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
  Patched out;
  out.status = PatchStatus::Patched;
  if (was_mid.empty() && now_mid.empty()) return out;

  // As many more records come as go, or go as come: past the limit, that
  // is known from the chunks' counts alone.
  const std::uint64_t was_count = entities_in(was_mid), now_count = entities_in(now_mid);
  if (std::max(was_count, now_count) - std::min(was_count, now_count) > most) {
    return Patched{.status = PatchStatus::TooMany};
  }
  // The records of the chunks between: those in both are the same entities
  // (a record is shared until written), the rest changed, came or went.
  const RunChanges changes = compare_runs(was_mid, now_mid, was, now, most);
  if (changes.too_many) return Patched{.status = PatchStatus::TooMany, .compared = changes.compared};
  // The entities both hold must stand in the same order (a change of draw
  // order moves entities without rewriting them).
  if (changes.reordered) return Patched{.compared = changes.compared};

  // The new and changed entities drawn, in draw order, as one walk of the
  // space draws them.
  BuildOptions opts = options;
  opts.vertex_budget = vertex_budget_for(options, now.size());
  Builder b(after, opts, /*plotting=*/false);
  Ctx ctx = Ctx::top(after, 0);
  std::vector<std::uint64_t> fresh_handles;  // in draw order
  fresh_handles.reserve(changes.fresh.size());
  {
    RecordWalk r(now_mid);
    std::size_t j = 0;
    for (const std::size_t at : changes.fresh) {
      for (; j < at; ++j) r.next();
      const doc::Entity& e = *r.record();
      ctx.owner = e.handle.value;
      entity(b, ctx, e);
      fresh_handles.push_back(e.handle.value);
    }
  }
  DisplayList& part = b.list;
  const Patched unfit{.compared = changes.compared, .drawn = fresh_handles.size()};
  // Only where one walk would have drawn them the same: within the limits,
  // and with the block lists that walk would have kept.
  // A cut text is counted by the whole walk, which a patch cannot keep.
  if (part.truncated || part.omitted_copies > 0 || part.cut_texts > 0) return unfit;
  if (saturating_add(list.vertex_count(), b.room_asked) > opts.vertex_budget ||
      saturating_add(list.vertex_count(), part.vertex_count()) > opts.vertex_budget ||
      saturating_add(list.expanded, part.expanded) > kExpandLimit) {
    return unfit;
  }
  std::uint64_t cached = 0;
  for (const auto& [key, entry] : b.lookups().block_lists) {
    if (entry) cached = saturating_add<std::uint64_t>(cached, entry->list.vertex_count());
  }
  if (cached >= kCacheTotalVertices) return unfit;

  const auto at_points = static_cast<std::uint32_t>(list.points.size());
  const auto at_tris = static_cast<std::uint32_t>(list.tri_points.size());
  const auto at_uses = static_cast<std::uint32_t>(list.glyph_uses.size());
  const auto at_meshes = static_cast<std::uint32_t>(list.glyph_meshes.size());
  const auto at_transforms = static_cast<std::uint32_t>(list.glyph_transforms.size());
  if (std::uint64_t{at_points} + part.points.size() > UINT32_MAX ||
      std::uint64_t{at_tris} + part.tri_points.size() > UINT32_MAX ||
      std::uint64_t{at_uses} + part.glyph_uses.size() > UINT32_MAX) {
    return unfit;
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
  // old list, each drawn one's run of the part, moved past the old arrays;
  // the runs of the records gone are passed over.
  std::vector<DPrim> prims;
  prims.reserve(to - from - std::min(to - from, changes.gone.size()) + part.prims.size());
  std::size_t old_at = from, part_at = 0;
  std::uint64_t glyph_corners = list.glyph_corners;
  const auto run_end = [](const std::vector<DPrim>& v, std::size_t at, std::size_t end, std::uint64_t owner) {
    while (at < end && v[at].owner == owner) ++at;
    return at;
  };
  RecordWalk old_records(was_mid), new_records(now_mid);
  std::size_t old_i = 0, gone_k = 0, new_j = 0, fresh_k = 0;
  // Passes over the old records that went before the next kept one.
  const auto drop_gone = [&] {
    while (gone_k < changes.gone.size() && changes.gone[gone_k] == old_i) {
      const std::size_t end = run_end(list.prims, old_at, to, old_records.handle());
      for (; old_at < end; ++old_at) {
        if (list.prims[old_at].kind == PrimKind::Glyph) {
          glyph_corners -= std::min<std::uint64_t>(glyph_corners, list.prims[old_at].count);
        }
      }
      ++gone_k;
      ++old_i;
      old_records.next();
    }
  };
  for (; !new_records.done(); new_records.next(), ++new_j) {
    const std::uint64_t h = new_records.handle();
    if (fresh_k < changes.fresh.size() && changes.fresh[fresh_k] == new_j) {
      ++fresh_k;
      const std::size_t end = run_end(part.prims, part_at, part.prims.size(), h);
      for (; part_at < end; ++part_at) {
        DPrim p = part.prims[part_at];
        if (p.kind == PrimKind::Glyph) {
          p.start += at_uses;
        } else {
          p.start += uses_tri_points(p.kind) ? at_tris : at_points;
        }
        prims.push_back(p);
      }
      continue;
    }
    drop_gone();
    // Kept: the very record the old run holds next.
    if (old_records.done() || old_records.record() != new_records.record()) return unfit;
    const std::size_t end = run_end(list.prims, old_at, to, h);
    prims.insert(prims.end(), list.prims.begin() + static_cast<std::ptrdiff_t>(old_at),
                 list.prims.begin() + static_cast<std::ptrdiff_t>(end));
    old_at = end;
    ++old_i;
    old_records.next();
  }
  drop_gone();
  // Every old primitive of the run is accounted for and every new one
  // placed, or the list was not the one of `before` (or its owners not in
  // runs).
  if (old_at != to || part_at != part.prims.size() || !old_records.done()) return unfit;

  out.compared = changes.compared;
  out.drawn = fresh_handles.size();
  out.removed = changes.gone.size();
  out.vertices = part.points.size() + part.tri_points.size();
  // The stretch that changed: the kept runs it begins and ends with are
  // the old primitives as they were.
  std::size_t lead = 0, trail = 0;
  const std::size_t shorter = std::min(to - from, prims.size());
  while (lead < shorter && same_prim(prims[lead], list.prims[from + lead])) ++lead;
  while (trail < shorter - lead && same_prim(prims[prims.size() - 1 - trail], list.prims[to - 1 - trail])) ++trail;
  out.first = from + lead;
  out.was = to - from - lead - trail;
  out.now = prims.size() - lead - trail;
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
