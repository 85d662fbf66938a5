// Curve formulas tangency and smoothness need where curves meet: a position,
// direction and signed curvature (Frame), the ellipse record with its
// residual distance and normal, and the end frame of a B-spline.
#pragma once

#include <optional>
#include <utility>

#include "geom/vec.hpp"

namespace kavrel::geom {
struct Spline;
}

namespace kavrel::constraints {

using geom::Vec2;

struct Frame {
  Vec2 point;
  Vec2 tangent;          // unit, in the curve's direction of travel
  double curvature = 0;  // positive when the curve turns left of tangent

  // From a point and the first and second derivatives there; none for a
  // vanishing or non-finite first derivative or a non-finite result.
  [[nodiscard]] static std::optional<Frame> from_derivs(Vec2 point, Vec2 d1, Vec2 d2);
};

// P(t) = centre + major cos t + ratio perp(major) sin t.
struct Ell {
  Vec2 center;
  Vec2 major;
  double ratio = 1;
  double start = 0;
  double end = 0;
  bool is_arc = false;

  Vec2 at(double t) const;
  // Zero on the ellipse, negative inside, positive outside; scaled like a
  // radial distance along the major axis. A degenerate ellipse is read as
  // the circle of radius |major|.
  double on(Vec2 p) const;
  // The unit outward normal direction at (or towards) p and the length of
  // the raw gradient; the zero vector when that length is 1e-9 or less.
  std::pair<Vec2, double> normal(Vec2 p) const;
  [[nodiscard]] std::optional<Frame> frame(double t) const;
};

namespace curves {

// Position, tangent and curvature at the start (at_end false) or end of a
// clamped B-spline end, exact for rational curves; the tangent points along
// the curve's travel at both ends.
[[nodiscard]] std::optional<Frame> spline_end(const geom::Spline& s, bool at_end);

}  // namespace curves
}  // namespace kavrel::constraints
