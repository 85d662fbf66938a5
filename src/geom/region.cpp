// The planar graph of boundary detection: pieces cut at their crossings (found
// through a coarse grid), points snapped to tolerance cells, loose ends
// bridged across small gaps; then peeling and numbering connected parts.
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

constexpr double kMinTol = 1e-12;
constexpr double kMeetSlack = 1e-9;  // how far past its ends a piece still meets another
constexpr double kSplitMerge = 1e-12;
constexpr std::int64_t kMaxGrid = 512;
constexpr std::int64_t kDenseCells = 4096;
constexpr std::int64_t kSparseSteps = 64;

// IEEE total order as an integer key: -NaN < -inf < … < -0 < +0 < … < +NaN.
struct Piece {
  Vec2 a;
  Vec2 b;
  std::uint64_t polyline;
  double length;  // |b - a|, kept for the parallel test
};

// The grid cells a piece is entered in: every sx-th column from x0 to x1 and
// every sy-th row from y0 to y1.
struct CellSpan {
  std::int32_t x0, x1, y0, y1, sx, sy;
  std::uint64_t columns() const noexcept { return static_cast<std::uint64_t>((x1 - x0) / sx + 1); }
  std::uint64_t rows() const noexcept { return static_cast<std::uint64_t>((y1 - y0) / sy + 1); }
  // Entered in every cell of its range.
  bool full() const noexcept { return sx == 1 && sy == 1; }
  template <class F>
  void each(F&& f) const {
    for (std::int32_t x = x0; x <= x1; x += sx)
      for (std::int32_t y = y0; y <= y1; y += sy) f(x, y);
  }
};

struct Split {
  std::uint32_t piece;
  double s;
};

// The usable pieces, or nothing when there are none or too many.
std::optional<std::vector<Piece>> collect_pieces(std::span<const std::vector<Vec2>> polylines, double t) {
  std::vector<Piece> pieces;
  std::size_t points = 0;
  for (const auto& pl : polylines) points += pl.size();
  pieces.reserve(std::min(points, kMaxPieces + 1));
  const bool finite_t = std::isfinite(t);
  for (std::size_t k = 0; k < polylines.size(); ++k) {
    const auto& pl = polylines[k];
    for (std::size_t i = 1; i < pl.size(); ++i) {
      const Vec2 a = pl[i - 1];
      const Vec2 b = pl[i];
      if (!a.is_finite() || !b.is_finite()) continue;
      const double length = (b - a).length();
      if (finite_t && length <= t) continue;
      // Once over the limit the call fails whatever follows, so stop reading.
      if (pieces.size() == kMaxPieces) return std::nullopt;
      pieces.push_back({a, b, k, length});
    }
  }
  if (pieces.empty()) return std::nullopt;
  return pieces;
}

