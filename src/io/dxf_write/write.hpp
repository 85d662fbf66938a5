// The DXF writer: one drawing as the complete group list of a DXF file, for
// any of the versions the program saves.
#pragma once

#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "dxf/version.hpp"

namespace kavrel::io::dxf_write {

// Every group of the file, from the first SECTION to EOF. The drawing is not
// changed; every drawing can be written.
[[nodiscard]] std::vector<dxf::Tag> tags(const doc::Drawing& drawing, dxf::Version version);

// The ASCII text of the drawing as a 2000 file with escaped non-ASCII text,
// the fixed form handed on to converters.
[[nodiscard]] std::string write(const doc::Drawing& drawing);

}  // namespace kavrel::io::dxf_write
