// Space and entity-list builds, point reference heights and the per-entity
// step (hidden objects, layer ids of plotting builds).
#include "render/space.hpp"

#include <algorithm>
#include <cmath>

#include "doc/hatch.hpp"
#include "render/dispatch.hpp"
#include "render/lookups.hpp"
#include "render/pen.hpp"
#include "render/viewport.hpp"

namespace kavrel::render {
namespace {

bool has_point(std::span<const doc::Entity> es) {
  return std::any_of(es.begin(), es.end(), [](const doc::Entity& e) { return e.kind.id() == doc::KindId::Point; });
}

template <class Range, class Get>
DisplayList build_list(const doc::Drawing& drawing, const Range& entities, bool points, const BuildOptions& options,
                       Get get) {
  const BuildOptions opts = points ? with_point_view(drawing, doc::Space::model(), options) : options;
  Builder b(drawing, opts, /*plotting=*/false);
  b.list.prims.reserve(entities.size());
  b.list.points.reserve(2 * entities.size());
  Ctx ctx = Ctx::top(drawing, 0);
  for (const auto& item : entities) {
    const doc::Entity& e = get(item);
    ctx.owner = e.handle.value;
    entity(b, ctx, e);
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
  reuse(b.list.layer_ids, out.layer_ids);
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
  const BuildOptions opts = with_point_view(drawing, space, options);
  Builder b(drawing, opts, plot);
  reuse_arrays(b, out);
  Ctx ctx = Ctx::top(drawing, 0);
  if (space.is_model()) {
    const doc::EntityStore& store = *drawing.model;
    // One primitive and two vertices per entity is the common case (lines):
    // reserving it keeps a large plain drawing at its exact size.
    b.list.prims.reserve(store.size());
    b.list.points.reserve(2 * store.size());
    for (const doc::EntityRef& e : store.iter()) {
      ctx.owner = e->handle.value;
      entity(b, ctx, *e);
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
