// The file family's rows. The sample drawing is opened by the interface's own
// request (sample::open), not through a row of the engine's registry.
#include "engine/cmd/file/file.hpp"

#include <vector>

namespace kavrel::engine::cmd::file {

std::span<const CommandSpec> rows() {
  static const std::vector<CommandSpec> specs;
  return specs;
}

}  // namespace kavrel::engine::cmd::file
