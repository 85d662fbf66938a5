// Points and corner rectangles in the toolkit's coordinate space (points, as
// 32-bit floats), and the usability rule every drawn rectangle must pass.
#pragma once

#include <algorithm>
#include <cmath>

namespace velko {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A rectangle by its corners: [x0, x1] × [y0, y1].
struct Bounds {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;

  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  Vec2 min() const { return {x0, y0}; }
  Vec2 max() const { return {x1, y1}; }
  Vec2 center() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
  // Edges count as inside.
  bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  Bounds shrunk(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
  Bounds clipped(const Bounds& c) const {
    return {std::max(x0, c.x0), std::max(y0, c.y0), std::min(x1, c.x1), std::min(y1, c.y1)};
  }
  bool finite() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
  // Finite corners, width and height above 0 and at most 1,000,000.
  bool usable() const {
    if (!finite()) return false;
    const float w = width(), h = height();
    return w > 0.0f && h > 0.0f && w <= 1e6f && h <= 1e6f;
  }

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace velko
