// Building display lists: a whole space (model space, or a layout with its
// viewports) or a handful of entities, and the step that draws one entity
// into a Builder. Builds never fail: missing layouts, blocks and bad values
// only make the list smaller.
#pragma once

#include <span>

#include "doc/drawing.hpp"
#include "doc/store.hpp"
#include "render/builder.hpp"

namespace kavrel::render {

// Replaces `out` with the list of the space. A plotting build keeps layer ids
// and glyph records and skips layers that do not plot.
void build_space(DisplayList& out, const doc::Drawing& drawing, const doc::Space& space, const BuildOptions& options,
                 bool plot);
// Replaces `out` with the screen list of some model-space entities, given in
// draw order: the part of a large drawing that lies near the view.
void build_model_part(DisplayList& out, const doc::Drawing& drawing, std::span<const doc::Entity* const> entities,
                      const BuildOptions& options);

// The list of the given entities in order, in model-space terms.
DisplayList build_entities(const doc::Drawing& drawing, std::span<const doc::Entity> entities,
                           const BuildOptions& options);
DisplayList build_entities(const doc::Drawing& drawing, std::span<const doc::EntityRef> entities,
                           const BuildOptions& options);
DisplayList build_entity(const doc::Drawing& drawing, const doc::Entity& entity, const BuildOptions& options);

// The options with a reference height for relatively sized point figures
// filled in from the space's extents when they need one.
BuildOptions with_point_view(const doc::Drawing& drawing, const doc::Space& space, const BuildOptions& options);

// Draws one entity: hidden objects skipped, layer ids recorded in plotting
// builds.
void entity(Builder& b, const Ctx& ctx, const doc::Entity& e);

}  // namespace kavrel::render
