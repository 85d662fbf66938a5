// The least table placement (see table_least.hpp).
#include "engine/cmd/extract/table_least.hpp"

#include <algorithm>

namespace kavrel::engine::cmd::table_least {

// Turns a style, sizes and texts into a table entity, row by row from the top: title, header, then
// data. Cells and row heights are pushed in pairs, so both lists end with the same length.
doc::Table make_table(const doc::TableStyle& style, std::size_t data_rows, std::size_t columns,
                      std::optional<double> row_height, std::optional<double> column_width,
                      const std::optional<std::string>& title, const std::optional<std::vector<std::string>>& header,
                      double x, double y, std::span<const std::vector<std::string>> rows) {
  const std::size_t cols = std::clamp<std::size_t>(columns, 1, kMaxColumns);
  // Extra texts in `rows` do not add rows; `data_rows` decides. Asking for 0 gives 1 row without
  // title and header, but stays 0 with either.
  std::size_t data = std::min(data_rows, kMaxDataRows);
  if (!title && !header) data = std::max<std::size_t>(data, 1);
  const double h = style.text_height;
  const double m = style.margin;
  // With text height 0.18 and margin 0.06 this is 0.3 + 0.12 = 0.42.
  const double body_height = row_height.value_or(h * 5.0 / 3.0 + 2.0 * m);

  doc::Table t;
  t.insert = {x, y, 0};
  t.style = style.name;
  t.text_height = h;
  t.title = title.has_value();
  t.header = header.has_value();
  t.col_widths.assign(cols, column_width.value_or(2.5));
  const auto row_of = [&](std::span<const std::string> texts) {
    std::vector<doc::TableCell> cells(cols);
    for (std::size_t c = 0; c < cols && c < texts.size(); ++c) cells[c].text = texts[c];
    return cells;
  };
  if (title) {
    std::vector<doc::TableCell> cells(cols);
    // Index 0 exists because cols is at least 1.
    cells[0].text = *title;
    // One row down, cols columns across.
    cells[0].merged = std::pair<std::uint32_t, std::uint32_t>{1, static_cast<std::uint32_t>(cols)};
    t.cells.push_back(std::move(cells));
    t.row_heights.push_back(2.0 * m + 1.4 * h * 5.0 / 3.0);
  }
  if (header) {
    t.cells.push_back(row_of(*header));
    t.row_heights.push_back(body_height);
  }
  for (std::size_t r = 0; r < data; ++r) {
    t.cells.push_back(r < rows.size() ? row_of(rows[r]) : std::vector<doc::TableCell>(cols));
    t.row_heights.push_back(body_height);
  }
  return t;
}

}  // namespace kavrel::engine::cmd::table_least
