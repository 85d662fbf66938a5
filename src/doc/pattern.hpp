// One line family of a hatch pattern, as pattern files give it.
#pragma once

#include <vector>

#include "geom/vec.hpp"

namespace kavrel::doc {

// Hatches keep these at scale 1 and angle 0; drawing and writing turn them by
// the hatch angle, scale origin and delta by the hatch scale and move the
// origin by the hatch origin.
struct PatternLine {
  double angle = 0;             // degrees, as in pattern files
  geom::Vec2 origin;            // base point of the family
  geom::Vec2 delta;             // offset between lines: along, across
  std::vector<double> dashes;   // dash (positive), gap (negative), dot (0)

  bool operator==(const PatternLine&) const = default;
};

}  // namespace kavrel::doc
