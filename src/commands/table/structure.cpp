// The structure commands: a cell's text or formula, merging and unmerging
// blocks, inserting and deleting rows and columns. Each is one change run by
// the edit harness.
#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/table/table.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::table {

namespace {

// A missing key and a value that as_u64 does not turn into a number both come back as none, so
// callers cannot tell them apart: the inserts and the merge then take a default, while the deletes
// refuse to run.
std::optional<std::uint64_t> uint_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? v->as_u64() : std::nullopt;
}

// Zero, negative, infinite and NaN sizes count as not given, so run_insert_row and run_insert_col
// fall back to a default size instead of reporting an error.
std::optional<double> positive_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  const auto x = v != nullptr ? v->as_f64() : std::nullopt;
  if (!x || !std::isfinite(*x) || !(*x > 0)) return std::nullopt;
  return x;
}

// The end row and end column lie outside the block: a span at row 1 with 2 rows holds rows 1 and
// 2, not 3.
bool contains(const Span& sp, std::uint64_t r, std::uint64_t c) {
  return r >= sp.row && r < sp.row + sp.rows && c >= sp.col && c < sp.col + sp.cols;
}

// Blocks that only touch do not overlap. With a at row 0 and 2 rows and b at row 2, the test 2 < 0
// + 2 fails.
bool overlaps(const Span& a, const Span& b) {
  return a.row < b.row + b.rows && b.row < a.row + a.rows && a.col < b.col + b.cols && b.col < a.col + a.cols;
}

}  // namespace

// Works out text and formula before the table is touched, so a formula that does not parse returns
// its error without entering the edit harness. The change then writes to one cell.
std::expected<JsonValue, EngineError> run_set(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "table.set";
  std::string text;
  // A missing or non-string `text` stays empty, so a call without text or formula blanks the cell.
  if (const JsonValue* t = p.find("text"); t != nullptr && t->is_string()) text = *t->if_string();
  std::optional<std::string> source;
  // An explicit `formula` wins over `text`. Without one, a text whose first character after white
  // space is '=' is taken as the formula.
  if (const JsonValue* f = p.find("formula"); f != nullptr && f->is_string()) {
    source = *f->if_string();
  } else if (const std::string_view tt = trim_white_space(text); !tt.empty() && tt.front() == '=') {
    source = text;
  }
  std::optional<std::string> formula_text;
  if (source) {
    std::string f(trim_white_space(*source));
    // The leading '=' is optional in the `formula` parameter: "A1+B1" is parsed and stored as
    // "=A1+B1".
    if (f.empty() || f.front() != '=') f.insert(f.begin(), '=');
    const auto parsed = formula::parse(f);
    if (const auto* err = std::get_if<formula::FormulaError>(&parsed)) {
      return std::unexpected(
          commands::bad(id, std::string(formula::error_text(*err)) + ": not a formula Kavrel can evaluate: " + f));
    }
    formula_text = std::move(f);
  }
  return edit(s, p, id, [&](doc::Table& t) -> std::expected<void, std::string> {
    const auto at = cell_at(p, t.col_widths.size(), t.row_heights.size());
    if (!at) return std::unexpected(at.error());
    auto [r, c] = *at;
    // A cell inside a merged block stands for the block's top-left cell. With a 2 by 2 block at
    // row 1, column 1, setting row 2, column 2 writes to row 1, column 1.
    for (const Span& sp : anchors(t)) {
      if (contains(sp, r, c)) {
        r = sp.row;
        c = sp.col;
        break;
      }
    }
    doc::TableCell& cell = t.cells[r][c];
    // The cell's text is left alone here, as the harness recalculates formulas after the change.
    // In the other branch the old formula has to go, or the cell would still count as a formula
    // cell.
    if (formula_text) {
      cell.formula = *formula_text;
    } else {
      cell.text = text;
      cell.formula.reset();
    }
    return {};
  });
}

