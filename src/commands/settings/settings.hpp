// The drafting settings commands: the switches (ortho, grid, snap, polar and
// object snap tracking, dynamic input, display switches, quick properties,
// selection cycling), OSNAP, DSETTINGS, the system-variable commands SETVAR,
// GETVAR and SYSVARS, and (iso.hpp) isometric drafting; options.hpp holds
// the drafting profile and OPTIONS.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "engine/drafting.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::settings {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// The module's 17 rows.
std::span<const CommandSpec> specs();

// The body of every switch: "on" sets the field when it is a boolean,
// anything else flips it; {"message": "<{label} on|off>", "on"}.
using Field = bool Settings::*;
[[nodiscard]] Run toggle(Session& s, const JsonValue& params, Field field, std::string_view label);
[[nodiscard]] Run run_osnap(Session& s, const JsonValue& params);
[[nodiscard]] Run run_dsettings(Session& s, const JsonValue& params);

// [SECTION] System variables (vars.cpp)

// Strings bare, arrays joined with "," by this same rule, the rest as JSON.
std::string show_value(const JsonValue& value);
[[nodiscard]] Run run_setvar(Session& s, const JsonValue& params);
[[nodiscard]] Run run_getvar(Session& s, const JsonValue& params);
[[nodiscard]] Run run_sysvars(Session& s, const JsonValue& params);
MachinePtr make_setvar(const Session& s);

}  // namespace kavrel::commands::settings
