// Multiline operations: style repair, construction, and the geometry a
// multiline is drawn, exploded and snapped with (element pieces between cuts,
// caps, joints and fills), with the per-vertex miters and per-element offsets
// it is built from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "doc/mline.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// A visible piece of one element along one segment.
struct MLinePiece {
  std::uint64_t element = 0;  // selects colour and linetype
  geom::Vec2 start;
  geom::Vec2 end;

  bool operator==(const MLinePiece&) const = default;
};

struct MLineGeometry {
  std::vector<MLinePiece> lines;              // by segment, element, then distance along
  std::vector<geom::Segment> caps;            // cap lines, cap arcs, then joint lines
  std::vector<std::vector<geom::Vec2>> fills;  // empty without a fill colour

  bool operator==(const MLineGeometry&) const = default;
};

// Drops unusable offsets (not finite or |o| >= 1e12), keeps at most the first
// 16 elements, never leaves none, sorts largest offset first and clamps the
// cap angles to [10°, 170°] (π/2 when not finite).
MLineStyle sanitized(MLineStyle style);

// A multiline of the given vertices (z = 0, no cuts) carrying a copy of the
// style, with both caps shown; nothing is checked or repaired.
MLine new_mline(const MLineStyle& style, std::span<const geom::Vec2> points, bool closed, MLineJust justification,
                double scale);

// Unit direction of every segment ((0, 0) for one of 1e-9 or shorter).
std::vector<geom::Vec2> directions(const MLine& ml);
// Per vertex: the vector that carries offset o to the point p + o·miter, so
// that each element keeps its perpendicular distance (at most 20 times it at
// sharp turns) and ends are cut at the cap angles.
std::vector<geom::Vec2> miters(const MLine& ml);
// Distance of each element from the reference line after justification and
// scale, in element order.
std::vector<double> offsets(const MLine& ml);
MLineGeometry geometry(const MLine& ml);
// The pieces as line segments, then the caps; fills are left out.
std::vector<geom::Segment> segments(const MLine& ml);

}  // namespace kavrel::doc
