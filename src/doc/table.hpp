// The table payload: column widths, row heights, cells and break settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/table_break.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// A new cell is empty: no text, no merge, no style, no formula, and its
// text at its cell style's height.
struct TableCell {
  std::string text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> merged;  // (rows, columns) spanned
  std::string style;  // empty: none
  std::optional<std::string> formula;
  std::optional<double> text_height;  // another program's own height for this cell

  bool operator==(const TableCell&) const = default;
};

// Default construction gives the default table: style "Standard", text
// height 0.18, nothing else.
struct Table {
  geom::Vec3 insert;  // top-left corner of the first part
  std::vector<double> col_widths;
  std::vector<double> row_heights;
  std::vector<std::vector<TableCell>> cells;  // row-major
  std::string style = "Standard";
  double text_height = 0.18;
  bool title = false;   // row 0 is a title row
  bool header = false;  // the row after the title is a header row
  std::vector<std::string> row_styles;  // by row index; may be shorter
  std::optional<TableBreak> breaks;
  std::optional<DataLink> data_link;

  bool operator==(const Table&) const = default;
};

}  // namespace kavrel::doc
