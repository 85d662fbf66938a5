// The spatial index: per-chunk R-trees (Boost.Geometry, bulk-loaded), the
// reuse of unchanged chunks' trees between successive indexes of a space,
// the map of which chunks lie where, and the process-wide cache of the last
// few indexes.
//
// [SECTION] Kept boxes and grids
// [SECTION] The chunk map
// [SECTION] Measuring a chunk
// [SECTION] Context
// [SECTION] Queries
// [SECTION] Building and the cache
#include "engine/select/spatial.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "base/memory.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/extents.hpp"
#include "doc/shapes.hpp"
#include "engine/select/hit_draw.hpp"

namespace kavrel::engine::spatial {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// [SECTION] Kept boxes and grids

// Boxes are kept in single precision, each edge rounded outward, so the
// tree takes half the memory and still holds every box it was given: a
// window that touches an entity's box touches its kept box too.
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
// What a tree element carries beside its box, so that a window that holds
// many objects is answered without touching the entity records.
// The handle is split in halves so that an element packs to 28 bytes.
struct Payload {
  std::uint32_t handle_lo = 0, handle_hi = 0;
  std::uint32_t pos : 30 = 0;  // in the chunk (chunks are far smaller)
  std::uint32_t shown : 2 = 0;  // 1: visible by its own flag and its layer; 2: an unbounded entry

  Payload() = default;
  Payload(std::uint64_t handle, std::uint32_t at, std::uint32_t show) noexcept
      : handle_lo(static_cast<std::uint32_t>(handle)),
        handle_hi(static_cast<std::uint32_t>(handle >> 32)),
        pos(std::min<std::uint32_t>(at, (1u << 30) - 1)),
        shown(show) {}
  std::uint64_t handle() const noexcept { return std::uint64_t{handle_hi} << 32 | handle_lo; }
  bool operator==(const Payload&) const = default;
};
using Value = std::pair<BBox, Payload>;
static_assert(sizeof(Value) == 28);
using Tree = bgi::rtree<Value, bgi::rstar<16>>;

// About square cells laid over an envelope. A coordinate's cell is monotone
// along each axis (clamped at the ends, NaN in the first), so a box that
// meets a window has a cell range that meets the window's.
class CellGrid {
 public:
  struct Range {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::uint64_t cells() const noexcept { return std::uint64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
  };

  // At most `cells` cells over the envelope; none when the envelope is not
  // finite or no grid of two cells or more fits.
  static std::optional<CellGrid> over(const geom::Bounds2& envelope, std::uint64_t cells);

  std::uint64_t size() const noexcept { return std::uint64_t{nx_} * ny_; }
  std::uint64_t at(std::uint32_t cx, std::uint32_t cy) const noexcept { return std::uint64_t{cy} * nx_ + cx; }
  std::uint64_t at(geom::Vec2 p) const noexcept {
    return at(cell(p.x, origin_.x, inv_x_, nx_), cell(p.y, origin_.y, inv_y_, ny_));
  }
  Range range(double x0, double y0, double x1, double y1) const noexcept {
    return {cell(x0, origin_.x, inv_x_, nx_), cell(x1, origin_.x, inv_x_, nx_), cell(y0, origin_.y, inv_y_, ny_),
            cell(y1, origin_.y, inv_y_, ny_)};
  }
  Range range(const geom::Bounds2& b) const noexcept { return range(b.min.x, b.min.y, b.max.x, b.max.y); }

 private:
  // Truncating a positive value is its floor, without the library call.
  static std::uint32_t cell(double x, double origin, double inv, std::uint32_t n) noexcept {
    if (n <= 1) return 0;
    const double v = (x - origin) * inv;
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<std::uint32_t>(v);
  }

  geom::Vec2 origin_;
  double inv_x_ = 0, inv_y_ = 0;  // cells per unit; 0 along an axis of one cell
  std::uint32_t nx_ = 1, ny_ = 1;
};

std::optional<CellGrid> CellGrid::over(const geom::Bounds2& envelope, std::uint64_t cells) {
  if (!envelope.is_valid() || cells == 0) return std::nullopt;
  const double w = envelope.width(), h = envelope.height();
  if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  // Cells about square: the sides follow the envelope's proportions.
  double fx = 1, fy = 1;
  if (w > 0 && h > 0) {
    fx = std::sqrt(static_cast<double>(cells) * w / h);
    fy = static_cast<double>(cells) / std::max(fx, 1.0);
  } else if (w > 0) {
    fx = static_cast<double>(cells);
  } else if (h > 0) {
    fy = static_cast<double>(cells);
  }
  const auto side = [&](double f) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(f), 1.0, static_cast<double>(cells)));
  };
  CellGrid g;
  g.nx_ = side(fx);
  g.ny_ = side(fy);
  if (std::uint64_t{g.nx_} * g.ny_ > cells) {
    g.ny_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, cells / g.nx_));
  }
  g.inv_x_ = g.nx_ > 1 ? static_cast<double>(g.nx_) / w : 0.0;
  g.inv_y_ = g.ny_ > 1 ? static_cast<double>(g.ny_) / h : 0.0;
  if (!std::isfinite(g.inv_x_) || !std::isfinite(g.inv_y_)) return std::nullopt;
  if (g.size() <= 1) return std::nullopt;
  g.origin_ = envelope.min;
  return g;
}

inline bool has_nan(const BBox& b) noexcept {
  return std::isnan(b.min_corner().get<0>()) || std::isnan(b.min_corner().get<1>()) ||
         std::isnan(b.max_corner().get<0>()) || std::isnan(b.max_corner().get<1>());
}

