// Axis-aligned 2D boxes. Every builder starts from the empty (invalid) box.
#pragma once

#include <cmath>
#include <limits>

#include "geom/vec.hpp"

namespace kavrel::geom {

struct Bounds2 {
  Vec2 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Vec2 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

  constexpr bool operator==(const Bounds2&) const noexcept = default;

  static constexpr Bounds2 empty() noexcept { return {}; }
  // A NaN corner or a reversed corner makes the box invalid; so does empty().
  constexpr bool is_valid() const noexcept { return min.x <= max.x && min.y <= max.y; }

  // Extends by p when both coordinates are finite.
  void extend(Vec2 p) noexcept {
    if (!p.is_finite()) return;
    min.x = std::fmin(min.x, p.x);
    min.y = std::fmin(min.y, p.y);
    max.x = std::fmax(max.x, p.x);
    max.y = std::fmax(max.y, p.y);
  }

  // extend() for a box known to be empty or finite: plain comparisons (no NaN
  // can reach them), cheaper than fmin/fmax in the hot loops of extents.
  void extend_finite(Vec2 p) noexcept {
    if (!p.is_finite()) return;
    min.x = p.x < min.x ? p.x : min.x;
    min.y = p.y < min.y ? p.y : min.y;
    max.x = p.x > max.x ? p.x : max.x;
    max.y = p.y > max.y ? p.y : max.y;
  }

  // Any range of Vec2; points with a NaN or infinite coordinate are skipped.
  template <class Range>
  static Bounds2 from_points(Range&& points) {
    Bounds2 b;
    for (const Vec2& p : points) b.extend(p);
    return b;
  }

  // An invalid side gives the other side unchanged.
  static Bounds2 union_(const Bounds2& b1, const Bounds2& b2) noexcept;

  // A valid box grown by m on every side; an invalid one stays as it is.
  Bounds2 grown(double m) const noexcept {
    if (!is_valid()) return *this;
    return {{min.x - m, min.y - m}, {max.x + m, max.y + m}};
  }

  // (0, 0) for an invalid box; never overflows for finite corners.
  Vec2 center() const noexcept;

  double width() const noexcept { return max.x - min.x; }
  double height() const noexcept { return max.y - min.y; }
};

}  // namespace kavrel::geom
