// The ACAD_TABLE reader: grid, sizes, cell texts and merges, and the
// program's private table header.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "doc/table.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The table of one ACAD_TABLE record; an oversized or under-described grid
// reads as an empty table. Never fails.
doc::Table table(std::span<const dxf::Tag> tags);

// Why an ACAD_TABLE record's structure cannot be drawn as a table ("its
// column widths are not usable", ...): a size that is not finite or is
// negative, sizes that differ by more than any drawn table's, a direction
// that is not a unit vector, no rows or no columns. None for a sane record.
// Such a record is kept as it came instead of read as a table.
std::optional<std::string_view> table_fault(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
