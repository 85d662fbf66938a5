// The running object snap: the cursor and aperture in, at most one snap hit
// out, from the snap points near the cursor, intersections of the near
// primitives, perpendicular and tangent points from the last point,
// deferred tangents and perpendiculars, and the nearest point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "doc/drawing.hpp"
#include "engine/select/spatial.hpp"
#include "engine/snap/geometry.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::snap {

// Near primitives that take part in pairwise intersections, at most.
inline constexpr std::size_t kMaxIntersectPrims = 200;

std::optional<SnapHit> osnap(const doc::Drawing& drawing, const doc::Space& space, std::uint32_t mode,
                             std::optional<geom::Vec2> last, bool deferred, geom::Vec2 cursor, double aperture);

std::optional<SnapHit> osnap_in(const doc::Drawing& drawing, const doc::Space& space,
                                const spatial::SpatialIndex* index, std::uint32_t mode, std::optional<geom::Vec2> last,
                                bool deferred, std::span<const std::string> excluded_layers, geom::Vec2 cursor,
                                double aperture, std::optional<Rect> filter);

}  // namespace kavrel::engine::snap
