// One input fed to the "Select objects" phase a command machine embeds, read
// the way the machines answer it, so each keeps only its own answer to
// "nothing picked" and what it does with the objects.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class SelectPhase;
}

namespace kavrel::commands {

struct Selected {
  // The machine returns this when set: the phase's failure, Continue while it
  // still asks, or the command's own step when it ended with nothing picked.
  std::optional<std::expected<Step, EngineError>> answer;
  std::vector<doc::Handle> handles;  // what the phase picked, when no answer
};

[[nodiscard]] Selected feed_select(SelectPhase& phase, Session& session, const Input& in, Step nothing);

}  // namespace kavrel::commands
