// The registry rows of the table family in order: TABLE and the structure
// commands, then the cell commands, then breaks and data links.
#include "base/json.hpp"
#include "commands/rows.hpp"
#include "commands/table/breaks.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/table.hpp"
#include "engine/select/select_phase.hpp"

namespace kavrel::commands::table {

// Rows are appended in registry order, so a new command goes where it should be listed. Each row
// ends with a make_ function, or nullptr where there is none, followed by the run function.
std::vector<CommandSpec> specs() {
  using V = std::vector<std::string_view>;
  std::vector<CommandSpec> r;
  // Unlike the other rows built here, this one fills both lists: the path Draw, Table... and the
  // short name tb.
  r.push_back(family_row("table", "Table...", V{"Draw", "Table..."}, V{"tb"},
                         "{at: [x,y], rows (data rows), cols, rowHeight?, colWidth?, cells?: [[text]], title?: text, "
                         "header?: [text]}",
                         make_table_machine, run_table));
  r.push_back(family_row("table.set", "Set Table Cell", {}, {},
                         "{handle, row, col, text? (text starting with = is a formula), formula?: \"=Sum(A2:A5)\"}",
                         nullptr, run_set));
  // Leaving out row appends, whereas table.deleterow lists its row as required. The column pair
  // below follows the same pattern.
  r.push_back(family_row("table.insertrow", "Insert Row", {}, {},
                         "{handle, row? (insert before; default: append), height?}", nullptr, run_insert_row));
  r.push_back(family_row("table.deleterow", "Delete Row", {}, {}, "{handle, row}", nullptr, run_delete_row));
  r.push_back(family_row("table.insertcol", "Insert Column", {}, {},
                         "{handle, col? (insert before; default: append), width?}", nullptr, run_insert_col));
  r.push_back(family_row("table.deletecol", "Delete Column", {}, {}, "{handle, col}", nullptr, run_delete_col));
  // Merging takes an extent in rows and cols; unmerging takes just a cell address.
  r.push_back(family_row("table.merge", "Merge Cells", {}, {}, "{handle, row, col, rows, cols}", nullptr, run_merge));
  r.push_back(family_row("table.unmerge", "Unmerge Cells", {}, {}, "{handle, row, col}", nullptr, run_unmerge));
  // The qualifier matters: a plain specs() here would call this same function again. The returned
  // vector lives until the loop ends, so its rows can be moved out rather than copied.
  for (CommandSpec& row : cells::specs()) r.push_back(std::move(row));
  for (CommandSpec& row : breaks::specs()) r.push_back(std::move(row));
  return r;
}

namespace cells {

// These rows reach the registry through the outer specs(), between the structure commands and the
// breaks.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> r;
  // Defines a named cell style within a table style; table.cellstyle below assigns such a name to
  // cells or rows.
  r.push_back(family_row(
      "tablestyle.cellstyle", "Table Cell Style", {}, {},
      "{style? (table style; default current), name (cell style: Title, Header, Data or your own), textStyle?, "
      "textHeight?, textColor?, fill?: color | \"none\", align?: TL|TC|TR|ML|MC|MR|BL|BC|BR or 1..9, margin?, "
      "marginH?, marginV?, borders?: {all|outside|inside|top|insideH|bottom|left|insideV|right: {visible?, color?, "
      "lineweight? (mm or ByBlock)}}, format?: general|decimal|percent|text, precision? (0..8), merge?: bool, "
      "delete?: bool} → cellStyles",
      make_cellstyle, run_cellstyle_def));
  // An empty style name hands the choice back to position, which formula_cell_style resolves to
  // Title, Header or Data once neither the cell nor its row names a style.
  r.push_back(family_row("table.cellstyle", "Set Table Cell Style", {}, {},
                         "{handle, style (cell style name; \"\" = by position), row?, col?, rows?, cols?} (rows "
                         "without col: the row style)",
                         nullptr, run_cellstyle_use));
  r.push_back(family_row("table.formula", "Insert Table Formula", {}, {},
                         "{handle, row, col, function: sum|average|count|min|max|cell|equation, range?: \"A2:B5\" "
                         "(default: the cells above), cell?: \"A1\", expression?: \"A1*2\"}",
                         nullptr, run_formula));
  // The handle is optional here and its absence widens the scope to every table, unlike the edits
  // that fall back to the selection through table_target.
  r.push_back(family_row("table.recalc", "Recalculate Table Formulas", {}, {},
                         "{handle?} (default: every table) → {changed}", nullptr, run_recalc));
  // The cell can be given either as a point or as row and col.
  r.push_back(family_row("tabledit", "Edit Table Cell", {}, {}, "{handle?, at: [x,y] | row+col, text (=… for a formula)}",
                         make_tabledit, run_tabledit));
  // The tab separator is escaped twice so that the usage text shows a backslash and a t, the way
  // it is typed in JSON.
  r.push_back(family_row("tableexport", "Export Table", {}, {},
                         "{handle, path? (.csv), separator?: \",\" | \"\\t\"} → {csv, rows, cols, path?}", make_export,
                         run_export));
  return r;
}

}  // namespace cells

}  // namespace kavrel::commands::table
