// System variables: the one name-based path to the drafting state. A name is
// looked up among the engine-held variables, the stored command defaults,
// the active drawing's header and (reading only) the dimension variables of
// the current dimension style; values are JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

class Session;

namespace sysvars {

using SetResult = std::expected<void, EngineError>;

// The value of a variable; none when the name is unknown or needs a document
// and none is open. Names are trimmed and compared in ASCII upper case.
std::optional<JsonValue> get(const Session& session, std::string_view name);
// Checks and stores a value; a refused value changes nothing.
[[nodiscard]] SetResult set(Session& session, std::string_view name, const JsonValue& value);
// Every known variable with its value, keys in byte order.
JsonValue list(const Session& session);
bool is_read_only(std::string_view name);

// The value forms a variable accepts.
std::optional<std::int64_t> as_i(const JsonValue& v);
std::optional<double> as_f64(const JsonValue& v);
std::optional<bool> as_bool(const JsonValue& v);
std::optional<geom::Vec2> as_pt(const JsonValue& v);

inline constexpr std::size_t kMaxAngleList = 10;
// "10; 20;;30": degrees separated by ";" (blank pieces skipped), at most 10,
// as radians; none when a piece is not a finite number.
std::optional<std::vector<double>> parse_angle_list(std::string_view text);
// Degrees rounded to 6 decimals in shortest form, joined with ";".
std::string format_angle_list(std::span<const double> radians);

namespace table {
// A stored command default or TRANSPARENCYDISPLAY; `name` already normalised.
std::optional<JsonValue> get(const Session& session, std::string_view name);
// None when the name is not a stored row.
[[nodiscard]] std::optional<SetResult> set(Session& session, std::string_view name, const JsonValue& value);
// Adds the rows and dimension variables not yet in the map.
void list(const Session& session, JsonObject& map);
// An integer from a JSON integer, a whole real below 1e15, a boolean or
// integer text.
std::optional<std::int64_t> int_value(const JsonValue& v);
}  // namespace table

}  // namespace sysvars
}  // namespace kavrel::engine
