// The utility commands: the calculator (`cal`, CAL and QUICKCALC picks), find
// and replace, and the geometry measurements (radius, angle and MEASUREGEOM,
// which hands distance and area to the inquiry commands).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::utility {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// The six rows: cal, quickcalc.pick, find, measuregeom, radius.measure,
// angle.measure.
std::span<const CommandSpec> specs();

// [SECTION] Calculator (cal.cpp)
[[nodiscard]] Run run_cal(Session& s, const JsonValue& params);
[[nodiscard]] Run run_quickcalc_pick(Session& s, const JsonValue& params);
MachinePtr make_cal(const Session& s);
MachinePtr make_pick(const Session& s);

// [SECTION] Find and replace (find.cpp)
[[nodiscard]] Run run_find(Session& s, const JsonValue& params);
// The text with every accepted occurrence of `find` replaced, and how many
// there were; occurrences never overlap.
enum class MatchCase : bool { No, Yes };
enum class WholeWord : bool { No, Yes };
std::pair<std::string, std::size_t> replace_in(std::string_view text, std::string_view find,
                                               std::string_view replacement, MatchCase match_case,
                                               WholeWord whole_word);

// [SECTION] Measurements (measure.cpp)
[[nodiscard]] Run run_measuregeom(Session& s, const JsonValue& params);
[[nodiscard]] Run run_radius(Session& s, const JsonValue& params);
[[nodiscard]] Run run_angle(Session& s, const JsonValue& params);

}  // namespace kavrel::commands::utility
