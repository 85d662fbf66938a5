// The row every command family builds its registry rows with.
#pragma once

#include <string_view>
#include <vector>

#include "engine/registry.hpp"

namespace kavrel::commands {

// A non-transparent row without a shortcut (modifying unless told), available
// while a drawing is open.
CommandSpec family_row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                       std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                       CommandSpec::Run run, bool modifies = true);

}  // namespace kavrel::commands
