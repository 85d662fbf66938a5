// Planar objects whose extrusion leans away from the Z axis: the map from the
// coordinates an entity stores to world coordinates seen from above.
#pragma once

#include <optional>

#include "doc/entity.hpp"
#include "doc/text.hpp"
#include "geom/mat.hpp"

namespace kavrel::doc::ocs {

// The plan view of the entity's own plane, applied after the entity is drawn
// from its stored values; none when there is nothing to apply (an extrusion
// along +Z or -Z, which the reader already brought to world coordinates, a
// kind whose points are world points, or a degenerate plane).
std::optional<geom::Mat3> plan_map(const doc::Entity& e);

// MTEXT in a plane leaning down was read as seen from above (turned half
// round, left and right swapped); plan_map expects it laid out as written,
// which this gives back; none for any other text.
std::optional<doc::MText> as_written(const doc::MText& m, geom::Vec3 extrusion);

// The world direction of an MTEXT's text in the plane with normal
// `extrusion`, from its stored rotation: the angle of that direction seen
// from above, half a turn more when the plane faces down (as read). In a
// plane seen edge on, the plan direction brought into the plane; with a
// degenerate normal, the plan direction itself.
geom::Vec3 mtext_direction(double rotation, geom::Vec3 extrusion);

// The stored rotation of an MTEXT whose text runs along the world
// direction `dir` in the plane with normal `extrusion`: the inverse of
// mtext_direction. A direction without a plan (straight up the plane)
// gives 0.
double mtext_rotation(geom::Vec3 dir, geom::Vec3 extrusion);

}  // namespace kavrel::doc::ocs
