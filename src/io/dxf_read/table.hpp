// The ACAD_TABLE reader: grid, sizes, cell texts and merges, and the
// program's private table header.
#pragma once

#include <span>

#include "doc/table.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The table of one ACAD_TABLE record; an oversized or under-described grid
// reads as an empty table. Never fails.
doc::Table table(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
