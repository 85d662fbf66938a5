// The annotation family: its registry rows, the one road by which every new
// dimension is built and added (style, header overrides, association, the
// session's last dimension), the text-override sub-dialogue the dimension
// machines share, and the dimension commands' machines and scripted forms.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/mleader_options.hpp"
#include "engine/registry.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::annotate {

using geom::Vec2;
using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// The 30 rows of the annotation commands, in registry order.
std::span<const CommandSpec> specs();
void install_edits(std::vector<CommandSpec>& rows);  // annotate_dimedit/rows.cpp

// [SECTION] Building and adding dimensions

// DIMSTYLE when it holds a text, else "Standard".
std::string style(const Session& s);
// DIMASSOC absent or not reading as the integer 0; false without a drawing.
bool assoc_enabled(const Session& s);
// A new dimension with the current style and the header's overrides; the
// points are defpt, p13, p14, p15, p16.
doc::Dimension make_dim(const Session& s, doc::DimKind kind, std::string text, Vec2 defpt, Vec2 p13 = {},
                        Vec2 p14 = {}, Vec2 p15 = {}, Vec2 p16 = {});
doc::EntityKind dim(const Session& s, doc::DimKind kind, std::string text, Vec2 defpt, Vec2 p13 = {}, Vec2 p14 = {},
                    Vec2 p15 = {}, Vec2 p16 = {});
// Associates a dimension that has no records yet (when DIMASSOC allows),
// adds it to the current space and makes it the last dimension.
[[nodiscard]] std::expected<doc::Handle, EngineError> add_dim(Session& s, doc::EntityKind kind);
// The text a dimension shows, measured at overall scale 1; none when the
// handle names no dimension.
std::optional<std::string> shown_text(const Session& s, doc::Handle h);
// Echoes "Dimension text = ..." for the last dimension.
void echo_text(Session& s);

// [SECTION] Geometry of picked objects

// Centre and |radius| of a circle or arc.
std::optional<std::pair<Vec2, double>> circle_of(const Session& s, doc::Handle h);
// The piece of a line, arc or lightweight polyline under the point.
std::optional<geom::Segment> segment_at(const Session& s, doc::Handle h, Vec2 p);
// A hexadecimal text, or a JSON integer that is not negative.
std::optional<doc::Handle> handle_value(const JsonValue& v);
// An angle brought into [0, 2π); not finite gives 0.
double normalised(double a);
// Within 1e-12 of each other (or not comparable).
bool coincide(Vec2 a, Vec2 b);
Accept accept_point_enter();
inline constexpr double kDeg = 0.017453292519943295;
// {"handle": "1A"}.
JsonValue handle_result(doc::Handle h);

// [SECTION] The text-override sub-dialogue

class DimText {
 public:
  enum class State : std::uint8_t { Idle, AskingText, AskingAngle };

  // "Text"/"Mtext" open the text prompt, "Angle" the angle prompt.
  void keyword(std::string_view word);
  // True when an open sub-prompt took the input.
  bool answer(Session& s, const Input& in);
  // The open sub-prompt; none while idle.
  std::optional<Prompt> prompt() const;
  doc::EntityKind apply(doc::EntityKind kind) const;
  void apply_to(doc::Dimension& d) const;
  bool asking() const noexcept { return state_ != State::Idle; }

 private:
  std::string text_;
  double angle_ = 0;
  State state_ = State::Idle;
};

// [SECTION] Commands

// Linear (also DIM) and aligned.
MachinePtr make_linear(const Session& s);
MachinePtr make_aligned(const Session& s);
Run run_linear(Session& s, const JsonValue& params);
Run run_aligned(Session& s, const JsonValue& params);
// The two extension-line origins an object gives; none for objects with no
// segment that are not circles.
std::optional<std::pair<Vec2, Vec2>> object_origins(const Session& s, doc::Handle h, std::optional<Vec2> at);

MachinePtr make_radius(const Session& s);
MachinePtr make_diameter(const Session& s);
Run run_radius(Session& s, const JsonValue& params);
Run run_diameter(Session& s, const JsonValue& params);

MachinePtr make_angular(const Session& s);
Run run_angular(Session& s, const JsonValue& params);
std::optional<doc::EntityKind> angular_from_lines(const Session& s, doc::Handle a, doc::Handle b, Vec2 at);

MachinePtr make_arclen(const Session& s);
Run run_arclen(Session& s, const JsonValue& params);

MachinePtr make_ordinate(const Session& s);
Run run_ordinate(Session& s, const JsonValue& params);

MachinePtr make_continue(const Session& s);
MachinePtr make_baseline(const Session& s);
Run run_continue(Session& s, const JsonValue& params);
Run run_baseline(Session& s, const JsonValue& params);
// The linear or aligned dimension chained to `base` at P.
doc::Dimension chained(const Session& s, const doc::Dimension& base, Vec2 p, bool baseline);
// The last dimension when it is linear or aligned and still in the drawing.
std::optional<doc::Dimension> chain_base(const Session& s);


// [SECTION] Leaders and multileaders (leader.cpp, mleader.cpp,
// mleader_machine.cpp, leader_specs.cpp)

// Points a scripted leader or multileader call takes at most (what a file
// read keeps of one multileader).
inline constexpr std::size_t kMaxLeaderPoints = 100000;

// Gives the rows "mleader" and "leader" their machine and scripted forms.
void wire_leader_rows(std::vector<CommandSpec>& rows);

// `points` of an object parameter, every element a point; none otherwise.
std::optional<std::vector<Vec2>> leader_points(const JsonValue& params);
// Every point finite and at least two of them apart.
bool has_two_distinct(std::span<const Vec2> points);

Run run_leader(Session& s, const JsonValue& params);

MachinePtr make_mleader(const Session& s);
Run run_mleader(Session& s, const JsonValue& params);
// A multileader shaped by the current multileader style from the points
// (arrowhead first, landing last) and the text; none without points or a
// drawing.
std::optional<doc::EntityKind> mleader_kind(const Session& s, std::span<const Vec2> points, std::string_view text,
                                            bool landing);

struct MLeaderContent {
  std::optional<std::string> block;
  bool center = false;
  LeaderType leader_type = LeaderType::Straight;
};

namespace mleader_content {
[[nodiscard]] std::expected<doc::EntityKind, EngineError> apply(const Session& s, doc::EntityKind kind,
                                                              const MLeaderContent& content);
[[nodiscard]] std::expected<MLeaderContent, EngineError> json_content(const Session& s, const JsonValue& params);
// The block's stored name; refuses anonymous and missing blocks.
[[nodiscard]] std::expected<std::string, EngineError> block_name(const Session& s, std::string_view name);
}  // namespace mleader_content

// The segment from `prev` to `p` turned to the nearest multiple of the step
// (radians), its length kept; a step of 0 (or not above 1e-9) leaves it free.
Vec2 snap_leader_angle(Vec2 prev, Vec2 p, double step);

}  // namespace kavrel::commands::annotate
