// OFFSET: the parallel copy of one object at a distance toward a side point
// (pure geometry), storing such a copy, and the command's scripted form and
// machine.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/shapes.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::modify {

// [SECTION] Geometry (offset_geom.cpp)

// The copy of the kind `distance` (>= 0) away on the side of `side`; nothing
// when the kind is not offset or the copy collapses. Results lie at z = 0.
std::optional<doc::EntityKind> offset_kind(const doc::EntityKind& kind, double distance, geom::Vec2 side);
// Every point of a sampled curve moved by the signed distance along the left
// normal of its local direction.
std::vector<geom::Vec2> offset_points(std::span<const geom::Vec2> points, bool closed, double distance);
// Span by span, re-joined at the crossings of neighbouring spans.
std::optional<doc::LwPolyline> offset_polyline(const doc::LwPolyline& pl, double distance, geom::Vec2 side);
// Where two consecutive offset spans meet.
geom::Vec2 join_point(const geom::Segment& before, const geom::Segment& after);
// At most 41 points, evenly chosen, the last one kept.
std::vector<geom::Vec2> decimate(std::span<const geom::Vec2> points);

// [SECTION] Storing a copy (offset.cpp)

struct OffsetOptions {
  bool erase = false;
  bool layer_current = false;
};
// OFFSETERASE and OFFSETLAYER of the active drawing (both off without one).
OffsetOptions offset_options(const Session& s);
// Adds the copy beside its source, in the source's own space, with the
// source's properties (on the current layer when asked); erases the source
// when asked unless its layer is locked. One write; the new handle.
[[nodiscard]] std::expected<doc::Handle, EngineError> add_offset(Session& s, const doc::Entity& source,
                                                                 doc::EntityKind kind, bool layer_current,
                                                                 bool erase);

[[nodiscard]] std::expected<JsonValue, EngineError> run_offset(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_offset(const Session& s);

}  // namespace kavrel::commands::modify
