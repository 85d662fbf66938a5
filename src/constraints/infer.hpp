// Constraints proposed from the geometry itself: touching ends become
// Coincident, nearly horizontal lines Horizontal, circles sharing a centre
// Concentric, and so on; and the relations of newly placed objects to their
// neighbours. Candidates are added through add(), which refuses the
// redundant and conflicting ones, so the order of candidates decides.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "constraints/model.hpp"
#include "doc/constraint_records.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::constraints::inference {

// Caps that bound the quadratic pair searches.
inline constexpr std::size_t kMaxObjects = 200;
inline constexpr std::size_t kMaxGeoEntries = 1000;
inline constexpr std::size_t kMaxCandidates = 2000;

struct InferOptions {
  // Kind names to propose, ASCII case ignored; empty allows every kind.
  std::vector<std::string> auto_types;
  double distance_tolerance = 0.05;  // drawing units
  double angle_tolerance = 1.0;      // degrees
};

struct GeoPoint {
  GeomRef ref;
  Vec2 p;
};
struct GeoLine {
  GeomRef ref;
  Vec2 a;
  Vec2 b;
};
struct GeoCircle {
  GeomRef ref;
  Vec2 center;
  double radius = 0;
  // Arcs: the start angle and counter-clockwise sweep, both in [0, 2π).
  bool arc = false;
  double start = 0;
  double sweep = 0;
};

struct Geo {
  std::vector<GeoPoint> points;
  std::vector<GeoLine> lines;
  std::vector<GeoCircle> circles;
};

[[nodiscard]] Geo collect(const doc::Drawing& d, std::span<const Handle> handles);
[[nodiscard]] std::vector<doc::Constraint> infer(const doc::Drawing& d, std::span<const Handle> handles,
                                                 const InferOptions& opts);
// Candidates that concern the new objects, with point-on-object and
// T-junction relations to their neighbours.
[[nodiscard]] std::vector<doc::Constraint> infer_placed(const doc::Drawing& d, std::span<const Handle> fresh,
                                                        std::span<const Handle> neighbours, const InferOptions& opts);
// Adds every inferred candidate that add() accepts; their ids.
std::vector<std::uint32_t> autoconstrain(doc::Drawing& d, std::span<const Handle> handles, const InferOptions& opts);

}  // namespace kavrel::constraints::inference
