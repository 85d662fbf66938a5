// 2D affine matrices and the object-coordinate-system matrix.
#include "geom/mat.hpp"

#include <cmath>

namespace kavrel::geom {

// Builds and inverts 2D affine maps that send (x, y) to (a·x + c·y + tx, b·x + d·y + ty), and
// builds a 4x4 frame from a normal.
Mat3 Mat3::rotate_about(double cx, double cy, double angle) noexcept {
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  return {cs, sn, -sn, cs, cx - (cx * cs - cy * sn), cy - (cx * sn + cy * cs)};
}

Mat3 Mat3::mirror(double x1, double y1, double x2, double y2) noexcept {
  const double len = std::hypot(x2 - x1, y2 - y1);
  if (!(len > kLenTol)) return identity();
  const double ux = (x2 - x1) / len;
  const double uy = (y2 - y1) / len;
  const double cc = ux * ux - uy * uy;
  const double ss = 2 * ux * uy;
  return {cc, ss, ss, -cc, x1 - (cc * x1 + ss * y1), y1 - (ss * x1 - cc * y1)};
}

std::optional<Mat3> Mat3::inverse() const noexcept {
  const double dt = det();
  // A NaN determinant gives no inverse either. The bound is absolute, so a strong enough downscale
  // also counts as singular.
  if (!std::isfinite(dt) || std::fabs(dt) < kDivTol) return std::nullopt;
  const double k = 1 / dt;
  Mat3 r;
  r.a = d * k;
  r.b = -b * k;
  r.c = -c * k;
  r.d = a * k;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Mat4 Mat4::ocs(Vec3 n) noexcept {
  const Vec3 nn = n.unit();
  if (nn == Vec3{} || (std::fabs(nn.x) < 1e-12 && std::fabs(nn.y) < 1e-12 && nn.z > 0)) return identity();
  constexpr double kArbitrary = 1.0 / 64.0;
  // Close to the Z axis, Z × nn would be almost zero, so Y × nn is taken instead. The normal (0,
  // 0, -1) gives ax = (-1, 0, 0) and ay = (0, 1, 0).
  Vec3 ax = (std::fabs(nn.x) < kArbitrary && std::fabs(nn.y) < kArbitrary) ? Vec3{0, 1, 0}.cross(nn)
                                                                          : Vec3{0, 0, 1}.cross(nn);
  ax = ax.unit();
  const Vec3 ay = nn.cross(ax).unit();
  Mat4 r;
  r.m = {ax.x, ay.x, nn.x, 0, ax.y, ay.y, nn.y, 0, ax.z, ay.z, nn.z, 0, 0, 0, 0, 1};
  return r;
}

}  // namespace kavrel::geom