std::expected<JsonValue, EngineError> run_merge(Session& s, const JsonValue& p) {
  return edit(s, p, "table.merge", [&](doc::Table& t) -> std::expected<void, std::string> {
    const auto at = cell_at(p, t.col_widths.size(), t.row_heights.size());
    if (!at) return std::unexpected(at.error());
    const auto [r, c] = *at;
    // A missing or zero count becomes 1, then the block is cut at the table's edge: from row 3 of
    // a 5-row table, `rows` 10 gives min(10, 5 - 3) = 2. The subtraction cannot wrap because
    // cell_at has already placed the cell inside the table.
    const std::uint64_t rows = std::min(std::max<std::uint64_t>(uint_param(p, "rows").value_or(1), 1),
                                        std::uint64_t{t.row_heights.size()} - r);
    const std::uint64_t cols = std::min(std::max<std::uint64_t>(uint_param(p, "cols").value_or(1), 1),
                                        std::uint64_t{t.col_widths.size()} - c);
    // Tested after the cut, so asking for two columns from the last column of a single row also
    // ends here.
    if (rows == 1 && cols == 1) return std::unexpected("merge at least two cells (`rows` / `cols`)");
    const Span block{r, c, rows, cols};
    std::vector<Span> spans;
    // An older block that shares even one cell with the new one is dropped whole, which keeps the
    // merged blocks from overlapping.
    for (const Span& sp : anchors(t)) {
      if (!overlaps(sp, block)) spans.push_back(sp);
    }
    std::vector<std::string> texts;
    // Collects the texts row by row, left to right, and empties the cells on the way. Empty cells
    // are skipped so that no double spaces arise: "A", "", "B" become "A B" in the top-left cell.
    for (std::uint64_t i = r; i < r + rows; ++i) {
      for (std::uint64_t j = c; j < c + cols; ++j) {
        std::string& cell_text = t.cells[i][j].text;
        if (!cell_text.empty()) texts.push_back(std::exchange(cell_text, {}));
      }
    }
    std::string joined;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k > 0) joined += ' ';
      joined += texts[k];
    }
    t.cells[r][c].text = std::move(joined);
    spans.push_back(block);
    rebuild_merges(t, spans);
    return {};
  });
}

// Any cell of a block will do to name it. A cell outside every block changes no span and is no
// error. Texts joined by run_merge stay in the top-left cell and are not split again.
std::expected<JsonValue, EngineError> run_unmerge(Session& s, const JsonValue& p) {
  return edit(s, p, "table.unmerge", [&](doc::Table& t) -> std::expected<void, std::string> {
    const auto at = cell_at(p, t.col_widths.size(), t.row_heights.size());
    if (!at) return std::unexpected(at.error());
    std::vector<Span> spans;
    for (const Span& sp : anchors(t)) {
      if (!contains(sp, at->first, at->second)) spans.push_back(sp);
    }
    rebuild_merges(t, spans);
    return {};
  });
}

std::expected<JsonValue, EngineError> run_insert_row(Session& s, const JsonValue& p) {
  return edit(s, p, "table.insertrow", [&](doc::Table& t) -> std::expected<void, std::string> {
    const std::size_t nrows = t.row_heights.size();
    if (nrows >= kMaxRows) return std::unexpected("too many rows");
    // Without `row`, or with one past the end, the new row is appended.
    const std::uint64_t n = std::min<std::uint64_t>(uint_param(p, "row").value_or(nrows), nrows);
    // The new row copies the height of the last row, not of its neighbour. A table without rows
    // takes 5/3 of the text height, so 0.18 gives 0.3.
    const double h = positive_param(p, "height")
                         .value_or(nrows > 0 ? t.row_heights.back() : t.text_height * 5.0 / 3.0);
    std::vector<Span> spans = anchors(t);
    // A block at or below the new row moves down, and one that the row cuts through grows. For row
    // 1 with 3 rows, inserting at 1 moves it to row 2, inserting at 3 makes it 4 rows high, and
    // inserting at 4 leaves it as it is.
    for (Span& sp : spans) {
      if (sp.row >= n) ++sp.row;
      else if (n < sp.row + sp.rows) ++sp.rows;
    }
    t.row_heights.insert(t.row_heights.begin() + static_cast<std::ptrdiff_t>(n), h);
    t.cells.insert(t.cells.begin() + static_cast<std::ptrdiff_t>(n), std::vector<doc::TableCell>(t.col_widths.size()));
    // The list of row styles may be shorter than the table, so it only gains an entry when the new
    // row falls within it.
    if (n < t.row_styles.size()) t.row_styles.insert(t.row_styles.begin() + static_cast<std::ptrdiff_t>(n), "");
    // The spans already hold positions in the enlarged grid, so the merges are rebuilt only after
    // the row is in place.
    rebuild_merges(t, spans);
    shift_formulas(t.cells, Shift::InsertRow, n);
    return {};
  });
}

