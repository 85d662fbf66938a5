// The numbers the scripted forms take as optional parameters.
#pragma once

#include <optional>
#include <string_view>

#include "base/json_fwd.hpp"

namespace kavrel::commands {

// The finite number under `key`; none when it is absent, not a number or not
// finite.
std::optional<double> finite_number(const JsonValue& params, std::string_view key);

}  // namespace kavrel::commands
