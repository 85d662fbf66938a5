// Boundary detection: a gap-tolerant planar graph built from flattened
// outlines, and the face, island and outline queries that hatching runs on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::geom {

using NodeId = std::uint64_t;

// An undirected edge keyed by (smaller node id, larger node id).
using EdgeKey = std::pair<NodeId, NodeId>;

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const noexcept {
    std::uint64_t h = k.first * 0x9E3779B97F4A7C15ull ^ (k.second + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
};

// The node of a piece's start point and the polyline the piece came from.
struct NodeSource {
  NodeId node = 0;
  std::uint64_t polyline = 0;
  bool operator==(const NodeSource&) const = default;
};

// Planar graph of a set of outlines. A node's id is its index in `nodes`;
// `adj` holds each undirected edge in the lists of both of its nodes, in the
// order the edges were added, without repeats or self-loops.
struct Graph {
  std::vector<Vec2> nodes;
  std::vector<std::vector<NodeId>> adj;
  std::vector<NodeSource> node_sources;  // one per accepted piece, in piece order
  std::unordered_map<EdgeKey, std::uint64_t, EdgeKeyHash> edge_sources;  // edge -> polyline
};

// One island found inside a picked boundary.
struct Island {
  std::vector<Vec2> points;            // outer outline, counter-clockwise, ends at its lowest-left node
  std::vector<std::uint64_t> sources;  // polylines of its connected part, ascending, distinct
};

// What a pick inside an area finds.
struct PickedBoundary {
  std::vector<Vec2> outer;              // counter-clockwise loop around the pick
  std::vector<Island> islands;          // at most 4096
  std::vector<std::uint64_t> sources;   // polylines of the outer loop's edges, ascending, distinct
};

namespace region {

// Limits that keep hostile input from running on; hitting one gives no graph
// (or, for the loose-end stage, simply ends the search).
inline constexpr std::size_t kMaxPieces = 60000;
inline constexpr std::uint64_t kMaxPairs = 20000000;
inline constexpr std::size_t kMaxLooseEnds = 50000;
inline constexpr std::uint64_t kBridgeBudget = 5000000;
inline constexpr std::size_t kMaxIslands = 4096;
inline constexpr std::size_t kMaxPickCrossings = 64;
// Work caps of the crossing grid: total cell entries, and cell entries
// walked for the very long pieces that go into a lattice of cells. Only many
// such pieces stacked over the same cells reach them.
inline constexpr std::uint64_t kMaxCellEntries = 100000000;
inline constexpr std::uint64_t kMaxLatticeScan = 300000000;

// Cuts the polylines (open chains; a closed shape repeats its first point) at
// every crossing, merges points that share a tolerance cell and bridges loose
// ends up to `gap` apart. No graph when there is no usable piece or a size
// limit is hit.
std::optional<Graph> build_gap(std::span<const std::vector<Vec2>> polylines, double tol, double gap);

// The 2-core: dangling edges peeled away. Same nodes; no sources.
Graph prune(const Graph& graph);

// Connected-part number of every node, counted from 0 in order of lowest id.
std::vector<std::uint64_t> components(const Graph& graph);

// The face on the left of the directed edge a -> b, walked by the sharpest
// left turn; no value when it does not close within `limit` steps.
std::optional<std::vector<NodeId>> trace(const Graph& graph, NodeId a, NodeId b, std::size_t limit);

// The counter-clockwise face around the point.
std::optional<std::vector<NodeId>> outer_face(const Graph& graph, Vec2 pick);

// Outer outline (counter-clockwise, ending with `start`) of the connected part
// that holds `start`.
std::optional<std::vector<Vec2>> outside(const Graph& graph, NodeId start, std::size_t limit);

// Positions of the loop's nodes; no value when an id is not a node.
std::optional<std::vector<Vec2>> points(const Graph& graph, std::span<const NodeId> loop);

std::optional<PickedBoundary> boundary_at_gap(std::span<const std::vector<Vec2>> polylines, Vec2 pick,
                                              double tol, double gap);

std::optional<std::vector<Vec2>> enclosing_loop_gap(std::span<const std::vector<Vec2>> polylines, Vec2 pick,
                                                    double tol, double gap);

// The outer outline of everything that is left after pruning, when that is
// one connected part.
std::optional<std::vector<Vec2>> outline(std::span<const std::vector<Vec2>> polylines, double tol, double gap);

// A point well inside the polygon: the middle of the widest span on a few
// horizontal scan lines.
std::optional<Vec2> interior_point(std::span<const Vec2> polygon);

// Shoelace area relative to the first point; positive when counter-clockwise.
double signed_area(std::span<const Vec2> polygon);

// Even-odd test.
bool point_in_polygon(Vec2 p, std::span<const Vec2> polygon);

}  // namespace region
}  // namespace kavrel::geom
