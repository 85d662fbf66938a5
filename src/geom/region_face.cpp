// Faces of the boundary graph: walking a face by the sharpest left turn, the
// face around a picked point with the islands inside it, the outer outline
// of a set of curves, and a point well inside a polygon.
#include "geom/region.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/number.hpp"
#include "base/saturate.hpp"
#include "geom/bounds.hpp"

namespace kavrel::geom::region {
namespace {

// IEEE total order as an integer key: -NaN < -inf < … < -0 < +0 < … < +NaN.
// Direction of `to` seen from `from`, in [0, 2π).
double direction(Vec2 from, Vec2 to) noexcept { return norm_angle(std::atan2(to.y - from.y, to.x - from.x)); }

// Strictly lower-left: smaller x, or equal x and smaller y.
bool lower_left(Vec2 p, Vec2 q) noexcept { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// Points on the border count as inside, and a NaN coordinate fails.
bool box_contains(const Bounds2& box, Vec2 p) noexcept {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
}

// Sorting comes first because std::unique drops only adjacent repeats: 3, 1, 3 becomes 1, 3.
std::vector<std::uint64_t> sorted_unique(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// An id without a list gets a shared empty one, so callers can loop without a check. The reference
// otherwise points into the graph and lives only as long as its list.
const std::vector<NodeId>& neighbours(const Graph& g, NodeId v) {
  static const std::vector<NodeId> kNone;
  return v < g.adj.size() ? g.adj[v] : kNone;
}

}  // namespace

// Sums a fan of triangles from the first point. For the unit square the two cross products are 1
// and 1, giving area 1.
double signed_area(std::span<const Vec2> polygon) {
  if (polygon.size() < 3) return 0.0;
  const Vec2 p0 = polygon[0];
  double sum = 0.0;
  for (std::size_t k = 1; k + 1 < polygon.size(); ++k) sum += (polygon[k] - p0).cross(polygon[k + 1] - p0);
  return 0.5 * sum;
}

bool point_in_polygon(Vec2 p, std::span<const Vec2> polygon) {
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Vec2 a = polygon[k];
    const Vec2 b = polygon[k == 0 ? n - 1 : k - 1];
    // A corner exactly at the height of p counts as below it, so a ray through a corner is not
    // counted twice. Edges that pass have different end heights, which keeps the division below
    // from dividing by zero.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double xc = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (p.x < xc) inside = !inside;
  }
  return inside;
}

// Each step measures the clockwise angle from the way back to each neighbour and takes the
// smallest. Heading east, the way back is π: a north edge gives π/2 and a south edge 3π/2, so
// north wins. The limit counts nodes visited, repeats included; a triangle needs at least 3.
std::optional<std::vector<NodeId>> trace(const Graph& graph, NodeId a, NodeId b, std::size_t limit) {
  const std::size_t n = graph.nodes.size();
  std::vector<NodeId> walk{a};
  NodeId prev = a;
  NodeId cur = b;
  for (std::size_t step = 0; step < limit; ++step) {
    walk.push_back(cur);
    if (prev >= n || cur >= n) return std::nullopt;
    const Vec2 here = graph.nodes[cur];
    const double back = direction(here, graph.nodes[prev]);
    const auto& nbrs = neighbours(graph, cur);
    std::optional<NodeId> next;
    double best = 0.0;
    for (const NodeId m : nbrs) {
      // A dead end turns back along the edge it came by.
      if (nbrs.size() > 1 && m == prev) continue;
      if (m >= n) return std::nullopt;
      double turn = norm_angle(back - direction(here, graph.nodes[m]));
      if (turn < kBulgeTol) turn = kTau;  // straight back counts as a full turn
      if (!next || turn < best) {
        next = m;
        best = turn;
      }
    }
    if (!next) return std::nullopt;
    // Being back at a is not enough, since a walk may pass a node several times. The face closes
    // only when the directed edge a -> b would be repeated. The last a is then dropped, so the
    // loop starts with a and does not repeat it at the end.
    if (*next == b && cur == a) {
      walk.pop_back();
      return walk;
    }
    prev = cur;
    cur = *next;
  }
  return std::nullopt;
}

std::optional<std::vector<Vec2>> points(const Graph& graph, std::span<const NodeId> loop) {
  std::vector<Vec2> out;
  out.reserve(loop.size());
  for (const NodeId id : loop) {
    if (id >= graph.nodes.size()) return std::nullopt;
    out.push_back(graph.nodes[id]);
  }
  return out;
}

// Sends a ray from the pick to the right and tries the edges it crosses, nearest first. An edge of
// an island may come first; the face on its outer side does not run counter-clockwise around the
// pick, so the search moves on to the next crossing.
std::optional<std::vector<NodeId>> outer_face(const Graph& graph, Vec2 pick) {
  struct Crossing {
    double x;
    NodeId i, j;
  };
  const std::size_t n = graph.nodes.size();
  std::vector<Crossing> crossings;
  for (NodeId i = 0; i < n && i < graph.adj.size(); ++i) {
    const Vec2 pi = graph.nodes[i];
    for (const NodeId j : graph.adj[i]) {
      // Each edge is in the lists of both its nodes; taking it only from the smaller id records it
      // once.
      if (j <= i || j >= n) continue;
      const Vec2 pj = graph.nodes[j];
      if ((pi.y > pick.y) == (pj.y > pick.y)) continue;
      const double x = pi.x + (pick.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y);
      if (x > pick.x) crossings.push_back({x, i, j});
    }
  }
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const Crossing& l, const Crossing& r) { return total_less(l.x, r.x); });

