// Spline fitting: the options a fit is made with (kept on every spline so it
// can be fitted again), and the routines that build a curve through points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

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

struct Spline;  // geom/spline.hpp, which includes this header

// Fitting never fails: where a fit cannot be computed, a simpler curve is
// returned. Every size that drives a solve is bounded (least squares 5 to 300
// points, corners up to 20,000), and the systems are solved on their
// non-zero band, so the cost is linear in the number of points.
namespace spline_fit {

// The points without repeats (within 1e-12 of the last kept one) and a corner
// flag per kept point: a doubled point asks for a corner. Closed, with more
// than 3 kept, a last point on the first is dropped and its flag moved there.
std::pair<std::vector<Vec2>, std::vector<bool>> kinks(std::span<const Vec2> points, bool closed);

// Parameters in [0, 1] of the first count points: count + 1 of them when
// closed (the last step returns to the first point), count otherwise.
std::vector<double> params(std::span<const Vec2> points, std::size_t count, KnotParam kind, bool closed);

// Degree (1 to 3) and averaged clamped knot vector for interpolation of the
// parameters plus the prescribed end tangents.
std::pair<std::uint64_t, std::vector<double>> interp_knots(std::span<const double> params, bool start_tangent,
                                                           bool end_tangent);

// Clamped knot vector for a least-squares fit with count control points.
std::vector<double> lsq_knots(std::span<const double> params, std::size_t count, std::uint64_t degree);

// Knot vector of count points in a loop, params holding count + 1 values
// ending at 1: the parameters repeated with period 1 on both sides.
std::vector<double> periodic_knots(std::span<const double> params, std::size_t count, std::uint64_t degree);

// A fit with a corner at every doubled inner point (at any doubled point when
// closed); no value when there is none or beyond 20,000 points.
std::optional<Spline> kinked_fit(std::span<const Vec2> points, bool closed, const FitOptions& options);

// Open fit: least squares within the tolerance (5 to 300 points), otherwise
// interpolation, otherwise the points as a control polygon. options are
// expected cleaned (FitOptions::sanitized).
Spline open_fit(std::span<const Vec2> points, const FitOptions& options);

// Periodic closed cubic (least squares within the tolerance for 5 to 300
// points, otherwise interpolation); falls back to the open fit through the
// points and back to the first.
Spline closed_fit(std::span<const Vec2> points, KnotParam kind, double tolerance);

}  // namespace spline_fit
}  // namespace kavrel::geom
