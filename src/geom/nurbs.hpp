// Helpers shared by the spline code: Bézier-chain knot vectors, one-step
// degree elevation of a Bézier piece and the arc-length quadrature.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kavrel::geom {

struct Spline;
struct HPoint;

namespace nurbs {

// Knot vector of a chain of Bézier pieces of the given degree joined at the
// breakpoints: the first and last breakpoint q + 1 times, every other q times.
std::vector<double> bezier_knots(std::span<const double> breakpoints, std::uint64_t degree);

}  // namespace nurbs
}  // namespace kavrel::geom
