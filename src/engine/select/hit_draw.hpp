// Internal to select/: the shape an entity is hit on. Kinds whose picture is
// more than their own curves (block references, dimensions, leaders and
// multileaders, pattern lines of hatches, wide polylines, point figures,
// multilines) are hit on the picture the display draws for them, asked of
// the display-list builder, so a pick never drifts from what is on screen.
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/select/select.hpp"

namespace kavrel::engine::select::detail {

// Points a shape of one top-level entity may hold in all; drawing beyond it
// is left out.
inline constexpr std::size_t kPointBudget = 1u << 21;

struct Budget {
  std::size_t points = kPointBudget;
  // Takes n points from the budget; false when they do not fit.
  bool take(std::size_t n) noexcept {
    if (n > points) {
      points = 0;
      return false;
    }
    points -= n;
    return true;
  }
};

// What a pick measures: lines (a one-point line is a point), and filled
// areas (closed polygons, first point not repeated) inside which the
// distance is 0.
struct HitShape {
  HitPolylines lines;
  HitPolylines areas;
};

// Whether the entity is hit on the display's picture of it.
bool drawn_for_hits(const doc::Entity& entity);

// Appends the display's picture of the entity, flattened to the tolerance.
void draw(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance, Budget& budget, HitShape& out);

}  // namespace kavrel::engine::select::detail
