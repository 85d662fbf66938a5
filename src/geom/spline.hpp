// Planar NURBS curves: the record with its validity rule, evaluation,
// flattening, the constructors, and the operations that edit, measure and fit
// splines. Nothing here fails with an error: an invalid record evaluates to
// its first control point, and operations that cannot produce a curve give
// no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "geom/mat.hpp"
#include "geom/spline_fit.hpp"
#include "geom/vec.hpp"

namespace kavrel::geom {

// A control point in homogeneous form: (x·w, y·w) and the weight w.
struct HPoint {
  Vec2 xy;
  double w = 1;

  constexpr bool operator==(const HPoint&) const noexcept = default;
};

// Which end of an open curve an operation works on.
enum class SplineEnd { Start, End };

struct Spline {
  std::uint64_t degree = 0;
  std::vector<double> knots;
  std::vector<Vec2> control;
  std::vector<double> weights;  // empty: polynomial; a missing entry counts as 1
  std::vector<Vec2> fit;        // kept for re-fitting only; evaluation ignores it
  bool closed = false;
  FitOptions fit_opts;

  bool operator==(const Spline&) const = default;

  // 0 < degree < control count, knot count = control count + degree + 1 and
  // the knots never decrease (a NaN knot makes the record invalid).
  bool is_valid() const noexcept;
  // [knots[degree], knots[control count]]; a missing lower end counts as 0,
  // a missing upper end as 1.
  std::pair<double, double> domain() const noexcept;
  // The weight of control point i (1 when the list has no entry for it).
  double weight(std::size_t i) const noexcept;

  // The point at t, clamped to the domain. An invalid record gives its first
  // control point, or the origin when it has none.
  Vec2 eval(double t) const;
  // C'(t); (0, 0) for an invalid record, a non-finite t or result.
  Vec2 derivative(double t) const;
  // Unit tangent; a central difference over 1e-6 of the domain where the
  // derivative vanishes; (0, 0) when neither gives a direction.
  Vec2 unit_tangent(double t) const;
  // The count + 1 points at lo + (hi − lo) × i / count, i = 0 … count, over
  // the domain [lo, hi], each equal to eval at its parameter; count 0 gives
  // the point at lo. The knot spans are walked forward once, so many samples
  // of a curve of many control points cost no search and no validity check
  // each.
  std::vector<Vec2> eval_uniform(std::size_t count) const;
  // A polyline of 8·p + 1 to 4001 points, uniform in the parameter; the
  // tolerance only chooses the count. An invalid record gives its control
  // points.
  std::vector<Vec2> tessellate(double tolerance) const;

  // Clamped uniform B-spline over [0, 1]. Degree 0 asks for 1; the degree is
  // at most 1 below 3 points and at most the point count - 1.
  static Spline from_control(std::vector<Vec2> control, std::uint64_t degree);
  // Straight segment of degree 1 … 25 whose parameter is the distance along it.
  static Spline from_line(std::uint64_t degree, Vec2 a, Vec2 b);
  // The arc c + u·cos θ + v·sin θ for θ from start through start + sweep, as
  // a rational quadratic of 1 to 4 pieces; no value for non-finite input,
  // |sweep| beyond 2π + 1e-9 or below 1e-12, or parallel axes.
  static std::optional<Spline> from_conic_arc(Vec2 center, Vec2 u, Vec2 v, double start, double sweep);
  // Control point i = xy / w (xy itself when |w| <= 1e-300); the weights are
  // kept only when rational.
  static Spline from_homogeneous(std::uint64_t degree, std::vector<double> knots, std::span<const HPoint> points,
                                 bool rational);
  std::vector<HPoint> homogeneous() const;

  // Maps control and fit points; fit tangents are mapped as directions and
  // dropped when the map collapses them.
  void transform(const Mat3& m);

  // [Editing] Each result is a new curve; the input never changes. Results
  // drop fit points, are open and have default fit options unless noted.

  // Boehm insertion of t (clamped to the domain); no value for an invalid
  // record, 50,000 control points or more, or a non-finite t.
  std::optional<Spline> insert_knot(double t) const;
  // The parts before and after t, t inserted up to multiplicity p (at most 64
  // insertions); no value when it cannot reach exactly p.
  std::optional<std::pair<Spline, Spline>> split_raw(double t) const;
  // As split_raw, only strictly inside the domain (by more than 1e-12), and
  // only when both parts are valid.
  std::optional<std::pair<Spline, Spline>> split_at(double t) const;
  // The part between t0 and t1; parameters at or beyond the domain ends cut
  // nothing (the fit options are then kept).
  std::optional<Spline> sub_between(double t0, double t1) const;
  // The same curve with its first and last p + 1 knots at the domain ends;
  // keeps the closed flag.
  std::optional<Spline> clamped() const;
  // The same curve at a degree from p to 25 (fewer than 10,000 control
  // points); keeps the closed flag.
  std::optional<Spline> elevated(std::uint64_t target) const;
  // The curve run backwards over the mirrored knot vector: fit points
  // reversed, tangents exchanged and negated, closed flag kept.
  Spline reversed() const;
  // This curve followed by other, raised to the larger degree, meeting at the
  // midpoint of the gap; at most 20,000 control points.
  std::optional<Spline> joined(const Spline& other) const;
  // Lengthened at one end by a straight piece along the end tangent; no
  // value for a closed curve or a length that is not finite and positive.
  std::optional<Spline> extended(SplineEnd end, double length) const;

  // [Arc length]

  // Length between two parameters in either order (clamped to the domain);
  // 0 for an invalid record or a non-finite parameter.
  double length_between(double t0, double t1) const;
  // The parameter reached after walking length from t0 (backwards when
  // negative); the domain end in the direction of travel when the curve ends
  // first.
  double param_at_length(double t0, double length) const;
  // Integration intervals over [a, b]: split at the knots inside, each piece
  // cut into four equal parts.
  static std::vector<std::pair<double, double>> length_intervals(std::span<const double> knots, double a, double b);

  // [Fitting] (geom/spline_fit.hpp)

  // A curve through (or within options.tolerance of) the points, open or
  // closed, with corners at doubled points; stores the cleaned options
  // (without tangents when closed).
  static Spline fit_with(std::span<const Vec2> points, bool closed, const FitOptions& options);
  // The parametrisation that reproduces the stored knots from the stored fit
  // points; Chord when none does.
  KnotParam infer_knot_param() const;
};

namespace spline {

// The degree + 1 non-zero basis values N(span - degree) … N(span) at t.
// Degree 0 gives {1}; a span that does not fit the knot list gives an empty
// list.
std::vector<double> basis(std::size_t span, std::uint64_t degree, std::span<const double> knots, double t);

// The span s in [degree, n - 1] with knots[s] <= t < knots[s + 1] (n - 1 from
// knots[n] on), by bisection of at most 200 halvings. The caller guarantees
// degree < n < knots.size().
std::size_t find_span(std::span<const double> knots, std::size_t n, std::size_t degree, double t) noexcept;

// Solves rows · x = rhs (N rows of N entries) by Gaussian elimination with
// partial pivoting; no value when a pivot is below 1e-14 or the sizes do not
// match. Work and storage follow the non-zero entries.
std::optional<std::vector<double>> solve(std::vector<std::vector<double>> rows, std::vector<double> rhs);

}  // namespace spline
}  // namespace kavrel::geom
