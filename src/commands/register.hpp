// The command library's start-up call: installs every family's rows, the
// user alias table and the steps the engine runs around commands. The program
// and every test or benchmark that runs commands call it once before the
// first session (an explicit call: a static library's self-registering
// objects would be dropped by the linker when nothing names them).
#pragma once

namespace kavrel::commands {

void register_all();

}  // namespace kavrel::commands
