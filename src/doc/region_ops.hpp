// Region operations: flattening, exact area, perimeter, box, segments, mass
// properties, and re-nesting of loops into outer boundaries and holes.
#pragma once

#include <vector>

#include "doc/region.hpp"
#include "geom/bounds.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

struct RegionProps {
  geom::Bounds2 bounds;
  geom::Vec2 centroid;  // from the flattened loops
  double area = 0;      // exact
  double perimeter = 0;
  double ixx = 0;  // ∫y² dA about the origin
  double iyy = 0;  // ∫x² dA
  double ixy = 0;  // ∫xy dA
  double ixx_centroid = 0;
  double iyy_centroid = 0;
  double ixy_centroid = 0;

  bool operator==(const RegionProps&) const = default;
};

// Each loop as a closed polyline, in loop order.
std::vector<geom::Polyline> polylines(const Region& region);
// Each loop flattened within the tolerance.
std::vector<std::vector<geom::Vec2>> tessellate(const Region& region, double tolerance);
// Outer loops add and holes subtract their exact area, whatever the winding.
double area(const Region& region);
double perimeter(const Region& region);
// Union of the valid loop boxes; the empty box when there is none.
geom::Bounds2 bounds(const Region& region);
std::vector<geom::Segment> segments(const Region& region);
RegionProps props(const Region& region);
// Marks every loop outer or hole by the parity of the loops that enclose it;
// vertices and loop order are kept.
void renest(Region& region);

}  // namespace kavrel::doc
