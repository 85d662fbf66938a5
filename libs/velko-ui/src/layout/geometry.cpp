// Range checks shared by validation and the docking actions.
#include "velko/layout/geometry.hpp"

#include <cmath>

namespace velko {

namespace {
// Both ends are accepted, while NaN, infinities and negative values are refused.
bool in_range(float v, float hi) noexcept { return std::isfinite(v) && v >= 0.0f && v <= hi; }
}  // namespace

bool acceptable_size(SplitSize size) noexcept {
  switch (size.kind) {
    case SplitSize::Kind::Ratio:
      return in_range(size.value, 1.0f);
    case SplitSize::Kind::FixedFirst:
    case SplitSize::Kind::FixedSecond:
      return in_range(size.value, kMaxExtent);
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return false;
}

bool acceptable_height(float height) noexcept { return in_range(height, kMaxExtent); }

bool acceptable_rect(const Rect& r) noexcept {
  auto coord = [](float v) { return std::isfinite(v) && std::fabs(v) <= kMaxExtent; };
  // The first two entries may be negative, down to -kMaxExtent, but the last two must be above
  // zero, so an empty rectangle is refused.
  return coord(r[0]) && coord(r[1]) && coord(r[2]) && r[2] > 0.0f && r[3] > 0.0f && std::isfinite(r[3]) &&
         r[3] <= kMaxExtent;
}

}  // namespace velko
