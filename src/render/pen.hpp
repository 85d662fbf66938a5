// Plot-style pens on a finished list: wide polylines with special ends and
// joins become filled outlines, filled areas with a fill style become its
// pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/display_list.hpp"

namespace kavrel::render::pen {

// Pattern cells one apply call may make.
inline constexpr std::uint64_t kCellBudget = 2'000'000;

// Rewrites the list by its pens (then empty) at mm_per_unit millimetres per
// drawing unit.
void apply(DisplayList& list, double mm_per_unit);

// A polyline outlined with end and join codes at half width h: triangles.
std::vector<Vec2> stroke(std::span<const Vec2> points, std::uint8_t end, std::uint8_t join, double h);
// One line end at p; d points away from the line.
void cap(std::vector<Vec2>& out, std::uint8_t end, Vec2 p, Vec2 d, double h);
// A fan about c from vector f to vector g, the shorter way round; when f and
// g are opposite (a half turn either way) it sweeps through the side
// `through` points to.
void round_fan(std::vector<Vec2>& out, Vec2 c, double r, Vec2 f, Vec2 g, Vec2 through);
// Triangles of a fill pattern; none leaves the area solid.
std::optional<std::vector<Vec2>> pattern(std::span<const Vec2> tris, std::uint8_t fill, std::uint64_t& budget,
                                         double unit);

}  // namespace kavrel::render::pen
