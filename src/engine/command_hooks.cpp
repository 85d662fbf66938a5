// The hooks the command families install.
#include "engine/command_hooks.hpp"

namespace kavrel::engine {

namespace {

constinit CommandHooks installed_hooks{};

}  // namespace

void install_command_hooks(const CommandHooks& hooks) { installed_hooks = hooks; }

const CommandHooks& command_hooks() { return installed_hooks; }

}  // namespace kavrel::engine
