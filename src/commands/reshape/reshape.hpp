// The later modify commands (reshape): their registry rows, the shared writers of changed
// or new objects, LENGTHEN with its geometry and measuring, and the curve
// edits of splines and ellipses (curve_edits/).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/modify/trim.hpp"
#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/mat.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::reshape {

// The 11 rows of the second modify module (a new list on every call).
std::vector<CommandSpec> specs();

// Replaces the object's kind data where it lives; handle, properties and
// draw order stay.
[[nodiscard]] std::expected<void, EngineError> set_kind(Session& s, doc::Handle h, doc::EntityKind kind);
// Appends a new object with exactly these properties to a space (its layer
// is created when missing); "no such space" for an unknown layout.
[[nodiscard]] std::expected<doc::Handle, EngineError> push_entity(Session& s, const doc::Space& space,
                                                                  doc::Common common, doc::EntityKind kind);
// The error that shows the message alone.
EngineError other(std::string_view message);

// [SECTION] Lengthen (lengthen.cpp)

// The change LENGTHEN makes at the moving end.
struct LengthenMode {
  enum class Kind : std::uint8_t { Delta, DeltaAngle, Percent, Total, TotalAngle, To };
  Kind kind = Kind::Delta;
  double value = 0;  // distance, radians or percent
  geom::Vec2 to;     // of To
};

// A length, with the included angle (radians) of an arc.
struct LengthMeasure {
  double length = 0;
  std::optional<double> angle;
};

// The kind lengthened at the end nearer `pick` (the end itself without a
// pick, and on ties).
[[nodiscard]] std::expected<doc::EntityKind, EngineError> lengthen_kind(const doc::EntityKind& kind,
                                                                        std::optional<geom::Vec2> pick,
                                                                        const LengthenMode& mode);
