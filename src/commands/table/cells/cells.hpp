// The cell commands of tables: cell styles (defining them in a table style,
// assigning them to cells and rows), recalculation, formula insertion,
// TABLEDIT and TABLEEXPORT with the CSV writer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "doc/table.hpp"
#include "doc/table_style.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::table::cells {

// The six rows: tablestyle.cellstyle, table.cellstyle, table.formula,
// table.recalc, tabledit, tableexport.
std::vector<CommandSpec> specs();

// [SECTION] Recalculation (recalc.cpp)

// Recalculates the listed tables, or every table holding a formula; stores
// only those whose texts changed and returns how many.
[[nodiscard]] std::expected<std::size_t, EngineError> recalc(Session& s,
                                                             const std::optional<std::vector<doc::Handle>>& handles);
// Every table of the named style (ASCII case ignored), in place.
void recalc_tables_of(doc::Drawing& d, std::string_view name, const doc::TableStyle& style);
[[nodiscard]] std::expected<JsonValue, EngineError> run_recalc(Session& s, const JsonValue& p);

// [SECTION] Formula insertion (formula_cmd.cpp)
[[nodiscard]] std::expected<JsonValue, EngineError> run_formula(Session& s, const JsonValue& p);

// [SECTION] Cell text editing and export (edit_export.cpp)

struct CellHit {
  doc::Handle handle;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};
// The first table of the current space, in store order, with a cell there.
std::optional<CellHit> cell_under(const Session& s, geom::Vec2 p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_tabledit(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_export(Session& s, const JsonValue& p);
std::string csv_field(std::string_view text, char sep);
std::string table_csv(const doc::Table& t, char sep);
std::string default_path(const Session& s);
// Through the atomic writer: the old file stays whole until the new one is.
[[nodiscard]] std::expected<void, EngineError> write_text(std::string_view path, std::string_view text);
std::expected<std::unique_ptr<Interactive>, EngineError> make_tabledit(const Session& s);
std::expected<std::unique_ptr<Interactive>, EngineError> make_export(const Session& s);

// [SECTION] Cell styles (cell_styles.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> define_cell_style(doc::Drawing& d, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_cellstyle_def(Session& s, const JsonValue& p);
// The table-style command's "cellStyle" object, defined in that style; none
// when the parameters hold none.
[[nodiscard]] std::optional<std::expected<JsonValue, EngineError>> tablestyle_cell_style(doc::Drawing& d,
                                                                                       std::string_view style,
                                                                                       const JsonValue& p);
std::optional<doc::Color> color_value(const JsonValue& v);
std::optional<doc::Lineweight> lineweight_value(const JsonValue& v);
std::optional<std::uint8_t> align_value(const JsonValue& v);
[[nodiscard]] std::expected<JsonValue, EngineError> run_cellstyle_use(Session& s, const JsonValue& p);
std::expected<std::unique_ptr<Interactive>, EngineError> make_cellstyle(const Session& s);

}  // namespace kavrel::commands::table::cells
