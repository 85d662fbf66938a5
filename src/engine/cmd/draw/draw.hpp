// The drawing commands' family: its registry rows, the machines' factories
// and JSON forms, and what every drawing command shares (results, point
// caps, remembered header defaults, accepted-input sets).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::cmd::draw {

// The 46 rows of the drawing commands, in registry order.
std::span<const CommandSpec> rows();

// [SECTION] Shared conventions

// Scripted point lists hold at most this many points.
inline constexpr std::size_t kMaxPoints = 20000;

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// {"handle": "1A"}.
JsonValue added(doc::Handle h);
// {"handles": [...]} in creation order.
JsonValue added_all(std::span<const doc::Handle> hs);

// Adds a kind in the plane z = 0 with the current properties.
[[nodiscard]] std::expected<doc::Handle, EngineError> add(Session& s, doc::EntityKind kind);

// A circle of radius |r| about c (z = 0).
doc::EntityKind circle_kind(geom::Vec2 c, double r);
doc::EntityKind line_kind(geom::Vec2 a, geom::Vec2 b);

// The JSON array under `key`, refused with "`{key}` holds more than 20000
// points" when longer than the cap; null when absent or not an array.
[[nodiscard]] std::expected<const JsonArray*, EngineError> capped_array(std::string_view id, const JsonValue& params,
                                                                        std::string_view key);

// CIRCLERAD as a real default: an integer or real, or a trimmed numeric
// text; none when missing, unreadable or not finite.
std::optional<double> circlerad(const Session& s);
// Stores CIRCLERAD (a real) in the active drawing.
[[nodiscard]] std::expected<void, EngineError> set_circlerad(Session& s, double r);

// Accepted-input sets.
Accept accept_point_enter();
Accept accept_point_number_enter();
Accept accept_number_enter();

// For machines that add entities and may take them all back (Undo): the
// drawing as the command found it, put back when the command ends with
// nothing of its own left, so such a run records no undo step.
class StartDrawing {
 public:
  void remember(const Session& s);
  void restore(Session& s) const;

 private:
  std::shared_ptr<const doc::Drawing> drawing_;
  std::uint64_t uid_ = 0;
};

// "Point or option keyword required."
EngineError need_point();

// [SECTION] Machines (factories) and JSON forms

[[nodiscard]] MachinePtr make_line(const Session& s);
[[nodiscard]] MachinePtr make_pline(const Session& s);
[[nodiscard]] MachinePtr make_circle(const Session& s);
[[nodiscard]] MachinePtr make_polygon(const Session& s);
[[nodiscard]] MachinePtr make_rectang(const Session& s);
[[nodiscard]] MachinePtr make_ellipse(const Session& s);
[[nodiscard]] MachinePtr make_ellipse_arc(const Session& s);
[[nodiscard]] MachinePtr make_arc(const Session& s);
[[nodiscard]] MachinePtr make_arc_sce(const Session& s);
[[nodiscard]] MachinePtr make_arc_sca(const Session& s);
[[nodiscard]] MachinePtr make_arc_scl(const Session& s);
[[nodiscard]] MachinePtr make_arc_sea(const Session& s);
[[nodiscard]] MachinePtr make_arc_sed(const Session& s);
[[nodiscard]] MachinePtr make_arc_ser(const Session& s);
[[nodiscard]] MachinePtr make_arc_cse(const Session& s);
[[nodiscard]] MachinePtr make_arc_csa(const Session& s);
[[nodiscard]] MachinePtr make_arc_csl(const Session& s);
[[nodiscard]] MachinePtr make_arc_continue(const Session& s);
[[nodiscard]] MachinePtr make_circle_cd(const Session& s);
[[nodiscard]] MachinePtr make_circle_2p(const Session& s);
[[nodiscard]] MachinePtr make_circle_3p(const Session& s);
[[nodiscard]] MachinePtr make_circle_ttr(const Session& s);
[[nodiscard]] MachinePtr make_circle_ttt(const Session& s);

// The tangent-tangent-radius machine that CIRCLE hands its option to.
std::unique_ptr<Interactive> tan_circle_ttr();

[[nodiscard]] Run run_line(Session& s, const JsonValue& p);
[[nodiscard]] Run run_pline(Session& s, const JsonValue& p);
[[nodiscard]] Run run_circle(Session& s, const JsonValue& p);
[[nodiscard]] Run run_polygon(Session& s, const JsonValue& p);
[[nodiscard]] Run run_rectang2(Session& s, const JsonValue& p);
[[nodiscard]] Run run_ellipse(Session& s, const JsonValue& p);
[[nodiscard]] Run run_ellipse_axis(Session& s, const JsonValue& p);
[[nodiscard]] Run run_ellipse_arc(Session& s, const JsonValue& p);
[[nodiscard]] Run run_arc(Session& s, const JsonValue& p);
[[nodiscard]] Run run_arc_variant(Session& s, const JsonValue& p);
[[nodiscard]] Run run_arc_continue(Session& s, const JsonValue& p);
[[nodiscard]] Run run_circle_variant(Session& s, const JsonValue& p);
[[nodiscard]] Run run_circle_ttr(Session& s, const JsonValue& p);
[[nodiscard]] Run run_circle_ttt(Session& s, const JsonValue& p);

}  // namespace kavrel::engine::cmd::draw
