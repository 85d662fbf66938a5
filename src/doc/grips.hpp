// Grip points: the handles a user drags to reshape an entity. A grip is known
// everywhere by its index, so the order per kind is a contract read by the
// grip editor, STRETCH and the canvas.
#pragma once

#include <vector>

#include "doc/entity.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// The grips of an entity kind in their fixed order; empty for kinds without
// grips. z coordinates are dropped; computed afresh on every call.
std::vector<geom::Vec2> grips(const EntityKind& kind);

}  // namespace kavrel::doc
