// Tables in DXF beyond the grid the entity reader handles: the program's
// extras of a table (row styles, cell styles and formulas, breaks, data
// link) as keyed JSON text in the KAVREL extended data, and the TABLESTYLE
// object with its cell types and custom cell styles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/table.hpp"
#include "doc/table_style.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_table {

// Pieces of at most 250 bytes whose concatenation is the text; a character
// is never split; none for the empty text.
std::vector<std::string> chunks(std::string_view text);

// The text stored under `key` in the record's KAVREL extended data (all
// later 1000 groups joined); none when absent or over 8 MiB.
std::optional<std::string> payload(std::span<const dxf::Tag> tags, std::string_view key);

// "TABLEX" and the pieces of the table's extras, or nothing to carry.
std::vector<std::string> table_xdata(const doc::Table& table);

// Applies the record's TABLEX extras to the table read from it.
void read_table_xdata(std::span<const dxf::Tag> tags, doc::Table& table);

// The 24 groups of one cell type of a TABLESTYLE object.
std::vector<dxf::Tag> cell_type_tags(const doc::CellStyle& style, const std::string& text_style);

// "CELLSTYLES" and the pieces of the custom cell styles, or nothing.
std::vector<std::string> cell_styles_xdata(const doc::TableStyle& style);

// The table style of that name from one TABLESTYLE object's groups.
doc::TableStyle read_table_style(std::string_view name, std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_table
