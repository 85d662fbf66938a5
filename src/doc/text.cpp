// Attribute property overrides and the block-to-world matrix of a block
// reference.
#include "doc/text.hpp"

#include <cmath>

namespace kavrel::doc {

Common AttribProps::over(const Common& owner) const {
  Common out = owner;
  if (layer) out.layer = *layer;
  if (color) out.color = *color;
  if (linetype) out.linetype = *linetype;
  if (lineweight) out.lineweight = *lineweight;
  return out;
}

geom::Mat3 Insert::transform(Vec2 base) const noexcept {
  const double cr = std::cos(rotation);
  const double sr = std::sin(rotation);
  // The two columns are the images of the x and y axes, scaled first and then rotated.
  const Vec2 col_x{scale.x * cr, scale.x * sr};
  const Vec2 col_y{-scale.y * sr, scale.y * cr};
  // Chosen so that base lands on insert: scale 2, no rotation, base (1, 1) and insert (10, 5) give
  // t = (8, 3).
  const Vec2 t = insert.xy() - (col_x * base.x + col_y * base.y);
  return geom::Mat3{col_x.x, col_x.y, col_y.x, col_y.y, t.x, t.y};
}

}  // namespace kavrel::doc
