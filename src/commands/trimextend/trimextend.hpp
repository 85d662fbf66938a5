// TRIM and EXTEND as commands: the single-pick step with quick-mode erasure
// and the scripted form.
#pragma once

#include <expected>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/modify/trim.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::trimextend {

// One pick: the handles it leaves (trim: the pieces, none when the object
// went; extend: the object itself). In quick mode a trim that no edge
// crosses erases the object.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> apply(Session& s, doc::Handle h, bool is_extend,
                                                                         const modify::EdgeSpec& spec, bool quick,
                                                                         geom::Vec2 pick,
                                                                         const modify::BatchEdges* batch = nullptr);
// A fence takes at most this many points.
inline constexpr std::size_t kMaxFencePoints = 10000;

// One object of a batch and its picks, in the order they are applied.
struct PickList {
  doc::Handle handle;
  std::vector<geom::Vec2> points;
};
// Each pick goes to the nearest of the object and the pieces earlier picks
// left (within 3 x tol); the number of successes, else the last refusal,
// else "No objects found.". EXTEND takes one pick per object.
[[nodiscard]] std::expected<std::size_t, EngineError> run_picks(Session& s, std::span<const PickList> picks,
                                                                double tol, bool is_extend,
                                                                const modify::EdgeSpec& spec, bool quick);
// The objects a fence crosses, picked where it crosses them.
[[nodiscard]] std::expected<std::size_t, EngineError> fence(Session& s, std::span<const geom::Vec2> points,
                                                            bool is_extend, const modify::EdgeSpec& spec, bool quick);
// The objects a crossing window meets, each picked at its point nearest the
// first corner.
[[nodiscard]] std::expected<std::size_t, EngineError> crossing(Session& s, geom::Vec2 first, geom::Vec2 second,
                                                               bool is_extend, const modify::EdgeSpec& spec,
                                                               bool quick);
[[nodiscard]] std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& p, bool is_extend);
[[nodiscard]] std::expected<JsonValue, EngineError> run_trim(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_extend(Session& s, const JsonValue& p);
// The machines (machine.cpp).
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_trim(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_extend(const Session& s);

}  // namespace kavrel::commands::trimextend
