// Internal to select/: the outline of block references, dimensions and
// multileaders as drawn, and the depth- and size-bounded outline walk it
// recurses through.
#pragma once

#include <cstddef>

#include "engine/select/select.hpp"

namespace kavrel::engine::select::detail {

// Points an outline of one top-level entity may hold in all; block contents
// drawn beyond it are left out (the entity's box outline still counts).
inline constexpr std::size_t kPointBudget = 1u << 21;
// Array cells of one block reference drawn.
inline constexpr std::size_t kMaxCells = 4096;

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

// The outline at a block depth (0: an entity of a space).
void outline(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance, unsigned depth, Budget& budget,
             HitPolylines& out);
// What drawing the entity gives (block contents of a reference or of a
// dimension's picture block, multileader lines and content); nothing for
// other kinds.
void draw_entity(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance, unsigned depth,
                 Budget& budget, HitPolylines& out);

}  // namespace kavrel::engine::select::detail
