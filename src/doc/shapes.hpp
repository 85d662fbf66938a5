// Payloads of the simple geometric entity kinds: lines, points, circles,
// arcs, ellipses, polylines, rays and construction lines, solids, traces, 3D
// faces, wipeouts, and the record kept for entity types the program does not
// model. Coordinates are drawing units, angles radians counter-clockwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

using geom::Vec2;
using geom::Vec3;

struct Line {
  Vec3 a;
  Vec3 b;
  bool operator==(const Line&) const = default;
};

struct Point {
  Vec3 p;
  double angle = 0;  // the point's own X axis
  bool operator==(const Point&) const = default;
};

struct Circle {
  Vec3 center;
  double radius = 0;
  bool operator==(const Circle&) const = default;
};

// Counter-clockwise from `start` to `end`; a mirror swaps the two.
struct Arc {
  Vec3 center;
  double radius = 0;
  double start = 0;
  double end = 0;
  bool operator==(const Arc&) const = default;
};

// center + major·cos t + ratio·perp(major)·sin t for t from start to end; a
// closed ellipse runs from 0 to 2π.
struct Ellipse {
  Vec3 center;
  Vec3 major{1, 0, 0};
  double ratio = 1;
  double start = 0;
  double end = geom::kTau;
  bool operator==(const Ellipse&) const = default;
};

// The two flags sit together so the record stays small: it is held in
// every entity record's kind.
struct LwPolyline {
  std::vector<geom::PolyVertex> vertices;
  bool closed = false;
  bool plinegen = false;  // linetype runs on through the vertices
  double const_width = 0;  // 0: none
  double elevation = 0;
  bool operator==(const LwPolyline&) const = default;
};

struct Polyline3d {
  std::vector<Vec3> points;
  bool closed = false;
  bool operator==(const Polyline3d&) const = default;
};

// A ray starts at `base`; an xline runs both ways through it. `dir` is kept
// at unit length with z = 0 by transformation.
struct RayLine {
  Vec3 base;
  Vec3 dir{1, 0, 0};
  bool operator==(const RayLine&) const = default;
};
// The two kinds share the record; distinct types keep them apart in the kind
// variant.
struct Ray : RayLine {
  bool operator==(const Ray&) const = default;
};
struct XLine : RayLine {
  bool operator==(const XLine&) const = default;
};

// Corners 1 to 4 of the file record; three corners repeat the third.
struct Solid {
  std::array<Vec3, 4> corners{};
  bool operator==(const Solid&) const = default;
};
// A trace carries the solid's record.
struct Trace : Solid {
  bool operator==(const Trace&) const = default;
};

struct Face3d {
  std::array<Vec3, 4> corners{};
  std::uint8_t hidden_edges = 0;  // bits 1, 2, 4, 8: edges 1 to 4 invisible
  bool operator==(const Face3d&) const = default;
};

struct Wipeout {
  std::vector<Vec2> boundary;  // masking polygon, drawing coordinates
  bool operator==(const Wipeout&) const = default;
};

// One group of a record kept verbatim.
struct RawTag {
  std::int32_t code = 0;
  std::string value;
  bool operator==(const RawTag&) const = default;
};

// An entity type the program does not model, carried to be written back.
struct Unknown {
  std::string dxf_type;
  std::vector<RawTag> tags;  // every group, in file order
  bool operator==(const Unknown&) const = default;
};

// The picture block a kept dimension kind (ARC_DIMENSION,
// LARGE_RADIAL_DIMENSION) names, or empty for any other record: that block
// is all other programs draw it from, so it is drawn, measured and written
// with the record.
std::string kept_dimension_block(const Unknown& u);

}  // namespace kavrel::doc
