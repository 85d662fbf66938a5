// Space and entity-list builds, point reference heights and the per-entity
// step (hidden objects, layer ids of plotting builds).
#include "render/space.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "base/memory.hpp"
#include "base/parallel.hpp"
#include "base/saturate.hpp"
#include "doc/hatch.hpp"
#include "doc/layout.hpp"
#include "doc/plot_style.hpp"
#include "render/dispatch.hpp"
#include "render/lookups.hpp"
#include "render/pen.hpp"
#include "render/room.hpp"
#include "render/viewport.hpp"

namespace kavrel::render {
namespace {

bool has_point(std::span<const doc::Entity> es) {
  return std::any_of(es.begin(), es.end(), [](const doc::Entity& e) { return e.kind.id() == doc::KindId::Point; });
}

// Room for one primitive and two vertices an entity (a line), the common
// case, in huge pages where the arrays are large: a fresh process pays for
// every new page, and far less for one of 2 MiB than for 512 of 4 KiB. The
// room is backed in one call: the walk fills it, and small pages faulted in
// one by one cost several times their clearing.
void reserve_for_lines(DisplayList& l, std::size_t entities) {
  const auto reserve = [](auto& v, std::size_t n) {
    const std::size_t had = v.capacity();
    v.reserve(n);
    if (v.capacity() == had) return;
    const std::size_t bytes = v.capacity() * sizeof(v[0]);
    advise_huge_pages(v.data(), bytes);
    populate_now(v.data(), bytes);
  };
  reserve(l.prims, entities);
  reserve(l.points, 2 * entities);
}

// Room for `n` elements, backed for the `expected` ones.
template <class T>
void room_for(std::vector<T>& v, std::size_t n, std::size_t expected) {
  if (n <= v.capacity()) return;
  move_to_room(v, n, expected);
}

// Entities walked before the list's room is made at their pace, and the
// fewest a walk needs for that step.
constexpr std::size_t kPaceShare = 64;
constexpr std::size_t kPaceFrom = 64 * 1024;
// Lines' room per entity reserved for the walk up to that step: more than
// most drawings take, and still a sixteenth of the room for all.
constexpr std::size_t kPaceLines = 4;

// Room for the whole list at the pace of the first `done` of `total`
// entities, an eighth more, within the vertex budget and 32 elements an
// entity (a walk whose first part is far heavier than the rest reserves no
// more; the builder grows the arrays past it as before). A list that
// outgrows the room made for lines (dashed linetypes, texts, hatches, glyphs
// held by reference) is then copied once while small, instead of
// growing fourfold into fresh memory and again to its end: a first build
// pays for every new page it touches.
void room_at_pace(DisplayList& l, std::size_t done, std::size_t total, std::uint64_t budget) {
  const double pace = static_cast<double>(total) / static_cast<double>(done);
  const std::uint64_t most = std::min<std::uint64_t>(budget, std::uint64_t{32} * total);
  const auto at = [&](std::size_t filled, double share) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(saturating_cast<std::uint64_t>(static_cast<double>(filled) * share), most));
  };
  // Backed at the pace itself, the eighth more left to first touches.
  const auto room = [&](auto& v) { room_for(v, at(v.size(), pace * 1.125), at(v.size(), pace)); };
  room(l.prims);
  room(l.points);
  room(l.tri_points);
  room(l.glyph_uses);
}

template <class Range, class Get>
DisplayList build_list(const doc::Drawing& drawing, const Range& entities, bool points, const BuildOptions& options,
                       Get get) {
  BuildOptions opts = points ? with_point_view(drawing, doc::Space::model(), options) : options;
  opts.vertex_budget = vertex_budget_for(opts, entities.size());
  Builder b(drawing, opts, /*plotting=*/false);
  reserve_for_lines(b.list, entities.size());
  b.top_total = entities.size();
  Ctx ctx = Ctx::top(drawing, 0);
  for (const auto& item : entities) {
    const doc::Entity& e = get(item);
    ctx.owner = e.handle.value;
    entity(b, ctx, e);
    ++b.top_done;
  }
  return std::move(b.list);
}

