// Layout and viewport commands. For now the viewport properties request:
// the view a paper-space viewport shows (scale, view height, view centre),
// its display lock and its per-viewport layer overrides.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::layout {

// The family's registry rows.
std::span<const CommandSpec> specs();

// A positive finite scale from a number or a ratio text ("1:50", "2/1",
// "0.5x"); none for anything else.
std::optional<double> parse_scale(const JsonValue& value);

// Layer names from a comma-separated text or an array of texts: trimmed,
// empty ones dropped, at most 10,000.
std::vector<std::string> layer_list(const JsonValue& value);

// "viewport.set": changes the targeted viewports (the selection, else the
// viewport model space is edited through) and answers one object per
// viewport changed.
[[nodiscard]] std::expected<JsonValue, EngineError> run_viewport_set(Session& session, const JsonValue& params);

}  // namespace kavrel::engine::layout