std::expected<JsonValue, EngineError> run_insert_col(Session& s, const JsonValue& p) {
  return edit(s, p, "table.insertcol", [&](doc::Table& t) -> std::expected<void, std::string> {
    const std::size_t ncols = t.col_widths.size();
    if (ncols >= kMaxCols) return std::unexpected("too many columns");
    const std::uint64_t c = std::min<std::uint64_t>(uint_param(p, "col").value_or(ncols), ncols);
    const double w = positive_param(p, "width").value_or(ncols > 0 ? t.col_widths.back() : 2.5);
    std::vector<Span> spans = anchors(t);
    // The column counterpart of the row rule: inserting at a block's first column moves the block,
    // inserting further inside widens it.
    for (Span& sp : spans) {
      if (sp.col >= c) ++sp.col;
      else if (c < sp.col + sp.cols) ++sp.cols;
    }
    t.col_widths.insert(t.col_widths.begin() + static_cast<std::ptrdiff_t>(c), w);
    // Relies on the harness having squared the grid: a row with fewer than c cells would put the
    // insert position past its end.
    for (auto& row : t.cells) row.insert(row.begin() + static_cast<std::ptrdiff_t>(c), doc::TableCell{});
    rebuild_merges(t, spans);
    shift_formulas(t.cells, Shift::InsertCol, c);
    return {};
  });
}

std::expected<JsonValue, EngineError> run_delete_row(Session& s, const JsonValue& p) {
  return edit(s, p, "table.deleterow", [&](doc::Table& t) -> std::expected<void, std::string> {
    const auto w = uint_param(p, "row");
    if (!w) return std::unexpected("`row` is required");
    // The index test comes with a count test, so the last remaining row cannot be deleted.
    if (*w >= t.row_heights.size() || t.row_heights.size() <= 1) {
      return std::unexpected("no such row (a table keeps at least one row)");
    }
    std::vector<Span> spans;
    // Each span is a copy that is adjusted and then kept. For a block at row 1 with 3 rows,
    // deleting row 0 moves it up to row 0, while deleting row 3 leaves 2 rows.
    for (Span sp : anchors(t)) {
      if (sp.row > *w) {
        --sp.row;
      } else if (sp.row < *w) {
        if (*w < sp.row + sp.rows) --sp.rows;
      } else if (sp.rows == 1) {
        // A block that lies wholly in the deleted row goes with it.
        continue;
      } else {
        // The block loses its top row, which holds its text, so the text is first handed to the
        // row below. That row slides up into the same index, so sp.row stays and only the height
        // drops.
        if (*w + 1 < t.cells.size()) t.cells[*w + 1][sp.col].text = t.cells[*w][sp.col].text;
        --sp.rows;
      }
      spans.push_back(sp);
    }
    const auto at = static_cast<std::ptrdiff_t>(*w);
    t.row_heights.erase(t.row_heights.begin() + at);
    t.cells.erase(t.cells.begin() + at);
    if (*w < t.row_styles.size()) t.row_styles.erase(t.row_styles.begin() + at);
    // The title flag belongs to the first row, so deleting row 0 clears it and the row that moves
    // up does not become a title.
    if (*w == 0) t.title = false;
    rebuild_merges(t, spans);
    // Runs after the erase, so the formulas of the deleted row are already gone and only the
    // remaining ones are rewritten.
    shift_formulas(t.cells, Shift::DeleteRow, *w);
    return {};
  });
}

std::expected<JsonValue, EngineError> run_delete_col(Session& s, const JsonValue& p) {
  return edit(s, p, "table.deletecol", [&](doc::Table& t) -> std::expected<void, std::string> {
    const auto c = uint_param(p, "col");
    if (!c) return std::unexpected("`col` is required");
    if (*c >= t.col_widths.size() || t.col_widths.size() <= 1) {
      return std::unexpected("no such column (a table keeps at least one column)");
    }
    std::vector<Span> spans;
    // Same cases as for rows, seen sideways: blocks to the right shift left, blocks cut by the
    // column narrow, and a block one column wide at that column disappears.
    for (Span sp : anchors(t)) {
      if (sp.col > *c) {
        --sp.col;
      } else if (sp.col < *c) {
        if (*c < sp.col + sp.cols) --sp.cols;
      } else if (sp.cols == 1) {
        continue;
      } else {
        auto& row = t.cells[sp.row];
        // The text moves to the right-hand neighbour, which takes over index *c once the column is
        // erased and so becomes the block's new top-left cell.
        if (*c + 1 < row.size()) row[*c + 1].text = row[*c].text;
        --sp.cols;
      }
      spans.push_back(sp);
    }
    const auto at = static_cast<std::ptrdiff_t>(*c);
    t.col_widths.erase(t.col_widths.begin() + at);
    for (auto& row : t.cells) row.erase(row.begin() + at);
    rebuild_merges(t, spans);
    shift_formulas(t.cells, Shift::DeleteCol, *c);
    return {};
  });
}

}  // namespace kavrel::commands::table
