// Snap geometry of entities: which snap points each entity offers (also
// inside blocks, through the block's transform) and which primitives near
// the cursor are handed on for intersections, tangents, perpendiculars and
// nearest points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/prims.hpp"
#include "engine/select/spatial.hpp"
#include "geom/curve.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::snap {

// Entities one gathering pass looks at, at most.
inline constexpr std::size_t kMaxEntities = 2000;
// Block entries all block walks of one pass may visit together.
inline constexpr std::int64_t kBlockBudget = 20000;
// Array columns or rows of a reference walked, at most.
inline constexpr std::uint32_t kMaxCells = 10000;

struct Candidate {
  std::uint32_t kind = 0;
  geom::Vec2 point;
  bool operator==(const Candidate&) const = default;
};

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The collector one gathering pass hands to every entity.
struct Sink {
  std::vector<Candidate> candidates;
  std::vector<doc::Prim> prims;
  double aperture = 0;
  Rect rect;
  std::uint32_t flags = 0;
  // When set, candidates farther than the aperture (per axis) from this
  // point are not kept: the engine's ranking would never take them.
  std::optional<geom::Vec2> cull;

  // Appends the kind's candidates and its near primitives (transformed).
  void object(const doc::EntityKind& kind, const std::optional<geom::Mat3>& xf);
  // The ends and middles of the lines the display draws for a dimension,
  // and those lines as near primitives.
  void drawn_dimension(const doc::Drawing& drawing, const doc::Dimension& dim);
  // Node candidates at a dimension's definition points.
  void dimension(const doc::Entity& e);
};

struct Gathered {
  std::vector<Candidate> candidates;
  std::vector<doc::Prim> prims;
};

std::optional<Gathered> gather_in(const doc::Drawing& drawing, const doc::Space& space,
                                  const spatial::SpatialIndex* index, std::uint32_t flags,
                                  std::span<const std::string> excluded_layers, geom::Vec2 cursor, double aperture,
                                  bool only_within_aperture = false);

// As gather_in, into the given lists (cleared first, their capacity kept);
// false when no candidate iterator could be made.
bool gather_into(Gathered& out, const doc::Drawing& drawing, const doc::Space& space,
                 const spatial::SpatialIndex* index, std::uint32_t flags,
                 std::span<const std::string> excluded_layers, geom::Vec2 cursor, double aperture,
                 bool only_within_aperture);

bool prim_near(const doc::Prim& prim, const Rect& rect, double aperture);
// Whether no point centre + v with |v.x|, |v.y| <= |radius| (1 + 1e-9) can
// pass the per-axis test |p - at| <= reach: every snap point of a circle or
// circular arc is such a point, so theirs need not be computed.
bool ring_beyond(geom::Vec2 center, double radius, geom::Vec2 at, double reach) noexcept;
std::vector<geom::Segment> prim_segments(const doc::Prim& prim);
doc::Prim xform_prim(const doc::Prim& prim, const geom::Mat3& m);
geom::Ellipse xform_ellipse(const geom::Ellipse& e, const geom::Mat3& m);

}  // namespace kavrel::engine::snap
