// Select similar (objects of the same type that agree in the properties
// SELECTSIMILARMODE names) and object isolation (ISOLATEOBJECTS, HIDEOBJECTS,
// UNISOLATEOBJECTS: what is shown, never what is saved).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/store.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::selecttools {

using Run = std::expected<JsonValue, EngineError>;

// selectsimilar, isolateobjects, hideobjects, unisolateobjects.
std::span<const CommandSpec> specs();

// [SECTION] Select similar (similar.cpp)
[[nodiscard]] Run run_selectsimilar(Session& s, const JsonValue& params);
// The visible entities of `store` (its first 2,000,000) like one of the
// references, in draw order.
std::vector<doc::Handle> similar_objects(const doc::Drawing& d, std::span<const doc::Entity* const> refs,
                                         std::uint32_t mode, const doc::EntityStore& store);
std::expected<std::unique_ptr<Interactive>, EngineError> make_selectsimilar(const Session& s);

// [SECTION] Isolation (isolate.cpp)
[[nodiscard]] Run run_isolate(Session& s, const JsonValue& params);
[[nodiscard]] Run run_hide(Session& s, const JsonValue& params);
[[nodiscard]] Run run_unisolate(Session& s, const JsonValue& params);
// Adds the existing, not yet hidden handles to the hidden-object set;
// clears the selection; the number added.
[[nodiscard]] std::expected<std::size_t, EngineError> hide(Session& s, std::span<const doc::Handle> handles);

}  // namespace kavrel::commands::selecttools
