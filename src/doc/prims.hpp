// Snap and pick primitives: every entity reduced to a short list of plane
// segments, circles, elliptical arcs, splines, points, infinite lines and
// polygons. Object snaps, picking, extents, distances and the display builder
// all work on this list, so there is one walk over the entity kinds.
#pragma once

#include <array>
#include <variant>
#include <vector>

#include "doc/entity.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// One primitive; it owns its data and is a plain value. Curves are exact:
// a consumer that needs points flattens with its own tolerance.
struct Prim {
  struct Seg {  // a line, or an arc with its travel direction
    geom::Segment seg;
    bool operator==(const Seg&) const = default;
  };
  struct Circle {
    geom::Vec2 center;
    double radius = 0;
    bool operator==(const Circle&) const = default;
  };
  struct Ellipse {
    geom::Ellipse ellipse;
    bool operator==(const Ellipse&) const = default;
  };
  struct Spline {
    geom::Spline spline;
    bool operator==(const Spline&) const = default;
  };
  struct Point {
    geom::Vec2 p;
    bool operator==(const Point&) const = default;
  };
  struct Infinite {
    geom::Vec2 base;
    geom::Vec2 dir;   // unit length, or zero
    bool ray = false;  // true: from base along dir only
    bool operator==(const Infinite&) const = default;
  };
  struct Polygon {  // closed: the last point joins the first
    std::vector<geom::Vec2> points;
    bool operator==(const Polygon&) const = default;
  };

  std::variant<Seg, Circle, Ellipse, Spline, Point, Infinite, Polygon> v;
  bool operator==(const Prim&) const = default;
};

// The primitives of an entity kind, in a fixed order per kind; empty for kinds
// without geometry. z coordinates are dropped. A helix's fitted spline comes
// from a value-keyed cache, so asking again is cheap.
std::vector<Prim> prims(const EntityKind& kind);

// Lower-left, lower-right, upper-right and upper-left corner of a viewport's
// rectangle on the sheet (its outline and its grips).
std::array<geom::Vec2, 4> viewport_corners(const Viewport& vp);

}  // namespace kavrel::doc