template <class T>
void reuse(std::vector<T>& into, std::vector<T>& from) {
  into = std::move(from);
  into.clear();
}

// The old list's arrays are reused: a canvas rebuilding a large drawing then
// touches no fresh memory.
void reuse_arrays(Builder& b, DisplayList& out) {
  reuse(b.list.prims, out.prims);
  reuse(b.list.points, out.points);
  reuse(b.list.tri_points, out.tri_points);
  reuse(b.list.glyph_uses, out.glyph_uses);
  reuse(b.list.layer_ids, out.layer_ids);
}

// [SECTION] Model space on several threads

// Pieces per thread: texts and block references cost far more than lines,
// so threads that finish early take further pieces.
constexpr std::size_t kPiecesPerThread = 4;

// One run of model-space entities (positions in draw order) and the list
// its own builder made of it.
struct Piece {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::optional<Builder> builder;
};

// Draws the entities at positions [from, to) of the store; `starts` holds
// the position of each chunk's first entity.
void draw_run(Builder& b, Ctx& ctx, const doc::EntityStore& store, const std::vector<std::uint64_t>& starts,
              std::uint64_t from, std::uint64_t to) {
  const auto& chunks = store.chunks();
  std::size_t c = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
  std::uint64_t at = from;
  for (; c < chunks.size() && at < to; ++c) {
    const auto& refs = chunks[c]->entities();
    for (std::size_t i = static_cast<std::size_t>(at - starts[c]); i < refs.size() && at < to; ++i, ++at) {
      // The walk waits on memory: the record a few steps on is asked for now.
      if (i + 16 < refs.size()) prefetch_line(&refs[i + 16]->handle);
      const doc::Entity& e = *refs[i];
      ctx.owner = e.handle.value;
      entity(b, ctx, e);
      ++b.top_done;
    }
  }
}

// Whether one builder walking the pieces in order would have made exactly
// their joined lists: no piece ran out of room or expansions, each piece's
// requests for room still fit after the vertices of the pieces before it,
// and every block list a piece kept would have been kept by one walk too.
bool same_as_one_walk(const std::vector<Piece>& pieces, std::uint64_t budget) {
  std::uint64_t vertices = 0, expanded = 0;
  std::unordered_map<std::string_view, std::uint64_t> kept;
  for (const Piece& p : pieces) {
    const DisplayList& l = p.builder->list;
    if (l.truncated) return false;
    if (p.builder->room_asked > 0 && saturating_add(vertices, p.builder->room_asked) > budget) return false;
    vertices = saturating_add<std::uint64_t>(vertices, l.vertex_count());
    expanded = saturating_add(expanded, l.expanded);
    for (const auto& [key, entry] : p.builder->lookups().block_lists) {
      if (entry) kept.try_emplace(key, entry->list.vertex_count());
    }
  }
  if (expanded > kExpandLimit) return false;
  std::uint64_t cached = 0;
  for (const auto& [key, n] : kept) cached = saturating_add(cached, n);
  return cached < kCacheTotalVertices;
}

// Room left past a joined array for what patches of the list add later
// (an edit of a few entities adds a few elements): a share of it, and at
// least a few. Without it the first patch would copy the whole array into
// fresh memory.
constexpr std::size_t kPatchRoomShare = 256;
constexpr std::size_t kPatchRoomLeast = 256;

template <class T>
void size_for_join(std::vector<T>& v, std::size_t n) {
  v.reserve(n + n / kPatchRoomShare + kPatchRoomLeast);
  // Fresh memory is backed on several threads, not page by page on one.
  populate_in_parallel(v.data(), v.capacity() * sizeof(T));
  v.resize(n);
}

