// The fillet geometry of the second modify module: two objects that are not
// both lines (arcs, circles, ellipses, splines), segments of lightweight
// polylines, and the whole-polyline fillet and chamfer. Every routine here
// works on a working copy of the drawing, so that FILLET and CHAMFER commit
// the trimmed sources and the new object as one change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "geom/curve.hpp"
#include "geom/fillet.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::reshape {

// The two cut distances (first side, second side) of a chamfer at a corner
// whose kept parts leave along the two unit directions.
using ChamferRule = std::function<std::expected<std::pair<double, double>, EngineError>(geom::Vec2, geom::Vec2)>;

// An object's trimmed or lengthened kind at its fillet touch point, and the
// way the object would continue past that point (from the kept part toward
// the part cut away).
struct FilletTrim {
  enum class Dir : std::uint8_t { None, Given, Unsupported };
  std::optional<doc::EntityKind> kind;  // none: unchanged
  Dir dir = Dir::None;
  geom::Vec2 d;
};

// Where a fillet's new object goes and what it is added to.
struct FilletTarget {
  doc::Drawing& w;        // the working copy
  doc::Space current;     // the session's current space (the fallback)
};

inline constexpr std::string_view kFilletKinds =
    "Fillet works on lines, arcs, circles, elliptical arcs and splines (and polylines with the Polyline option).";

// An arc-like sweep (angles or ellipse parameters) cut at `at`, keeping the
// side of `pick`, or lengthened to `at` at its nearer end when `at` lies off
// it: the new start and end, and whether the kept part runs up to `at`.
struct SweepCut {
  double start = 0;
  double end = 0;
  bool up_to = false;
};
SweepCut cut_sweep(double start, double end, double at, double pick);

// Lines, arcs and circles cut or lengthened at the touch point.
FilletTrim trim_for_fillet(const doc::EntityKind& kind, geom::Vec2 pick, geom::Vec2 touch);
// The fillet arc (counter-clockwise start and end angles) that continues
// the objects' directions at the touch points: the minor arc when neither
// gave one.
std::pair<double, double> fillet_arc_angles(geom::Vec2 center, geom::Vec2 ta, geom::Vec2 tb, const FilletTrim& a,
                                            const FilletTrim& b);
// Writes the changed kinds of both sources, then adds the arc (radius > 0)
// to the first source's space; the arc's handle.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> finish_fillet(
    FilletTarget t, const doc::Entity& first, const doc::Entity& second, const FilletTrim& ta, const FilletTrim& tb,
    geom::Vec2 center, geom::Vec2 pa, geom::Vec2 pb, double radius);
// Adds a new object with the source's properties to the source's space
// (else the current space).
[[nodiscard]] std::expected<doc::Handle, EngineError> add_beside(FilletTarget t, const doc::Entity& source,
                                                                 doc::EntityKind kind);

// A fillet of two objects that are not both lines and not polylines.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> fillet_curves(FilletTarget t, doc::Handle h1,
                                                                                   doc::Handle h2, geom::Vec2 p1,
                                                                                   geom::Vec2 p2, double radius);

// [SECTION] Whole polylines (fillet_polyline.cpp)

// The vertices of a polyline with every fitting straight corner rounded
// (radius) or cut (rule; distances toward the previous and the next vertex),
// and the number of corners changed.
std::pair<std::vector<geom::PolyVertex>, std::size_t> round_corners(std::span<const geom::PolyVertex> vertices,
                                                                    bool closed, double radius);
std::pair<std::vector<geom::PolyVertex>, std::size_t> cut_corners(
    std::span<const geom::PolyVertex> vertices, bool closed,
    const std::function<std::optional<std::pair<double, double>>(double theta)>& cut);
[[nodiscard]] std::expected<std::size_t, EngineError> fillet_polyline(Session& s, doc::Handle h, double radius);

}  // namespace kavrel::commands::reshape

namespace kavrel::commands::fillet_pline {

using reshape::ChamferRule;
using reshape::FilletTarget;

// One side of a corner: the way the kept part leaves the corner and how
// much of it there is.
struct Side {
  geom::Vec2 u;
  double length = 0;
};
// The span that replaces a corner: from the point on the first side to the
// point on the second, with the span's bulge.
struct CornerCut {
  geom::Vec2 first;
  geom::Vec2 second;
  double bulge = 0;
};

// None: neither object is a lightweight polyline (not handled here).
// Otherwise the polyline's handle (trimmed), the loose new object's handle
// (not trimmed), or none when nothing was added.
using Handled = std::optional<std::optional<doc::Handle>>;
[[nodiscard]] std::expected<Handled, EngineError> fillet_pline(FilletTarget t, doc::Handle h1, doc::Handle h2,
                                                               const ChamferRule* rule, bool trim, geom::Vec2 p1,
                                                               geom::Vec2 p2, double radius);
[[nodiscard]] std::expected<CornerCut, EngineError> corner(geom::Vec2 x, Side first, Side second,
                                                           const ChamferRule* rule, double radius);
std::optional<std::size_t> picked_segment(std::span<const geom::Segment> segments, geom::Vec2 p);
void push_point(std::vector<geom::PolyVertex>& list, geom::PolyVertex v);

}  // namespace kavrel::commands::fillet_pline

namespace kavrel::commands::curve_edits {

// An operand of the numerical fillet solver; none for kinds it cannot take.
std::optional<geom::TanCurve> tan_curve(const doc::EntityKind& kind);
// Elliptical arcs and open splines cut or lengthened at the touch
// parameter; other kinds as `reshape::trim_for_fillet`.
reshape::FilletTrim fillet_trim(const doc::EntityKind& kind, geom::Vec2 pick, double u, geom::Vec2 touch);
// A fillet of a pair with an ellipse or a spline.
[[nodiscard]] std::expected<std::optional<doc::Handle>, EngineError> fillet_curvy(reshape::FilletTarget t,
                                                                                  const doc::Entity& first,
                                                                                  const doc::Entity& second,
                                                                                  geom::Vec2 p1, geom::Vec2 p2,
                                                                                  double radius);

}  // namespace kavrel::commands::curve_edits
