// Plane and space points/vectors: the value types every geometric routine
// computes with. Plain doubles, no identity, no failure path.
#pragma once

#include <cmath>

#include "geom/tol.hpp"

namespace kavrel::geom {

struct Vec2 {
  double x = 0;
  double y = 0;

  constexpr Vec2 operator+(Vec2 o) const noexcept { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const noexcept { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const noexcept { return {-x, -y}; }
  constexpr Vec2 operator*(double s) const noexcept { return {x * s, y * s}; }
  constexpr Vec2 operator/(double s) const noexcept { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) noexcept { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) noexcept { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(double s) noexcept { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vec2&) const noexcept = default;

  constexpr double dot(Vec2 o) const noexcept { return x * o.x + y * o.y; }
  // z of the 3D cross product.
  constexpr double cross(Vec2 o) const noexcept { return x * o.y - y * o.x; }
  double length() const noexcept { return std::hypot(x, y); }
  constexpr double length_sq() const noexcept { return x * x + y * y; }
  double dist(Vec2 o) const noexcept { return std::hypot(x - o.x, y - o.y); }
  // Rotation by +90 degrees: the left normal of a direction.
  constexpr Vec2 perp() const noexcept { return {-y, x}; }
  // v / |v|, or the zero vector when |v| <= 1e-9.
  Vec2 unit() const noexcept {
    const double l = length();
    if (!(l > kLenTol)) return {0, 0};
    return {x / l, y / l};
  }
  // atan2(y, x) in (-π, π]; pass through norm_angle for a stored angle.
  double angle() const noexcept { return std::atan2(y, x); }
  bool is_finite() const noexcept { return std::isfinite(x) && std::isfinite(y); }

  // Unit vector at an angle.
  static Vec2 polar(double angle) noexcept { return {std::cos(angle), std::sin(angle)}; }

  // Reflection of p across the line through p1 and p2; p itself when the two
  // points are closer than 1e-9.
  static Vec2 mirror(Vec2 p, Vec2 p1, Vec2 p2) noexcept;
};

constexpr Vec2 operator*(double s, Vec2 v) noexcept { return v * s; }

// Two directions are parallel when |a × b| < max(|a|·|b|, 1e-300)·1e-14.
bool parallel(Vec2 a, Vec2 b) noexcept;

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;

  constexpr Vec3 operator+(Vec3 o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const noexcept { return {-x, -y, -z}; }
  constexpr Vec3 operator*(double s) const noexcept { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const noexcept = default;

  constexpr double dot(Vec3 o) const noexcept { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3 cross(Vec3 o) const noexcept {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  double length() const noexcept { return std::hypot(std::hypot(x, y), z); }
  // v / |v|, or the zero vector when |v| <= 1e-9.
  Vec3 unit() const noexcept {
    const double l = length();
    if (!(l > kLenTol)) return {0, 0, 0};
    return {x / l, y / l, z / l};
  }
  constexpr Vec2 xy() const noexcept { return {x, y}; }
  bool is_finite() const noexcept { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

}  // namespace kavrel::geom