inline CellGrid::Range range_of(const CellGrid& g, const BBox& b) noexcept {
  return g.range(b.min_corner().get<0>(), b.min_corner().get<1>(), b.max_corner().get<0>(), b.max_corner().get<1>());
}

// Where in its chunk's envelope the boxes lie, one bit per cell of a grid
// laid over the envelope: a window over cells that hold no box skips the
// tree. It pays in a chunk whose entities are scattered over the whole
// drawing (drawn in no spatial order), where every envelope holds every
// point and each small window would otherwise walk every chunk's tree.
class Occupancy {
 public:
  // About this many cells per box; the grid stays below kMaxCells.
  static constexpr std::uint64_t kCellsPerBox = 16;
  static constexpr std::uint64_t kMaxCells = 1u << 16;
  // A box over more cells than this marks the whole grid (the filter is
  // then off for the chunk), which bounds the cost of building it.
  static constexpr std::uint64_t kMaxBoxCells = 1024;
  // A window over more cells than this is not looked up (it would cost
  // more than the tree it saves).
  static constexpr std::uint64_t kMaxWindowCells = 64;

  Occupancy() = default;
  Occupancy(const geom::Bounds2& envelope, std::span<const Value> values);

  // False only when no box of the chunk can touch the window.
  bool may_touch(const geom::Bounds2& w) const noexcept;
  // Asks for the grid word of the window's first cell.
  void prefetch(const geom::Bounds2& w) const noexcept {
    if (bits_.empty()) return;
    prefetch_line(&bits_[grid_.at(w.min) / 64]);
  }

 private:
  void set(std::uint64_t i) noexcept { bits_[i / 64] |= std::uint64_t{1} << (i % 64); }
  bool get(std::uint64_t i) const noexcept { return (bits_[i / 64] >> (i % 64)) & 1u; }

  CellGrid grid_;
  std::vector<std::uint64_t> bits_;  // empty: no grid, every cell counts as taken
};

Occupancy::Occupancy(const geom::Bounds2& envelope, std::span<const Value> values) {
  if (values.empty()) return;
  const auto grid = CellGrid::over(envelope, std::min<std::uint64_t>(kMaxCells, kCellsPerBox * values.size()));
  if (!grid) return;
  grid_ = *grid;
  bits_.assign((grid_.size() + 63) / 64, 0);
  for (const Value& v : values) {
    if (has_nan(v.first)) {
      bits_.clear();
      return;
    }
    const CellGrid::Range r = range_of(grid_, v.first);
    if (r.cells() > kMaxBoxCells) {
      bits_.clear();
      return;
    }
    for (std::uint32_t cy = r.y0; cy <= r.y1; ++cy) {
      for (std::uint32_t cx = r.x0; cx <= r.x1; ++cx) set(grid_.at(cx, cy));
    }
  }
}

bool Occupancy::may_touch(const geom::Bounds2& w) const noexcept {
  if (bits_.empty()) return true;
  const CellGrid::Range r = grid_.range(w);
  if (r.x0 > r.x1 || r.y0 > r.y1) return true;  // a reversed window: leave it to the tree
  if (r.cells() > kMaxWindowCells) return true;
  for (std::uint32_t cy = r.y0; cy <= r.y1; ++cy) {
    for (std::uint32_t cx = r.x0; cx <= r.x1; ++cx) {
      if (get(grid_.at(cx, cy))) return true;
    }
  }
  return false;
}

struct ChunkTree {
  // Box centres taken evenly through the chunk in draw order: where most
  // of the space's objects lie, so one object far off does not spread the
  // chunk map's cells over empty space.
  static constexpr std::size_t kSamples = 16;

  Tree tree;
  Occupancy occupancy;
  std::vector<geom::Vec2> sample;
};

// [SECTION] The chunk map

// Per cell of a grid over the whole space, the chunks holding a box that
// meets the cell, by slot (a chunk's position when the map was laid). Only
// small windows look it up; it holds no chunk, so an old map keeps nothing
// of an edited drawing alive.
struct ChunkMap {
  // Spaces of fewer chunks walk them all.
  static constexpr std::size_t kMinChunks = 8;
  // About one cell per this many entities; a cell then lists the few chunks
  // near it even when every chunk spans the whole space.
  static constexpr std::uint64_t kEntitiesPerCell = 8;
  static constexpr std::uint64_t kMaxCells = 1u << 22;
  // Cells a chunk's boxes may be listed in, beyond which the chunk is
  // listed as everywhere (its large boxes would cost more than they save).
  static constexpr std::uint64_t kCellsPerBox = 16;
  static constexpr std::uint64_t kCellsPerChunk = 4096;
  // Laid only where a point lies in at least this many chunks' envelopes
  // on average: chunks drawn in spatial order are told apart by their
  // envelopes alone.
  static constexpr double kMinOverlap = 8;
  // A window over more cells than this walks every chunk instead.
  static constexpr std::uint64_t kMaxWindowCells = 64;
  // Chunks measured since the map was laid are asked always; past this
  // many (plus one in eight of the chunks) the map is laid anew.
  static constexpr std::size_t kMaxUnmapped = 16;

  CellGrid grid;
  // What the grid was laid over (where most objects lie): a map laid again
  // keeps the grid while that stays near this and the space near this many
  // entities.
  geom::Bounds2 envelope;
  std::uint64_t entities = 0;
  std::uint32_t slot_count = 0;
  // Per cell, where its slots start in `slots`; one more at the end.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> slots;
  // Slots of the chunks not listed by cell (a box over too many cells, or
  // one with no number for an edge): every lookup asks them.
  std::vector<std::uint32_t> everywhere;
};

