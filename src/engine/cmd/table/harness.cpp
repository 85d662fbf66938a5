// The table edit harness and the helpers every table edit shares: finding the
// table, reading a cell address, merged blocks, and shifting formulas when
// rows or columns move.
#include <algorithm>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/table/formula/formula.hpp"
#include "engine/cmd/table/table.hpp"
#include "engine/session.hpp"
#include "render/table.hpp"

namespace kavrel::engine::cmd::table {

// A string is read as hex and a number as the value itself, so "2F" and 47 name the same handle. A
// missing key or a value of another type gives none.
std::optional<doc::Handle> handle_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr) return std::nullopt;
  if (const auto s = v->as_string()) return doc::Handle::parse_hex(*s);
  if (const auto u = v->as_u64()) return doc::Handle(*u);
  return std::nullopt;
}

// Null stands both for a handle with no entity and for an entity of another kind, so a caller
// can't tell the two apart.
const doc::Table* table_at(const doc::Drawing& d, doc::Handle h) {
  const doc::EntityRef e = d.entity(h);
  if (!e) return nullptr;
  return e->kind.get_if<doc::Table>();
}

// A given handle wins over the selection and is returned without checking its kind; edit_handle
// does that later. A `handle` that can't be read counts as absent. Then the first table in
// selection order is taken and other selected objects are passed over.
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
  return std::unexpected(cmd::bad(id, "`handle` of a table is required"));
}

// Makes the cell rows agree with the heights and widths: 2 heights and 3 widths give 2 rows of 3
// cells. Short rows gain empty cells and surplus cells are dropped.
void square_grid(doc::Table& t) {
  t.cells.resize(t.row_heights.size());
  for (auto& row : t.cells) row.resize(t.col_widths.size());
}

std::expected<JsonValue, EngineError> edit_handle(Session& s, doc::Handle h, std::string_view id,
                                                  const Change& change) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Table* found = table_at(*d, h);
  if (found == nullptr) return std::unexpected(cmd::bad(id, "object is not a table"));
  // The change works on a copy, so one that fails halfway leaves the drawing untouched. The copy
  // is squared first, so the change can index it by the height and width counts.
  doc::Table copy = *found;
  square_grid(copy);
  if (auto ok = change(copy); !ok) return std::unexpected(cmd::bad(id, ok.error()));
  // Runs after the change so that formula results match the new cells before they are stored.
  formula::recalc(copy, render::table::table_style_of(*d, copy));
  // Write access is asked for only once the change has succeeded, so a refused edit never gets
  // this far.
  auto dm = s.doc_mut();
  if (!dm) return std::unexpected(dm.error());
  // The table is moved out of `copy` here, so `copy` must not be read afterwards. Only the
  // entity's kind is replaced.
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

std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> cell_at(const JsonValue& p, std::size_t cols,
                                                                           std::size_t rows) {
  const JsonValue* rv = p.find("row");
  const auto row = rv != nullptr ? rv->as_u64() : std::nullopt;
  if (!row) return std::unexpected("`row` is required");
  const JsonValue* cv = p.find("col");
  const auto col = cv != nullptr ? cv->as_u64() : std::nullopt;
  if (!col) return std::unexpected("`col` is required");
  // Both indices count from 0: with 3 rows, row 2 is the last one and row 3 is refused.
  if (*row >= rows || *col >= cols) {
    return std::unexpected("cell (" + std::to_string(*row) + ", " + std::to_string(*col) + ") is outside the " +
                           std::to_string(rows) + "×" + std::to_string(cols) + " table");
  }
  return std::pair{*row, *col};
}

// Collects the merged blocks row by row, so a caller can adjust the spans and hand them to
// rebuild_merges. A stored extent of 0 is read as 1.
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

