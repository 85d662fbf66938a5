// Paper-space viewports seen by the object snap: the mapping between a
// layout sheet and the model space a viewport shows.
#pragma once

#include <optional>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "engine/snap/geometry.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::snap::viewport {

// Viewport entities of a layout looked at, at most.
inline constexpr std::size_t kMaxViewports = 256;

struct Projection {
  doc::Viewport record;
  doc::Handle handle;
  double scale = 1;  // paper units per model unit
  Rect model;
  Rect paper;

  // None for the sheet's own viewport (id 1) and degenerate ones.
  static std::optional<Projection> make(doc::Handle handle, const doc::Viewport& vp);
  geom::Vec2 to_paper(geom::Vec2 model_point) const;
  geom::Vec2 to_model(geom::Vec2 paper_point) const;
  // The model-space hit seen on paper; none outside the viewport.
  std::optional<SnapHit> hit(const SnapHit& model_hit) const;
};

// The viewports of a layout whose sheet rectangle touches the cursor
// square, in draw order; empty in model space.
std::vector<Projection> near(const doc::Drawing& drawing, const doc::Space& space, geom::Vec2 cursor, double aperture);

}  // namespace kavrel::engine::snap::viewport
