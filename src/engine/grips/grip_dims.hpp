// Grip dimensions: the temporary dimensions shown beside a single hot grip
// being stretched (lengths to neighbouring points, its angle, a circle's
// radius), and the point a set of typed values puts the grip at. The canvas
// draws and edits them and hands the resolved point to the hot-grip machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "doc/entity.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::grip_dims {

using geom::Vec2;

// In DYNDIGRIP bit order: LengthDim 1, LengthChangeDim 2, AngleDim 4,
// AngleChangeDim 8, RadiusDim 16.
enum class GripDimKind : std::uint8_t { LengthDim, LengthChangeDim, AngleDim, AngleChangeDim, RadiusDim };

struct GripDim {
  Vec2 measured_from;
  double measured = 0;  // a distance, or an angle in radians
  GripDimKind dim_kind = GripDimKind::LengthDim;
  bool operator==(const GripDim&) const = default;
};

// The dimensions for the running command's hot grip, filtered by DYNDIVIS
// and DYNDIGRIP; empty unless DYNMODE's first bit is set and the prompt
// carries a hot grip.
std::vector<GripDim> grip_dims(const Session& session);
// The dimensions of one kind at one grip, before filtering.
std::vector<GripDim> dims_of(const doc::EntityKind& kind, std::size_t grip);
// The point typed values (dimension index, value) designate; the cursor
// when none gives a usable locus.
Vec2 resolve(std::span<const GripDim> dims, std::span<const std::pair<std::size_t, double>> typed, Vec2 cursor);

}  // namespace kavrel::engine::grip_dims
