// The table command family: TABLE and the builder of new tables, the edit
// harness every change to an existing table goes through, the structure
// commands (cells, merges, rows, columns) with formula shifting, and the
// family's registry rows. Formulas are formula/, cell commands cells/, breaks
// and data links breaks.cpp and datalink.cpp.
//
// Call flow of an edit:
//   run_* ─► edit: handle ─► find ─► copy + square the grid ─► change
//          ─► formula::recalc ─► doc_mut ─► modify_entity ─► {"handle"}
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/table/formula/formula.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/table.hpp"
#include "doc/table_style.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::table {

inline constexpr std::uint64_t kMaxDataRows = 2000;
inline constexpr std::uint64_t kMaxCols = 200;
inline constexpr std::size_t kMaxRows = 2000;  // rows a table may grow to by insertion

// Every row of the family: the eight of this module, then the cell module's
// six, then breaks and data links.
std::vector<CommandSpec> specs();

// [SECTION] New tables (create.cpp)

// "Standard", text height 0.18, margin 0.06, title and header on.
doc::TableStyle default_table_style();
// The current table style (CTABLESTYLE, else "Standard", else the first
// style, else the built-in one), copied.
doc::TableStyle style_of(const Session& s);

struct NewTable {
  std::uint64_t data_rows = 1;
  std::uint64_t cols = 1;
  std::optional<double> row_height;
  std::optional<double> col_width;
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> header;
  geom::Vec2 at;
  std::span<const std::vector<std::string>> cells;  // data rows of texts
};
// Never fails: counts are clamped; texts are stored as plain text.
doc::Table make_table(const doc::TableStyle& style, const NewTable& spec);

// Places a new table of plain texts in the current space with the current
// properties and style: the first row of `rows` is the data row 0 (no title
// or header unless given). For callers outside this family (attribute
// extraction, counting); returns the new handle.
[[nodiscard]] std::expected<doc::Handle, EngineError> place_table(Session& s, geom::Vec2 at,
                                                                  std::span<const std::vector<std::string>> rows,
                                                                  std::optional<std::string> title = std::nullopt,
                                                                  std::optional<std::vector<std::string>> header =
                                                                      std::nullopt);

[[nodiscard]] std::expected<JsonValue, EngineError> run_table(Session& s, const JsonValue& p);
std::expected<std::unique_ptr<Interactive>, EngineError> make_table_machine(const Session& s);

// [SECTION] The edit harness (harness.cpp)

// A change of a table copy; a failure is the message of the command's
// invalid-parameters error.
using Change = std::function<std::expected<void, std::string>(doc::Table&)>;

// "handle" as hexadecimal text or a non-negative integer; none otherwise.
std::optional<doc::Handle> handle_param(const JsonValue& p, std::string_view key = "handle");
// The table payload of an entity of model space or a layout; null otherwise.
const doc::Table* table_at(const doc::Drawing& d, doc::Handle h);
// The handle the harness works on: "handle", else the first selected table.
[[nodiscard]] std::expected<doc::Handle, EngineError> table_target(const Session& s, const JsonValue& p,
                                                                   std::string_view id);

// Finds, copies, changes, recalculates and stores one table; the drawing is
// untouched on failure. Returns {"handle"}.
[[nodiscard]] std::expected<JsonValue, EngineError> edit(Session& s, const JsonValue& p, std::string_view id,
                                                         const Change& change);
// The same for a known handle.
[[nodiscard]] std::expected<JsonValue, EngineError> edit_handle(Session& s, doc::Handle h, std::string_view id,
                                                                const Change& change);

// Rows as many as the row heights, cells as many as the column widths.
void square_grid(doc::Table& t);

// "row" and "col" inside the table.
[[nodiscard]] std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> cell_at(const JsonValue& p,
                                                                                          std::size_t cols,
                                                                                          std::size_t rows);

// One merged block: top-left cell and its spans.
struct Span {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  bool operator==(const Span&) const = default;
};
std::vector<Span> anchors(const doc::Table& t);
void rebuild_merges(doc::Table& t, std::span<const Span> spans);

using formula::Shift;
using formula::shift_formula;
// Rewrites cell references after a row or column moves (formula::shift_formula
// on every formula cell).
void shift_formulas(std::vector<std::vector<doc::TableCell>>& cells, Shift change, std::uint64_t index);

// [SECTION] Structure commands (structure.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_set(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_merge(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_unmerge(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_insert_row(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_delete_row(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_insert_col(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_delete_col(Session& s, const JsonValue& p);

}  // namespace kavrel::commands::table
