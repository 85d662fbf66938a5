// Quick select: objects chosen by type, layer, colour and one property
// condition (`qselect`), what the Quick Select dialog lists (`qselect.info`),
// and the case-insensitive wildcard matcher other name filters share.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::qselect {

// At most this many entities of a space are examined by quick select,
// select similar and isolation.
inline constexpr std::size_t kMaxScan = 2'000'000;

enum class Operator : std::uint8_t { Equal, NotEqual, Greater, Less, Wildcard };
enum class QuickSelectMode : std::uint8_t { New, Append, Exclude };

// The two rows, "qselect" and "qselect.info".
std::span<const CommandSpec> specs();

[[nodiscard]] std::expected<JsonValue, EngineError> run_qselect(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_info(Session& s, const JsonValue& params);

// Operator text ("=", "ne", "greater than", ...): trimmed, ASCII-lower-cased.
std::optional<Operator> parse_operator(std::string_view text);

// The handles examined: the selection for "applyTo" selection/current,
// else the first kMaxScan entities of the current space in draw order.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> candidates(const JsonValue& params,
                                                                                const Session& s);

// The first kMaxScan entities of the current space (none when the current
// layout does not exist), in draw order.
std::vector<doc::EntityRef> space_entities(const Session& s);

// The DXF record name of a kind ("LWPOLYLINE", "ACAD_TABLE"; a proxy gives
// the name it was read with).
std::string_view record_name(const doc::EntityKind& kind);

// (name, value) pairs: common properties first, then the other record
// entries, then the geometry fields flattened; names unique under `norm`.
std::vector<std::pair<std::string, JsonValue>> properties(const doc::Drawing& d, const doc::Entity& e);
std::optional<JsonValue> property(const doc::Drawing& d, const doc::Entity& e, std::string_view name);

bool type_matches(const doc::EntityKind& kind, std::optional<std::string_view> filter);
bool compare(const JsonValue& a, Operator op, const JsonValue& b);

std::optional<double> as_num(const JsonValue& v);
std::string as_text(const JsonValue& v);
// Unicode white space, '-' and '_' removed, then Unicode lower case.
std::string norm(std::string_view text);

// "*" any run, "?" one character, "#" one ASCII digit; case-insensitive;
// at most 1024 pattern and 4096 text characters are read.
bool wildcard(std::string_view pattern, std::string_view text);

}  // namespace kavrel::commands::qselect
