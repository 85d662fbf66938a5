// Axis-aligned boxes.
#include "geom/bounds.hpp"

#include <cmath>

namespace kavrel::geom {

Bounds2 Bounds2::union_(const Bounds2& b1, const Bounds2& b2) noexcept {
  // With both sides invalid, b2 comes back as it stands, invalid but not necessarily empty().
  if (!b1.is_valid()) return b2;
  if (!b2.is_valid()) return b1;
  return {{std::fmin(b1.min.x, b2.min.x), std::fmin(b1.min.y, b2.min.y)},
          {std::fmax(b1.max.x, b2.max.x), std::fmax(b1.max.y, b2.max.y)}};
}

namespace {

double mid(double lo, double hi) noexcept {
  // With opposite signs hi - lo can overflow: -1e308 and 1e308 differ by infinity, but their
  // halves sum to 0.
  if (std::signbit(lo) != std::signbit(hi)) return lo / 2 + hi / 2;
  // With equal signs the difference cannot overflow, and halving only it keeps a subnormal lo ==
  // hi exact.
  return lo + (hi - lo) / 2;
}

}  // namespace

Vec2 Bounds2::center() const noexcept {
  if (!is_valid()) return {0, 0};
  return {mid(min.x, max.x), mid(min.y, max.y)};
}

}  // namespace kavrel::geom
