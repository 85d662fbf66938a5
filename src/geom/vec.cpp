// Vectors, angles and the parallel test.
#include "geom/vec.hpp"

#include <algorithm>

namespace kavrel::geom {

// Reduces angles to one turn, reflects points across a line and tests directions for parallelism,
// with guards for degenerate input.
double norm_angle(double angle) noexcept {
  if (!std::isfinite(angle)) return 0.0;
  double r = std::fmod(angle, kTau);
  if (r < 0) r += kTau;
  // A tiny negative remainder such as -1e-20 rounds to kTau itself in the addition above.
  if (r >= kTau) return 0.0;
  return r;
}

Vec2 Vec2::mirror(Vec2 p, Vec2 p1, Vec2 p2) noexcept {
  const double len = p1.dist(p2);
  if (!(len > kLenTol)) return p;
  const Vec2 u = (p2 - p1) / len;
  const double k = (p - p1).dot(u);
  return p1 + u * (2 * k) - (p - p1);
}

bool parallel(Vec2 a, Vec2 b) noexcept {
  return std::fabs(a.cross(b)) < std::max(a.length() * b.length(), kDivTol) * kParallelRel;
}

}  // namespace kavrel::geom
