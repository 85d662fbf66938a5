// Crossings of segments, infinite lines, circles and arcs: the points behind
// the intersection snaps and the trim, extend and break edits. Parallel,
// tangent-free, degenerate or non-finite inputs simply give no point.
#pragma once

#include <optional>
#include <vector>

#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::geom::intersect {

// A crossing of two infinite lines: the point and its positions along each
// (0 and 1 at the given points, unclamped).
struct LineLineHit {
  Vec2 p;
  double t = 0;
  double u = 0;
};

// A point of an infinite line and its position along the line's segment.
struct LineHit {
  Vec2 p;
  double t = 0;
};

// Crossing of two segments, ends included within a 1e-9 window.
std::optional<Vec2> line_line(const Line& a, const Line& b) noexcept;

// Crossing of the infinite lines through a0, a1 and through b0, b1.
std::optional<LineLineHit> line_line_infinite(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) noexcept;

// Where the infinite line through the segment meets the circle, in order of
// increasing t; one point for a tangent.
std::vector<LineHit> line_circle(const Line& line, const Circle& circle);

// 0, 1 (touching) or 2 points; the one left of the line from c1 to c2 first.
std::vector<Vec2> circle_circle(const Circle& c1, const Circle& c2);

// Crossings of two path segments. With `extend`, lines count as infinite and
// arcs as whole circles; without it, only points on both pieces count.
std::vector<Vec2> intersect_segments_ext(const Segment& a, const Segment& b, bool extend);

}  // namespace kavrel::geom::intersect
