// The audit family: AUDIT checks (and on request repairs) the current
// drawing, RECOVER opens a drawing file or base64 data as a new document and
// repairs it, DRAWINGRECOVERY lists, opens or discards the autosave files
// that other runs left behind.
#pragma once

#include <expected>
#include <span>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::audit {

std::span<const CommandSpec> specs();

[[nodiscard]] std::expected<JsonValue, EngineError> run_audit(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_recover(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_drawingrecovery(Session& session, const JsonValue& params);

// Echoes the result's "message" line by line.
void echo_result(Session& session, const JsonValue& result);

}  // namespace kavrel::commands::audit
