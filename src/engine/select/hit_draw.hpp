// Internal to select/: the shape an entity is hit on. Kinds whose picture is
// more than their own curves (block references, dimensions, leaders and
// multileaders, pattern lines of hatches, wide polylines, point figures,
// multilines) are hit on the picture the display draws for them, asked of
// the display-list builder, so a pick never drifts from what is on screen.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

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

// The box an entity is found by: a text's (own_text) laid_out_box alone;
// for tables, dimensions, leaders, point figures and the attributes of
// block references, their stored extents joined with the box of what the
// display draws for them (text is laid out with the real font, and may run
// far past the estimate the extents make).
geom::Bounds2 drawn_bounds(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored);
// The box a text, table or tolerance frame is hit inside: the box of what
// the display draws for it (its stored extents when it draws nothing).
geom::Bounds2 text_box(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored);
// ATTMODE as the display reads it (0 none, 1 visible attributes, 2 all).
std::int64_t attmode(const doc::Drawing& drawing);
// Whether the display draws the attribute under ATTMODE.
bool attrib_drawn(const doc::Drawing& drawing, const doc::Attrib& attrib);
// PDSIZE when it is a size in drawing units, else 0.
double point_size(const doc::Drawing& drawing);
// TEXT, MTEXT and attribute definitions: found by the box they are drawn in.
bool own_text(const doc::Entity& entity);
// How laid_out_box measures an MTEXT that is flat in the plane, of one
// column and not annotative: by its layout alone (no glyphs built), or by the
// display's picture, frame and background included.
enum class MTextBy : std::uint8_t { Layout, Picture };
// The box a text of the kinds own_text takes is drawn in: a one-line text's
// placed glyphs, an MTEXT's layout or picture; `stored` when nothing is drawn.
geom::Bounds2 laid_out_box(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored,
                           MTextBy by);
// The box an attribute of the reference `owner` is drawn in: its placed
// glyphs, else its picture; the estimate when nothing is drawn.
geom::Bounds2 laid_out_attrib_box(const doc::Drawing& drawing, const doc::Entity& owner, const doc::Attrib& attrib);
// Whether drawn_bounds may differ from the stored extents.
bool drawn_beyond_extents(const doc::Entity& entity);

// Appends the display's picture of the entity, flattened to the tolerance.
void draw(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance, Budget& budget, HitShape& out);

}  // namespace kavrel::engine::select::detail
