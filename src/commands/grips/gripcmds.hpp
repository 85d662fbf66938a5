// The scripted grip commands (grip.move, grip.stretch, grip.rotate,
// grip.scale, grip.mirror, grip.option, grip) and the multi-grip stretch the
// hot-grip machine shares with them.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::gripcmds {

using GripRef = std::pair<doc::Handle, std::size_t>;

inline constexpr std::size_t kMaxGrips = 1000;
inline constexpr std::size_t kMaxHandles = 1000;

std::span<const CommandSpec> specs();

// [SECTION] Multi-grip stretch
// The objects the hot grips (and grips of `handles` lying on them) reshape
// by `delta`, with their new kinds; nothing is stored. Objects on locked
// layers are left out.
std::vector<std::pair<doc::Handle, doc::EntityKind>> stretched(const Session& session, std::span<const GripRef> grips,
                                                               std::span<const doc::Handle> handles,
                                                               geom::Vec2 delta);
// Stores what `stretched` computes: in place, or with `copy` as new objects
// beside the sources; the handles changed or made.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> stretch_grips(Session& session,
                                                                                std::span<const GripRef> grips,
                                                                                std::span<const doc::Handle> handles,
                                                                                bool copy, geom::Vec2 delta);

// [SECTION] Run functions
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_move(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_stretch(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_rotate(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_scale(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_mirror(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip_option(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_grip(Session& s, const JsonValue& params);

}  // namespace kavrel::commands::gripcmds
