// The parametric constraint commands: how picks and JSON parameters become
// constraint references, the geometric and dimensional constraint commands,
// constraint bars and settings, the inspection and degree-of-freedom replies,
// parameters, automatic inference, deleting constraints, the object-selection
// machine, and the pass that keeps constraints consistent after commands.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/constraint_records.hpp"
#include "doc/handle.hpp"
#include "engine/doc_state.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {
class Drawing;
struct Entity;
}  // namespace kavrel::doc

namespace kavrel::constraints {
class SolveError;
}

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::constraints {

using doc::ConstraintKind;
using doc::GeomRef;
using doc::Handle;
using doc::Sub;

// The family's 34 rows.
std::span<const CommandSpec> specs();

// [SECTION] References (refs.cpp)

// What a command knows of the wanted part of one picked object.
struct Hint {
  std::variant<std::monostate, Sub, geom::Vec2> value;
  bool none() const noexcept { return std::holds_alternative<std::monostate>(value); }
};
using Pick = std::pair<Handle, Hint>;

// What one reference slot of a constraint kind asks for.
enum class RefRole : std::uint8_t { Point, Line, Axis, Circular, Any, NearPoint };

struct LinePart {
  Sub sub;
  geom::Vec2 a;
  geom::Vec2 b;
};

// Most polyline vertices (and segments) a pick looks at.
inline constexpr std::size_t kMaxPickVertices = 100000;

// The entity of model space or a layout; null when none.
const doc::Entity* find_entity(const doc::Drawing& d, Handle h);
// Line, point, circle, arc, ellipse, lightweight polyline, spline, insert.
bool can_constrain(const doc::Entity& e);
std::vector<std::pair<Sub, geom::Vec2>> object_points(const doc::Drawing& d, const doc::Entity& e);
std::vector<LinePart> line_parts(const doc::Entity& e);
std::optional<std::pair<GeomRef, GeomRef>> closest_points(const doc::Drawing& d, Handle a, Handle b);
[[nodiscard]] std::expected<GeomRef, std::string> resolve(const doc::Drawing& d, Handle h, const Hint& hint,
                                                          RefRole role, double aperture);
[[nodiscard]] std::expected<std::vector<GeomRef>, std::string> build_refs(const Session& s, ConstraintKind kind,
                                                                          std::span<const Pick> picks);
// "p1", "p2" or "p3" from the JSON parameters; errors name `id`.
[[nodiscard]] std::expected<Hint, EngineError> hint_param(std::string_view id, const JsonValue& params,
                                                          std::string_view key);
// A hexadecimal handle string or a non-negative integer.
std::optional<Handle> handle_param(const JsonValue& params, std::string_view key);
std::optional<ConstraintKind> kind_from_name(std::string_view text);
std::optional<int> dc_from_name(std::string_view text);
ConstraintKind dc_kind(const doc::Drawing& d, int type, std::span<const GeomRef> refs);
// Adds through the solver on a copy of the active drawing, adopted only on
// success; the new id.
[[nodiscard]] std::expected<std::uint32_t, EngineError> add_constraint(Session& s, doc::Constraint c);
EngineError err(const ::kavrel::constraints::SolveError& e);
// Makes `d` the active document's drawing.
void adopt(Session& s, doc::Drawing d);

// [SECTION] Geometric and dimensional commands (geometric.cpp, dimensional.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_gc(Session& s, const JsonValue& params, ConstraintKind kind);
[[nodiscard]] std::expected<JsonValue, EngineError> run_geomconstraint(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dc(Session& s, const JsonValue& params, int type);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dimconstraint(Session& s, const JsonValue& params);

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;
std::unique_ptr<Interactive> make_gc(ConstraintKind kind);
std::unique_ptr<Interactive> make_geom();
// type -1: asks for the type first.
std::unique_ptr<Interactive> make_dc(int type);

// [SECTION] Bars and settings (bars.cpp)

enum class BarTarget : std::uint8_t { Bars, Dims };
inline constexpr std::size_t kMaxExceptions = 100000;
[[nodiscard]] std::expected<JsonValue, EngineError> set_bars(Session& s, BarTarget target, std::string_view mode,
                                                             std::span<const Handle> handles);
[[nodiscard]] std::expected<JsonValue, EngineError> bar_cmd(Session& s, const JsonValue& params, BarTarget target);
[[nodiscard]] std::expected<JsonValue, EngineError> run_constraintsettings(Session& s, const JsonValue& params);

// [SECTION] Inspection (inspect.cpp)

JsonValue constraint_json(const doc::Drawing& d, std::uint32_t id);
[[nodiscard]] std::expected<JsonValue, EngineError> run_inspect(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dof(Session& s, const JsonValue& params);

// [SECTION] Parameters and deleting (params.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_parameters(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_delconstraint(Session& s, const JsonValue& params);

// [SECTION] Inference and the selection machine (auto.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_autoconstrain(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_constraintinfer(Session& s, const JsonValue& params);
std::unique_ptr<Interactive> make_infer();

enum class SelMode : std::uint8_t { Auto, Delete, Bars, Dims };
std::unique_ptr<Interactive> make_sel(SelMode mode);

// [SECTION] The after-command pass (pass.cpp)

// Infers for new objects (CONSTRAINTINFER), drops constraints whose objects
// are gone and re-solves the components the command touched.
void after_command(Session& s, const SharedDrawing* before, bool modified);

}  // namespace kavrel::commands::constraints