// None when the kind has no length.
std::optional<LengthMeasure> measure_len(const doc::EntityKind& kind);
[[nodiscard]] std::expected<JsonValue, EngineError> run_lengthen(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_lengthen(const Session& s);

// [SECTION] Polyline editing (pedit.cpp, pedit_join.cpp)

// A line or an arc as an open polyline (one span), a polyline as a copy;
// none for any other kind.
std::optional<doc::LwPolyline> as_lwpoly(const doc::EntityKind& kind);
// Each span replaced by a biarc through its end points; `tangents` holds one
// optional unit direction per vertex (missing entries follow the chords).
std::vector<geom::PolyVertex> fit_vertices(std::span<const geom::PolyVertex> vertices, bool closed,
                                           std::span<const std::optional<geom::Vec2>> tangents);
// A cubic B-spline with the vertices as control points, sampled `segs` times
// per span (bounded so the output stays near 20000 vertices).
std::vector<geom::PolyVertex> spline_vertices(std::span<const geom::PolyVertex> vertices, bool closed,
                                              std::int64_t segs);
// The one place a polyline option changes an object: {"handle"} (with
// "joined" for join).
[[nodiscard]] std::expected<JsonValue, EngineError> pedit_apply(Session& s, doc::Handle h, std::string_view option,
                                                                const JsonValue& p);
// Attaches the touching lines, arcs and open polylines of `handles` to the
// target's ends and erases them; the number joined.
[[nodiscard]] std::expected<std::size_t, EngineError> pedit_join(Session& s, doc::Handle target,
                                                                 std::span<const doc::Handle> handles, double fuzz);
[[nodiscard]] std::expected<JsonValue, EngineError> run_pedit(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_pedit(const Session& s);

// [SECTION] Align, blend, reverse, flatten, nested copy, change space, text
// edit (align.cpp, blend.cpp, reverse.cpp, flatten.cpp, ncopy.cpp,
// chspace.cpp, textedit.cpp; the path array has arraypath.hpp)

// Maps s1 onto d1 and, with a second pair, turns (and with `scale` scales)
// about it so the direction s1→s2 runs along d1→d2.
geom::Mat3 align_matrix(geom::Vec2 s1, geom::Vec2 d1, std::optional<std::pair<geom::Vec2, geom::Vec2>> second,
                        bool scale);
[[nodiscard]] std::expected<JsonValue, EngineError> run_align(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_align(const Session& s);

// An end of an open curve and the unit direction pointing out of it.
struct CurveEnd {
  geom::Vec2 point;
  geom::Vec2 dir;
};
// The end nearer the pick (the last end on a tie); none for closed curves
// and kinds without a chain.
std::optional<CurveEnd> curve_end(const doc::EntityKind& kind, geom::Vec2 pick);
// A new spline bridging the chosen ends of two curves.
[[nodiscard]] std::expected<doc::Handle, EngineError> blend(Session& s, doc::Handle first, doc::Handle second,
                                                            bool smooth, geom::Vec2 p1, geom::Vec2 p2);
[[nodiscard]] std::expected<JsonValue, EngineError> run_blend(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_blend(const Session& s);

// The number of lines, polylines, 3D polylines and splines turned round
// (locked, missing and other objects skipped). One write, or none.
[[nodiscard]] std::expected<std::size_t, EngineError> reverse(Session& s, std::span<const doc::Handle> handles);
[[nodiscard]] std::expected<JsonValue, EngineError> run_reverse(Session& s, const JsonValue& p);
// Puts the kind's geometry into the plane z = 0 (3D polylines become
// lightweight polylines, helices their plan spline).
void flatten_kind(doc::EntityKind& kind);
[[nodiscard]] std::expected<std::size_t, EngineError> flatten(Session& s, std::span<const doc::Handle> handles);
[[nodiscard]] std::expected<JsonValue, EngineError> run_flatten(Session& s, const JsonValue& p);
// The select-then-operate machine of REVERSE, CHSPACE and FLATTEN.
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_reverse(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_chspace(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_flatten(const Session& s);

// One object of a block definition, in drawing coordinates.
struct Leaf {
  doc::Common common;
  doc::EntityKind kind;
};
// Nested walks look at no more than this many block references per pick.
inline constexpr std::size_t kMaxNestedVisits = 1000000;
// The leaves of a block reference, at most 20000 and 15 levels deep; refused
// when the walk would visit more than kMaxNestedVisits references.
[[nodiscard]] std::expected<std::vector<Leaf>, EngineError> leaves_of(Session& s, doc::Handle h);
// Copies of the leaves moved by (dx, dy) in the current space; all or none.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> place_copies(Session& s,
                                                                               std::span<const Leaf> leaves,
                                                                               geom::Vec2 delta);
[[nodiscard]] std::expected<JsonValue, EngineError> run_ncopy(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_ncopy(const Session& s);

struct SpaceMove {
  doc::Space from = doc::Space::model();
  std::size_t moved = 0;
  doc::Space to = doc::Space::model();
};
// Moves the objects of the current space to model space or a layout through
// a viewport's scale and centres.
[[nodiscard]] std::expected<SpaceMove, EngineError> chspace(Session& s, std::span<const doc::Handle> handles,
                                                            std::optional<std::string_view> target,
                                                            std::optional<doc::Handle> viewport);
[[nodiscard]] std::expected<JsonValue, EngineError> run_chspace(Session& s, const JsonValue& p);

// The editable text of a text, multiline text, attribute definition or
// dimension (its override, "<>" without one); none for other kinds.
std::optional<std::string> text_of(const doc::EntityKind& kind);
[[nodiscard]] std::expected<void, EngineError> set_text(Session& s, doc::Handle h, std::string_view text);
[[nodiscard]] std::expected<JsonValue, EngineError> run_textedit(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_textedit(const Session& s);

}  // namespace kavrel::commands::reshape

namespace kavrel::commands::pedit_vertex {

// One optional unit tangent per vertex from the "tangents" list.
[[nodiscard]] std::expected<std::vector<std::optional<geom::Vec2>>, EngineError> tangent_param(const JsonValue& p,
                                                                                              std::size_t n);
// Removes the vertices strictly between a and b and straightens the span
// that is left; the closing span is never crossed.
[[nodiscard]] std::expected<void, EngineError> straighten(std::vector<geom::PolyVertex>& vertices, std::size_t a,
                                                          std::size_t b);
// Breaks the polyline between vertices a and b: the first piece replaces it,
// the others are new objects in its space; the polyline's handle first.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> break_poly(Session& s, doc::Handle h,
                                                                             const doc::LwPolyline& pl,
                                                                             std::size_t a, std::size_t b);
// The "vertex" option on the working copy; Break writes the drawing itself
// and gives the handles it made (the polyline first).
[[nodiscard]] std::expected<std::optional<std::vector<doc::Handle>>, EngineError> vertex_action(
    Session& s, doc::Handle h, doc::LwPolyline& pl, const JsonValue& p);

}  // namespace kavrel::commands::pedit_vertex

namespace kavrel::commands::curve_edits {

// The end chosen for lengthening: the end unless the pick lies nearer the
// start.
bool end_moves(geom::Vec2 start, geom::Vec2 end, std::optional<geom::Vec2> pick);

[[nodiscard]] std::expected<doc::EntityKind, EngineError> lengthen_ellipse(const doc::Ellipse& e,
                                                                           std::optional<geom::Vec2> pick,
                                                                           const reshape::LengthenMode& mode);
[[nodiscard]] std::expected<doc::EntityKind, EngineError> lengthen_spline(const geom::Spline& sp,
                                                                          std::optional<geom::Vec2> pick,
                                                                          const reshape::LengthenMode& mode);
// Arc length of an elliptical arc (its whole perimeter when closed).
double ellipse_length(const doc::Ellipse& e);

// [SECTION] Curve join (join_curves.cpp)

// One element of a chain: its index in the pool, travelled backwards when
// reversed.
struct ChainLink {
  std::size_t index = 0;
  bool reversed = false;
};
struct ChainGrowth {
  std::vector<ChainLink> links;      // in chain order
  std::vector<std::size_t> joined;   // pool indices in joining order
  std::vector<bool> taken;           // per pool element
};
// Grows a chain from the first element of the pool (each element given by
// its start and end): each round takes the first remaining element whose
// start, then end, meets the chain's end, else whose end, then start, meets
// its start (within 1e-6), reversed where needed.
ChainGrowth grow_chain(std::span<const std::pair<geom::Vec2, geom::Vec2>> ends);

// The parameter offset carrying b's parameters onto a's; none when they are
// not the same ellipse.
std::optional<double> same_ellipse(const doc::Ellipse& a, const doc::Ellipse& b);
// The spline pieces of one object (none for closed or unsupported kinds).
std::vector<geom::Spline> spline_pieces(const doc::Entity& e);
std::pair<geom::Vec2, geom::Vec2> ends(const geom::Spline& sp);
// None: no spline and no ellipse among the objects (nothing to do here);
// else the handle of the joined object, or the refusal.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> join_curves(
    Session& s, std::span<const doc::Handle> handles);

// [SECTION] Trim and extend (trim_extend.cpp)

// A closed spline cut at `cuts` (its parameters, ascending, distinct): the
// open piece left when the part holding parameter `g` goes.
[[nodiscard]] std::expected<std::vector<doc::EntityKind>, modify::TrimRefusal> trim_closed_spline(
    const geom::Spline& sp, std::span<const double> cuts, double g);
// An open spline grown along its end tangent to the nearest edge, at the end
// nearer the pick.
[[nodiscard]] std::expected<doc::EntityKind, EngineError> extend_spline(const geom::Spline& sp,
                                                                        std::span<const geom::Segment> edges,
                                                                        geom::Vec2 pick);

}  // namespace kavrel::commands::curve_edits

namespace kavrel::commands::reshape {

// TRIM and EXTEND hand every kind they do not cut themselves to these:
// ellipses and splines are trimmed and extended; other kinds are refused.
[[nodiscard]] std::expected<std::vector<doc::EntityKind>, modify::TrimRefusal> trim_other(
    const doc::EntityKind& kind, std::span<const geom::Segment> edges, geom::Vec2 pick);
[[nodiscard]] std::expected<doc::EntityKind, EngineError> extend_other(const doc::EntityKind& kind,
                                                                       std::span<const geom::Segment> edges,
                                                                       geom::Vec2 pick);

}  // namespace kavrel::commands::reshape