  // A walk along spikes passes nodes more than once, so the limit is above the node count: 5 nodes
  // give 16, 100 give 200.
  const std::size_t limit = std::max<std::size_t>(n > std::numeric_limits<std::size_t>::max() / 2 ? n : 2 * n, 16);
  const std::size_t tries = std::min(crossings.size(), kMaxPickCrossings);
  for (std::size_t k = 0; k < tries; ++k) {
    const auto [x, i, j] = crossings[k];
    const Vec2 pi = graph.nodes[i];
    // A positive cross product puts the pick left of i -> j. Otherwise the edge is walked from j
    // to i, because trace follows the face on the left. With i (2, 0), j (2, 2) and pick (0, 1) it
    // is 4, so the walk goes forward.
    const bool forward = (graph.nodes[j] - pi).cross(pick - pi) > 0;
    auto loop = forward ? trace(graph, i, j, limit) : trace(graph, j, i, limit);
    if (!loop || loop->size() <= 2) continue;
    const auto poly = points(graph, *loop);
    if (!poly || !(signed_area(*poly) > 0) || !point_in_polygon(pick, *poly)) continue;
    return loop;
  }
  return std::nullopt;
}

// The start must be the lowest-left node of its part, as both callers choose it; from another node
// the steepest edge need not lie on the outline.
std::optional<std::vector<Vec2>> outside(const Graph& graph, NodeId start, std::size_t limit) {
  const std::size_t n = graph.nodes.size();
  if (start >= n) return std::nullopt;
  const Vec2 s = graph.nodes[start];
  // The steepest edge leaving the lowest-left node runs along the outer side
  // of its part, so the walk follows the part's outline clockwise.
  std::optional<NodeId> first;
  double best = 0.0;
  for (const NodeId m : neighbours(graph, start)) {
    if (m >= n) continue;
    double angle = direction(s, graph.nodes[m]);
    // Moves angles into (-π, π], so that an edge going straight down counts as -π/2 and not as
    // 3π/2, which would beat the one going up.
    if (angle > kPi) angle -= kTau;
    if (!first || angle >= best) {
      first = m;
      best = angle;
    }
  }
  if (!first) return std::nullopt;
  const auto loop = trace(graph, start, *first, limit);
  if (!loop) return std::nullopt;
  auto poly = points(graph, *loop);
  if (!poly) return std::nullopt;
  // Reversing makes the clockwise walk counter-clockwise and moves the start node from the front
  // to the end.
  std::reverse(poly->begin(), poly->end());
  return poly;
}