namespace {

class MapBuilder {
 public:
  // Room for about `pairs` listings: only what is filled is ever touched.
  MapBuilder(const CellGrid& grid, std::size_t pairs) : grid_(grid) { pairs_.reserve(pairs); }

  // The cells of a chunk's kept boxes, read from its tree. Boxes near each
  // other in the tree share cells: a few cells lately listed are not
  // listed again (a repeat left over costs a little room, nothing else).
  void add_chunk(std::uint32_t slot, const ChunkIx& ix) {
    const std::size_t start = pairs_.size();
    const std::uint64_t budget = ChunkMap::kCellsPerBox * ix.count + ChunkMap::kCellsPerChunk;
    std::uint64_t spent = 0;
    std::array<std::uint32_t, 64> recent;
    recent.fill(kNoPos);
    for (const Value& v : ix.tree->tree) {
      const CellGrid::Range r = has_nan(v.first) ? CellGrid::Range{} : range_of(grid_, v.first);
      spent += r.cells();
      if (has_nan(v.first) || spent > budget) {
        pairs_.resize(start);
        everywhere_.push_back(slot);
        return;
      }
      for (std::uint32_t cy = r.y0; cy <= r.y1; ++cy) {
        for (std::uint32_t cx = r.x0; cx <= r.x1; ++cx) {
          const auto c = static_cast<std::uint32_t>(grid_.at(cx, cy));
          std::uint32_t& seen = recent[(c ^ (c >> 6) ^ (c >> 12)) % recent.size()];
          if (seen == c) continue;
          seen = c;
          pairs_.push_back({c, slot});
        }
      }
    }
  }
  // None when the lists would not fit 32-bit offsets.
  std::shared_ptr<const ChunkMap> finish(const geom::Bounds2& envelope, std::uint64_t entities,
                                         std::uint32_t slot_count) {
    if (pairs_.size() >= kNoPos) return nullptr;
    auto map = std::make_shared<ChunkMap>();
    map->grid = grid_;
    map->envelope = envelope;
    map->entities = entities;
    map->slot_count = slot_count;
    // Counted per cell, then placed: each cell's start moves up as it
    // fills and is moved back after.
    map->first.assign(grid_.size() + 1, 0);
    for (const Pair& p : pairs_) ++map->first[p.cell + 1];
    for (std::size_t i = 1; i < map->first.size(); ++i) map->first[i] += map->first[i - 1];
    map->slots.resize(pairs_.size());
    for (const Pair& p : pairs_) map->slots[map->first[p.cell]++] = p.slot;
    for (std::size_t i = map->first.size() - 1; i > 0; --i) map->first[i] = map->first[i - 1];
    map->first[0] = 0;
    map->everywhere = std::move(everywhere_);
    return map;
  }

  // The old map's listings whose chunks still stand (by their positions
  // now) and this builder's, cell by cell: one pass over the old lists.
  std::shared_ptr<const ChunkMap> finish_over(const ChunkMap& old, std::span<const std::uint32_t> pos_now,
                                              std::uint32_t slot_count) {
    const std::shared_ptr<const ChunkMap> added = finish(old.envelope, old.entities, slot_count);
    if (!added) return nullptr;
    const auto now = [&](std::uint32_t s) { return s < pos_now.size() ? pos_now[s] : kNoPos; };
    auto map = std::make_shared<ChunkMap>();
    map->grid = old.grid;
    map->envelope = old.envelope;
    map->entities = old.entities;
    map->slot_count = slot_count;
    map->first.resize(old.first.size());
    map->slots.reserve(old.slots.size() + added->slots.size());
    for (std::size_t c = 0; c + 1 < old.first.size(); ++c) {
      if (map->slots.size() >= kNoPos) return nullptr;
      map->first[c] = static_cast<std::uint32_t>(map->slots.size());
      for (std::uint32_t i = old.first[c]; i < old.first[c + 1]; ++i) {
        if (const std::uint32_t p = now(old.slots[i]); p != kNoPos) map->slots.push_back(p);
      }
      map->slots.insert(map->slots.end(), added->slots.begin() + added->first[c],
                        added->slots.begin() + added->first[c + 1]);
    }
    if (map->slots.size() >= kNoPos) return nullptr;
    map->first.back() = static_cast<std::uint32_t>(map->slots.size());
    for (const std::uint32_t s : old.everywhere) {
      if (const std::uint32_t p = now(s); p != kNoPos) map->everywhere.push_back(p);
    }
    map->everywhere.insert(map->everywhere.end(), added->everywhere.begin(), added->everywhere.end());
    return map;
  }

 private:
  struct Pair {
    std::uint32_t cell, slot;
  };
  CellGrid grid_;
  std::vector<Pair> pairs_;
  std::vector<std::uint32_t> everywhere_;
};

}  // namespace

// [SECTION] Measuring a chunk

// How many chunks ahead of the one visited its index record, and then the
// grid word under the window, are asked for.
constexpr std::size_t kFetchRecord = 8, kFetchGrid = 4;

ChunkIx::ChunkIx() = default;
ChunkIx::~ChunkIx() = default;

