// Draw order: moving objects to the front or back of their space, directly
// above or under reference objects, annotations to the front and hatches to
// the back. Only the order of the current space's store changes.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::draworder {

enum class Order : std::uint8_t { Front, Back, Above, Under };
enum class Annotations : std::uint8_t { Text, Dimensions, Leaders, All };

// Moves the objects found in the current space; the number of them.
[[nodiscard]] std::expected<std::size_t, EngineError> reorder(Session& s, const std::vector<doc::Handle>& handles,
                                                              Order order, const std::vector<doc::Handle>& references);
// The current space's entities of the kinds, in draw order.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> of_kind(
    const Session& s, const std::function<bool(doc::KindId)>& pred);
[[nodiscard]] std::expected<JsonValue, EngineError> annotations_to_front(Session& s, Annotations which);

std::span<const CommandSpec> rows();

}  // namespace kavrel::commands::draworder
