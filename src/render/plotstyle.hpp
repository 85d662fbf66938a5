// The plot-style applier of one build: picks each primitive's style from a
// colour-dependent or named table and rewrites its ink, width, linetype and
// pen codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "render/display_list.hpp"

namespace kavrel::doc {
class Drawing;
struct Linetype;
struct PlotStyle;
struct PlotStyleTable;
}  // namespace kavrel::doc

namespace kavrel::render {

class Builder;
struct Ctx;
struct ResolvedProps;

namespace plotstyle {

// What a style does to an entity's linetype.
struct LinetypeOverride {
  enum class Kind : std::uint8_t { Keep, Continuous, Use };
  Kind kind = Kind::Keep;
  const doc::Linetype* linetype = nullptr;  // with Use
};

class Styler {
 public:
  Styler(const doc::Drawing& drawing, std::shared_ptr<const doc::PlotStyleTable> table);

  // The named style in force for an entity's primitives; none for a
  // colour-dependent table or a table without a match (nor "Normal").
  std::optional<std::size_t> named_index(const Builder& b, const Ctx& ctx, const doc::Common& common) const;
  // The ink and width (millimetres) a primitive is drawn with.
  std::pair<Ink, float> apply(const Ink& ink, std::optional<std::size_t> named, bool lineweights, float width) const;
  LinetypeOverride linetype(const Ink& ink, std::optional<std::size_t> named) const;
  // End, join and fill codes of the style (all 0 without one).
  pen::Pen pen(const Ink& ink, std::optional<std::size_t> named) const;

  const doc::PlotStyle* style(const Ink& ink, std::optional<std::size_t> named) const;

 private:
  std::shared_ptr<const doc::PlotStyleTable> table_;
  std::vector<LinetypeOverride> linetypes_;
  // Copies of standard linetypes the overrides point at.
  std::vector<std::unique_ptr<doc::Linetype>> owned_;
};

// Replaces the resolved linetype with the build's plot-style override for
// the entity being drawn, when there is one.
void override_linetype(const Builder& b, ResolvedProps& props);

}  // namespace plotstyle
}  // namespace kavrel::render
