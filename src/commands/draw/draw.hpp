// The drawing commands' family: its registry rows, the machines' factories
// and JSON forms, and what every drawing command shares (results, point
// caps, remembered header defaults, accepted-input sets).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/text.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::curves {
struct Chain;
}

namespace kavrel::geom {
struct Circle;
}

namespace kavrel::commands::draw {

// The 46 rows of the drawing commands, in registry order.
std::span<const CommandSpec> rows();

// [SECTION] Shared conventions

// Scripted point lists hold at most this many points.
inline constexpr std::size_t kMaxPoints = 20000;
// MEASURE places at most this many markers.
inline constexpr std::size_t kMaxMarks = 20000;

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
// The circle with p1 and p2 at the ends of a diameter, or through them and
// the parameters' "p3"; "points are collinear" for `id` when three make none.
[[nodiscard]] std::expected<geom::Circle, EngineError> circle_through(std::string_view id, const JsonValue& params,
                                                                      geom::Vec2 p1, geom::Vec2 p2);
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

[[nodiscard]] MachinePtr make_point(const Session& s);
[[nodiscard]] MachinePtr make_point_multiple(const Session& s);
[[nodiscard]] MachinePtr make_divide(const Session& s);
[[nodiscard]] MachinePtr make_measure(const Session& s);
[[nodiscard]] MachinePtr make_ray(const Session& s);
[[nodiscard]] MachinePtr make_xline(const Session& s);
[[nodiscard]] MachinePtr make_donut(const Session& s);
[[nodiscard]] MachinePtr make_revcloud(const Session& s);
[[nodiscard]] MachinePtr make_revcloud_polygonal(const Session& s);
[[nodiscard]] MachinePtr make_revcloud_freehand(const Session& s);
[[nodiscard]] MachinePtr make_wipeout(const Session& s);
[[nodiscard]] MachinePtr make_3dpoly(const Session& s);
[[nodiscard]] MachinePtr make_helix(const Session& s);
[[nodiscard]] MachinePtr make_centermark(const Session& s);
[[nodiscard]] MachinePtr make_centerline(const Session& s);
[[nodiscard]] MachinePtr make_spline(const Session& s);
[[nodiscard]] MachinePtr make_spline_cv(const Session& s);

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
[[nodiscard]] Run run_point(Session& s, const JsonValue& p);
[[nodiscard]] Run run_divide(Session& s, const JsonValue& p);
[[nodiscard]] Run run_measure(Session& s, const JsonValue& p);
[[nodiscard]] Run run_ray(Session& s, const JsonValue& p);
[[nodiscard]] Run run_xline2(Session& s, const JsonValue& p);
[[nodiscard]] Run run_donut(Session& s, const JsonValue& p);
[[nodiscard]] Run run_revcloud(Session& s, const JsonValue& p);
[[nodiscard]] Run run_wipeout(Session& s, const JsonValue& p);
[[nodiscard]] Run run_3dpoly(Session& s, const JsonValue& p);
[[nodiscard]] Run run_helix(Session& s, const JsonValue& p);
[[nodiscard]] Run run_centermark(Session& s, const JsonValue& p);
[[nodiscard]] Run run_centerline(Session& s, const JsonValue& p);
[[nodiscard]] Run run_spline(Session& s, const JsonValue& p);
[[nodiscard]] Run run_spline_cv(Session& s, const JsonValue& p);

// [SECTION] Text (TEXT, MTEXT)

[[nodiscard]] MachinePtr make_text(const Session& s);
[[nodiscard]] MachinePtr make_mtext(const Session& s);
[[nodiscard]] Run run_text(Session& s, const JsonValue& p);
[[nodiscard]] Run run_mtext(Session& s, const JsonValue& p);

// A justification word (ASCII case-insensitive, untrimmed) as horizontal and
// vertical alignment codes; none for any other word.
std::optional<std::pair<std::uint8_t, std::uint8_t>> justify(std::string_view word);
// The single-line text entity of TEXT (style from TEXTSTYLE, "Standard"
// without it); justified text gets an alignment point equal to its insert.
doc::Text make_text(const Session& s, std::string text, std::uint8_t h, std::uint8_t v, double x, double y,
                    double height, double rotation);
// TEXTSTYLE when it holds a text, else "Standard".
std::string text_style_name(const Session& s);
// TEXTSIZE as a number; 0.2 when absent, unreadable or not finite.
double default_text_height(const Session& s);
// The drawing has a text style of that name whose annotative flag is set.
bool style_annotative(const Session& s, std::string_view style);

// MTEXT's options while the machine runs.
struct MTextOpts {
  std::optional<double> width;  // while set, the opposite corner is not asked
  std::string style = "Standard";
  std::optional<doc::MTextColumns> columns;
  double height = 0.2;
  double line_spacing = 1.0;
  double rotation = 0;      // radians
  double total_width = 0;   // of static columns, while they are asked
  bool line_spacing_exact = false;
  std::uint8_t attachment = 1;

  // TEXTSTYLE and TEXTSIZE of the active drawing.
  static MTextOpts make(const Session& s);
  // The entity for a frame from the first corner (x, y) to the opposite
  // corner, or at the first corner with the width option.
  doc::MText mtext(const std::optional<geom::Vec2>& opposite, std::string contents, double x, double y) const;
};

// "TL" 1 ... "BR" 9, trimmed, ASCII case-insensitive.
std::optional<std::uint8_t> attach_code(std::string_view text);
// The name of an attachment code (clamped to 1..9).
std::string_view attach_name(std::uint8_t code);
namespace mtext_opts {
// Four decimals without trailing zeros and point: 1 → "1", 0.25 → "0.25".
std::string trim(double x);
}  // namespace mtext_opts
// MTEXT contents from the JSON paragraph keys (list, indents, align, tabs).
[[nodiscard]] std::expected<std::string, EngineError> json_paragraphs(const JsonValue& params, std::string_view text);
// The column record of the JSON `columns` key; none without columns.
[[nodiscard]] std::expected<std::optional<doc::MTextColumns>, EngineError> json_columns(const JsonValue& params,
                                                                                        double height, double width);

// [SECTION] Multilines (MLINE, MLSTYLE, MLEDIT; more in mline.hpp)

[[nodiscard]] MachinePtr make_mline(const Session& s);
[[nodiscard]] MachinePtr make_mledit(const Session& s);
[[nodiscard]] Run run_mline(Session& s, const JsonValue& p);
[[nodiscard]] Run run_mlstyle(Session& s, const JsonValue& p);
[[nodiscard]] Run run_mledit(Session& s, const JsonValue& p);

// [SECTION] Markers along curves (DIVIDE, MEASURE)

// A position on a curve and the unit direction of travel there.
struct Mark {
  geom::Vec2 p;
  geom::Vec2 dir;
};
// n equal pieces: n − 1 inner marks on an open chain, n from the start on a
// closed one.
std::vector<Mark> divide_points(const curves::Chain& chain, std::uint32_t n);
// Every `length` from the start (never the start, nor an end that `length`
// divides), at most `max_marks` of them.
std::vector<Mark> measure_points(const curves::Chain& chain, double length, std::size_t max_marks);
// Point objects, or references to the block turned along the curve with
// `align`; the first error stops (markers placed before it stay).
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> place_markers(
    Session& s, std::span<const Mark> marks, const std::optional<std::string>& block, bool align);
// "Block \"{name}\" not found." for a name no block has (any letter case).
[[nodiscard]] std::expected<void, EngineError> check_block(const Session& s, const std::optional<std::string>& name);

}  // namespace kavrel::commands::draw
