// The least table placement data extraction needs: a table entity built from
// a table style, rows of cell texts and an optional title and header row.
// It stands here until the table commands exist; they are to take it over
// (and data extraction to call theirs), so it is kept apart from extraction.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/table.hpp"
#include "doc/table_style.hpp"

namespace kavrel::engine::cmd::table_least {

inline constexpr std::size_t kMaxDataRows = 2000;
inline constexpr std::size_t kMaxColumns = 200;

// A table of the style's name and text height at (x, y), not yet in a
// drawing: an optional title row merged across all columns, an optional
// header row, then the data rows (at most 2000; one at least when there is
// neither title nor header). Columns are clamped to 1..200; texts beyond
// them are dropped and missing ones left empty. Widths default to 2.5, row
// heights to textHeight × 5/3 + 2 × margin (a title row: 2 × margin +
// 1.4 × textHeight × 5/3).
doc::Table make_table(const doc::TableStyle& style, std::size_t data_rows, std::size_t columns,
                      std::optional<double> row_height, std::optional<double> column_width,
                      const std::optional<std::string>& title, const std::optional<std::vector<std::string>>& header,
                      double x, double y, std::span<const std::vector<std::string>> rows);

}  // namespace kavrel::engine::cmd::table_least
