// The TABLES section: layers, linetypes, text styles, named views and UCSs
// into the drawing, and the handle maps of the reading run.
#pragma once

#include <span>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// The handle maps are filled first, so references between tables resolve
// whatever their order. A record without the name it needs is passed over.
void tables(std::span<const dxf::Tag> section, doc::Drawing& drawing, Rx& rx);

}  // namespace kavrel::io::dxf_read
