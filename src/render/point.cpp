// Building the point figures of every PDMODE.
#include "render/point.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"

namespace kavrel::render::point {

// Builds a point's mark as polylines plus an optional dot. The low five bits choose the basic
// mark, to which bits 32 and 64 add a circle and a square, so 34 is a cross inside a circle. The
// mark and square are turned by the angle through off; the circle needs no turning.
Figure figure(long long mode, double size, double x, double y, double angle, double tolerance) {
  Figure f;
  const long long m = mode & 31;
  const double h = size / 2;
  const double g = std::isfinite(angle) ? angle : 0.0;
  const double c = std::cos(g), s = std::sin(g);
  const Vec2 at{x, y};
  auto off = [&](double dx, double dy) { return at + Vec2{c * dx - s * dy, s * dx + c * dy}; };
  // Without a usable size only the dot remains, and mark 1 shows nothing.
  if (!(std::isfinite(h) && h > 0)) {
    f.dot = m != 1;
    return f;
  }
  switch (m) {
    case 0:
      f.dot = true;
      break;
    case 1:
      break;
    case 2:
      f.polylines.push_back({off(-h, 0), off(h, 0)});
      f.polylines.push_back({off(0, -h), off(0, h)});
      break;
    case 3:
      f.polylines.push_back({off(-h, -h), off(h, h)});
      f.polylines.push_back({off(-h, h), off(h, -h)});
      break;
    case 4:
      f.polylines.push_back({at, off(0, h)});
      break;
    default:
      f.dot = true;
      break;
  }
  if (mode & 32) {
    std::size_t n = 1;
    if (h > 1e-9) {
      const double t = std::clamp(tolerance, h * 1e-4, h);
      // A chord spanning angle a strays t from the circle: radius 1 and tolerance 0.01 give 0.283
      // radians, hence 23 segments.
      const double a = 2 * std::acos(1 - t / h);
      n = a <= 1e-6 ? 4096 : std::clamp<std::size_t>(saturating_cast<std::size_t>(std::ceil(2 * M_PI / a)), 1, 4096);
    }
    std::vector<Vec2> circle;
    circle.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
      const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
      circle.push_back(at + Vec2{std::cos(a), std::sin(a)} * h);
    }
    f.polylines.push_back(std::move(circle));
  }
  if (mode & 64) f.polylines.push_back({off(-h, -h), off(h, -h), off(h, h), off(-h, h), off(-h, -h)});
  return f;
}

}  // namespace kavrel::render::point