std::optional<PickedBoundary> boundary_at_gap(std::span<const std::vector<Vec2>> polylines, Vec2 pick, double tol,
                                              double gap) {
  const auto g = build_gap(polylines, tol, gap);
  if (!g) return std::nullopt;
  // Traced on the unpruned graph: bridges and spikes running into the area
  // stay part of the outer loop.
  const auto face = outer_face(*g, pick);
  if (!face) return std::nullopt;
  auto outer = points(*g, *face);
  if (!outer) return std::nullopt;

  // Parts are numbered before pruning, so a dangling line still belongs to the part it hangs on
  // and its polyline is listed among that island's sources. Pruning keeps node ids, so the numbers
  // also fit the pruned graph.
  const auto comp = components(*g);
  std::uint64_t parts = 0;
  for (const std::uint64_t c : comp) parts = std::max(parts, c + 1);
  std::vector<bool> outer_part(parts, false);
  // A part that shares a node with the outer loop cannot be an island.
  for (const NodeId v : *face)
    if (v < comp.size()) outer_part[comp[v]] = true;
  const Bounds2 outer_box = Bounds2::from_points(*outer);

  // Per part that does not touch the outer loop: degree sum after pruning,
  // lowest-left node and the polylines it is made of.
  const Graph pruned = prune(*g);
  std::vector<std::size_t> degree(parts, 0);
  std::vector<std::optional<NodeId>> start(parts);
  const std::size_t scan = std::min({comp.size(), pruned.nodes.size(), pruned.adj.size()});
  for (NodeId v = 0; v < scan; ++v) {
    const std::uint64_t c = comp[v];
    if (pruned.adj[v].empty() || outer_part[c]) continue;
    // The degree sum counts each edge once per direction, which bounds the steps of a face walk. A
    // lone square sums to 8, and its outline takes 4 steps.
    degree[c] = saturating_add(degree[c], pruned.adj[v].size());
    if (!start[c] || lower_left(pruned.nodes[v], pruned.nodes[*start[c]])) start[c] = v;
  }
  std::vector<std::vector<std::uint64_t>> sources(parts);
  // Parts that pruning removed entirely have no start node and are skipped here.
  for (const NodeSource& ns : g->node_sources)
    if (ns.node < comp.size() && start[comp[ns.node]]) sources[comp[ns.node]].push_back(ns.polyline);

  PickedBoundary out;
  for (std::uint64_t c = 0; c < parts && out.islands.size() < kMaxIslands; ++c) {
    if (!start[c]) continue;
    const NodeId s = *start[c];
    if (s >= pruned.nodes.size()) continue;
    const Vec2 sp = pruned.nodes[s];
    // The cheap box test runs before the polygon test. Islands are checked against the outer loop
    // and the pick, not against each other, so a part nested in another island is listed as well.
    if (!box_contains(outer_box, sp) || outer->size() < 3 || !point_in_polygon(sp, *outer)) continue;
    auto loop = outside(pruned, s, saturating_add<std::size_t>(degree[c], 4));
    if (!loop || loop->size() < 3) continue;
    const double area = signed_area(*loop);
    if (!std::isfinite(area) || !(area > 0)) continue;
    const Bounds2 box = Bounds2::from_points(*loop);
    if (!box.is_valid() || !box_contains(outer_box, box.min) || !box_contains(outer_box, box.max)) continue;
    if (point_in_polygon(pick, *loop)) continue;
    // Each part is visited once, so its source list can be moved out.
    out.islands.push_back({std::move(*loop), sorted_unique(std::move(sources[c]))});
  }

  for (std::size_t k = 0; k < face->size(); ++k) {
    const NodeId a = (*face)[k];
    // The modulo adds the closing edge from the last node to the first. Spikes are walked both
    // ways and add their polyline twice, which the later sorted_unique removes.
    const NodeId b = (*face)[(k + 1) % face->size()];
    const auto it = g->edge_sources.find({std::min(a, b), std::max(a, b)});
    if (it != g->edge_sources.end()) out.sources.push_back(it->second);
  }
  out.sources = sorted_unique(std::move(out.sources));
  // Moved only now because the island tests above still read the outer loop.
  out.outer = std::move(*outer);
  return out;
}

