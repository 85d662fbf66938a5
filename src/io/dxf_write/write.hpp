// The DXF writer: one drawing as the complete group list of a DXF file, for
// any of the versions the program saves.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/view.hpp"
#include "dxf/tag.hpp"
#include "dxf/version.hpp"

namespace kavrel::io::dxf_write {

// Every group of the file, from the first SECTION to EOF. The drawing is not
// changed; every drawing can be written.
[[nodiscard]] std::vector<dxf::Tag> tags(const doc::Drawing& drawing, dxf::Version version);

// The bytes of the file, ASCII or binary, equal to those the emitters make of
// tags(): entity records are turned into bytes as they are made, so a large
// drawing never holds its whole group list.
[[nodiscard]] std::string bytes(const doc::Drawing& drawing, dxf::Version version, bool binary);

// The VPORT table's entries in output order, (record name, tile): the active
// arrangement when it has two tiles or more, else one default tile over the
// model extents `ext`; then every other named arrangement.
[[nodiscard]] std::vector<std::pair<std::string, doc::VportTile>> vport_table(const doc::Drawing& drawing,
                                                                               const geom::Bounds2& ext);

// The ASCII text of the drawing as a 2000 file with escaped non-ASCII text,
// the fixed form handed on to converters.
[[nodiscard]] std::string write(const doc::Drawing& drawing);

}  // namespace kavrel::io::dxf_write
