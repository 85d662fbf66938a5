// The HEADER section: every variable of the file into the drawing's header,
// typed by the groups that carry it.
#pragma once

#include <span>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// A variable given twice ends with the later value. A malformed variable, and
// a real that is not finite, is passed over: the preset value stays.
void read_header(std::span<const dxf::Tag> tags, doc::Drawing& drawing);

}  // namespace kavrel::io::dxf_read