namespace {

std::atomic<std::uint32_t> g_next_id{1};

std::uint32_t sat32(std::uint64_t v) noexcept { return v >= kNoPos ? kNoPos : static_cast<std::uint32_t>(v); }

// Edges kept in single precision: the largest float at or below v and the
// smallest at or above it. Past the float range both give the range's end,
// so the two maps stay monotone and down(v) <= up(v): a box and a window
// mapped so still meet whenever the originals do.
constexpr float kFloatMax = std::numeric_limits<float>::max();
float float_down(double v) noexcept {
  if (v >= kFloatMax) return kFloatMax;
  if (v <= -kFloatMax) return -kFloatMax;
  const float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -kFloatMax) : f;
}
float float_up(double v) noexcept {
  if (v >= kFloatMax) return kFloatMax;
  if (v <= -kFloatMax) return -kFloatMax;
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, kFloatMax) : f;
}

BBox outward(const geom::Bounds2& b) noexcept {
  return BBox(BPoint(float_down(b.min.x), float_down(b.min.y)), BPoint(float_up(b.max.x), float_up(b.max.y)));
}

// A box that holds the one kept: an edge at the end of the float range
// stands for anything beyond it.
double read_min(float v) noexcept {
  return v <= -kFloatMax ? -std::numeric_limits<double>::infinity() : static_cast<double>(v);
}
double read_max(float v) noexcept {
  return v >= kFloatMax ? std::numeric_limits<double>::infinity() : static_cast<double>(v);
}

geom::Bounds2 to_bounds(const BBox& b) {
  return {{read_min(b.min_corner().get<0>()), read_min(b.min_corner().get<1>())},
          {read_max(b.max_corner().get<0>()), read_max(b.max_corner().get<1>())}};
}

