// What the view family's table needs of its files: the typed forms (the ZOOM
// machine in its starting modes, the PAN machine) and the run functions of
// the rows without a public entry point.
#pragma once

#include <expected>
#include <memory>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::commands::view {

using MachineResult = std::expected<std::unique_ptr<Interactive>, EngineError>;

MachineResult make_zoom(const Session& session);
MachineResult make_zoom_window(const Session& session);
MachineResult make_zoom_realtime(const Session& session);
MachineResult make_zoom_dynamic(const Session& session);
MachineResult make_pan(const Session& session);

using RunResult = std::expected<JsonValue, EngineError>;
RunResult run_pan_left(Session& session, const JsonValue& params);
RunResult run_pan_right(Session& session, const JsonValue& params);
RunResult run_pan_up(Session& session, const JsonValue& params);
RunResult run_pan_down(Session& session, const JsonValue& params);
RunResult run_regen(Session& session, const JsonValue& params);
RunResult run_regenall(Session& session, const JsonValue& params);
RunResult run_redraw(Session& session, const JsonValue& params);

}  // namespace kavrel::commands::view
