// The style passes after the OBJECTS section: TABLESTYLE objects become
// table styles and tables take the style their 342 group names; multileaders
// take their style names and attribute values.
#pragma once

#include "doc/drawing.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

void apply_table_styles(doc::Drawing& drawing, const Rx& rx, const Objects& objects);

// The multileaders' style names and attribute values, once the multileader
// styles are known.
void apply_mleaders(doc::Drawing& drawing, const Rx& rx, const Objects& objects);

}  // namespace kavrel::io::dxf_read
