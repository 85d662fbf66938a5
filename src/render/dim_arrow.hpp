// The built-in dimension arrowheads: block names to kinds, and each kind's
// strokes and filled triangles for a tip, direction and size.
#pragma once

#include <cstdint>
#include <span>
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

// Where an end mark's pieces go as they are made: each stroke an open point
// list, the fill three points a triangle. A drawing of many dimensions takes
// them straight into its own arrays.
class ArrowOut {
 public:
  virtual void stroke(std::span<const Vec2> points) = 0;
  virtual void fill(std::span<const Vec2> points) = 0;

 protected:
  ~ArrowOut() = default;
};

// The arrow points along `direction` (a unit vector) with its tip at `tip`.
ArrowGeom arrowhead(Arrowhead kind, Vec2 tip, Vec2 direction, double size);
// The same pieces, in the same order, given to `out`.
void arrowhead(Arrowhead kind, Vec2 tip, Vec2 direction, double size, ArrowOut& out);

// 24 triangles fanned about the centre.
std::vector<Vec2> disc(Vec2 center, double radius);
// A closed 25-point circle.
std::vector<Vec2> circle_pts(Vec2 center, double radius);

}  // namespace dim
}  // namespace kavrel::render