// Every pair of pieces that share a grid cell is tested once;
// where they meet, each gets a split parameter. Nothing when there are too
// many pairs.
std::optional<std::vector<Split>> find_crossings(const std::vector<Piece>& pieces, const Bounds2& box) {
  const std::size_t count = pieces.size();
  const std::int64_t n = std::clamp<std::int64_t>(
      saturating_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(count)))), 1, kMaxGrid);
  const double width = box.is_valid() ? box.width() : 0.0;
  const double height = box.is_valid() ? box.height() : 0.0;
  const double cw = std::fmax(width / static_cast<double>(n), kMinTol);
  const double ch = std::fmax(height / static_cast<double>(n), kMinTol);
  auto index = [n](double v, double lo, double size) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(saturating_cast<std::int64_t>(std::floor((v - lo) / size)), 0, n - 1));
  };

  std::vector<CellSpan> spans;
  spans.reserve(count);
  std::uint64_t entries = 0;
  for (const Piece& p : pieces) {
    CellSpan s{};
    s.x0 = index(std::fmin(p.a.x, p.b.x), box.min.x, cw);
    s.x1 = index(std::fmax(p.a.x, p.b.x), box.min.x, cw);
    s.y0 = index(std::fmin(p.a.y, p.b.y), box.min.y, ch);
    s.y1 = index(std::fmax(p.a.y, p.b.y), box.min.y, ch);
    s.sx = 1;
    s.sy = 1;
    if (std::int64_t{s.x1 - s.x0 + 1} * (s.y1 - s.y0 + 1) > kDenseCells) {
      // A very long piece goes only into a lattice of its cells: bounded
      // memory, at the price of missing short pieces in the skipped cells.
      s.sx = std::max<std::int32_t>((s.x1 - s.x0) / kSparseSteps, 1);
      s.sy = std::max<std::int32_t>((s.y1 - s.y0) / kSparseSteps, 1);
    }
    entries += s.columns() * s.rows();
    if (entries > kMaxCellEntries) return std::nullopt;
    spans.push_back(s);
  }

  // The cell lists in one flat array, each list in piece order.
  const auto cells = static_cast<std::size_t>(n * n);
  std::vector<std::uint64_t> offsets(cells + 1, 0);
  for (const CellSpan& s : spans) s.each([&](std::int32_t x, std::int32_t y) { ++offsets[x * n + y + 1]; });
  for (std::size_t c = 1; c <= cells; ++c) offsets[c] += offsets[c - 1];
  auto cell_size = [&](std::int32_t x, std::int32_t y) {
    const auto c = static_cast<std::size_t>(x * n + y);
    return offsets[c + 1] - offsets[c];
  };
  // Pairs with a lattice piece are found by walking its cells (below); many
  // long pieces stacked over the same cells would keep that walk busy for
  // minutes.
  std::uint64_t scan = 0;
  for (const CellSpan& s : spans) {
    if (s.full()) continue;
    s.each([&](std::int32_t x, std::int32_t y) { scan += cell_size(x, y); });
    if (scan > kMaxLatticeScan) return std::nullopt;
  }
  std::vector<std::uint32_t> lists(entries);
  {
    std::vector<std::uint64_t> cursor(offsets.begin(), offsets.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      const auto piece = static_cast<std::uint32_t>(i);
      spans[i].each([&](std::int32_t x, std::int32_t y) { lists[cursor[x * n + y]++] = piece; });
    }
  }

  // Every unordered pair that shares a cell is tested once; the earlier
  // piece is the first of the test.
  std::vector<Split> splits;
  std::uint64_t pairs = 0;
  auto test = [&](std::uint32_t i, std::uint32_t j) {
    if (i > j) std::swap(i, j);
    if (++pairs > kMaxPairs) return false;
    const Piece& p1 = pieces[i];
    const Piece& p2 = pieces[j];
    const Vec2 d1 = p1.b - p1.a;
    const Vec2 d2 = p2.b - p2.a;
    const double den = d1.cross(d2);
    if (std::fabs(den) < std::max(p1.length * p2.length, kDivTol) * kParallelRel) return true;
    const Vec2 w = p2.a - p1.a;
    const double u = w.cross(d2) / den;
    const double v = w.cross(d1) / den;
    if (!(u >= -kMeetSlack && u <= 1.0 + kMeetSlack && v >= -kMeetSlack && v <= 1.0 + kMeetSlack)) return true;
    const Vec2 meet = p1.a + d1 * u;
    auto param = [&meet](Vec2 a, Vec2 d) {
      const double len2 = d.dot(d);
      if (len2 <= kLenSqTol) return 0.0;
      return std::clamp((meet - a).dot(d) / len2, 0.0, 1.0);
    };
    splits.push_back({i, param(p1.a, d1)});
    splits.push_back({j, param(p2.a, d2)});
    return true;
  };

  // Two pieces entered in their full cell rectangles first share the cell
  // (larger x0, larger y0), so each such pair is taken up only there: one
  // of them starts in both the cell's column and row, or one starts in the
  // column and the other in the row. This keeps the work in proportion to
  // the pairs even when long pieces share many cells.
  std::vector<std::uint32_t> full, corner, column, row;
  for (std::int32_t x = 0; x < n; ++x) {
    for (std::int32_t y = 0; y < n; ++y) {
      const auto c = static_cast<std::size_t>(x * n + y);
      full.clear();
      corner.clear();
      column.clear();
      row.clear();
      for (std::uint64_t e = offsets[c]; e < offsets[c + 1]; ++e) {
        const std::uint32_t i = lists[e];
        const CellSpan& s = spans[i];
        if (!s.full()) continue;
        const bool in_column = s.x0 == x;
        const bool in_row = s.y0 == y;
        if (in_column && in_row) {
          corner.push_back(i);
          continue;
        }
        full.push_back(i);
        if (in_column) column.push_back(i);
        if (in_row) row.push_back(i);
      }
      for (std::size_t k = 0; k < corner.size(); ++k) {
        for (std::size_t m = k + 1; m < corner.size(); ++m)
          if (!test(corner[k], corner[m])) return std::nullopt;
        for (const std::uint32_t j : full)
          if (!test(corner[k], j)) return std::nullopt;
      }
      for (const std::uint32_t i : column)
        for (const std::uint32_t j : row)
          if (!test(i, j)) return std::nullopt;
    }
  }

  // A lattice piece meets every piece of its cells, once by a mark; a pair
  // of lattice pieces is taken up by the earlier one.
  std::vector<std::uint32_t> mark(count, std::numeric_limits<std::uint32_t>::max());
  for (std::size_t i = 0; i < count; ++i) {
    if (spans[i].full()) continue;
    const auto pi = static_cast<std::uint32_t>(i);
    bool over = false;
    spans[i].each([&](std::int32_t x, std::int32_t y) {
      const auto c = static_cast<std::size_t>(x * n + y);
      for (std::uint64_t e = offsets[c]; e < offsets[c + 1] && !over; ++e) {
        const std::uint32_t j = lists[e];
        if (j == pi || mark[j] == pi || (!spans[j].full() && j < pi)) continue;
        mark[j] = pi;
        over = !test(pi, j);
      }
    });
    if (over) return std::nullopt;
  }
  return splits;
}

