// The constraint glyph icons of the constraint bars and the lock icon of the
// dimension labels: stateless drawings into a screen rectangle in one colour.
#pragma once

#include <cstdint>
#include <string_view>

struct ImDrawList;

namespace kavrel::ui::parametric {

struct IconRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The icon of a constraint kind's display name, matched exactly; an unknown
// name draws a plain circle.
void paint_glyph(ImDrawList& painter, IconRect r, std::string_view kind, std::uint32_t colour);
// The lock (also the "Fix" icon); keeps its proportions by the width.
void lock(ImDrawList& painter, IconRect r, std::uint32_t colour);
// The lock's shackle width for a rectangle `width` points wide.
float lock_shackle_width(float width);

// The kinds that have their own icon, in a fixed order.
inline constexpr std::string_view kGlyphKinds[] = {"Coincident", "Collinear",  "Concentric", "Fix",
                                                   "Parallel",   "Perpendicular", "Horizontal", "Vertical",
                                                   "Tangent",    "Smooth",     "Symmetric",  "Equal"};

}  // namespace kavrel::ui::parametric
