// Feature control frames turned into plain objects, shared by EXPLODE and
// the tolerance command.
#pragma once

#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"

namespace kavrel::engine::cmd::tolerance {

// The frame's lines, polylines, circles, arcs, filled triangles (as solids)
// and texts, each with the frame's common properties and no handle yet. A
// kind other than a tolerance gives nothing.
std::vector<doc::Entity> explode(const doc::Drawing& drawing, const doc::Entity& frame);

}  // namespace kavrel::engine::cmd::tolerance
