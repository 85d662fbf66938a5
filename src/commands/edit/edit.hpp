// The edit family: undo and redo with counts, marks, groups and the UNDO
// control modes, as scripted forms and as the UNDO and MREDO machines.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::edit {

std::span<const CommandSpec> rows();

[[nodiscard]] std::expected<JsonValue, EngineError> run_undo(Session& session, const JsonValue& params);
// A count undo of one step, whatever the parameters.
[[nodiscard]] std::expected<JsonValue, EngineError> run_u(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_redo(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_mredo(Session& session, const JsonValue& params);

// An optional yes/no answer: a boolean, a non-zero integer, or one of the
// words 1/y/on/yes/true and 0/n/no/off/false; nothing for anything else.
std::optional<bool> on_param(const JsonValue& params, std::string_view key);
// "count" as a non-negative integer, 0 read as 1 and capped at 1000; else 1.
std::uint32_t step_count(const JsonValue& params);

}  // namespace kavrel::commands::edit
