// How the canvas lays out tiled model views and turns the wheel and the
// middle button into view changes.
#pragma once

#include <utility>
#include <vector>

#include "engine/view.hpp"
#include "ui/canvas/canvas_state.hpp"

namespace kavrel::ui::canvas {

// Scroll distance of one wheel notch, in points.
inline constexpr double kPointsPerWheelLine = 50;

// Each tile's screen rectangle in the canvas rectangle (tile corners are 0 to
// 1 from the left and from the bottom), shrunk by 1 point on every side.
std::vector<std::pair<ScreenRect, engine::ModelTile>> tile_rects(ScreenRect canvas,
                                                                  const std::vector<engine::ModelTile>& tiles);

// The rectangle of the first active tile, else the whole canvas.
ScreenRect active_rect(ScreenRect canvas, const std::vector<std::pair<ScreenRect, engine::ModelTile>>& layout);

// The zoom factor of a scroll of dy points (up zooms in) with the given
// ZOOMFACTOR setting (its effect bounded to 3..100).
double wheel_zoom_factor(double dy, std::uint32_t zoomfactor) noexcept;

// The view centre after the pointer moved by (dx, dy) points while dragging
// the drawing along.
geom::Vec2 panned_center(geom::Vec2 center, double dx, double dy, double scale) noexcept;

}  // namespace kavrel::ui::canvas