// Open-addressing map from a pair of 64-bit words to a 32-bit value: the snap
// keys and the edge set of one build, without a node allocation per entry.
class PairMap {
 public:
  explicit PairMap(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_.resize(cap);
  }

  // The value stored under (a, b), or `value` newly stored there; the flag
  // tells which.
  std::pair<std::uint32_t, bool> try_emplace(std::uint64_t a, std::uint64_t b, std::uint32_t value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    Slot* slot = find(a, b);
    if (slot->value != kFree) return {slot->value, false};
    *slot = {a, b, value};
    ++size_;
    return {value, true};
  }

 private:
  static constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint64_t a = 0, b = 0;
    std::uint32_t value = kFree;
  };

  Slot* find(std::uint64_t a, std::uint64_t b) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = EdgeKeyHash{}({a, b}) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.value == kFree || (s.a == a && s.b == b)) return &s;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.value != kFree) *find(s.a, s.b) = s;
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// The set of edges added so far, keyed by (smaller id, larger id) packed
// into one word; ids stay below 2^32 (at most two per piece and cut).
class EdgeSet {
 public:
  explicit EdgeSet(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_.assign(cap, kFree);
  }

  // True when the edge was not there yet.
  bool insert(NodeId p, NodeId q) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t key = std::min(p, q) << 32 | std::max(p, q);
    std::uint64_t& slot = find(key);
    if (slot == key) return false;
    slot = key;
    ++size_;
    return true;
  }

 private:
  static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t& find(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = EdgeKeyHash{}({key, 0}) & mask;; i = (i + 1) & mask)
      if (slots_[i] == kFree || slots_[i] == key) return slots_[i];
  }

  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, kFree);
    old.swap(slots_);
    for (const std::uint64_t k : old)
      if (k != kFree) find(k) = k;
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

