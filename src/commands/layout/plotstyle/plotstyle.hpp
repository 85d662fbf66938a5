// Plot styles: the PLOTSTYLE assignment (objects, or CPLOTSTYLE for new
// objects) and the plot style manager that lists, edits, imports and exports
// the drawing's plot style tables.
#pragma once

#include <expected>
#include <string_view>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::layout::plotstyle {

// "plotstyle": no name reports the current style and the named styles.
[[nodiscard]] std::expected<JsonValue, EngineError> run_plotstyle(Session& session, const JsonValue& params);
// "stylesmanager": list, get, new, set, delete, load, save.
[[nodiscard]] std::expected<JsonValue, EngineError> run_stylesmanager(Session& session, const JsonValue& params);

}  // namespace kavrel::commands::layout::plotstyle
