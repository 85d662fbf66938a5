// Recalculating one table: every formula cell is evaluated once, in an order
// where each sees the results it reads (Kahn's algorithm); cells left over
// lie on or behind a cycle. Work is bounded by the formula-cell count and the
// visit budget, never by what a file claims.
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"

namespace kavrel::commands::table::formula {

namespace {

// A node of the dependency graph. After the parse pass exactly one of tree and decided is set:
// tree for a cell still to be evaluated, decided for one whose error is already known. dependents
// holds indexes into the cell vector of recalc, and in_degree counts the distinct formula cells
// this one still waits for.
struct FormulaCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  ExprPtr tree;
  std::optional<FormulaError> decided;
  std::uint32_t in_degree = 0;
  std::vector<std::uint32_t> dependents;
};

// Formula indexes by position: dense for ordinary tables, hashed for huge
// grids read from files.
class FormulaIndex {
 public:
  FormulaIndex(std::size_t rows, std::size_t cols) : cols_(cols) {
    // An empty dense_ doubles as the flag for hashed mode, which works because recalc returns
    // before building an index for zero rows or columns. A 2000 by 2000 grid is exactly at the cap
    // and stays dense; 2001 by 2000 is hashed. The value -1 means no formula at that position.
    if (rows * cols <= kDenseCap) dense_.assign(rows * cols, -1);
  }
  void put(std::uint32_t r, std::uint32_t c, std::int32_t idx) {
    // Row-major key, unique as long as c is below cols_: row 2, column 3 in a 5-column grid gives
    // 13. The 64-bit row keeps the product from being computed in 32 bits.
    const std::uint64_t k = std::uint64_t{r} * cols_ + c;
    if (!dense_.empty()) dense_[k] = idx;
    else sparse_[k] = idx;
  }
  std::int32_t get(std::uint32_t r, std::uint32_t c) const {
    const std::uint64_t k = std::uint64_t{r} * cols_ + c;
    if (!dense_.empty()) return dense_[k];
    const auto it = sparse_.find(k);
    return it == sparse_.end() ? -1 : it->second;
  }

 private:
  static constexpr std::size_t kDenseCap = 4'000'000;
  std::size_t cols_;
  std::vector<std::int32_t> dense_;
  std::unordered_map<std::uint64_t, std::int32_t> sparse_;
};

}  // namespace

// The first non-blank name wins: the cell's own style, then the row's, then the one implied by
// position. Positions beyond the stored cells or row styles fall through to the next step.
std::string formula_cell_style(const doc::Table& t, std::size_t row, std::size_t col) {
  if (row < t.cells.size() && col < t.cells[row].size()) {
    const std::string_view own = trim_white_space(t.cells[row][col].style);
    if (!own.empty()) return std::string(own);
  }
  if (row < t.row_styles.size()) {
    const std::string_view rs = trim_white_space(t.row_styles[row]);
    if (!rs.empty()) return std::string(rs);
  }
  if (t.title && row == 0) return "Title";
  // With a title the header is row 1, without one it is row 0.
  if (t.header && row == (t.title ? 1u : 0u)) return "Header";
  return "Data";
}

