// Spline fitting: the options a fit is made with (kept on every spline so it
// can be fitted again), and the routines that build a curve through points.
#pragma once

#include <optional>
#include <string_view>

#include "geom/vec.hpp"

namespace kavrel::geom {

// How fit points are given parameters.
enum class KnotParam {
  Chord,      // steps proportional to the distance between points
  SqrtChord,  // proportional to its square root (centripetal)
  Uniform,    // equal steps
};

// Trimmed, ASCII case-insensitive: "0"/"c"/"chord", "1"/"s"/"sqrt"/
// "squareroot"/"square root"/"centripetal", "2"/"u"/"uniform"; anything else
// (the empty text too) gives no value.
std::optional<KnotParam> parse_knot_param(std::string_view text);

// The written names: "Chord", "SqrtChord", "Uniform".
std::string_view knot_param_name(KnotParam k) noexcept;

struct FitOptions {
  KnotParam knots = KnotParam::Chord;
  std::optional<Vec2> start_tangent;
  std::optional<Vec2> end_tangent;
  double tolerance = 0;  // 0 interpolates exactly

  bool operator==(const FitOptions&) const = default;

  // Tangents become unit vectors (a present zero vector when no longer than
  // 1e-9, absent when not finite or no longer than 1e-12); the tolerance
  // becomes 0 when negative or not finite.
  FitOptions sanitized() const noexcept;
};

}  // namespace kavrel::geom
