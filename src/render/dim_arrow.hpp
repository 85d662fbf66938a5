// The built-in dimension arrowheads: block names to kinds, and each kind's
// strokes and filled triangles for a tip, direction and size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::render {

using geom::Vec2;

struct Arrowhead {
  enum class Kind : std::uint8_t {
    ClosedFilled,
    ClosedBlank,
    Closed,
    Dot,
    DotSmall,
    DotBlank,
    Oblique,
    ArchTick,
    Open,
    Open90,
    Open30,
    Origin,
    Origin2,
    Small,
    BoxFilled,
    BoxBlank,
    DatumFilled,
    DatumBlank,
    Integral,
    None,
  };
  Kind kind = Kind::ClosedFilled;

  bool operator==(const Arrowhead&) const = default;

  // A block or friendly name, in any case, with leading underscores, blanks
  // and punctuation ignored; anything unknown is the closed filled arrow.
  static Arrowhead parse(std::string_view name);
  // The block name files carry, "_ClosedFilled" ... "_None".
  std::string_view block_name() const noexcept;
};

namespace dim {

struct ArrowGeom {
  std::vector<std::vector<Vec2>> strokes;
  std::vector<Vec2> fill;  // taken three at a time
};

// The arrow points along `direction` (a unit vector) with its tip at `tip`.
ArrowGeom arrowhead(Arrowhead kind, Vec2 tip, Vec2 direction, double size);

// 24 triangles fanned about the centre.
std::vector<Vec2> disc(Vec2 center, double radius);
// A closed 25-point circle.
std::vector<Vec2> circle_pts(Vec2 center, double radius);

}  // namespace dim
}  // namespace kavrel::render
