// Table break and data link JSON: writers through the shared field
// descriptions, readers for the drawing file's private table payload.
#include "doc/table_break_json.hpp"

#include <algorithm>
#include <array>

#include "base/json.hpp"
#include "doc/record_json.hpp"
#include "geom/vec_json.hpp"

namespace kavrel::doc {

namespace {

// Same order as the enumerators of BreakDirection (Right, Left, Down). Keep the two in step,
// because the read goes from a name to a value through this table.
constexpr std::array<std::string_view, 3> kDirections = {"right", "left", "down"};

// The list is built aside and moved into out only after it was read whole, so a failed read leaves
// out as it was.
JsonResult<void> read_doubles(JsonReader& r, std::vector<double>& out) {
  auto list = read_json_list<double>(r, [](JsonReader& rr) { return rr.read_f64(); });
  if (!list) return std::unexpected(std::move(list.error()));
  out = std::move(*list);
  return {};
}

JsonResult<void> read_points(JsonReader& r, std::vector<geom::Vec2>& out) {
  auto list = read_json_list<geom::Vec2>(r, geom::read_vec2);
  if (!list) return std::unexpected(std::move(list.error()));
  out = std::move(*list);
  return {};
}

// T cannot be deduced from the arguments, so callers name it; F is the reader for a value that is
// present. An error sits in the outer result, an absent value in the inner optional.
template <class T, class F>
JsonResult<std::optional<T>> read_optional(JsonReader& r, F read) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == JsonKind::Null) {
    // The null has to be consumed here, or the reader would still stand on it when the caller goes
    // on.
    if (auto n = r.read_null(); !n) return std::unexpected(std::move(n.error()));
    return std::optional<T>();
  }
  auto v = read(r);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::optional<T>(std::move(*v));
}

}  // namespace

std::string to_json_text(const TableBreak& brk) { return detail::record_text(brk); }
std::string to_json_text(const DataLink& link) { return detail::record_text(link); }
JsonValue to_json_value(const TableBreak& brk) { return detail::record_tree(brk); }
JsonValue to_json_value(const DataLink& link) { return detail::record_tree(link); }
JsonValue to_json_value(BreakDirection d) { return JsonValue(enum_name(d)); }

JsonResult<BreakDirection> read_break_direction(JsonReader& r) { return read_unit_enum<BreakDirection>(r, kDirections); }

JsonResult<TableBreak> read_table_break(JsonReader& r) {
  // Starts from the member defaults, which a missing key leaves in place: {"height": 5} gives
  // height 5, spacing 0.5 and enabled false. Numbers are not range-checked here; the geometry code
  // treats unusable ones as 0.
  TableBreak b;
  // The entries refer to b directly, so b must be declared first and outlive them.
  const JsonField fields[] = {
      json_field("enabled", b.enabled, JsonPresence::Default),
      json_field("direction", b.direction, JsonPresence::Default),
      json_field("repeatTop", b.repeat_top, JsonPresence::Default),
      json_field("repeatBottom", b.repeat_bottom, JsonPresence::Default),
      json_field("height", b.height, JsonPresence::Default),
      JsonField{"heights", JsonPresence::Default, [&b](JsonReader& rr) { return read_doubles(rr, b.heights); }},
      json_field("spacing", b.spacing, JsonPresence::Default),
      JsonField{"offsets", JsonPresence::Default, [&b](JsonReader& rr) { return read_points(rr, b.offsets); }},
  };
  if (auto ok = read_struct(r, "TableBreak", fields); !ok) return std::unexpected(std::move(ok.error()));
  return b;
}

JsonResult<DataLink> read_data_link(JsonReader& r) {
  DataLink l;
  // confirmed has no entry, so it stays false even if the JSON carries such a key. Adding one
  // would let a file vouch for its own link.
  const JsonField fields[] = {
      json_field("path", l.path, JsonPresence::Default),
      json_field("startRow", l.start_row, JsonPresence::Default),
  };
  if (auto ok = read_struct(r, "DataLink", fields); !ok) return std::unexpected(std::move(ok.error()));
  return l;
}

JsonResult<std::optional<TableBreak>> read_optional_table_break(JsonReader& r) {
  return read_optional<TableBreak>(r, read_table_break);
}
JsonResult<std::optional<DataLink>> read_optional_data_link(JsonReader& r) {
  return read_optional<DataLink>(r, read_data_link);
}

// These overloads differ only in the type of out, which alone picks the reader.
JsonResult<void> read_json_into(JsonReader& r, BreakDirection& out) { return read_json_with(r, out, read_break_direction); }
JsonResult<void> read_json_into(JsonReader& r, TableBreak& out) { return read_json_with(r, out, read_table_break); }
JsonResult<void> read_json_into(JsonReader& r, DataLink& out) { return read_json_with(r, out, read_data_link); }

}  // namespace kavrel::doc