// The graph from the cut pieces. Points merge exactly when they fall
// into the same tolerance cell of the snap grid.
Graph build(const std::vector<Piece>& pieces, std::vector<Split> splits, const Bounds2& box, double t) {
  Graph g;
  // Sized for two new nodes per piece; grows when cuts add more.
  PairMap keys(pieces.size() * 2);
  auto snap = [&](Vec2 p) -> NodeId {
    // Saturating: a zero tolerance over far coordinates must not overflow.
    const auto kx = saturating_round<std::int64_t>((p.x - box.min.x) / t);
    const auto ky = saturating_round<std::int64_t>((p.y - box.min.y) / t);
    const auto [id, added] = keys.try_emplace(static_cast<std::uint64_t>(kx), static_cast<std::uint64_t>(ky),
                                              static_cast<std::uint32_t>(g.nodes.size()));
    if (added) g.nodes.push_back(p);
    return id;
  };

  // The extra split parameters grouped by piece.
  std::vector<std::uint32_t> start(pieces.size() + 1, 0);
  for (const Split& s : splits) ++start[s.piece + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<double> params(splits.size());
  {
    std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
    for (const Split& s : splits) params[cursor[s.piece]++] = s.s;
  }
  splits.clear();
  splits.shrink_to_fit();

  // Edges in the order they are first added, with their source.
  struct Edge {
    NodeId p, q;
    std::uint64_t polyline;
  };
  std::vector<Edge> edges;
  edges.reserve(pieces.size());
  EdgeSet edge_set(pieces.size() * 2);

  g.node_sources.reserve(pieces.size());
  std::vector<double> list;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& pc = pieces[i];
    list.assign({0.0, 1.0});
    list.insert(list.end(), params.begin() + start[i], params.begin() + start[i + 1]);
    if (list.size() > 2) std::sort(list.begin(), list.end(), total_less);
    std::size_t kept = 1;
    for (std::size_t k = 1; k < list.size(); ++k) {
      if (std::fabs(list[k] - list[kept - 1]) <= kSplitMerge) continue;
      list[kept++] = list[k];
    }
    list.resize(kept);

    const NodeId first = snap(pc.a);
    g.node_sources.push_back({first, pc.polyline});
    const Vec2 d = pc.b - pc.a;
    // a + 0·d is a itself unless d overflowed.
    NodeId p = list[0] == 0.0 && d.is_finite() ? first : snap(pc.a + d * list[0]);
    for (std::size_t k = 1; k < list.size(); ++k) {
      const NodeId q = snap(pc.a + d * list[k]);
      if (p != q && edge_set.insert(p, q)) edges.push_back({p, q, pc.polyline});
      p = q;
    }
  }

  // Neighbour lists in edge order, each allocated once.
  std::vector<std::uint32_t> degree(g.nodes.size(), 0);
  for (const Edge& e : edges) {
    ++degree[e.p];
    ++degree[e.q];
  }
  g.adj.resize(g.nodes.size());
  for (std::size_t v = 0; v < g.adj.size(); ++v) g.adj[v].reserve(degree[v]);
  g.edge_sources.reserve(edges.size());
  for (const Edge& e : edges) {
    g.adj[e.p].push_back(e.q);
    g.adj[e.q].push_back(e.p);
    g.edge_sources.emplace(EdgeKey{std::min(e.p, e.q), std::max(e.p, e.q)}, e.polyline);
  }
  return g;
}

