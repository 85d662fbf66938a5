// Polygon clipping for layout viewports: clean boundary polygons, prepared
// clip regions with a banded inside test, and the clipping of polylines,
// triangles and infinite lines against a rectangle or a region. Pure
// functions of their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {
class EntityKind;
}

namespace kavrel::render {

using geom::Bounds2;
using geom::Vec2;

// A prepared clip region: a clean polygon, its edges indexed by 64
// horizontal bands of its box, and its even-odd triangulation.
class PolyClip {
 public:
  static constexpr std::size_t kBands = 64;

  struct Tri {
    std::array<Vec2, 3> p;
    Bounds2 box;
  };

  // None when clean_polygon rejects the points.
  static std::optional<PolyClip> make(const std::vector<Vec2>& points);

  const std::vector<Vec2>& vertices() const noexcept { return vertices_; }
  const std::vector<Tri>& triangles() const noexcept { return triangles_; }
  const Bounds2& bounds() const noexcept { return bounds_; }

  // Even-odd inside test by a ray towards +x over the edges of p's band.
  bool contains(Vec2 p) const noexcept;
  // Sorted parameters in (0, 1) where p→q crosses an edge, equal ones merged.
  std::vector<double> crossings(Vec2 p, Vec2 q) const;
  // The inside parts of a polyline, chained where they meet.
  std::vector<std::vector<Vec2>> clip_polyline(const std::vector<Vec2>& points) const;
  // Triangle corners (three per triangle) of the inside parts.
  std::vector<Vec2> clip_triangles(const std::vector<Vec2>& corners) const;

 private:
  std::size_t band_of(double y) const noexcept;

  std::vector<Vec2> vertices_;
  std::array<std::vector<std::uint32_t>, kBands> bands_;
  std::vector<Tri> triangles_;
  Bounds2 bounds_;
  double band_height_ = 0;
};

namespace clip {

// At most 4096 points considered (by striding), non-finite and repeated
// points dropped, closing repeats dropped; none when what remains is not a
// polygon with area.
std::optional<std::vector<Vec2>> clean_polygon(const std::vector<Vec2>& points);

// The cleaned outline of a clip-boundary entity (circle, whole ellipse,
// closed polyline, closed 3D polyline, closed spline); none otherwise.
std::optional<std::vector<Vec2>> boundary_polygon(const doc::EntityKind& kind);

// Liang-Barsky: the range of p + t·d inside the box within [t0, t1].
std::optional<std::pair<double, double>> clip_params(const Bounds2& box, Vec2 p, Vec2 d, double t0, double t1);

std::vector<std::vector<Vec2>> clip_polyline(const std::vector<Vec2>& points, const Bounds2& box);
std::vector<Vec2> clip_polygon(const std::vector<Vec2>& points, const Bounds2& box);
std::vector<Vec2> clip_triangles(const std::vector<Vec2>& corners, const Bounds2& box);

// The visible segment of a ray (one-sided) or construction line in a box.
std::optional<std::pair<Vec2, Vec2>> clip_infinite(bool one_sided, const Bounds2& box, Vec2 base, Vec2 direction);

// Closed-box membership.
inline bool inside(const Bounds2& box, Vec2 p) noexcept {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
}

}  // namespace clip
}  // namespace kavrel::render
