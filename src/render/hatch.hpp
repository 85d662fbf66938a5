// HATCH entities on the display list: solid and gradient fills, and pattern
// line families clipped to the boundary by the even-odd rule.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "doc/pattern.hpp"
#include "render/builder.hpp"

namespace kavrel::doc {
struct Entity;
struct Hatch;
}  // namespace kavrel::doc

namespace kavrel::render::hatch {

// Pattern pieces (dashes and dots) one hatch makes at most, all families
// together; counted piece by piece, so a hostile scale stops here promptly.
inline constexpr std::size_t kMaxPieces = 500'000;
// Lines of one family; a family needing more is not drawn.
inline constexpr double kMaxLines = 20'000;
// Flattened boundary points of one hatch; loops past it are left out.
inline constexpr std::size_t kMaxBoundaryPoints = 4'000'000;
// Dash elements walked over the whole hatch (gaps cost work but make no piece).
inline constexpr std::uint64_t kMaxWalk = 20'000'000;

// The flattened loops the island style keeps (0 normal, 1 outer, 2 ignore).
std::vector<std::vector<Vec2>> fill_loops(const doc::Hatch& h, double tolerance);

// One line family over the flattened boundary: appends dash pieces (two
// points) and dots (one point) in entity coordinates. `budget` counts the
// pieces still allowed and `walk` the dash elements still allowed.
void family(std::span<const std::vector<Vec2>> loops, const doc::PatternLine& line, double hatch_angle,
            Vec2 hatch_origin, double scale, std::vector<std::vector<Vec2>>& pieces, std::size_t& budget,
            std::uint64_t& walk);

void draw(float width, double tolerance, Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Hatch& h,
          const Ink& ink);

}  // namespace kavrel::render::hatch
