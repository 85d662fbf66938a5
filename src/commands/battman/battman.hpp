// BATTMAN, the block attribute manager: lists a block's attribute
// definitions, edits, removes and reorders them, and carries each change into
// the block's references through attribute synchronisation. Every change
// works on a copy of the definition, stored back only after every check.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::battman {

using Run = std::expected<JsonValue, EngineError>;

// One edit of a definition; only the parts given are applied.
struct Change {
  std::optional<double> height;
  std::optional<std::string> new_tag;
  std::optional<std::string> prompt;
  std::optional<std::string> default_value;
  std::optional<std::string> layer;
  std::optional<bool> invisible;
  std::optional<bool> constant;
};

[[nodiscard]] Run run(Session& s, const JsonValue& params);
[[nodiscard]] Run listing(const Session& s, std::string_view block);
// The definition's final tag.
[[nodiscard]] std::expected<std::string, EngineError> edit(Session& s, std::string_view block, std::string_view tag,
                                                           const Change& change);
[[nodiscard]] std::expected<void, EngineError> remove(Session& s, std::string_view block, std::string_view tag);
// step −1 moves up, +1 down; past either end nothing moves.
[[nodiscard]] std::expected<void, EngineError> shift(Session& s, std::string_view block, std::string_view tag,
                                                     int step);
[[nodiscard]] std::expected<void, EngineError> set_order(Session& s, std::string_view block,
                                                         std::span<const std::string> tags);
// The definitions take the places definitions hold, in the listed order.
void reorder(doc::Block& block, std::span<const doc::Handle> handles);
// The first definition (store order) tagged so, ASCII case ignored, trimmed.
[[nodiscard]] std::expected<doc::Handle, EngineError> find(const doc::Block& block, std::string_view tag);
// Renames the tag in the references (when it really changed), then
// synchronises them; the number synchronised.
[[nodiscard]] std::expected<std::uint64_t, EngineError> apply(
    Session& s, std::string_view block, const std::optional<std::pair<std::string, std::string>>& rename);
// A keyword or text beginning with y (yes) or n (no).
std::optional<bool> yes(const Input& in);

std::expected<std::unique_ptr<Interactive>, EngineError> make_battman_machine(const Session& s);

}  // namespace kavrel::commands::battman
