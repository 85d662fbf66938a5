// The pure geometry of grip editing: which multifunction actions a grip
// offers, how an entity kind changes when an action is applied or a grip is
// dragged, and the matrices of the move, rotate, scale and mirror modes.
// Nothing here touches a drawing; a grip is an index into doc::grips(kind).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/shapes.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::grips {

using geom::Vec2;

enum class GripAction : std::uint8_t { AddVertex, RemoveVertex, ToArc, ToLine, Lengthen, Radius };
inline constexpr std::array<GripAction, 6> kGripActions = {GripAction::AddVertex, GripAction::RemoveVertex,
                                                           GripAction::ToArc,     GripAction::ToLine,
                                                           GripAction::Lengthen,  GripAction::Radius};

// "addVertex", ...
std::string_view action_name(GripAction a) noexcept;
// "Add vertex", "conVert to arc", ...: what the hot-grip prompt lists.
std::string_view action_label(GripAction a) noexcept;
// "** ADD VERTEX **", ...
std::string_view action_banner(GripAction a) noexcept;
// The name as a string (exact case), or {"name": null}.
[[nodiscard]] std::expected<GripAction, std::string> action_from_json(const JsonValue& v);
JsonValue action_to_json(GripAction a);

enum class GripMode : std::uint8_t { Stretch, Move, Rotate, Scale, Mirror };
// "** STRETCH **", ...
std::string_view mode_banner(GripMode m) noexcept;
GripMode next_mode(GripMode m) noexcept;

// What a grip index means on a lightweight polyline.
struct PolyGrip {
  enum class Kind : std::uint8_t { Vertex, SegmentMiddle, None };
  Kind kind = Kind::None;
  std::size_t index = 0;  // the vertex, or the segment's first vertex
  bool operator==(const PolyGrip&) const = default;
};
PolyGrip poly_grip(const doc::LwPolyline& pl, std::size_t grip);

std::vector<GripAction> grip_actions(const doc::EntityKind& kind, std::size_t grip);
// A value is used in preference to the point where an action takes either.
std::optional<doc::EntityKind> grip_action(const doc::EntityKind& kind, std::size_t grip, GripAction action,
                                           std::optional<Vec2> point, std::optional<double> value);
std::optional<doc::EntityKind> stretch_grip(const doc::EntityKind& kind, std::size_t grip, Vec2 to);
std::optional<geom::Mat3> mode_matrix(GripMode mode, Vec2 base, Vec2 target);
// Keeps the same portion of an elliptical arc after its major axis turned
// by 90°.
void shift_params(doc::Ellipse& e);
doc::EntityKind translated(const doc::EntityKind& kind, double dx, double dy);

}  // namespace kavrel::engine::grips
