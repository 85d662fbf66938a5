// The factories of the edit family's interactive machines.
#pragma once

#include <expected>
#include <memory>

#include "engine/error.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::edit {

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_undo(const Session& session);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_mredo(const Session& session);

}  // namespace kavrel::commands::edit