// Appends the pieces' lists to `out` in order, each primitive's run moved by
// the vertices before it and each glyph use by the uses, meshes and frames
// before it; each piece is copied on its own thread.
void join(DisplayList& out, std::vector<Piece>& pieces) {
  struct At {
    std::size_t prims = 0, points = 0, tri_points = 0, uses = 0, meshes = 0, transforms = 0;
  };
  std::vector<At> at(pieces.size() + 1);
  at[0] = At{out.prims.size(),      out.points.size(),       out.tri_points.size(),
             out.glyph_uses.size(), out.glyph_meshes.size(), out.glyph_transforms.size()};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const DisplayList& l = pieces[k].builder->list;
    at[k + 1] = At{at[k].prims + l.prims.size(),           at[k].points + l.points.size(),
                   at[k].tri_points + l.tri_points.size(), at[k].uses + l.glyph_uses.size(),
                   at[k].meshes + l.glyph_meshes.size(),   at[k].transforms + l.glyph_transforms.size()};
  }
  size_for_join(out.prims, at.back().prims);
  size_for_join(out.points, at.back().points);
  size_for_join(out.tri_points, at.back().tri_points);
  size_for_join(out.glyph_uses, at.back().uses);
  // The meshes and frames are few: joined here, not on the threads.
  out.glyph_meshes.reserve(at.back().meshes);
  out.glyph_transforms.reserve(at.back().transforms);
  for (Piece& p : pieces) {
    DisplayList& l = p.builder->list;
    out.glyph_meshes.insert(out.glyph_meshes.end(), l.glyph_meshes.begin(), l.glyph_meshes.end());
    out.glyph_transforms.insert(out.glyph_transforms.end(), l.glyph_transforms.begin(), l.glyph_transforms.end());
    out.glyph_corners = saturating_add(out.glyph_corners, l.glyph_corners);
    l.glyph_meshes = {};
    l.glyph_transforms = {};
  }
  run_parts(pieces.size(), [&](std::size_t k) {
    DisplayList& l = pieces[k].builder->list;
    const auto at_points = static_cast<std::uint32_t>(at[k].points);
    const auto at_tris = static_cast<std::uint32_t>(at[k].tri_points);
    const auto at_uses = static_cast<std::uint32_t>(at[k].uses);
    DPrim* to = out.prims.data() + at[k].prims;
    for (DPrim prim : l.prims) {
      if (prim.kind == PrimKind::Glyph) {
        prim.start += at_uses;
      } else {
        prim.start += uses_tri_points(prim.kind) ? at_tris : at_points;
      }
      *to++ = prim;
    }
    std::copy(l.points.begin(), l.points.end(), out.points.begin() + static_cast<std::ptrdiff_t>(at[k].points));
    std::copy(l.tri_points.begin(), l.tri_points.end(),
              out.tri_points.begin() + static_cast<std::ptrdiff_t>(at[k].tri_points));
    const auto at_meshes = static_cast<std::uint32_t>(at[k].meshes);
    const auto at_transforms = static_cast<std::uint32_t>(at[k].transforms);
    GlyphUse* use_to = out.glyph_uses.data() + at[k].uses;
    for (GlyphUse use : l.glyph_uses) {
      use.mesh += at_meshes;
      use.transform += at_transforms;
      *use_to++ = use;
    }
    // Each piece's memory goes as soon as it is copied.
    l.prims = {};
    l.points = {};
    l.tri_points = {};
    l.glyph_uses = {};
  }, usable_cpus());
  for (Piece& p : pieces) {
    const DisplayList& l = p.builder->list;
    if (l.extents.is_valid()) {
      out.extents.extend_finite(l.extents.min);
      out.extents.extend_finite(l.extents.max);
    }
    out.expanded = saturating_add(out.expanded, l.expanded);
    out.omitted_copies = saturating_add(out.omitted_copies, l.omitted_copies);
    out.cut_texts = saturating_add(out.cut_texts, l.cut_texts);
    out.cut_polylines = saturating_add(out.cut_polylines, l.cut_polylines);
  }
}

