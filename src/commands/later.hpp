// Rows registered before their commands are built: their names, menus and
// aliases resolve, but they refuse to run as unavailable. One place for every
// family that registers such rows.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/registry.hpp"

namespace kavrel::engine::cmd {

// The reason an unbuilt row gives once the row's own check passes.
inline constexpr std::string_view kNotBuilt = "not available in this build";

// For rows whose check is `has_doc`: "no drawing open" first, else unbuilt.
[[nodiscard]] std::expected<void, std::string> not_built(const Session& s);
// For rows whose check is `always`: unbuilt.
[[nodiscard]] std::expected<void, std::string> not_built_always(const Session& s);

// The machine and JSON form of an unbuilt row: never reached past the
// availability check, but a caller that skips the check gets the same answer.
std::expected<std::unique_ptr<Interactive>, EngineError> later_machine(const Session& s);
std::expected<JsonValue, EngineError> later_run(Session& s, const JsonValue& params);

// A non-transparent row without a shortcut (modifying unless told), available
// while a drawing is open; a row whose machine or JSON form is not built yet
// says so.
CommandSpec family_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                       std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                       CommandSpec::Run run, bool modifies = true);

}  // namespace kavrel::engine::cmd
