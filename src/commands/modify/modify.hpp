// The modify commands' family: the registry rows of both modify modules, the
// object transforms and erase that most of them end in, the select-then-act
// machine's factories, and the small helpers the later modify commands share
// (writing an entity in place or into a space, positions along segments).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/bounds.hpp"
#include "geom/curve.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::modify {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// [SECTION] Rows

// The 16 rows of the first modify module (a new list on every call).
std::vector<CommandSpec> specs();
// Both modules' rows as the registry takes them: the first module's, then the
// second's, built once.
std::span<const CommandSpec> rows();

// [SECTION] Matrices

// Uniform scale by `factor` about `base`.
geom::Mat3 scale_about(geom::Vec2 base, double factor);
// Reflection about the line through p1 and p2 (the identity when they lie
// within 1e-9 of each other).
geom::Mat3 mirror_about(geom::Vec2 p1, geom::Vec2 p2);

// [SECTION] Transforms and erase

// Applies the matrix to the objects of model space and the layouts, in the
// given order. In place (copy false): objects on locked layers are left
// alone; copies (copy true): clones with new handles appended to each
// source's own space, locked sources included. Unknown handles are skipped.
// The handles changed or created, in order; all or nothing.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> transform_entities(
    Session& s, std::span<const doc::Handle> handles, const geom::Mat3& m, bool copy);
// Removes the objects (locked ones stay) and clears the selection; the
// number really removed.
[[nodiscard]] std::expected<std::size_t, EngineError> erase(Session& s, std::span<const doc::Handle> handles);

// [SECTION] Scripted forms

[[nodiscard]] Run run_erase(Session& s, const JsonValue& p);
[[nodiscard]] Run run_move(Session& s, const JsonValue& p);
[[nodiscard]] Run run_copy(Session& s, const JsonValue& p);
[[nodiscard]] Run run_rotate(Session& s, const JsonValue& p);
[[nodiscard]] Run run_scale(Session& s, const JsonValue& p);
[[nodiscard]] Run run_mirror(Session& s, const JsonValue& p);

// COPY makes at most this many sets of copies in one call.
inline constexpr std::uint64_t kMaxCopyCount = 10000;

// [SECTION] The select-then-act machine (select_then.cpp)

[[nodiscard]] MachinePtr make_erase(const Session& s);
[[nodiscard]] MachinePtr make_move(const Session& s);
[[nodiscard]] MachinePtr make_copy(const Session& s);
[[nodiscard]] MachinePtr make_rotate(const Session& s);
[[nodiscard]] MachinePtr make_scale(const Session& s);
[[nodiscard]] MachinePtr make_mirror(const Session& s);

[[nodiscard]] MachinePtr make_explode(const Session& s);
[[nodiscard]] MachinePtr make_join(const Session& s);

// [SECTION] Explode (explode.cpp)

// The pieces of one object, computed without touching the drawing: none when
// the object does not explode (it stays), an empty list when it goes away
// with nothing in its place. Pieces carry no meaningful handle yet.
std::optional<std::vector<doc::Entity>> explode_kind(const doc::Drawing& d, const doc::Entity& e);
// Replaces each object by its pieces in the object's own space (locked,
// unknown and unexplodable objects are left alone); the new handles. All
// or nothing, one undo step.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> explode(Session& s,
                                                                           std::span<const doc::Handle> handles);
[[nodiscard]] Run run_explode(Session& s, const JsonValue& p);

// [SECTION] Break (break.cpp)

// Removes the part of the object between the two points; the pieces left,
// in the object's own space. Nothing changes on a refusal.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> break_entity(Session& s, doc::Handle h,
                                                                                geom::Vec2 p1, geom::Vec2 p2);
[[nodiscard]] Run run_break(Session& s, const JsonValue& p);
[[nodiscard]] Run run_breakat(Session& s, const JsonValue& p);
[[nodiscard]] MachinePtr make_break(const Session& s);

// [SECTION] Join (join.cpp)

// Joins the objects into one: a spline or elliptical arc when a spline or an
// ellipse is among them, else a new polyline. The resulting object's handle.
[[nodiscard]] std::expected<doc::Handle, EngineError> join(Session& s, std::span<const doc::Handle> handles);
[[nodiscard]] Run run_join(Session& s, const JsonValue& p);

// [SECTION] Stretch (stretch.cpp)

// Moves the points of the kind that lie in any of the windows by (dx, dy).
void stretch_entity(doc::EntityKind& kind, std::span<const geom::Bounds2> windows, double dx, double dy);
[[nodiscard]] Run run_stretch(Session& s, const JsonValue& p);
[[nodiscard]] MachinePtr make_stretch(const Session& s);

// [SECTION] Positions along segments (helpers.cpp)

// The fraction in [0, 1], in the segment's direction of travel, at which the
// point of the segment nearest p lies.
double param_on(const geom::Segment& seg, geom::Vec2 p);
// The part of a chain between two distances from its start, as open
// polyline vertices (widths 0); empty when no segment contributes.
std::vector<geom::PolyVertex> sub_polyline(std::span<const geom::Segment> segments, double from, double to);

}  // namespace kavrel::commands::modify
