// One entity on the display list: its effective properties (visibility,
// ink, width, linetype) in a render context, and the dispatch that draws it
// by kind or hands it to the code that owns that kind.
#pragma once

#include <optional>
#include <string_view>

#include "doc/common.hpp"
#include "doc/entity.hpp"
#include "render/builder.hpp"

namespace kavrel::doc {
struct Linetype;
struct DimStyle;
}  // namespace kavrel::doc

namespace kavrel::render {

struct ResolvedProps {
  const doc::Linetype* linetype = nullptr;  // null: continuous
  double ltscale = 1.0;
  float width = 0;  // millimetres
  Ink ink;
  bool visible = true;
};

// The colour that decides (own, else layer's, else block's) as an Ink.
Ink ink(const Color& own, const Color& layer, const Color& block);

// The layer's colour, the viewport's override first; none without a layer.
std::optional<Color> layer_color(const Builder& b, const Ctx& ctx, std::string_view layer);
// The same for the layer of that name already looked up (`found`, null when
// there is none).
std::optional<Color> layer_color(const Ctx& ctx, std::string_view layer, const doc::Layer* found);

// The entity's layer, with layer "0" replaced by the context's block layer.
std::string_view effective_layer(const Ctx& ctx, const doc::Common& common) noexcept;

ResolvedProps resolve_common(const Builder& b, const Ctx& ctx, const doc::Common& common, bool plot);

// resolve_common() for an entity the builder draws, at the top level from
// the build's memo of the last properties met.
ResolvedProps resolve_entity(Builder& b, const Ctx& ctx, const doc::Common& common);

// Draws the entity (annotation scaling, properties, then by kind).
void entity_parts(Builder& b, const Ctx& ctx, const doc::Entity& e);

// The style's scale when positive, else DIMSCALE when positive, else 1.
double leader_scale(const doc::Drawing& drawing, const doc::DimStyle* style);

// Appends the n + 1 points of a circle flattened to the chord tolerance;
// with `units`, from the unit circle kept there (the same points).
void circle_points(Vec2 center, double radius, double tolerance, std::vector<Vec2>& out,
                   UnitCircles* units = nullptr);

}  // namespace kavrel::render
