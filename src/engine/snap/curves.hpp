// Numeric helpers of the object snap: midpoints by arc length, tangent and
// perpendicular points of elliptical arcs and splines seen from a point,
// and the resolution of lines whose ends were picked as deferred tangents or
// perpendiculars. Every helper gives nothing rather than failing.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "engine/snap_hit.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::snap {

namespace curves {

// Solutions returned by one solve at most.
inline constexpr std::size_t kMaxRoots = 16;

// A curve over [t0, t1] with its derivative.
struct Param {
  std::function<geom::Vec2(double)> point;
  std::function<geom::Vec2(double)> derivative;
  double t0 = 0;
  double t1 = 1;
  // When set, the point and the derivative from one evaluation (equal to the
  // two above): the solvers then evaluate the curve once a parameter.
  std::function<std::pair<geom::Vec2, geom::Vec2>(double)> both = {};

  static Param ellipse(const geom::Ellipse& e, double t0, double t1);
  // None for a spline the solvers cannot use.
  static std::optional<Param> spline(const geom::Spline& s);

  using Condition = double (*)(geom::Vec2 r, geom::Vec2 d);
  // Points where the condition of (point(t) - p, derivative(t)) vanishes,
  // in parameter order, at most 16.
  std::vector<geom::Vec2> solve(Condition g, geom::Vec2 p) const;
  // The point at half the arc length.
  std::optional<geom::Vec2> mid() const;
};

double perpendicular(geom::Vec2 r, geom::Vec2 d) noexcept;
double tangent(geom::Vec2 r, geom::Vec2 d) noexcept;

// The angle or parameter lies on the arc from start to end (a sweep of at
// most 1e-9 is a full turn).
bool on_sweep(double angle, double start, double end) noexcept;
// Sweep at most 1e-9, at least 2π or within 1e-9 of it.
bool is_full_sweep(double start, double end) noexcept;

std::optional<geom::Vec2> spline_mid(const geom::Spline& s);
std::optional<geom::Vec2> ellipse_mid(const geom::Ellipse& e);
std::vector<geom::Vec2> spline_tangents(const geom::Spline& s, geom::Vec2 p);
std::vector<geom::Vec2> spline_perpendiculars(const geom::Spline& s, geom::Vec2 p);
std::vector<geom::Vec2> ellipse_perpendiculars(const geom::Ellipse& e, geom::Vec2 p);
std::vector<geom::Vec2> ellipse_tangents(const geom::Ellipse& e, geom::Vec2 p);

}  // namespace curves

// One end of a line being resolved: a plain point or a deferred snap.
using LineEnd = std::variant<geom::Vec2, DeferredSnap>;
using PointPair = std::pair<geom::Vec2, geom::Vec2>;

std::optional<PointPair> resolve_deferred(const LineEnd& first, const LineEnd& second);
std::optional<std::vector<PointPair>> deferred_pairs(const DeferredSnap& a, const DeferredSnap& b);
std::optional<PointPair> pick_best(const std::vector<PointPair>& pairs, geom::Vec2 hint1,
                                   std::optional<geom::Vec2> hint2);

}  // namespace kavrel::engine::snap
