// Circles of a given radius that touch two curves (lines, circles, ellipses,
// splines): the geometric core of filleting curved objects. A numerical
// search: offset both curves by the radius, sample, intersect the samples,
// polish each crossing with Newton's method. Never fails; finds nothing when
// nothing fits.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "geom/bounds.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::geom {

// One fillet operand with its parameter t.
struct TanCurve {
  // Unbounded: point(t) = p0 + t·(p1 - p0) for any t.
  struct Line {
    Vec2 p0;
    Vec2 p1;
  };
  // point(t) = center + radius·(cos t, sin t).
  struct Circle {
    Vec2 center;
    double radius = 0;
  };
  // The whole ellipse; point(t) = center + major·cos t + ratio·perp(major)·sin t.
  struct Ellipse {
    Vec2 center;
    Vec2 major;
    double ratio = 1;
  };

  std::variant<Line, Circle, Ellipse, Spline> shape;

  // The parameter interval worth searching; `clamp` keeps refinement inside it.
  struct Range {
    double t0 = 0;
    double t1 = 0;
    bool clamp = false;
  };

  Vec2 point(double t) const;
  // The point at signed distance `dist` along the left normal of the direction
  // of increasing t (towards the centre of a circle or ellipse for dist > 0).
  // No value where the direction vanishes or the result is not finite.
  std::optional<Vec2> offset(double t, double dist) const;
  // No value for a degenerate operand.
  std::optional<Range> range(const Bounds2& search_box) const;
};

// One tangent circle: the touch points on each curve, the centre and the
// parameters of the touch points.
struct CornerFit {
  Vec2 pa;
  Vec2 pb;
  Vec2 center;
  double ta = 0;
  double tb = 0;
};

namespace fillet {

struct Sample {
  double t = 0;
  Vec2 p;
};
// Consecutive samples of an offset curve with no gap.
using SampleRun = std::vector<Sample>;

// The offset curve at distance dist sampled at N + 1 equal parameter steps
// (N = 1 for a line, 720 for a circle or ellipse, 16 per control point within
// [256, 2048] for a spline), split where the offset has no value; runs of
// fewer than two samples are dropped.
std::vector<SampleRun> sample(const TanCurve& curve, double t0, double t1, double dist);

// Circles of the radius touching both curves, at most 64, by side pair
// (+,+), (+,-), (-,+), (-,-) (or the curves' own crossings for radius 0).
// The picks only widen the search box; choosing among the fits is the
// caller's business.
std::vector<CornerFit> tangent_circles(const TanCurve& a, const TanCurve& b, const std::vector<Vec2>& picks,
                                       double radius);

}  // namespace fillet
}  // namespace kavrel::geom
