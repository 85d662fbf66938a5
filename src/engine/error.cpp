// Display texts of engine errors.
#include "engine/error.hpp"

#include <type_traits>

namespace kavrel::engine {

// Holds the one compiled copy of EngineError's copy, move and destroy operations, and builds the
// text a user sees by visiting the variant. These texts must match the ones quoted beside each
// alternative in the header.
EngineError::EngineError(const EngineError&) = default;
EngineError::EngineError(EngineError&&) noexcept = default;
EngineError& EngineError::operator=(const EngineError&) = default;
EngineError& EngineError::operator=(EngineError&&) noexcept = default;
EngineError::~EngineError() = default;

std::string EngineError::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // The branch is picked at compile time for each alternative, so `e.id` is compiled only
        // where that member exists.
        if constexpr (std::is_same_v<T, UnknownCommand>) {
          return "unknown command `" + e.id + "`";
        } else if constexpr (std::is_same_v<T, Unavailable>) {
          return "command `" + e.id + "` is not available right now: " + e.reason;
        } else if constexpr (std::is_same_v<T, InvalidParams>) {
          return "invalid parameters for `" + e.id + "`: " + e.message;
        } else if constexpr (std::is_same_v<T, NoDocument>) {
          return "no active document";
        } else if constexpr (std::is_same_v<T, Message>) {
          return e.text;
        } else {
          // An alternative added without a branch of its own stops the build here.
          static_assert(std::is_same_v<T, Internal>);
          return "internal error in `" + e.id + "` (the drawing was kept as it was): " + e.message;
        }
      },
      error);
}

}  // namespace kavrel::engine
