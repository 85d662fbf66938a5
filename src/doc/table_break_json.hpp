// JSON forms of a table's break settings and data link: written into the
// entity's JSON and, as compact text, into the drawing file's private table
// payload, and read back from that payload.
#pragma once

#include <optional>
#include <string>

#include "base/json_fwd.hpp"
#include "doc/table_break.hpp"

namespace kavrel::doc {

// Every key written; text in declaration order, value trees sorted by key.
std::string to_json_text(const TableBreak& brk);
std::string to_json_text(const DataLink& link);
JsonValue to_json_value(const TableBreak& brk);
JsonValue to_json_value(const DataLink& link);
JsonValue to_json_value(BreakDirection d);

// Every key may be missing (the default), unknown keys are skipped; a
// repeated key, a wrong type, a direction other than exactly "right", "left"
// or "down", and a negative or fractional startRow fail.
[[nodiscard]] JsonResult<TableBreak> read_table_break(JsonReader& r);
[[nodiscard]] JsonResult<DataLink> read_data_link(JsonReader& r);
[[nodiscard]] JsonResult<BreakDirection> read_break_direction(JsonReader& r);
// null reads as absent.
[[nodiscard]] JsonResult<std::optional<TableBreak>> read_optional_table_break(JsonReader& r);
[[nodiscard]] JsonResult<std::optional<DataLink>> read_optional_data_link(JsonReader& r);

[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, BreakDirection& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, TableBreak& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, DataLink& out);

}  // namespace kavrel::doc
