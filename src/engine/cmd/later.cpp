// Rows registered before their commands are built.
#include "engine/cmd/later.hpp"

#include "engine/session.hpp"

namespace kavrel::engine::cmd {

// Refuses with the shared kNotBuilt text wherever a command can be entered: availability check,
// interactive start and scripted run. not_built reports a missing document first, so that error
// wins over kNotBuilt; the others ignore the session.
std::expected<void, std::string> not_built(const Session& s) {
  if (auto ok = has_doc(s); !ok) return ok;
  return std::unexpected(std::string(kNotBuilt));
}

std::expected<void, std::string> not_built_always(const Session& /*s*/) {
  return std::unexpected(std::string(kNotBuilt));
}

std::expected<std::unique_ptr<Interactive>, EngineError> later_machine(const Session& /*s*/) {
  return std::unexpected(EngineError::message(std::string(kNotBuilt)));
}

std::expected<JsonValue, EngineError> later_run(Session& /*s*/, const JsonValue& /*params*/) {
  return std::unexpected(EngineError::message(std::string(kNotBuilt)));
}

}  // namespace kavrel::engine::cmd