std::optional<std::vector<Vec2>> enclosing_loop_gap(std::span<const std::vector<Vec2>> polylines, Vec2 pick,
                                                    double tol, double gap) {
  const auto g = build_gap(polylines, tol, gap);
  if (!g) return std::nullopt;
  const auto face = outer_face(*g, pick);
  if (!face) return std::nullopt;
  return points(*g, *face);
}

std::optional<std::vector<Vec2>> outline(std::span<const std::vector<Vec2>> polylines, double tol, double gap) {
  const auto g = build_gap(polylines, tol, gap);
  if (!g) return std::nullopt;
  const Graph pruned = prune(*g);
  const auto comp = components(pruned);
  std::optional<NodeId> start;
  std::size_t degree = 0;
  for (NodeId v = 0; v < pruned.adj.size(); ++v) {
    // Peeled nodes stay in the graph without edges and are parts of their own; skipping them keeps
    // them from counting as a second part.
    if (pruned.adj[v].empty()) continue;
    if (v >= comp.size() || v >= pruned.nodes.size()) return std::nullopt;
    if (start && comp[v] != comp[*start]) return std::nullopt;  // more than one part left
    degree = saturating_add(degree, pruned.adj[v].size());
    if (!start || lower_left(pruned.nodes[v], pruned.nodes[*start])) start = v;
  }
  if (!start) return std::nullopt;
  auto loop = outside(pruned, *start, saturating_add<std::size_t>(degree, 4));
  if (!loop || loop->size() <= 2 || !(signed_area(*loop) > 0)) return std::nullopt;
  return loop;
}

namespace {

// a + (b - a)·f for f in [0, 1], also where b - a overflows.
double lerp_safe(double a, double b, double f) {
  const double d = b - a;
  // With a = -1e308, b = 1.5e308 and f = 0.5 the difference overflows, while the weighted sum
  // gives 0.25e308.
  if (std::isfinite(d)) return a + d * f;
  return a * (1 - f) + b * f;
}

}  // namespace

std::optional<Vec2> interior_point(std::span<const Vec2> polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return std::nullopt;
  const Bounds2 box = Bounds2::from_points(polygon);
  if (!box.is_valid()) return std::nullopt;
  if (!(box.max.y > box.min.y)) return std::nullopt;

  // Coordinates may be near the ends of the number range: spans are
  // compared by their halves and crossings found without a difference of
  // two coordinates that could overflow.
  std::optional<Vec2> best;
  double best_half = 0.0;
  std::vector<double> xs;
  // The widest span over all five lines wins, and a tie keeps the earlier line. A square from 0 to
  // 4 gives crossings 0 and 4 at y = 2, so the point is (2, 2).
  for (const double f : {0.5, 0.381966, 0.618034, 0.25, 0.75}) {
    const double y = lerp_safe(box.min.y, box.max.y, f);
    xs.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const Vec2 a = polygon[k];
      const Vec2 b = polygon[(k + 1) % n];
      if ((a.y > y) == (b.y > y)) continue;
      const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (std::isfinite(x)) {
        xs.push_back(x);
        continue;
      }
      // Halving each term first keeps the height differences finite; the ratio is unchanged.
      const double t = (y * 0.5 - a.y * 0.5) / (b.y * 0.5 - a.y * 0.5);
      xs.push_back(lerp_safe(a.x, b.x, t));
    }
    std::sort(xs.begin(), xs.end(), total_less);
    // Sorted crossings pair up as entry and exit: 0, 1, 3, 4 gives the inside spans 0 to 1 and 3
    // to 4, and the gap between them is skipped.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double half = xs[k + 1] * 0.5 - xs[k] * 0.5;
      if (!std::isfinite(half) || (best && !(half > best_half))) continue;
      const double sum = xs[k] + xs[k + 1];
      best = Vec2{std::isfinite(sum) ? sum / 2 : xs[k] * 0.5 + xs[k + 1] * 0.5, y};
      best_half = half;
    }
  }
  // Spans of zero width give no point, since it would lie on the boundary.
  if (!best || !(best_half > 0)) return std::nullopt;
  return best;
}

}  // namespace kavrel::geom::region
