// The renderer's area fillers: the band of a wide polyline, and the sweep
// that triangulates closed loops under a fill rule. Both return plain
// triangle lists (three points per triangle) in the coordinates given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::doc {
struct LwPolyline;
}

namespace kavrel::render::fill {

using geom::Vec2;

// More edges than this are not filled at all.
inline constexpr std::size_t kMaxEdges = 200'000;
// The sweep stops, after a whole band, once it holds more points than this.
inline constexpr std::size_t kMaxPoints = 6'000'000;

enum class FillRule : std::uint8_t {
  EvenOdd,  // inside an odd number of loops
  NonZero,  // non-zero winding: font outlines, whose contours may overlap
};

// What a polyline with widths draws: per flattened segment with a width,
// quads from the start width to the end width, square ends and no joins;
// the segments without one as lines, those in a row joined into one.
struct WideBand {
  std::vector<Vec2> tris;
  std::vector<std::vector<Vec2>> lines;
};
WideBand wide_polyline(const doc::LwPolyline& polyline, double tolerance);

// Whether the span leaving `from` is drawn with a width: the polyline's
// constant width, else the vertex's start or end width, above zero.
bool span_is_wide(const doc::LwPolyline& polyline, std::size_t from) noexcept;

// Triangles covering the area the loops enclose under the rule. Loops close
// implicitly; fewer than 3 points, horizontal and non-finite edges add
// nothing. Where edges cross inside a band the band is split at the
// crossing, so self-intersecting loops fill correctly.
std::vector<Vec2> triangulate(std::span<const std::vector<Vec2>> loops, FillRule rule);

inline std::vector<Vec2> triangulate_evenodd(std::span<const std::vector<Vec2>> loops) {
  return triangulate(loops, FillRule::EvenOdd);
}

}  // namespace kavrel::render::fill