// Old merges are all cleared first, so a block missing from `spans` is gone afterwards. A span
// whose anchor lies outside the cells is dropped, and one that reaches too far is cut: 4 rows from
// row 3 of a 5-row table become 2.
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
    // The inner min keeps the unsigned subtraction from wrapping when a cell row is longer than
    // the width list: column 5 with 4 widths leaves 0 columns, and the span is skipped below.
    const std::uint64_t kc = std::min(sp.cols, std::uint64_t{t.col_widths.size()} - std::min<std::uint64_t>(sp.col, t.col_widths.size()));
    // A single cell is not a merge, so a block cut down to 1 × 1 leaves its anchor plain.
    if (kr * kc <= 1) continue;
    row[sp.col].merged = std::pair{static_cast<std::uint32_t>(std::min<std::uint64_t>(kr, UINT32_MAX)),
                                   static_cast<std::uint32_t>(std::min<std::uint64_t>(kc, UINT32_MAX))};
  }
}

// [SECTION] Shifting formulas

namespace {

bool shift_on_rows(Shift s) noexcept { return s == Shift::InsertRow || s == Shift::DeleteRow; }
bool shift_deletes(Shift s) noexcept { return s == Shift::DeleteRow || s == Shift::DeleteCol; }

// The new coordinate of one reference along the changed axis; none: "#REF".
std::optional<std::uint64_t> moved_index(std::uint64_t v, Shift change, std::uint64_t i, bool range_start, bool range_end) {
  // An insert pushes the line at `i` itself along too: with i = 2, 1 stays and 2 becomes 3.
  if (!shift_deletes(change)) return v >= i ? v + 1 : v;
  if (v > i) return v - 1;
  if (v < i) return v;
  // From here the reference names the deleted line itself. A range start stays, because the next
  // line slides into its place; a range end steps back one. Deleting 2 or 5 from 2..5 gives 2..4
  // either way. A lone reference, or an end at 0, has nowhere to go.
  if (range_start) return v;
  if (range_end && i > 0) return i - 1;
  return std::nullopt;
}

// The text of a moved reference; none when the new place has no name a
// formula can hold (past row 9,999,999 or column ZZZ), which reads "#REF"
// as the reference did.
std::optional<std::string> moved_ref_text(std::string_view original, std::uint64_t row, std::uint64_t col,
                                    std::uint64_t nrow, std::uint64_t ncol) {
  // An unmoved reference keeps the spelling it was written with.
  if (nrow == row && ncol == col) return std::string(original);
  std::string name = formula::cell_name(nrow, ncol);
  const auto back = formula::parse_cell_name(name);
  if (!back || back->first != nrow || back->second != ncol) return std::nullopt;
  return name;
}

}  // namespace

