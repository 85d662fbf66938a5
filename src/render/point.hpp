// Point figures: the marks PDMODE and PDSIZE make of a POINT entity.
#pragma once

#include <vector>

#include "geom/vec.hpp"

namespace kavrel::render::point {

using geom::Vec2;

struct Figure {
  std::vector<std::vector<Vec2>> polylines;  // in drawing order
  bool dot = false;                          // also a point at the centre
};

// The figure of a mode (low five bits: the mark; 32: circle; 64: square) of
// the given size at (x, y), turned by angle radians.
Figure figure(long long mode, double size, double x, double y, double angle, double tolerance);

}  // namespace kavrel::render::point