// Each loose end is joined to the nearest other loose end within the
// gap, found by a sweep over x.
void bridge(Graph& g, double gap) {
  struct End {
    NodeId node;
    Vec2 pos;
  };
  std::vector<End> ends;
  for (NodeId id = 0; id < g.adj.size() && ends.size() < kMaxLooseEnds; ++id)
    if (g.adj[id].size() == 1) ends.push_back({id, g.nodes[id]});
  std::stable_sort(ends.begin(), ends.end(), [](const End& l, const End& r) { return total_less(l.pos.x, r.pos.x); });

  std::vector<bool> free(ends.size(), true);
  std::uint64_t budget = kBridgeBudget;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    if (!free[e]) continue;
    const End& end = ends[e];
    const double lo = end.pos.x - gap;
    const double hi = end.pos.x + gap;
    const auto from = std::partition_point(ends.begin(), ends.end(),
                                           [lo](const End& c) { return total_less(c.pos.x, lo); });
    const NodeId neighbour = g.adj[end.node][0];
    std::optional<std::size_t> partner;
    double best = 0;
    for (auto c = static_cast<std::size_t>(from - ends.begin()); c < ends.size() && ends[c].pos.x <= hi; ++c) {
      if (budget == 0) break;
      --budget;
      if (c == e || !free[c] || ends[c].node == neighbour) continue;
      // |dy| bounds the distance from below: most candidates of a crowded
      // column are ruled out without the square root.
      const Vec2 diff = end.pos - ends[c].pos;
      if (std::fabs(diff.y) > gap) continue;
      const double d = diff.length();
      if (d <= gap && (!partner || d < best)) {
        partner = c;
        best = d;
      }
    }
    if (!partner) continue;
    const NodeId f = ends[*partner].node;
    const auto src = g.edge_sources.find({std::min(end.node, neighbour), std::max(end.node, neighbour)});
    g.adj[end.node].push_back(f);
    g.adj[f].push_back(end.node);
    if (src != g.edge_sources.end()) g.edge_sources[{std::min(end.node, f), std::max(end.node, f)}] = src->second;
    free[e] = false;
    free[*partner] = false;
  }
}

}  // namespace

std::optional<Graph> build_gap(std::span<const std::vector<Vec2>> polylines, double tol, double gap) {
  const double t = std::fmax(tol, kMinTol);
  auto pieces = collect_pieces(polylines, t);
  if (!pieces) return std::nullopt;
  Bounds2 box;
  for (const Piece& p : *pieces) {
    box.extend(p.a);
    box.extend(p.b);
  }
  auto splits = find_crossings(*pieces, box);
  if (!splits) return std::nullopt;
  Graph g = build(*pieces, std::move(*splits), box, t);
  if (gap > tol && std::isfinite(gap)) bridge(g, gap);
  return g;
}

Graph prune(const Graph& graph) {
  Graph out;
  out.nodes = graph.nodes;
  out.adj = graph.adj;
  auto& adj = out.adj;
  std::vector<NodeId> stack;
  for (NodeId id = 0; id < adj.size(); ++id)
    if (adj[id].size() == 1) stack.push_back(id);
  while (!stack.empty()) {
    const NodeId v = stack.back();
    stack.pop_back();
    if (adj[v].size() != 1) continue;
    const NodeId m = adj[v][0];
    adj[v].clear();
    if (m >= adj.size()) continue;
    std::erase(adj[m], v);
    if (adj[m].size() == 1) stack.push_back(m);
  }
  return out;
}

std::vector<std::uint64_t> components(const Graph& graph) {
  constexpr auto kUnset = std::numeric_limits<std::uint64_t>::max();
  const std::size_t count = graph.nodes.size();
  std::vector<std::uint64_t> comp(count, kUnset);
  std::vector<NodeId> stack;
  std::uint64_t next = 0;
  for (NodeId root = 0; root < count; ++root) {
    if (comp[root] != kUnset) continue;
    comp[root] = next;
    stack.push_back(root);
    while (!stack.empty()) {
      const NodeId v = stack.back();
      stack.pop_back();
      if (v >= graph.adj.size()) continue;
      for (const NodeId m : graph.adj[v]) {
        if (m >= count || comp[m] != kUnset) continue;
        comp[m] = next;
        stack.push_back(m);
      }
    }
    ++next;
  }
  return comp;
}

}  // namespace kavrel::geom::region
