// Paper-space viewports: rectangular creation and its tiling, the MVIEW
// entry and its options, finding viewports among handles and under a point,
// switching them on and off and locking them, and clipping them by an object
// or a polygon (MVIEW Object/Polygonal and VPCLIP).
//
// Every operation checks its input against the current drawing, builds the
// change in a copy of it and only then writes the copy back, so a refused
// call leaves neither a change nor an undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/layout/layout.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "engine/error.hpp"
#include "geom/bounds.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::layout {

// [SECTION] Creation (viewports/create.cpp)

// The area tiled into `count` rectangles (1 to 4) as the arrangement asks;
// tiles share their edges.
std::vector<geom::Bounds2> split(const geom::Bounds2& area, std::uint64_t count, std::string_view arrangement);
// A viewport filling the rectangle with the model extents fitted in.
doc::Viewport new_viewport(const doc::Drawing& drawing, const geom::Bounds2& rect, std::uint32_t id);
// The view centre and height that show the model extents (else the limits)
// in a viewport of that size, with a 2 % margin.
std::pair<geom::Vec2, double> fit_view(const doc::Drawing& drawing, double width, double height);
// One above the largest viewport number of every layout, at least 2.
std::uint32_t next_viewport_id(const doc::Drawing& drawing);
// Tiles the area with new viewports in the space of `next`; their handles in
// tile order. The count and the area are checked first.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> add_viewports(
    doc::Drawing& next, const doc::Common& common, const doc::Space& space, const geom::Bounds2& area,
    std::uint64_t count, std::string_view arrangement);
// Rectangular creation of `count` viewports for a command id ("mview" or
// "vports"): {"viewports": [handles]}.
[[nodiscard]] RunResult mview(Session& session, const JsonValue& params, std::uint64_t count, std::string_view id);
// The scripted run of "mview" and "vports": an option, else rectangles.
[[nodiscard]] RunResult run_mview(Session& session, const JsonValue& params);
// The answer of an option request; none when the call is no option request.
[[nodiscard]] std::optional<RunResult> mview_option(Session& session, const JsonValue& params);

// [SECTION] Lookup, on/off and lock (viewports/lookup.cpp)

// The viewports the handles designate in the space, in order, each once; a
// clip boundary stands for the viewport it clips.
std::vector<doc::Handle> viewports_in(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const doc::Handle> handles);
// The viewports of a request (handles or the selection) in its layout.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> chosen(const Session& session,
                                                                          const JsonValue& params);
// The point lies in the viewport's clip outline, else in its rectangle.
bool contains(const doc::Drawing& drawing, doc::Handle handle, const doc::Viewport& vp, geom::Vec2 p);
// The topmost usable viewport of the current layout under a sheet point.
std::optional<doc::Handle> viewport_at(const Session& session, geom::Vec2 p);
// The last viewport of the store under the point, on or off.
std::optional<doc::Handle> any_viewport_at(const doc::Drawing& drawing, const doc::EntityStore& store, geom::Vec2 p);
[[nodiscard]] RunResult mview_on(Session& session, const JsonValue& params, bool on);
[[nodiscard]] RunResult mview_lock(Session& session, const JsonValue& params);
// The value with the key set when it is an object; anything else unchanged.
JsonValue with(JsonValue value, std::string_view key, JsonValue member);
JsonValue handles_json(std::span<const doc::Handle> handles);

// [SECTION] Clip boundaries (viewports/clip.cpp)

inline constexpr std::size_t kMaxPolygonPoints = 10'000;

// `points` and `bulges` as closed-outline vertices (three or more distinct).
[[nodiscard]] std::expected<std::vector<geom::PolyVertex>, EngineError> vertices_param(std::string_view id,
                                                                                       const JsonValue& params);
// {"bulges": [...], "points": [[x, y], ...]}.
JsonValue points_json(std::span<const geom::PolyVertex> vertices);
// The closed boundary polyline of the vertices.
doc::LwPolyline boundary_polyline(std::span<const geom::PolyVertex> vertices);
// The box of a kind's clip outline; none when it has none.
std::optional<geom::Bounds2> boundary_bounds(const doc::EntityKind& kind);
// The rectangle a viewport clipped by the entity gets, or why it cannot clip.
[[nodiscard]] std::expected<geom::Bounds2, EngineError> check_boundary(std::string_view id,
                                                                       const doc::Drawing& drawing,
                                                                       const doc::Space& space, doc::Handle handle);
[[nodiscard]] RunResult mview_polygonal(Session& session, const JsonValue& params);
[[nodiscard]] RunResult mview_object(Session& session, const JsonValue& params);
[[nodiscard]] RunResult run_vpclip(Session& session, const JsonValue& params);

}  // namespace kavrel::commands::layout
