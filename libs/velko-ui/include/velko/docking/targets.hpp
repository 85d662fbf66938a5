// Where a dragged panel would land: the zone of a group under the pointer and
// the part of the group that zone covers; and keeping a floating group's
// rectangle inside the window.
#pragma once

#include <optional>

#include "velko/bounds.hpp"
#include "velko/docking/model.hpp"

namespace velko {

namespace targets {

// None for an unusable rectangle, a pointer outside it or not finite, or a
// band that is negative or not finite. The top band joins the group; else the
// nearest edge within a quarter of the size (left, right, top, bottom win ties).
std::optional<Zone> drop_zone(const Bounds& rect, float band, Vec2 pointer);
// The part of the rectangle a zone covers: the whole, or one half.
std::optional<Bounds> zone_rect(const Bounds& rect, Zone zone);

}  // namespace targets

namespace surface {

// The rectangle kept inside `area`: at least 1 × 1, at most the area's size,
// its corner pulled inside. Unchanged when the area is not usable.
Bounds clamp_float(const Bounds& rect, const Bounds& area);

}  // namespace surface
}  // namespace velko