bool overlaps(const geom::Bounds2& a, const geom::Bounds2& b) noexcept {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

bool is_unbounded(const doc::Entity& e) noexcept {
  const doc::KindId k = e.kind.id();
  return k == doc::KindId::Ray || k == doc::KindId::XLine;
}

bool is_planar_curve(const doc::Entity& e) noexcept {
  const doc::KindId k = e.kind.id();
  return k == doc::KindId::Circle || k == doc::KindId::Arc || k == doc::KindId::LwPolyline;
}

bool is_flat(const doc::Entity& e) noexcept {
  const geom::Vec3& n = e.common.extrusion();
  return n.x == 0 && n.y == 0 && n.z == 1;
}

std::shared_ptr<const ChunkIx> measure(const doc::Drawing& drawing, const Cow<doc::Chunk>& chunk,
                                       const doc::LayerLookup& layers, doc::extents::BlockCache& cache) {
  auto ix = std::make_shared<ChunkIx>();
  ix->chunk = chunk;
  ix->id = g_next_id.fetch_add(1, std::memory_order_relaxed);
  const auto& entities = chunk->entities();
  ix->count = sat32(entities.size());
  std::vector<Value> values;
  values.reserve(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const doc::Entity& e = *entities[i];
    if (is_unbounded(e)) ix->unbounded.push_back(sat32(i));
    // Found by what is drawn: text runs past the extents' estimate.
    const geom::Bounds2 b = select::detail::drawn_bounds(drawing, e, doc::extents::entity_bounds(drawing, e, 0, cache));
    if (is_planar_curve(e) && (!is_flat(e) || !b.is_valid())) {
      ix->off_plane.push_back(sat32(i));
    } else if (const auto* arc = e.kind.get_if<doc::Arc>(); arc != nullptr && arc->center.xy().is_finite()) {
      ix->arc_centres.emplace_back(arc->center.xy(), sat32(i));
    }
    if (!b.is_valid()) continue;
    ix->envelope.extend_finite(b.min);
    ix->envelope.extend_finite(b.max);
    const doc::Layer* layer = layers.find(e.common.layer);
    const bool shown = e.common.visible && (layer == nullptr || (layer->on && !layer->frozen));
    values.emplace_back(outward(b), Payload{e.handle.value, sat32(i), shown ? 1u : 0u});
  }
  std::stable_sort(ix->arc_centres.begin(), ix->arc_centres.end(),
                   [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
  auto tree = std::make_unique<ChunkTree>();
  tree->occupancy = Occupancy(ix->envelope, values);
  const std::size_t samples = std::min(values.size(), ChunkTree::kSamples);
  tree->sample.reserve(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    const BBox& b = values[k * values.size() / samples].first;
    tree->sample.push_back({(double{b.min_corner().get<0>()} + b.max_corner().get<0>()) / 2,
                            (double{b.min_corner().get<1>()} + b.max_corner().get<1>()) / 2});
  }
  tree->tree = Tree(values.begin(), values.end());  // one-pass packing
  ix->tree = std::move(tree);
  return ix;
}

Context context_of(const doc::Drawing& drawing) {
  Context c;
  c.blocks = drawing.blocks.ptr();
  c.dim_styles = drawing.dim_styles.ptr();
  c.layers = drawing.layers.ptr();
  c.text_styles = drawing.text_styles.ptr();
  c.table_styles = drawing.table_styles.ptr();
  c.dimscale = dimscale_of(drawing);
  c.point_size = select::detail::point_size(drawing);
  c.attmode = select::detail::attmode(drawing);
  const auto [factor, all] = anno_key(drawing);
  c.anno_factor = factor;
  c.anno_all_visible = all;
  return c;
}

bool same_bits(double a, double b) noexcept { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Block definitions compare by identity: an edited definition is a new
// shared Block, even under the same name.
bool same_blocks(const doc::BlockMap& a, const doc::BlockMap& b) {
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.get() != j->second.get()) return false;
  }
  return true;
}

// Only what visibility reads: a new colour or linetype changes no box.
bool same_layer_visibility(const Cow<std::vector<doc::Layer>>& held, const Cow<std::vector<doc::Layer>>& now) {
  if (held.get() == now.get()) return true;
  if (!held || !now || held->size() != now->size()) return false;
  for (std::size_t i = 0; i < held->size(); ++i) {
    const doc::Layer& a = (*held)[i];
    const doc::Layer& b = (*now)[i];
    if (a.name != b.name || a.on != b.on || a.frozen != b.frozen) return false;
  }
  return true;
}

template <class T>
bool same_value(const Cow<T>& held, const Cow<T>& now) {
  return held.get() == now.get() || (held && now && *held == *now);
}

// Two indexes are of the same space state when every chunk is the very same
// shared chunk.
bool same_store(const doc::EntityStore& a, const doc::EntityStore& b) {
  if (a.size() != b.size() || a.chunks().size() != b.chunks().size()) return false;
  for (std::size_t i = 0; i < a.chunks().size(); ++i) {
    if (a.chunks()[i].get() != b.chunks()[i].get()) return false;
  }
  return true;
}

struct Cache {
  std::mutex mutex;
  std::vector<IndexRef> entries;  // least recently used first
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

// [SECTION] Context

std::pair<double, bool> anno_key(const doc::Drawing& drawing) {
  const double factor = doc::anno_factor(drawing.current_anno_scale());
  bool all = true;
  if (const doc::HVal* v = drawing.header->get("ANNOALLVISIBLE")) {
    if (const auto i = v->as_i64(); i && *i == 0) all = false;
  }
  return {factor, all};
}

double dimscale_of(const doc::Drawing& drawing) {
  const doc::HVal* v = drawing.header->get("DIMSCALE");
  if (v == nullptr) return 1.0;
  std::optional<double> x;
  if (const auto* i = v->if_int()) x = static_cast<double>(*i);
  if (const auto* r = v->if_real()) x = *r;
  if (const auto* s = v->if_str()) x = parse_real(trim_white_space(*s));
  return x && std::isfinite(*x) ? *x : 1.0;
}

bool SpatialIndex::same_context(const doc::Drawing& drawing) const {
  if (!context.blocks || !same_blocks(*context.blocks, *drawing.blocks)) return false;
  if (!same_bits(dimscale_of(drawing), context.dimscale)) return false;
  if (!same_bits(select::detail::point_size(drawing), context.point_size)) return false;
  if (select::detail::attmode(drawing) != context.attmode) return false;
  if (!same_value(context.dim_styles, drawing.dim_styles.ptr())) return false;
  const auto [factor, all] = anno_key(drawing);
  if (!same_bits(factor, context.anno_factor) || all != context.anno_all_visible) return false;
  // Layer visibility decides which block contents count in a reference's
  // box (and is kept per element); text styles size texts; table styles
  // place the text in tables' cells.
  if (!same_layer_visibility(context.layers, drawing.layers.ptr())) return false;
  return same_value(context.text_styles, drawing.text_styles.ptr()) &&
         same_value(context.table_styles, drawing.table_styles.ptr());
}

// [SECTION] Queries

namespace {

// Positions of the chunks that may hold a box meeting the kept window,
// ascending; none when the window lies over too many of the map's cells.
std::optional<std::vector<std::uint32_t>> near_chunks(const SpatialIndex& ix, const BBox& q, bool with_unbounded) {
  const ChunkMap* map = ix.map.get();
  const CellGrid::Range r = range_of(map->grid, q);
  if (r.x0 > r.x1 || r.y0 > r.y1 || r.cells() > ChunkMap::kMaxWindowCells) return std::nullopt;
  std::vector<std::uint32_t> out = ix.unmapped;
  const auto add = [&](std::uint32_t s) {
    if (s < ix.map_pos.size() && ix.map_pos[s] != kNoPos) out.push_back(ix.map_pos[s]);
  };
  for (std::uint32_t cy = r.y0; cy <= r.y1; ++cy) {
    for (std::uint32_t cx = r.x0; cx <= r.x1; ++cx) {
      const std::uint64_t c = map->grid.at(cx, cy);
      for (std::uint32_t i = map->first[c]; i < map->first[c + 1]; ++i) add(map->slots[i]);
    }
  }
  for (const std::uint32_t s : map->everywhere) add(s);
  if (with_unbounded) out.insert(out.end(), ix.unbounded_chunks.begin(), ix.unbounded_chunks.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

bool SpatialIndex::visit(const geom::Bounds2& w, bool with_unbounded, bool topmost_first, HitSink sink) const {
  const bool valid = w.is_valid();
  if (valid && (!w.min.is_finite() || !w.max.is_finite())) return false;
  geom::Bounds2 wide;
  if (valid) {
    const double pad = ((w.max.x - w.min.x) + (w.max.y - w.min.y)) * 1e-9 +
                       (std::fabs(w.min.x) + std::fabs(w.min.y) + std::fabs(w.max.x) + std::fabs(w.max.y)) * 1e-12 +
                       1e-300;
    wide = w.grown(pad);
  }
  const BBox q = outward(wide);
  // Chunk by chunk, each chunk's answers in order: no list of the whole
  // answer is ever built, so a window over everything stays cheap.
  std::vector<Value> found;
  std::vector<std::int32_t> slot;
  const auto may_hold = [&](const ChunkIx& ix) {
    return valid && ix.envelope.is_valid() && overlaps(ix.envelope, wide) && ix.tree->occupancy.may_touch(wide);
  };
  // The answers of one chunk whose tree may hold some (`hold`); false once
  // the sink has had enough.
  const auto answer = [&](const Entry& entry, bool hold) {
    const ChunkIx& ix = *entry.ix;
    found.clear();
    if (hold) ix.tree->tree.query(bgi::intersects(q), std::back_inserter(found));
    if (with_unbounded) {
      for (const std::uint32_t p : ix.unbounded) found.emplace_back(BBox(BPoint(1, 1), BPoint(0, 0)), Payload{0, p, 2});
    }
    if (found.empty()) return true;
    const auto& entities = ix.chunk->entities();
    const std::uint32_t count = sat32(entities.size());
    // In-chunk positions are below the chunk's size: a bucket pass puts
    // many answers in order faster than a sort. A ray with a valid box is
    // found twice; the bucket keeps one answer.
    slot.assign(count, -1);
    for (std::size_t i = 0; i < found.size(); ++i) {
      const std::uint32_t p = found[i].second.pos;
      if (p < count && (slot[p] < 0 || found[static_cast<std::size_t>(slot[p])].second.shown == 2)) {
        slot[p] = static_cast<std::int32_t>(i);
      }
    }
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::uint32_t p = topmost_first ? count - 1 - j : j;
      if (slot[p] < 0) continue;
      const Value& v = found[static_cast<std::size_t>(slot[p])];
      Hit hit{sat32(std::uint64_t{entry.base} + p), entities[p].get(), geom::Bounds2::empty(), {}, std::nullopt};
      if (v.second.shown != 2) {  // from the tree, not an unbounded entry
        hit.box = to_bounds(v.first);
        hit.handle = doc::Handle(v.second.handle());
        hit.shown = v.second.shown == 1;
      } else {
        hit.handle = entities[p]->handle;
      }
      if (!sink(hit)) return false;
    }
    return true;
  };
  if (valid && map) {
    if (const auto near = near_chunks(*this, q, with_unbounded)) {
      // Few chunks, anywhere in memory: their records are all asked for
      // before the first is read.
      for (const std::uint32_t k : *near) prefetch_line(chunks[k].ix.get());
      const std::size_t m = near->size();
      for (std::size_t i = 0; i < m; ++i) {
        const Entry& entry = chunks[(*near)[topmost_first ? m - 1 - i : i]];
        if (!answer(entry, may_hold(*entry.ix))) return true;
      }
      return true;
    }
  }
  const std::size_t n = chunks.size();
  const auto entry_at = [&](std::size_t k) -> const Entry& { return chunks[topmost_first ? n - 1 - k : k]; };
  for (std::size_t k = 0; k < n; ++k) {
    // Each chunk is a chain of records in memory (its index record, its
    // tree and grid): asked for some chunks ahead, the records of several
    // chunks are fetched at once instead of one link at a time; only chunks
    // whose envelope holds the window get their grid word asked for.
    if (valid) {
      if (k + kFetchRecord < n) prefetch_line(entry_at(k + kFetchRecord).ix.get());
      if (k + kFetchGrid < n) {
        const ChunkIx& ahead = *entry_at(k + kFetchGrid).ix;
        if (ahead.envelope.is_valid() && overlaps(ahead.envelope, wide)) ahead.tree->occupancy.prefetch(wide);
      }
    }
    const Entry& entry = entry_at(k);
    const bool hold = may_hold(*entry.ix);
    if (!hold && (!with_unbounded || entry.ix->unbounded.empty())) continue;
    if (!answer(entry, hold)) return true;
  }
  return true;
}

std::optional<std::vector<Hit>> SpatialIndex::query_hits(const geom::Bounds2& window, bool with_unbounded) const {
  std::vector<Hit> out;
  auto keep = [&](const Hit& h) {
    out.push_back(h);
    return true;
  };
  if (!visit(window, with_unbounded, /*topmost_first=*/false, keep)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint32_t>> SpatialIndex::query(const geom::Bounds2& window, bool with_unbounded) const {
  auto hits = query_hits(window, with_unbounded);
  if (!hits) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(hits->size());
  for (const Hit& h : *hits) out.push_back(h.pos);
  return out;
}

const doc::Entity* SpatialIndex::at(std::uint32_t pos) const noexcept {
  auto it = std::upper_bound(chunks.begin(), chunks.end(), pos,
                             [](std::uint32_t p, const Entry& e) { return p < e.base; });
  if (it == chunks.begin()) return nullptr;
  --it;
  const std::uint32_t in = pos - it->base;
  const auto& entities = it->ix->chunk->entities();
  if (in >= entities.size()) return nullptr;
  return entities[in].get();
}

// [SECTION] Building and the cache

namespace {

// Where most objects lie: the chunks' envelopes cut to the middle 98 % of
// the sampled box centres along each axis (a box beyond goes to the edge
// cells).
geom::Bounds2 core_of(std::span<const SpatialIndex::Entry> chunks, const geom::Bounds2& envelope) {
  std::vector<double> xs, ys;
  for (const SpatialIndex::Entry& e : chunks) {
    for (const geom::Vec2& c : e.ix->tree->sample) {
      if (!c.is_finite()) continue;
      xs.push_back(c.x);
      ys.push_back(c.y);
    }
  }
  if (xs.size() < 100) return envelope;
  const auto cut = [](std::vector<double>& v, double& lo, double& hi) {
    const std::size_t k = v.size() / 100;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    lo = std::max(lo, v[k]);
    std::nth_element(v.begin(), v.end() - 1 - static_cast<std::ptrdiff_t>(k), v.end());
    hi = std::min(hi, v[v.size() - 1 - k]);
  };
  geom::Bounds2 core = envelope;
  cut(xs, core.min.x, core.max.x);
  cut(ys, core.min.y, core.max.y);
  return core.is_valid() ? core : envelope;
}

// How many chunk envelopes a point of the core lies in, on average. An
// axis along which the core has no extent counts as one unit wide.
double overlap(std::span<const SpatialIndex::Entry> chunks, const geom::Bounds2& core) {
  const double w = core.width(), h = core.height();
  const double ex = w > 0 ? w * 1e-3 : 1, ey = h > 0 ? h * 1e-3 : 1;
  double sum = 0;
  for (const SpatialIndex::Entry& e : chunks) {
    const geom::Bounds2& c = e.ix->envelope;
    if (!c.is_valid()) continue;
    const double cw = std::min(c.max.x, core.max.x) - std::max(c.min.x, core.min.x);
    const double ch = std::min(c.max.y, core.max.y) - std::max(c.min.y, core.min.y);
    if (cw < 0 || ch < 0) continue;
    sum += (cw + ex) * (ch + ey);
  }
  const double r = sum / ((w + ex) * (h + ey));
  return std::isfinite(r) ? r : 0;
}

// Lays the chunk map of an index whose chunks are in place. `old_slot`
// gives, per position, the chunk's slot in `old` (the map of the index it
// was built after), or kNoPos; `unweighed` is how many chunks that index
// had measured since the overlap of chunks was last weighed (when it laid
// no map).
void lay_map(SpatialIndex& index, const std::shared_ptr<const ChunkMap>& old, std::span<const std::uint32_t> old_slot,
             std::size_t unweighed) {
  const std::size_t n = index.chunks.size();
  if (n < ChunkMap::kMinChunks || n >= kNoPos) {
    index.unweighed = kNoPos;  // weighed as soon as there are enough chunks
    return;
  }
  // Whether chunks overlap enough is weighed again only once enough of
  // them were measured since it was last weighed.
  index.unweighed = unweighed + index.measured_chunks;
  if (!old && index.unweighed <= ChunkMap::kMaxUnmapped + n / 8) return;
  index.unweighed = 0;
  if (old) {
    index.map_pos.assign(old->slot_count, kNoPos);
    for (std::size_t p = 0; p < n; ++p) {
      const std::uint32_t s = old_slot[p];
      if (s < index.map_pos.size() && index.map_pos[s] == kNoPos) {
        index.map_pos[s] = static_cast<std::uint32_t>(p);
      } else {
        index.unmapped.push_back(static_cast<std::uint32_t>(p));
      }
    }
    if (index.unmapped.size() <= ChunkMap::kMaxUnmapped + n / 8) {
      index.map = old;
      return;
    }
  }
  geom::Bounds2 envelope = geom::Bounds2::empty();
  std::uint64_t entities = 0;
  for (const SpatialIndex::Entry& e : index.chunks) {
    entities += e.ix->count;
    if (!e.ix->envelope.is_valid()) continue;
    envelope.extend_finite(e.ix->envelope.min);
    envelope.extend_finite(e.ix->envelope.max);
  }
  envelope = core_of(index.chunks, envelope);
  // Laid again over the same grid while the space keeps near it (boxes
  // beyond its edges go to the edge cells) and near as many entities: only
  // the new chunks' trees are read.
  bool regrid = !old || !envelope.is_valid() || entities > 2 * old->entities || 2 * entities < old->entities;
  if (regrid && overlap(index.chunks, envelope) < ChunkMap::kMinOverlap) {
    index.unmapped.clear();
    index.map_pos.clear();
    return;
  }
  if (!regrid) {
    const geom::Bounds2& was = old->envelope;
    const double mx = was.width() / 4, my = was.height() / 4;
    regrid = envelope.min.x < was.min.x - mx || envelope.min.y < was.min.y - my || envelope.max.x > was.max.x + mx ||
             envelope.max.y > was.max.y + my;
  }
  std::optional<CellGrid> grid;
  if (regrid) {
    grid = CellGrid::over(envelope, std::clamp<std::uint64_t>(entities / ChunkMap::kEntitiesPerCell, 1,
                                                              ChunkMap::kMaxCells));
  } else {
    grid = old->grid;
  }
  std::shared_ptr<const ChunkMap> map;
  if (grid) {
    std::uint64_t fresh = entities;
    if (!regrid) {
      fresh = 0;
      for (const std::uint32_t p : index.unmapped) fresh += index.chunks[p].ix->count;
    }
    MapBuilder b(*grid, 2 * fresh);
    if (regrid) {
      for (std::size_t p = 0; p < n; ++p) b.add_chunk(static_cast<std::uint32_t>(p), *index.chunks[p].ix);
      map = b.finish(envelope, entities, static_cast<std::uint32_t>(n));
    } else {
      for (const std::uint32_t p : index.unmapped) b.add_chunk(p, *index.chunks[p].ix);
      map = b.finish_over(*old, index.map_pos, static_cast<std::uint32_t>(n));
    }
  }
  index.unmapped.clear();
  index.map_pos.clear();
  index.map = map;
  if (!map) return;
  index.map_pos.resize(n);
  for (std::size_t p = 0; p < n; ++p) index.map_pos[p] = static_cast<std::uint32_t>(p);
}

// Reuses the chunk records of every cached index built under the same
// context (not only the most recent one: switching between two spaces must
// not cost a full measure each time).
IndexRef build(const doc::Drawing& drawing, const doc::EntityStore& store, const std::vector<IndexRef>& bases,
               const std::atomic<bool>* stop) {
  auto index = std::make_shared<SpatialIndex>();
  index->store = store;
  index->context = context_of(drawing);
  // Keys are addresses of chunks the bases hold alive, so none is reused.
  // The most recent base of the same context lends its chunk map; its
  // chunks carry their slot in that map.
  struct Reusable {
    std::shared_ptr<const ChunkIx> ix;
    std::uint32_t slot = kNoPos;
  };
  std::unordered_map<const doc::Chunk*, Reusable> reusable;
  std::shared_ptr<const ChunkMap> old_map;
  // With no earlier index, weighed at once.
  std::size_t unweighed = kNoPos;
  bool first_base = true;
  for (const IndexRef& base : bases) {
    if (!base->same_context(drawing)) continue;
    std::vector<std::uint32_t> slot_at;
    if (first_base) unweighed = base->unweighed;
    if (first_base && base->map) {
      old_map = base->map;
      slot_at.assign(base->chunks.size(), kNoPos);
      for (std::size_t s = 0; s < base->map_pos.size(); ++s) {
        if (base->map_pos[s] < slot_at.size()) slot_at[base->map_pos[s]] = static_cast<std::uint32_t>(s);
      }
    }
    first_base = false;
    reusable.reserve(reusable.size() + base->chunks.size());
    for (std::size_t p = 0; p < base->chunks.size(); ++p) {
      const auto& e = base->chunks[p];
      reusable.emplace(e.ix->chunk.get(), Reusable{e.ix, slot_at.empty() ? kNoPos : slot_at[p]});
    }
  }
  const doc::LayerLookup layers(drawing.layers);
  // One block-box cache for the whole build (the drawing does not change
  // during it): boxes are kept by block and depth, so they do not depend on
  // which entity met a block first.
  doc::extents::BlockCache cache(&layers);
  std::uint64_t running = 0;
  index->chunks.reserve(store.chunks().size());
  std::vector<std::uint32_t> old_slot;
  old_slot.reserve(store.chunks().size());
  for (const Cow<doc::Chunk>& chunk : store.chunks()) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return nullptr;
    std::shared_ptr<const ChunkIx> ix;
    std::uint32_t slot = kNoPos;
    if (const auto it = reusable.find(chunk.get()); it != reusable.end() && it->second.ix->count == chunk->size()) {
      ix = it->second.ix;
      slot = it->second.slot;
    } else {
      ix = measure(drawing, chunk, layers, cache);
      ++index->measured_chunks;
    }
    const std::uint32_t b = sat32(running);
    if (!ix->unbounded.empty()) index->unbounded_chunks.push_back(sat32(index->chunks.size()));
    for (const std::uint32_t p : ix->unbounded) index->unbounded.push_back(sat32(std::uint64_t{b} + p));
    running += ix->count;
    index->chunks.push_back(SpatialIndex::Entry{b, std::move(ix)});
    old_slot.push_back(slot);
  }
  lay_map(*index, old_map, old_slot, unweighed);
  return index;
}

IndexRef index_store_or_stop(const doc::Drawing& drawing, const doc::EntityStore& store,
                             const std::atomic<bool>* stop) {
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
      if (!same_store((*it)->store, store) || !(*it)->same_context(drawing)) continue;
      IndexRef hit = *it;
      c.entries.erase(it);
      c.entries.push_back(hit);
      return hit;
    }
  }
  std::vector<IndexRef> bases;
  {
    std::lock_guard lock(c.mutex);
    bases.assign(c.entries.rbegin(), c.entries.rend());
  }
  // Built without the lock: two threads missing at once both build.
  IndexRef fresh = build(drawing, store, bases, stop);
  bases.clear();
  if (!fresh) return nullptr;
  std::lock_guard lock(c.mutex);
  while (c.entries.size() >= kCacheSize) c.entries.erase(c.entries.begin());
  c.entries.push_back(fresh);
  return fresh;
}

}  // namespace

IndexRef index_store(const doc::Drawing& drawing, const doc::EntityStore& store) {
  return index_store_or_stop(drawing, store, nullptr);
}

IndexRef index(const doc::Drawing& drawing, const doc::Space& space) {
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr || store->size() < kMinIndexed) return nullptr;
  return index_store(drawing, *store);
}

IndexRef index(const doc::Drawing& drawing, const doc::Space& space, const std::atomic<bool>& stop) {
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr || store->size() < kMinIndexed) return nullptr;
  return index_store_or_stop(drawing, *store, &stop);
}

void clear_cache() {
  Cache& c = cache();
  std::vector<IndexRef> dropped;
  {
    std::lock_guard lock(c.mutex);
    dropped.swap(c.entries);
  }
}

void keep_only(std::span<const doc::Drawing* const> open) {
  std::unordered_set<const doc::Chunk*> live;
  const auto add = [&live](const doc::EntityStore& store) {
    for (const Cow<doc::Chunk>& chunk : store.chunks()) live.insert(chunk.get());
  };
  for (const doc::Drawing* d : open) {
    add(*d->model);
    for (const doc::Layout& l : *d->layouts) add(l.entities);
    for (const auto& [name, block] : *d->blocks) add(block->entities);
  }
  const auto shares = [&live](const IndexRef& ix) {
    const auto& chunks = ix->store.chunks();
    return std::any_of(chunks.begin(), chunks.end(), [&live](const Cow<doc::Chunk>& c) { return live.contains(c.get()); });
  };
  Cache& c = cache();
  std::vector<IndexRef> dropped;  // freed after the lock is let go
  std::lock_guard lock(c.mutex);
  std::vector<IndexRef> kept;
  for (IndexRef& ix : c.entries) (shares(ix) ? kept : dropped).push_back(std::move(ix));
  c.entries = std::move(kept);
}

}  // namespace kavrel::engine::spatial