// The model space drawn into `b` on several threads; false (and `b`
// untouched) when the joined list could differ from one walk's.
bool model_in_parallel(Builder& b, const doc::Drawing& drawing, const doc::EntityStore& store) {
  const std::uint64_t count = store.size();
  const std::size_t threads = usable_cpus();
  if (threads < 2) return false;
  const std::uint64_t wanted = std::min<std::uint64_t>(count, threads * kPiecesPerThread);
  std::vector<Piece> pieces(static_cast<std::size_t>(wanted));
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    pieces[k].from = count * k / wanted;
    pieces[k].to = count * (k + 1) / wanted;
  }
  std::vector<std::uint64_t> starts;
  starts.reserve(store.chunks().size());
  std::uint64_t position = 0;
  for (const auto& chunk : store.chunks()) {
    starts.push_back(position);
    position += chunk->size();
  }
  if (position != count) return false;

  // After a failure the pieces not yet begun are left: it is passed on.
  std::atomic<bool> failed{false};
  run_parts(pieces.size(), [&](std::size_t k) {
    if (failed) return;
    try {
      Piece& p = pieces[k];
      p.builder.emplace(drawing, b.options, b.plot);
      // Most entities make one primitive of two vertices (lines).
      reserve_for_lines(p.builder->list, static_cast<std::size_t>(p.to - p.from));
      p.builder->top_total = p.to - p.from;
      Ctx ctx = Ctx::top(drawing, 0);
      draw_run(*p.builder, ctx, store, starts, p.from, p.to);
    } catch (...) {
      failed = true;
      throw;
    }
  }, threads);
  if (!same_as_one_walk(pieces, b.vertex_budget)) return false;
  join(b.list, pieces);
  return true;
}

}  // namespace

BuildOptions with_point_view(const doc::Drawing& drawing, const doc::Space& space, const BuildOptions& options) {
  BuildOptions out = options;
  if (auto size = header_number(drawing, "PDSIZE"); size && *size > 0) return out;
  const std::int64_t mode = drawing.header->i64("PDMODE", 0);
  const std::int64_t figure = ((mode % 32) + 32) % 32;
  const bool relative = figure == 2 || figure == 3 || figure == 4 || (mode & 32) != 0 || (mode & 64) != 0;
  if (!relative || (std::isfinite(options.point_height) && options.point_height > 0)) return out;
  const Bounds2 ext = drawing.extents(space);
  out.point_height = ext.is_valid() ? std::max(ext.height(), 0.001 * ext.width()) : 0.0;
  return out;
}

void entity(Builder& b, const Ctx& ctx, const doc::Entity& e) {
  const doc::Drawing& d = *ctx.drawing;
  if (!d.hidden_objects->empty() && d.is_hidden_object(e.handle)) return;
  entity_parts(b, ctx, e);
  if (!b.plot) return;
  DisplayList& l = b.list;
  if (l.prims.size() <= l.layer_ids.size()) return;
  const std::uint32_t id = b.lookups().layer_id(effective_layer(ctx, e.common));
  const std::size_t first = l.layer_ids.size();
  l.layer_ids.resize(l.prims.size(), id);
  if (ctx.owner == 0) {
    for (std::size_t i = first; i < l.prims.size(); ++i) l.prims[i].owner = id;
  }
}

