// The readers of block references and annotation records: INSERT,
// DIMENSION, TOLERANCE and LEADER, each from its single record.
#pragma once

#include <span>

#include "doc/common.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// An INSERT without its attributes (the entity stream adds those). An
// extrusion along -Z mirrors it; any other extrusion is ignored.
doc::Insert insert(std::span<const dxf::Tag> tags, const doc::Common& c);

// A DIMENSION as its record gives it; overrides, associations and marks
// come from extended data later.
doc::Dimension dimension(std::span<const dxf::Tag> tags, const doc::Common& c);

doc::Tolerance tolerance(std::span<const dxf::Tag> tags);

doc::Leader leader(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
