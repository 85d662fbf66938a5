// Editing existing dimensions: style overrides and the style update,
// re-association, spacing, text and extension-line edits, jogs, breaks and
// inspection marks. Every command here filters its targets through
// `dims_of` and writes through one change loop (`edit_dims`), so a dimension
// named twice is edited once and every changed dimension loses its picture.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/prims.hpp"
#include "doc/styles.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::annotate {

using Run = std::expected<JsonValue, EngineError>;

// The handles, in first-seen order and each once, that name a dimension in
// model space or a layout (block definitions are not searched).
std::vector<doc::Handle> dims_of(const doc::Drawing& drawing, std::span<const doc::Handle> handles);
// dims_of in the active drawing; nothing without one.
std::vector<doc::Handle> dims_of(const Session& s, std::span<const doc::Handle> handles);
// The dimensions among a scripted call's targets ("handles", "handle" or the
// selection); the invalid-parameters error `none` of `id` when there are none.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> target_dims(const Session& s,
                                                                               const JsonValue& params,
                                                                               std::string_view id,
                                                                               std::string_view none);

Run run_override(Session& s, const JsonValue& params);
Run run_update(Session& s, const JsonValue& params);
Run run_reassociate(Session& s, const JsonValue& params);
Run run_disassociate(Session& s, const JsonValue& params);
Run run_dimspace(Session& s, const JsonValue& params);
Run run_dimtedit(Session& s, const JsonValue& params);
// DIMTEDIT with the action fixed ("home", "angle", "left", "center", "right").
Run run_tedit(Session& s, const JsonValue& params, std::string_view action);

}  // namespace kavrel::commands::annotate

namespace kavrel::commands::dimedit {

using geom::Vec2;
using annotate::Run;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

inline constexpr std::size_t kMaxBreakObjects = 20000;
inline constexpr std::size_t kMaxCrossings = 1000;
inline constexpr std::size_t kMaxInspectChars = 256;
inline constexpr double kToDegrees = 57.29577951308232;

// A change to one dimension; true when it changed something.
using Change = std::function<bool(doc::Dimension&)>;

// Applies the change to each handle's dimension (other kinds are left
// alone) in a copy of the active drawing, clears the `block` of every
// dimension changed and counts them. A handle that names no entity fails
// the whole call with nothing changed; when nothing changed the drawing is
// not taken for writing, so no undo step is recorded.
[[nodiscard]] std::expected<std::uint64_t, EngineError> edit_dims(Session& s, std::span<const doc::Handle> handles,
                                                                  const Change& change);
// ["1A2", ...].
JsonValue handles_json(std::span<const doc::Handle> handles);

Run run_dimedit(Session& s, const JsonValue& params);
Run run_dimedit_oblique(Session& s, const JsonValue& params);

// The jogged radius dimension of the circle (C, r) with centre override O,
// dimension line location L and jog point (the midpoint of O and the arc
// point by default); none when L gives no direction or r is not positive.
std::optional<doc::EntityKind> jogged_kind(const Session& s, std::optional<Vec2> jog, std::string text, Vec2 c,
                                           double r, Vec2 o, Vec2 l);
Run run_jogged(Session& s, const JsonValue& params);
Run run_jogline(Session& s, const JsonValue& params);

// Where the drawn lines of a dimension cross the primitives, in the order
// found, without points closer than 1e-9 to one already kept, at most 1000.
std::vector<Vec2> crossings(std::span<const std::vector<Vec2>> lines, std::span<const doc::Prim> prims);
Run run_dimbreak(Session& s, const JsonValue& params);

Run run_diminspect(Session& s, const JsonValue& params);

// [SECTION] Machines
MachinePtr make_override(const Session& s);
MachinePtr make_update(const Session& s);
MachinePtr make_reassociate(const Session& s);
MachinePtr make_disassociate(const Session& s);
MachinePtr make_tedit(const Session& s);
MachinePtr make_tedit_angle(const Session& s);
MachinePtr make_dimspace(const Session& s);
MachinePtr make_dimedit(const Session& s);
MachinePtr make_dimedit_oblique(const Session& s);
MachinePtr make_jogged(const Session& s);
MachinePtr make_jogline(const Session& s);
MachinePtr make_dimbreak(const Session& s);
MachinePtr make_diminspect(const Session& s);

// [SECTION] Shared by the machines
// True when PICKFIRST is on (absent counts as on).
bool pickfirst(const Session& s);
// The effective style of a dimension in the drawing and the header DIMSCALE
// read as a real (1 when missing or not finite).
std::pair<doc::DimStyle, double> effective_style(const doc::Drawing& drawing, const doc::Dimension& d);
// The dimension a handle names in model space or a layout.
const doc::Dimension* find_dim(const doc::Drawing& drawing, doc::Handle h);
// A point as [x, y], coordinates that are not finite written as null.
JsonValue point_json(Vec2 p);

}  // namespace kavrel::commands::dimedit
