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

// One-step degree elevation of a Bézier piece of m + 1 homogeneous points:
// Q(i) = (i/(m+1))·R(i-1) + (1 - i/(m+1))·R(i), i = 0 … m + 1.
std::vector<HPoint> elevate_bezier(std::span<const HPoint> points);

// Five-point Gauss–Legendre quadrature of the speed |C'(t)| over [a, b];
// 0 for an invalid record.
double gauss(const Spline& spline, double a, double b);

}  // namespace nurbs
}  // namespace kavrel::geom
