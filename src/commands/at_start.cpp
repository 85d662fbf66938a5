// Linked into the test and benchmark executables that run commands (through
// the object library kavrel_commands_at_start): installs the command hooks
// before main, so each test starts with the program's registry. Only function
// pointers are stored here; the rows are built on first use.
#include "commands/register.hpp"

namespace {

const bool commands_registered = (kavrel::commands::register_all(), true);

}  // namespace
