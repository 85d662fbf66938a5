// Bounding boxes of entities and of whole spaces from the drawing model
// alone: curves exactly, text by the font-free estimates of text_box.hpp,
// block references through their definitions (at most 16 block levels deep,
// with a per-call cache of block boxes). Only x and y count, and a box never
// takes a coordinate that is not finite.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/text_box.hpp"
#include "geom/bounds.hpp"

namespace kavrel::doc::extents {

// Block levels expanded: an insert at this depth or deeper adds nothing.
inline constexpr unsigned kMaxDepth = 16;

// Boxes of block contents in block coordinates by stored block name, shared
// by every level of one top-level call, with the layer lookup that decides
// which block entities count.
class BlockCache {
 public:
  // Uses `layers` when given (it must outlive the cache), else builds its own
  // lookup the first time a block's content is filtered.
  explicit BlockCache(const LayerLookup* layers = nullptr) : shared_(layers) {}

  // The stored box of a block by its stored name, or null.
  const geom::Bounds2* find(std::string_view name) const;
  // Names are viewed, not copied: they are those of the drawing's blocks,
  // which outlive the cache.
  void store(std::string_view name, const geom::Bounds2& box);
  const LayerLookup& layers(const Drawing& drawing);

 private:
  // The first few blocks without allocating; the rest in the map.
  static constexpr std::size_t kInline = 4;
  std::array<std::pair<std::string_view, geom::Bounds2>, kInline> first_{};
  std::size_t first_count_ = 0;
  std::unordered_map<std::string_view, geom::Bounds2> more_;
  const LayerLookup* shared_;
  std::optional<LayerLookup> own_;
};

// The entity's box; at depth 0 annotative objects count at the current
// annotation scale (hidden ones not at all). Depth 0 is an entity drawn in
// a space; measuring a block's content starts at 1.
geom::Bounds2 entity_bounds(const Drawing& drawing, const Entity& entity, unsigned depth);
// The same with a cache the caller provides (one per top-level entity).
geom::Bounds2 entity_bounds(const Drawing& drawing, const Entity& entity, unsigned depth, BlockCache& cache);
// The box by kind, without the annotation-scale step.
geom::Bounds2 bounds_in(const Drawing& drawing, const Entity& entity, unsigned depth, BlockCache& cache);

}  // namespace kavrel::doc::extents
