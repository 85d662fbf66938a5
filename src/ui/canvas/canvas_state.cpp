// The screen transform and the zoom level of the display-list stamp.
#include "ui/canvas/canvas_state.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"

namespace kavrel::ui::canvas {

// The scale comes from the height alone, so a wider rectangle shows more drawing at the same zoom.
// 800 points over a view height of 200 units give 4 points per unit. The 1e-12 floor keeps a zero
// or negative height from dividing by zero or flipping the view.
ScreenView ScreenView::fit(ScreenRect rect, geom::Vec2 center, double view_height) {
  return {rect, center, static_cast<double>(rect.height()) / std::max(view_height, 1e-12)};
}

ScreenPt ScreenView::to_screen(geom::Vec2 p) const noexcept {
  const ScreenPt c = rect.center();
  return {static_cast<float>(c.x + (p.x - center.x) * scale), static_cast<float>(c.y - (p.y - center.y) * scale)};
}

geom::Vec2 ScreenView::to_screen_exact(geom::Vec2 p) const noexcept {
  const ScreenPt c = rect.center();
  return {c.x + (p.x - center.x) * scale, c.y - (p.y - center.y) * scale};
}

geom::Vec2 ScreenView::to_world(ScreenPt p) const noexcept {
  const ScreenPt c = rect.center();
  return {center.x + (static_cast<double>(p.x) - c.x) / scale, center.y - (static_cast<double>(p.y) - c.y) / scale};
}

geom::Bounds2 ScreenView::visible() const noexcept {
  geom::Bounds2 b;
  b.extend(to_world(rect.min));
  b.extend(to_world(rect.max));
  b.extend(to_world({rect.min.x, rect.max.y}));
  b.extend(to_world({rect.max.x, rect.min.y}));
  return b;
}

// A scale of 3 is 0.333 units per point, whose logarithm of -1.58 floors to level -2, as does a
// scale of 4.
std::int32_t zoom_level(double scale) noexcept {
  return saturating_cast<std::int32_t>(std::floor(std::log2(std::max(1.0 / scale, 1e-300))));
}

double list_tolerance(std::int32_t zoom_level) noexcept { return std::ldexp(1.0, zoom_level) / 2; }

bool level_serves(std::int32_t built, std::int32_t now) noexcept {
  // Widened first, since subtracting two extreme 32-bit levels could overflow.
  const std::int64_t finer = static_cast<std::int64_t>(built) - now;  // > 0: zoomed in since the build
  return finer <= 1 && finer >= -2;
}

}  // namespace kavrel::ui::canvas
