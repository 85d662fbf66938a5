// Import and export: another drawing's model space and definitions brought
// into the active drawing, and the drawing written in an output format; the
// exchange rows of the registry.
#pragma once

#include <expected>
#include <map>
#include <span>
#include <string>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::file::exchange {

[[nodiscard]] std::expected<JsonValue, EngineError> run_import(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_export(Session& session, const JsonValue& params);

std::span<const CommandSpec> rows();

}  // namespace kavrel::commands::file::exchange
