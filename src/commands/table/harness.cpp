// The table edit harness and the helpers every table edit shares: finding the
// table, reading a cell address, merged blocks, and shifting formulas when
// rows or columns move.
#include <algorithm>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/table/table.hpp"
#include "engine/session.hpp"
#include "render/table.hpp"

namespace kavrel::commands::table {

// A missing key and a value that is neither string nor unsigned integer both give none. A string
// is read as hex and an integer is taken as it is, so "10" is handle 16 while 10 is handle 10.
std::optional<doc::Handle> handle_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr) return std::nullopt;
  if (const auto s = v->as_string()) return doc::Handle::parse_hex(*s);
  if (const auto u = v->as_u64()) return doc::Handle(*u);
  return std::nullopt;
}

// The result points into the drawing and is null when the handle names no entity or an entity of
// another kind.
const doc::Table* table_at(const doc::Drawing& d, doc::Handle h) {
  const doc::EntityRef e = d.entity(h);
  if (!e) return nullptr;
  return e->kind.get_if<doc::Table>();
}

// An explicit handle wins over the selection and is not checked here for being a table;
// edit_handle does that. Without one, the first table in the selection is taken.
std::expected<doc::Handle, EngineError> table_target(const Session& s, const JsonValue& p, std::string_view id) {
  if (const auto h = handle_param(p)) {
    if (!s.has_document()) return std::unexpected(EngineError::no_document());
    return *h;
  }
  if (const doc::Drawing* d = s.drawing()) {
    for (const doc::Handle h : s.selection()) {
      if (table_at(*d, h) != nullptr) return h;
    }
  }
  return std::unexpected(commands::bad(id, "`handle` of a table is required"));
}

// Makes the cells match the row heights and column widths: short rows gain default cells, surplus
// cells are dropped. Changes can then index any position within those two sizes.
void square_grid(doc::Table& t) {
  t.cells.resize(t.row_heights.size());
  for (auto& row : t.cells) row.resize(t.col_widths.size());
}

// All work happens on a copy, so an error from the change leaves the document as it was.
std::expected<JsonValue, EngineError> edit_handle(Session& s, doc::Handle h, std::string_view id,
                                                  const Change& change) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Table* found = table_at(*d, h);
  if (found == nullptr) return std::unexpected(commands::bad(id, "object is not a table"));
  doc::Table copy = *found;
  square_grid(copy);
  if (auto ok = change(copy); !ok) return std::unexpected(commands::bad(id, ok.error()));
  // Recalculation runs before the copy is stored, so the new cells and their formula texts land in
  // one modification. Its result is ignored because the copy is stored either way.
  formula::recalc(copy, render::table::table_style_of(*d, copy));
  // Mutable access is requested only once the change has succeeded.
  auto dm = s.doc_mut();
  if (!dm) return std::unexpected(dm.error());
  auto stored = (*dm)->modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(copy)); });
  if (!stored) return std::unexpected(EngineError::message(stored.error().display()));
  return JsonValue(JsonObject{{"handle", h.hex()}});
}

std::expected<JsonValue, EngineError> edit(Session& s, const JsonValue& p, std::string_view id,
                                           const Change& change) {
  auto h = table_target(s, p, id);
  if (!h) return std::unexpected(h.error());
  return edit_handle(s, *h, id, change);
}

// Mind the argument order: cols comes before rows, while the returned pair is row, then column.
// Addresses count from zero, so a 3-row table accepts rows 0 to 2.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> cell_at(const JsonValue& p, std::size_t cols,
                                                                           std::size_t rows) {
  const JsonValue* rv = p.find("row");
  const auto row = rv != nullptr ? rv->as_u64() : std::nullopt;
  if (!row) return std::unexpected("`row` is required");
  const JsonValue* cv = p.find("col");
  const auto col = cv != nullptr ? cv->as_u64() : std::nullopt;
  if (!col) return std::unexpected("`col` is required");
  if (*row >= rows || *col >= cols) {
    return std::unexpected("cell (" + std::to_string(*row) + ", " + std::to_string(*col) + ") is outside the " +
                           std::to_string(rows) + "×" + std::to_string(cols) + " table");
  }
  return std::pair{*row, *col};
}

// Lists the merged blocks by their top-left cell, with a stored extent of 0 read as 1. A caller
// can adjust these spans and hand them to rebuild_merges.
std::vector<Span> anchors(const doc::Table& t) {
  std::vector<Span> out;
  for (std::size_t r = 0; r < t.cells.size(); ++r) {
    for (std::size_t c = 0; c < t.cells[r].size(); ++c) {
      if (const auto& m = t.cells[r][c].merged) {
        out.push_back(Span{r, c, std::max<std::uint64_t>(m->first, 1), std::max<std::uint64_t>(m->second, 1)});
      }
    }
  }
  return out;
}

// Replaces all merges of the table with the given spans; a span that starts outside the grid is
// dropped.
void rebuild_merges(doc::Table& t, std::span<const Span> spans) {
  for (auto& row : t.cells) {
    for (auto& cell : row) cell.merged.reset();
  }
  const std::uint64_t rows = t.cells.size();
  for (const Span& sp : spans) {
    if (sp.row >= rows) continue;
    auto& row = t.cells[sp.row];
    if (sp.col >= row.size()) continue;
    const std::uint64_t kr = std::min(sp.rows, rows - sp.row);
    // Clamps the block to the columns left: 4 columns starting at column 3 of 5 become 2. The
    // inner min keeps the unsigned subtraction from wrapping when a row holds more cells than
    // there are widths; the result is then 0.
    const std::uint64_t kc = std::min(sp.cols, std::uint64_t{t.col_widths.size()} - std::min<std::uint64_t>(sp.col, t.col_widths.size()));
    // A block cut down to a single cell, or to nothing, is no longer a merge.
    if (kr * kc <= 1) continue;
    row[sp.col].merged = std::pair{static_cast<std::uint32_t>(std::min<std::uint64_t>(kr, UINT32_MAX)),
                                   static_cast<std::uint32_t>(std::min<std::uint64_t>(kc, UINT32_MAX))};
  }
}

// [SECTION] Shifting formulas

void shift_formulas(std::vector<std::vector<doc::TableCell>>& cells, Shift change, std::uint64_t index) {
  // Only the formula strings are rewritten; the cells stay where they are and their shown text
  // waits for the next recalc.
  for (auto& row : cells) {
    for (auto& cell : row) {
      if (cell.formula) cell.formula = shift_formula(*cell.formula, change, index);
    }
  }
}

}  // namespace kavrel::commands::table
