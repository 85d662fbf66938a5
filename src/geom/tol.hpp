// Fixed tolerances of the geometry kernel. They are absolute and exact: many
// results (and the tests that pin them) depend on these very values.
#pragma once

namespace kavrel::geom {

inline constexpr double kLenTol = 1e-9;     // lengths and unit-vector guards
inline constexpr double kLenSqTol = 1e-18;  // squared lengths
inline constexpr double kBulgeTol = 1e-12;  // bulges, angular slack, equal knots
inline constexpr double kDivTol = 1e-300;   // determinants and divisors
inline constexpr double kParallelRel = 1e-14;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTau = 6.283185307179586;

// Every stored angle passes through this: not finite gives 0, anything else
// is reduced into [0, 2π).
double norm_angle(double angle) noexcept;

}  // namespace kavrel::geom
