// Painting a display list with the toolkit's painter: the whole list when no
// GPU renderer exists, and the unbounded lines (rays, construction lines) the
// GPU mesh cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "color/color.hpp"
#include "render/display_list.hpp"
#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;
struct ImVec2;

namespace kavrel::ui::canvas {

// Whether lineweights are shown.
enum class Wide : bool { Off, On };

// The colour a primitive is painted in: its own, or for the contrast ink
// white on a dark background and black on a light one.
color::Rgb prim_color(const render::DPrim& p, color::Rgb background) noexcept;

// What contrast ink and masks are measured against: the paper of a layout's
// sheet, else the canvas background.
color::Rgb ink_ground(const CanvasState& state) noexcept;

// A lineweight in millimetres as a stroke width in points, within 1 to 12.
float stroke_points(float width_mm) noexcept;

// The screen segment of a ray (from its base) or a construction line (both
// ways) long enough to cross the whole view.
std::pair<ScreenPt, ScreenPt> clip_infinite(geom::Vec2 base, geom::Vec2 dir, const ScreenView& view, bool ray);

// An open path of any length, handed to the painter in pieces that share
// their end points: the painter indexes one call's vertices with 16 bits,
// and a path of tens of thousands of points would run past them.
void stroke_path(ImDrawList& painter, std::span<const ImVec2> path, std::uint32_t col, float width);

// The same for a path in screen points worked out in double: a path that
// leaves the float-safe neighbourhood of the canvas is cut to the canvas
// first, in runs of the parts inside it.
void stroke_screen_path(ImDrawList& painter, std::span<const geom::Vec2> path, std::uint32_t col, float width);

// A filled triangle in screen points worked out in double, cut to the
// canvas when a corner lies far outside it.
void fill_screen_triangle(ImDrawList& painter, geom::Vec2 a, geom::Vec2 b, geom::Vec2 c, std::uint32_t col);

// Paints every primitive of the list.
void draw_list(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list, color::Rgb background,
               Wide wide);

// Paints only the primitives at the given indices that are rays or
// construction lines.
void draw_infinite(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list,
                   std::span<const std::uint32_t> indices, color::Rgb background);

// The indices of the list's rays and construction lines.
std::vector<std::uint32_t> infinite_prims(const render::DisplayList& list);

// The toolkit's packed colour (red in the low byte).
std::uint32_t packed(color::Rgb c, std::uint8_t alpha = 255) noexcept;

}  // namespace kavrel::ui::canvas
