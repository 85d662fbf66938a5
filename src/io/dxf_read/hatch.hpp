// The HATCH reader: boundary paths flattened into bulge loops, the pattern's
// own definition lines, gradients and the program's private hatch data.
#pragma once

#include <optional>
#include <span>

#include "doc/common.hpp"
#include "doc/hatch.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The hatch of one HATCH record; none when its boundary data is broken (no
// 91 group, fewer paths than announced, an edge or vertex cut short).
std::optional<doc::Hatch> hatch(std::span<const dxf::Tag> tags);

// A hatch whose extrusion points down -Z, brought to world orientation:
// every vertex mirrored in X with its bulge negated, the angle mirrored.
void mirror_hatch(doc::Hatch& h);

}  // namespace kavrel::io::dxf_read
