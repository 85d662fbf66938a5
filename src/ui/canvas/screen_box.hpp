// Boxes, points, segments and radii made fit for the toolkit's painter. The
// painter takes floats: a drawing point 1e300 units out lands past float's
// range at any zoom, and a box with two infinite corners has a NaN size,
// which the painter's rounded corners then index their tables with. Every
// screen shape built from drawing coordinates goes through these first:
// worked out in double, cut to the canvas (grown by a margin that keeps a
// stroke's or a rounded corner's cut edge out of sight), and left out when
// nothing of it can be drawn.
#pragma once

#include <optional>
#include <utility>

#include "geom/vec.hpp"
#include "ui/canvas/canvas_state.hpp"

namespace kavrel::ui::canvas {

// The box with corners `a` and `b` (in either order) cut to `clip` grown by
// `margin` on every side; none when a coordinate is NaN or the box lies
// outside. An infinite coordinate is cut like any other.
std::optional<ScreenRect> clip_box(geom::Vec2 a, geom::Vec2 b, const ScreenRect& clip, double margin) noexcept;

// The point, when it is finite and within `clip` grown by `margin` (a
// marker's reach around it).
std::optional<ScreenPt> clip_point(geom::Vec2 p, const ScreenRect& clip, double margin) noexcept;

// The parameters [t0, t1] of the part of a + t (b - a), t in [0, 1], within
// the box [x0, x1] x [y0, y1] (Liang-Barsky); none when it misses.
std::optional<std::pair<double, double>> clip_span(geom::Vec2 a, geom::Vec2 b, double x0, double y0, double x1,
                                                   double y1) noexcept;

// The part of the segment inside `clip` grown by `margin`; none when it
// misses or is not finite.
std::optional<std::pair<ScreenPt, ScreenPt>> clip_line(geom::Vec2 a, geom::Vec2 b, const ScreenRect& clip,
                                                       double margin) noexcept;

// A radius the painter can take: finite, above zero and at most `most`.
std::optional<float> clip_radius(double r, double most) noexcept;

}  // namespace kavrel::ui::canvas