// Returns true if the shown text of at least one cell changed; the formulas themselves are left as
// they are.
bool recalc(doc::Table& table, const doc::TableStyle& style) {
  // Both sizes are honoured, so a cells vector shorter than the row heights is not read past its
  // end.
  const std::size_t rows = std::min(table.row_heights.size(), table.cells.size());
  const std::size_t cols = table.col_widths.size();
  if (rows == 0 || cols == 0) return false;

  std::vector<FormulaCell> fc;
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& row = table.cells[r];
    const std::size_t n = std::min(cols, row.size());
    for (std::size_t c = 0; c < n; ++c) {
      if (row[c].formula) fc.push_back(FormulaCell{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), {}, {}, 0, {}});
    }
  }
  if (fc.empty()) return false;

  FormulaIndex index(rows, cols);
  for (std::size_t i = 0; i < fc.size(); ++i) index.put(fc[i].row, fc[i].col, static_cast<std::int32_t>(i));

  // Past the cap no formula is parsed at all; every one of them gets Limit.
  const bool too_many = fc.size() > kMaxFormulaCells;
  std::uint64_t visits = 0;
  std::vector<Rect> rects;
  std::vector<std::uint32_t> deps;
  for (std::size_t i = 0; i < fc.size(); ++i) {
    FormulaCell& f = fc[i];
    if (too_many) {
      f.decided = FormulaError::Limit;
      continue;
    }
    auto parsed = parse(*table.cells[f.row][f.col].formula);
    if (auto* err = std::get_if<FormulaError>(&parsed)) {
      f.decided = *err;
      continue;
    }
    ExprPtr tree = std::move(std::get<ExprPtr>(parsed));
    rects.clear();
    if (!refs(*tree, rects)) {
      f.decided = FormulaError::Limit;
      continue;
    }
    deps.clear();
    // The visit count is shared by all formulas of the table. Once it is spent, each later formula
    // that parses gets Limit too, even one that reads no cells.
    bool over = visits > kVisitBudget;
    for (const Rect& rc : rects) {
      if (over) break;
      // Parts of a range outside the grid add no edges. A range over a million rows in a 10-row
      // table is clamped to 10 visits per column.
      if (rc.top >= rows || rc.left >= cols) continue;
      const std::uint32_t bottom = std::min<std::uint32_t>(rc.bottom, static_cast<std::uint32_t>(rows - 1));
      const std::uint32_t right = std::min<std::uint32_t>(rc.right, static_cast<std::uint32_t>(cols - 1));
      for (std::uint32_t r = rc.top; r <= bottom && !over; ++r) {
        for (std::uint32_t c = rc.left; c <= right; ++c) {
          if (++visits > kVisitBudget) {
            over = true;
            break;
          }
          // Only formula cells become edges. A formula that reads itself gets an edge to itself,
          // so its in_degree cannot reach zero and it ends as Cycle.
          if (const std::int32_t j = index.get(r, c); j >= 0) deps.push_back(static_cast<std::uint32_t>(j));
        }
      }
    }
    // The dependencies gathered so far are dropped, which leaves in_degree at 0, so the cell is
    // queued at once and passes its error on.
    if (over) {
      f.decided = FormulaError::Limit;
      continue;
    }
    // A1+A1 or overlapping ranges give one edge. in_degree and the dependents entries come from
    // the same list, so the countdown below reaches exactly zero.
    std::sort(deps.begin(), deps.end());
    deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
    f.in_degree = static_cast<std::uint32_t>(deps.size());
    for (std::uint32_t d : deps) fc[d].dependents.push_back(static_cast<std::uint32_t>(i));
    f.tree = std::move(tree);
  }

  Values values(table);
  std::vector<char> done(fc.size(), 0);
  std::deque<std::uint32_t> queue;
  for (std::size_t i = 0; i < fc.size(); ++i) {
    if (fc[i].in_degree == 0) queue.push_back(static_cast<std::uint32_t>(i));
  }
  while (!queue.empty()) {
    const std::uint32_t i = queue.front();
    queue.pop_front();
    FormulaCell& f = fc[i];
    if (f.tree) {
      values.set(f.row, f.col, values.eval(*f.tree));
    } else if (f.decided) {
      // A decided error is what others read, so it spreads as the Part says.
      values.set(f.row, f.col, *f.decided);
    }
    done[i] = 1;
    for (std::uint32_t d : f.dependents) {
      // The count reaches zero once, after the last cell read has its value set, so a cell enters
      // the queue at most once.
      if (--fc[d].in_degree == 0) queue.push_back(d);
    }
  }

  bool changed = false;
  std::unordered_map<std::string, doc::CellStyle> styles;
  for (std::size_t i = 0; i < fc.size(); ++i) {
    const FormulaCell& f = fc[i];
    // Cells that never left the queue keep this default: those on a cycle and those that read from
    // one.
    Outcome result = FormulaError::Cycle;
    if (done[i]) {
      if (f.tree) {
        const auto v = values.cell(f.row, f.col);
        if (const double* d = std::get_if<double>(&v)) result = *d;
        else if (const auto* e = std::get_if<FormulaError>(&v)) result = *e;
      } else if (f.decided) {
        result = *f.decided;
      }
    }
    const std::string name = formula_cell_style(table, f.row, f.col);
    // Styles repeat across cells, so each name is resolved once per recalculation.
    auto it = styles.find(name);
    if (it == styles.end()) it = styles.emplace(name, style.cell_style(name)).first;
    doc::TableCell& cell = table.cells[f.row][f.col];
    std::string text;
    // A Text cell shows its formula as written, even when evaluation failed; its result was still
    // available to the formulas that read it.
    if (it->second.format == doc::CellFormat::Text) {
      text = *cell.formula;
    } else if (const double* d = std::get_if<double>(&result)) {
      text = it->second.format_number(*d);
    } else {
      text = std::string(error_text(std::get<FormulaError>(result)));
    }
    if (text != cell.text) {
      cell.text = std::move(text);
      changed = true;
    }
  }
  return changed;
}

}  // namespace kavrel::commands::table::formula
