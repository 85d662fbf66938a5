// An arc's flattening in two steps, for callers that place many arcs of the
// same angles: the (cos, sin) of each angle once, then the points of each
// arc from them, the very points Arc::tessellate gives.
#pragma once

#include <vector>

#include "geom/curve.hpp"

namespace kavrel::geom {

// The chords arc.tessellate(out, tolerance) draws.
int arc_pieces(const Arc& arc, double tolerance) noexcept;

// Appends the (cos, sin) of each angle of a flattening from `start` over
// `sweep` in `pieces` chords (pieces + 1 of them): an arc's point_of of each
// is its flattening's point, to the bit. Arcs of equal start, span and
// pieces share them wherever they are and whatever their radius.
void flattening_units(std::vector<Vec2>& out, double start, double sweep, int pieces);

}  // namespace kavrel::geom
