// The view commands: ZOOM with its sub-commands and typed machine, PAN and its
// fixed steps, REGEN/REGENALL/REDRAW, placing and reading the view, and the
// switch between the Model tab and the layouts. None of them changes the
// drawing's content, so none records an undo step.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::view {

// The family's registry rows, in menu order.
std::span<const CommandSpec> specs();

// [SECTION] Zoom (zoom.cpp)

// The mode dispatcher behind every zoom row: null on success, or
// {"message": "No previous view saved."} when there is nothing to go back to.
[[nodiscard]] std::expected<JsonValue, EngineError> zoom(Session& session, const JsonValue& params);
// An object gets `mode` (and `center` when given; a non-finite coordinate is
// null) set over its own keys; any other value comes back unchanged.
JsonValue with_mode(const JsonValue& params, std::string_view mode, std::optional<geom::Vec2> center);
// The extents of the space new objects go to.
[[nodiscard]] std::expected<geom::Bounds2, EngineError> ext_bounds(const Session& session);
// Fits the zoom frame around a box (an empty box changes nothing).
[[nodiscard]] std::expected<void, EngineError> fit(Session& session, const geom::Bounds2& box);
// The frame height a scale factor asks for: per paper unit in a viewport
// (`xp`), relative to the limits (`limits`), else to `current`.
[[nodiscard]] std::expected<double, EngineError> factor_height(double current, const Session& session,
                                                               const JsonValue& params);
// "2" (relative to the limits), "2x" (to the view), "2xp" (to paper space) as
// {"factor", "limits", "xp"}; none unless the number is above 0.
std::optional<JsonValue> typed_factor(std::string_view text);

// [SECTION] Pan, regeneration, view and layout switches (pan.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_pan(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_view_set(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_view_get(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layout_set(Session& session, const JsonValue& params);

// The name patterns of "names" (or "name"): comma-separated text or an array
// of texts, each trimmed; empty ones left out; at most `most`.
std::vector<std::string> name_patterns(const JsonValue& params, std::size_t most);

// A coordinate for a result: the number, or null when it is not finite.
JsonValue coord_json(double v);

}  // namespace kavrel::commands::view
