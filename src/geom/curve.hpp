// Elementary curves (segments, circles, arcs, elliptical arcs) and the bulge
// polyline model built on them: construction, nearest points, tangents,
// bounds, flattening and measurement. Nothing here fails with an error: a
// degenerate input gives no value, an empty list or a documented fallback.
#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::geom {

// [SECTION] Lines, circles, arcs, ellipses

// A segment, not an infinite line.
struct Line {
  Vec2 start;
  Vec2 end;

  constexpr bool operator==(const Line&) const noexcept = default;

  // Unit vector from start to end; zero when shorter than 1e-9.
  Vec2 dir() const noexcept { return (end - start).unit(); }
  // Distance from p to the segment.
  double dist(Vec2 p) const noexcept;
};

struct Circle {
  Vec2 center;
  double radius = 0;

  constexpr bool operator==(const Circle&) const noexcept = default;

  // No value for collinear, repeated or non-finite points.
  static std::optional<Circle> from_3_points(Vec2 p1, Vec2 p2, Vec2 p3) noexcept;
  // Nearest point of the circle; (center.x + radius, center.y) from the centre.
  Vec2 closest(Vec2 p) const noexcept;
  // The two touch points of the tangents from p, counter-clockwise of the
  // direction to p first; empty when p is inside, on or within 1e-9 outside.
  std::vector<Vec2> tangent_points(Vec2 p) const;
  // Touch points (on this, on other) of the common tangents: outer +, outer -,
  // inner +, inner -, each only when it exists.
  std::vector<std::pair<Vec2, Vec2>> common_tangents(const Circle& other) const;
};

// Always counter-clockwise from the angle `start` to the angle `end`. A sweep
// of 1e-9 or less reads as the whole circle, so start == end is a circle.
struct Arc {
  Vec2 center;
  double radius = 0;
  double start = 0;
  double end = 0;

  constexpr bool operator==(const Arc&) const noexcept = default;

  // norm_angle(end - start), as stored (0 for a whole circle).
  double sweep() const noexcept { return norm_angle(end - start); }
  // The sweep every reader uses: 2π when the stored sweep is 1e-9 or less.
  double span() const noexcept;
  bool contains_angle(double angle) const noexcept;
  Vec2 point_at(double angle) const noexcept { return point_of(Vec2::polar(angle)); }
  // The point at the angle whose (cos, sin) is `unit`.
  Vec2 point_of(Vec2 unit) const noexcept { return center + unit * radius; }
  Vec2 start_point() const noexcept { return point_at(start); }
  Vec2 end_point() const noexcept { return point_at(end); }

  // The arc from the first point through the second to the third, whichever
  // way round that runs; no value when the points define no circle.
  static std::optional<Arc> from_3_points(Vec2 p_start, Vec2 p_mid, Vec2 p_end) noexcept;
  // Radius from the start point; the end point only gives a direction.
  static Arc from_start_center_end(Vec2 p_start, Vec2 center, Vec2 p_end) noexcept;

  Vec2 mid_point() const noexcept;
  Vec2 closest(Vec2 p) const noexcept;
  Bounds2 bounds() const noexcept;
  // Appends the points of the flattening, counter-clockwise from start, with
  // chords at most `tolerance` from the arc (within the 4096-piece cap).
  void tessellate(std::vector<Vec2>& out, double tolerance) const;
};

// An elliptical arc over the parameters start..end (same sweep rules as Arc).
// point(t) = center + major·cos t + ratio·perp(major)·sin t.
struct Ellipse {
  Vec2 center;
  Vec2 major;
  double ratio = 1;
  double start = 0;
  double end = 0;

  constexpr bool operator==(const Ellipse&) const noexcept = default;

  Vec2 point(double t) const noexcept;
  // The point at the parameter whose (cos, sin) is `unit`.
  Vec2 point_of(Vec2 unit) const noexcept;
  Vec2 derivative(double t) const noexcept;
  double speed(double t) const noexcept { return derivative(t).length(); }
  double sweep() const noexcept { return norm_angle(end - start); }
  double span() const noexcept;
  bool contains_param(double t) const noexcept;

  // Appends the flattening (at least 8 pieces) from start through the sweep.
  void tessellate(std::vector<Vec2>& out, double tolerance) const;
  Bounds2 bounds() const noexcept;
  // Nearest point of a flattening with tolerance |major|·0.001.
  Vec2 closest(Vec2 p) const;
  // The parameter in [0, 2π) whose point lies in the direction of p.
  double param_of(Vec2 p) const noexcept;
  // Length of the arc from t0 over the parameter range sweep; 0 when either is
  // unusable.
  double arc_length_from(double t0, double sweep) const noexcept;
  // Parameter reached after travelling `length` from t0 (backwards when
  // negative); not normalised. No value when |length| is not below the
  // perimeter.
  std::optional<double> param_at_length(double t0, double length) const noexcept;
};

// [SECTION] Bulge polylines and segments

struct PolyVertex {
  Vec2 p;
  // tan(θ/4) of the span that leaves this vertex; positive turns left.
  double bulge = 0;
  double start_width = 0;
  double end_width = 0;

  constexpr bool operator==(const PolyVertex&) const noexcept = default;
};

// An arc piece of a path: the arc is stored counter-clockwise; when `ccw` is
// false it is travelled clockwise, from `arc.end` back to `arc.start`.
struct DirectedArc {
  Arc arc;
  bool ccw = true;

  constexpr bool operator==(const DirectedArc&) const noexcept = default;
};

// One directed piece of a path.
struct Segment {
  std::variant<Line, DirectedArc> shape;

  bool operator==(const Segment&) const noexcept = default;

  const Line* line() const noexcept { return std::get_if<Line>(&shape); }
  const DirectedArc* arc() const noexcept { return std::get_if<DirectedArc>(&shape); }

  // First and last point in the direction of travel.
  Vec2 start() const noexcept;
  Vec2 end() const noexcept;
  // t is the fraction of the piece in travel order (0 at start, 1 at end).
  Vec2 at(double t) const noexcept;
  // Unit direction of travel at t; zero when undefined.
  Vec2 tangent(double t) const noexcept;
  // Appends the flattening in the direction of travel.
  void tessellate(std::vector<Vec2>& out, double tolerance) const;
};

// The arc of one bulged span from p0 to p1. No value for a straight span: a
// non-finite bulge, |bulge| < 1e-12, an included angle of 1e-9 or less (an
// arc that flat would read as a whole circle of enormous radius), or a chord
// of 1e-9 or less.
std::optional<DirectedArc> bulge_to_arc(Vec2 p0, Vec2 p1, double bulge) noexcept;

struct Polyline {
  std::vector<PolyVertex> vertices;
  bool closed = false;

  bool operator==(const Polyline&) const noexcept = default;

  std::vector<Segment> segments() const;
  std::vector<Vec2> tessellate(double tolerance) const;
  double len() const;
  // Signed, positive counter-clockwise; an open polyline counts as closed by
  // a chord.
  double area() const noexcept;
  Bounds2 bounds() const;
};

// Signed area of the closed loop through the points (closing edge implied).
double shoelace(const std::vector<Vec2>& points) noexcept;

}  // namespace kavrel::geom
