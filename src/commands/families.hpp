// The command families in registry order: the one place that names them, so a
// new family adds a line here and never edits the registry itself.
#pragma once

#include <vector>

#include "engine/registry.hpp"

namespace kavrel::commands {

// Every family's rows, family after family, each in its own order.
std::vector<CommandSpec> family_rows();

}  // namespace kavrel::commands
