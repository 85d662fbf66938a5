// Helix operations: repair of out-of-range values, sampling, and the cubic
// plan-view spline (with one elevation per control point) that stands for a
// helix wherever a curve is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "doc/helix.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// Each field repaired on its own: non-finite centre coordinates 0, radii
// absolute and at most 1e12, height within ±1e12, turns within [0.001, 500].
Helix sanitized(const Helix& helix);

// point(t) = centre + r(t)·(cos φ(t), sin φ(t)) + (0, 0, t·height).
geom::Vec3 helix_point(const Helix& helix, double t);
// The n + 1 points at t = i / n, i = 0 … n (one point, t = 0, when n is 0).
std::vector<geom::Vec3> fit_points(const Helix& helix, std::uint64_t n);
// Eight per turn, 4 to 4,000; 8 when turns is not finite.
std::uint64_t helix_steps(double turns) noexcept;

struct HelixSpline {
  geom::Spline spline;            // the plan view
  std::vector<double> elevations;  // one z per control point
};

// A uniform-knot cubic interpolation of the samples, and elevations that
// make z rise linearly with the spline parameter.
HelixSpline spline3(const Helix& helix);

// spline3 of the helix through a small cache keyed by the helix's values, so
// that snaps and picks asking on every mouse move do not fit again. Safe to
// call from several threads; the result is shared and never changes.
std::shared_ptr<const HelixSpline> spline3_cached(const Helix& helix);

}  // namespace kavrel::doc