// Rewrites only the reference tokens and copies the text between them as it stands. A formula that
// can't be split into tokens comes back unchanged, outer blanks included; otherwise those blanks
// are trimmed.
std::string shift_formula(const std::string& formula, Shift change, std::uint64_t index) {
  const std::string_view trimmed = trim_white_space(formula);
  const bool eq = !trimmed.empty() && trimmed.front() == '=';
  // Token offsets count from the start of `body`, after the "=", so slices must be taken from it
  // and not from `formula`.
  const std::string_view body = eq ? trimmed.substr(1) : trimmed;
  auto toks_or = formula::tokens(body);
  if (std::holds_alternative<formula::FormulaError>(toks_or)) return formula;
  const auto& toks = std::get<std::vector<formula::Tok>>(toks_or);
  const auto is_colon = [&](std::size_t k) {
    return k < toks.size() && toks[k].kind == formula::Tok::Kind::Punct && toks[k].punct == ':';
  };
  const auto is_cell = [&](std::size_t k) { return k < toks.size() && toks[k].kind == formula::Tok::Kind::Cell; };
  const bool rows = shift_on_rows(change);
  const auto axis = [&](const formula::Tok& t) -> std::uint64_t { return rows ? t.row : t.col; };

  std::string out = eq ? "=" : "";
  // End of the part of `body` already dealt with. Since emit copies the gap from here to the next
  // token, it must be called from left to right.
  std::size_t copied = 0;
  // A number written right against a reference ("7D2") must not take the
  // new reference's letter as its exponent ("7E2" is 700): a blank keeps
  // them two tokens, as they were.
  const auto emit = [&](std::size_t k, std::size_t end, const std::string& text) {
    const formula::Tok& t = toks[k];
    out.append(body.substr(copied, t.begin - copied));
    const bool joined = k > 0 && toks[k - 1].kind == formula::Tok::Kind::Num && toks[k - 1].end == t.begin;
    if (joined && !text.empty() && (text.front() == 'e' || text.front() == 'E')) out += ' ';
    out += text;
    copied = end;
  };
  const auto with_axis = [&](const formula::Tok& t, std::uint64_t v) {
    const std::uint64_t nr = rows ? v : t.row;
    const std::uint64_t nc = rows ? t.col : v;
    return moved_ref_text(body.substr(t.begin, t.end - t.begin), t.row, t.col, nr, nc);
  };
  for (std::size_t k = 0; k < toks.size(); ++k) {
    if (!is_cell(k)) continue;
    const formula::Tok& a = toks[k];
    // A cell that already follows a colon ends something else, as A1 does in "#REF:A1:B2", so it
    // must not open a new range.
    if (is_colon(k + 1) && is_cell(k + 2) && !(k > 0 && is_colon(k - 1))) {
      // A whole range: its two corners move together, in written order or not.
      const formula::Tok& b = toks[k + 2];
      const std::uint64_t lo = std::min(axis(a), axis(b));
      const std::uint64_t hi = std::max(axis(a), axis(b));
      // The range lies wholly on the deleted line, so both corners and the colon become one
      // "#REF".
      if (shift_deletes(change) && lo == index && hi == index) {
        emit(k, b.end, "#REF");
        k += 2;
        continue;
      }
      // Both results can be dereferenced below: a range start always has one, and an end has none
      // only at index 0, where `lo` is 0 too and the branch above has caught it.
      const auto nlo = moved_index(lo, change, index, /*range_start=*/true, /*range_end=*/false);
      const auto nhi = moved_index(hi, change, index, /*range_start=*/false, /*range_end=*/true);
      // Corners written 5 then 2, with 3 deleted: `lo` stays 2, `hi` becomes 4, and the first
      // corner takes 4, so the written order survives.
      const bool a_low = axis(a) <= axis(b);
      const auto ta = with_axis(a, a_low ? *nlo : *nhi);
      const auto tb = with_axis(b, a_low ? *nhi : *nlo);
      if (!ta || !tb) {
        emit(k, b.end, "#REF");
      } else {
        // Two separate calls keep the text between the corners as written.
        emit(k, a.end, *ta);
        emit(k + 2, b.end, *tb);
      }
      k += 2;
      continue;
    }
    // Half a range whose other side is not a plain cell still follows the start or end rule on a
    // delete.
    const bool start = is_colon(k + 1);
    const bool end = k > 0 && is_colon(k - 1);
    const auto v = moved_index(axis(a), change, index, start, end);
    const auto text = v ? with_axis(a, *v) : std::nullopt;
    if (!text && start && k + 2 < toks.size() && toks[k + 2].kind == formula::Tok::Kind::RefErr) {
      // "A9999999:#REF" read as one "#REF" and stays one.
      emit(k, toks[k + 2].end, "#REF");
      k += 2;
      continue;
    }
    emit(k, a.end, text ? *text : std::string("#REF"));
  }
  out.append(body.substr(copied));
  return out;
}

// Changes formula texts only and moves no cells; inserting or removing the row or column itself is
// the caller's part.
void shift_formulas(std::vector<std::vector<doc::TableCell>>& cells, Shift change, std::uint64_t index) {
  for (auto& row : cells) {
    for (auto& cell : row) {
      if (cell.formula) cell.formula = shift_formula(*cell.formula, change, index);
    }
  }
}

}  // namespace kavrel::engine::cmd::table
