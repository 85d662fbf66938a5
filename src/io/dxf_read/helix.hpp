// The HELIX reader: the helix parameters, with the spline the record also
// carries used only for the helix's end point.
#pragma once

#include <span>

#include "doc/helix.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The helix of one HELIX record. Never fails.
doc::Helix helix(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