void build_space(DisplayList& out, const doc::Drawing& drawing, const doc::Space& space, const BuildOptions& options,
                 bool plot) {
  BuildOptions opts = with_point_view(drawing, space, options);
  // A layout whose page setup displays plot styles is shown with its table,
  // as it will be plotted.
  if (!opts.plot_styles && !plot && !space.is_model()) {
    const doc::Layout* layout = drawing.layout(space.layout());
    if (layout != nullptr && layout->page_setup.show_plot_styles) {
      const std::string& name = layout->page_setup.plot_style_table;
      if (auto table = doc::plotstyle::plot_style_table(*drawing.plot_style_tables, name)) {
        opts.plot_styles = std::make_shared<const doc::PlotStyleTable>(std::move(*table));
      }
    }
  }
  const doc::EntityStore* entities = drawing.space(space);
  opts.vertex_budget = vertex_budget_for(opts, entities ? entities->size() : 0);
  Builder b(drawing, opts, plot);
  reuse_arrays(b, out);
  Ctx ctx = Ctx::top(drawing, 0);
  if (space.is_model()) {
    const doc::EntityStore& store = *drawing.model;
    // Plots keep per-primitive records (layers, pens, glyphs) the pieces
    // would have to carry over too: they are built by one thread.
    const bool parallel =
        !plot && !opts.plot_styles && !opts.glyph_records && store.size() >= opts.parallel_from && store.size() >= 2;
    if (!parallel || !model_in_parallel(b, drawing, store)) {
      // One primitive and two vertices per entity is the common case
      // (lines): reserving it keeps a plain drawing at its exact size. A
      // walk long enough to make its room at its pace reserves only for the
      // entities before that: the room for all of them would be left
      // behind there, every page of it backed for nothing.
      const std::size_t pace_at = store.size() >= kPaceFrom ? store.size() / kPaceShare : 0;
      reserve_for_lines(b.list, pace_at > 0 ? kPaceLines * pace_at : store.size());
      b.top_total = store.size();
      for (const doc::EntityRef& e : store.iter()) {
        ctx.owner = e->handle.value;
        entity(b, ctx, *e);
        if (++b.top_done == pace_at) room_at_pace(b.list, pace_at, store.size(), b.vertex_budget);
      }
    }
  } else {
    b.list.sheet = paper::sheet(drawing, space.layout());
    // The entities come from the layout of exactly that name.
    if (const doc::EntityStore* store = drawing.space(space)) {
      std::size_t seen = 0;
      for (const doc::EntityRef& e : store->iter()) {
        if (const auto* vp = e->kind.get_if<doc::Viewport>()) {
          layout_viewport(b, *e, *vp, seen);
          continue;
        }
        ctx.owner = e->handle.value;
        entity(b, ctx, *e);
      }
    }
    // Model-space lists keep their pens for the caller; a sheet is stroked
    // in its own millimetres.
    pen::apply(b.list, b.list.sheet->unit_mm);
  }
  out = std::move(b.list);
}

void build_model_part(DisplayList& out, const doc::Drawing& drawing, std::span<const doc::Entity* const> entities,
                      const BuildOptions& options) {
  // Fresh arrays, not the old list's: a part is often far smaller than the
  // list before it, whose capacity would otherwise stay held.
  out = build_list(drawing, entities, /*points=*/true, options,
                   [](const doc::Entity* e) -> const doc::Entity& { return *e; });
}

DisplayList build_entities(const doc::Drawing& drawing, std::span<const doc::Entity> entities,
                           const BuildOptions& options) {
  return build_list(drawing, entities, has_point(entities), options, [](const doc::Entity& e) -> const doc::Entity& {
    return e;
  });
}

DisplayList build_entities(const doc::Drawing& drawing, std::span<const doc::EntityRef> entities,
                           const BuildOptions& options) {
  const bool points = std::any_of(entities.begin(), entities.end(), [](const doc::EntityRef& e) {
    return e && e->kind.id() == doc::KindId::Point;
  });
  std::vector<const doc::Entity*> live;
  live.reserve(entities.size());
  for (const doc::EntityRef& e : entities) {
    if (e) live.push_back(e.get());
  }
  return build_list(drawing, live, points, options, [](const doc::Entity* e) -> const doc::Entity& { return *e; });
}

DisplayList build_entity(const doc::Drawing& drawing, const doc::Entity& entity, const BuildOptions& options) {
  return build_entities(drawing, std::span(&entity, 1), options);
}

}  // namespace kavrel::render
