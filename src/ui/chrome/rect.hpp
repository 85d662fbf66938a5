// A rectangle of the window in points (y grows downwards), as the chrome's
// parts are placed and tested.
#pragma once

namespace kavrel::ui::chrome {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const noexcept { return x1 - x0; }
  float height() const noexcept { return y1 - y0; }
  bool contains(float x, float y) const noexcept { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kavrel::ui::chrome
