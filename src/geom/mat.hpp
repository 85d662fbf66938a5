// The 2D affine transform and the 4x4 object-coordinate-system matrix.
#pragma once

#include <array>
#include <optional>

#include "geom/vec.hpp"

namespace kavrel::geom {

// (a, b) is the image of the x unit vector, (c, d) of the y unit vector,
// (tx, ty) the translation.
struct Mat3 {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  constexpr bool operator==(const Mat3&) const noexcept = default;

  static constexpr Mat3 identity() noexcept { return {}; }
  static constexpr Mat3 translate(double dx, double dy) noexcept { return {1, 0, 0, 1, dx, dy}; }
  static constexpr Mat3 translate(Vec2 v) noexcept { return translate(v.x, v.y); }
  // Uniform scale about the origin.
  static constexpr Mat3 scale(double s) noexcept { return {s, 0, 0, s, 0, 0}; }
  // Counter-clockwise rotation about (cx, cy).
  static Mat3 rotate_about(double cx, double cy, double angle) noexcept;
  // Reflection about the line through (x1, y1) and (x2, y2); the identity
  // when the points are closer than 1e-9.
  static Mat3 mirror(double x1, double y1, double x2, double y2) noexcept;

  constexpr Vec2 apply(Vec2 p) const noexcept { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Vec2 apply_vec(Vec2 v) const noexcept { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  constexpr double det() const noexcept { return a * d - b * c; }

  // self × other: applies other first, then self.
  constexpr Mat3 then_before(const Mat3& o) const noexcept {
    return {a * o.a + c * o.b,        b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d,        a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // No value when the determinant is not finite or below 1e-300 in size.
  std::optional<Mat3> inverse() const noexcept;
};

// Row-major 4x4; points map as columns (x, y, z, 1).
struct Mat4 {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  constexpr bool operator==(const Mat4&) const noexcept = default;
  static constexpr Mat4 identity() noexcept { return {}; }
  constexpr double at(int row, int col) const noexcept { return m[static_cast<unsigned>(row * 4 + col)]; }
  constexpr Vec3 apply(Vec3 p) const noexcept {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
  }
  // Object coordinates of extrusion direction n to world coordinates, by the
  // drawing format's arbitrary-axis rule.
  static Mat4 ocs(Vec3 n) noexcept;
};

}  // namespace kavrel::geom
