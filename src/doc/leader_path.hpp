// Multileader leader paths: the polylines each leader line is drawn as,
// straight through its points and the landing or fitted through them, and
// the box of the stored leader points.
#pragma once

#include <vector>

#include "doc/dimension.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// One path per leader, in order, each ending at the landing point.
std::vector<std::vector<geom::Vec2>> leader_paths(const MLeader& ml);
// Box of every leader point and the landing; non-finite points are skipped.
geom::Bounds2 leader_bounds(const MLeader& ml);

}  // namespace kavrel::doc
