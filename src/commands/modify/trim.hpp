// Cutting and boundary edges, and the trim and extend of one picked object
// at one pick point: the geometry TRIM and EXTEND are built on.
#pragma once

#include <expected>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <span>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/shapes.hpp"
#include "engine/error.hpp"
#include "engine/select/spatial.hpp"
#include "geom/bounds.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::modify {

// Which objects act as edges: absent = every visible object of the space;
// present = only these (an empty list means none).
struct EdgeSpec {
  std::optional<std::vector<doc::Handle>> objects;
  bool extend_edges = false;
};

// A refused trim. `no_crossing` is set only when no edge crosses the object
// where it matters; quick mode erases on that alone, never on the text.
struct TrimRefusal {
  EngineError error;
  bool no_crossing = false;
};

// The edges for the picks of one batch: the space's index as the batch
// found it and what each object trimmed since became. Trim pieces lie within
// their source's box, so the first index still finds every edge, and no pick
// waits for the index to be measured again.
struct BatchEdges {
  std::shared_ptr<const doc::Drawing> start;
  doc::Space space = doc::Space::model();
  spatial::IndexRef index;
  std::unordered_map<std::uint64_t, std::vector<doc::Handle>> became;
};

// The edges of one space as lines and arcs, leaving out `leave_out`.
std::vector<geom::Segment> edge_segments(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                         doc::Handle leave_out);
// The same, only of objects whose boxes meet the window (found through the
// space's index); every object when edges are extended.
std::vector<geom::Segment> edge_segments_near(const doc::Drawing& d, const doc::Space& space, const EdgeSpec& spec,
                                              doc::Handle leave_out, const geom::Bounds2& window);

// The pieces left when the part under the pick is cut away (possibly none).
[[nodiscard]] std::expected<std::vector<doc::EntityKind>, TrimRefusal> trim_kind(
    const doc::EntityKind& kind, std::span<const geom::Segment> edges, geom::Vec2 pick);
[[nodiscard]] std::expected<std::vector<doc::EntityKind>, TrimRefusal> trim_polyline(
    const doc::LwPolyline& pl, std::span<const geom::Segment> edges, geom::Vec2 pick);
// The kind lengthened at its end nearer the pick to the nearest edge.
[[nodiscard]] std::expected<doc::EntityKind, EngineError> extend_kind(const doc::EntityKind& kind,
                                                                      std::span<const geom::Segment> edges,
                                                                      geom::Vec2 pick);

// Trims the object in its own space; the handles of the pieces. Nothing
// changes on a refusal.
[[nodiscard]] std::expected<std::vector<doc::Handle>, TrimRefusal> trim(Session& s, doc::Handle h,
                                                                        const EdgeSpec& spec, geom::Vec2 pick,
                                                                        const BatchEdges* batch = nullptr);
[[nodiscard]] std::expected<void, EngineError> extend(Session& s, doc::Handle h, const EdgeSpec& spec,
                                                      geom::Vec2 pick);
// Whether FILLET and CHAMFER trim their sources (TRIMMODE, default on).
bool trim_mode(const Session& s);

// What the spline and ellipse trims share with the rest.
inline constexpr double kTrimTurn = 2 * std::numbers::pi;
// How far a ray reaches when an end looks for the edge ahead of it.
inline constexpr double kTrimReach = 1e8;
// An angle in [0, kTrimTurn); 0 when it is not finite.
double trim_turn(double a);
// The sweep from s to e; a whole turn when they meet.
double trim_sweep(double s, double e);
TrimRefusal no_crossing();
EngineError no_edge();
// Where the cutter crosses the edges.
std::vector<geom::Vec2> cut_points(const geom::Segment& cutter, std::span<const geom::Segment> edges);
// The largest cut below `at` and the smallest above it (equal counts for
// neither); lo0 and hi0 where there is none.
std::pair<double, double> enclosing(std::vector<double> cuts, double at, double lo0, double hi0);

}  // namespace kavrel::commands::modify
