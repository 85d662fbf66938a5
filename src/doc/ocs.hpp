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

}  // namespace kavrel::doc::ocs
