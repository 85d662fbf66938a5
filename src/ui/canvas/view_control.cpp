// Tile layout, wheel zoom and pan arithmetic of the canvas.
#include "ui/canvas/view_control.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::ui::canvas {

// Does the arithmetic between tiles, wheel and drag on one side and screen rectangles and view
// changes on the other, keeping no state. Tile fractions count up from the bottom while screen y
// grows downward, so a tile's upper edge gives the rectangle's min.y: in an 800 by 600 canvas at
// the origin, the top-right quarter becomes x 401 to 799, y 1 to 299. active_rect searches the
// layout that tile_rects returns.
std::vector<std::pair<ScreenRect, engine::ModelTile>> tile_rects(ScreenRect canvas,
                                                                  const std::vector<engine::ModelTile>& tiles) {
  std::vector<std::pair<ScreenRect, engine::ModelTile>> out;
  out.reserve(tiles.size());
  const double l = canvas.min.x, b = canvas.max.y, w = canvas.width(), h = canvas.height();
  for (const engine::ModelTile& t : tiles) {
    const double x0 = std::clamp(t.rect.lower_left.x, 0.0, 1.0), y0 = std::clamp(t.rect.lower_left.y, 0.0, 1.0);
    const double x1 = std::clamp(t.rect.upper_right.x, 0.0, 1.0), y1 = std::clamp(t.rect.upper_right.y, 0.0, 1.0);
    ScreenRect r{{static_cast<float>(l + x0 * w + 1), static_cast<float>(b - y1 * h + 1)},
                 {static_cast<float>(l + x1 * w - 1), static_cast<float>(b - y0 * h - 1)}};
    out.emplace_back(r, t);
  }
  return out;
}

ScreenRect active_rect(ScreenRect canvas, const std::vector<std::pair<ScreenRect, engine::ModelTile>>& layout) {
  for (const auto& [r, t] : layout) {
    if (t.active) return r;
  }
  return canvas;
}

double wheel_zoom_factor(double dy, std::uint32_t zoomfactor) noexcept {
  if (!std::isfinite(dy)) return 1;
  const double z = std::clamp<double>(zoomfactor, 3, 100);
  // At a ZOOMFACTOR of 60, 50 points give exp(1/6), about 1.18, and -50 points undo it exactly in
  // proportion. Bounding the exponent keeps the factor finite and above zero.
  return std::exp(std::clamp(dy / 300 * (z / 60), -40.0, 40.0));
}

geom::Vec2 panned_center(geom::Vec2 center, double dx, double dy, double scale) noexcept {
  // The centre moves against the drag in x, but with it in y because screen y points down. At
  // scale 2, a drag of (20, 10) takes (100, 100) to (90, 105).
  return {center.x - dx / scale, center.y + dy / scale};
}

}  // namespace kavrel::ui::canvas
