// The drafting profile: the 27 system variables a user's drafting
// preferences consist of, read as one object, applied all or nothing by
// OPTIONS, and restored leniently from saved preferences.
#pragma once

#include <expected>
#include <span>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::options {

// The OPTIONS row.
std::span<const CommandSpec> specs();

// Every readable profile variable, name to value, names in byte order.
JsonValue profile(const Session& s);
// Sets each entry (in key order); the first that is no profile variable or
// is refused puts the settings and the drawing back and fails.
[[nodiscard]] std::expected<void, EngineError> apply(Session& s, const JsonValue& entries);
// Sets the profile variables among the first 256 keys; a refused one is
// skipped.
void restore(Session& s, const JsonValue& saved);
[[nodiscard]] std::expected<JsonValue, EngineError> run_options(Session& s, const JsonValue& params);

}  // namespace kavrel::commands::options
