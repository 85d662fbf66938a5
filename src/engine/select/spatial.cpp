// The spatial index: per-chunk R-trees (Boost.Geometry, bulk-loaded), the
// reuse of unchanged chunks' trees between successive indexes of a space,
// and the process-wide cache of the last few indexes.
#include "engine/select/spatial.hpp"

#include <algorithm>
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
    const std::uint64_t i =
        std::uint64_t{cell(w.min.y, origin_.y, inv_y_, ny_)} * nx_ + cell(w.min.x, origin_.x, inv_x_, nx_);
    prefetch_line(&bits_[i / 64]);
  }

 private:
  // The cell of a coordinate along one axis: monotone in x, so a box that
  // meets the window on that axis has a cell range that meets the window's.
  static std::uint32_t cell(double x, double origin, double inv, std::uint32_t n) noexcept {
    if (n <= 1) return 0;
    const double v = std::floor((x - origin) * inv);
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<std::uint32_t>(v);
  }
  void set(std::uint32_t cx, std::uint32_t cy) noexcept {
    const std::uint64_t i = std::uint64_t{cy} * nx_ + cx;
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  bool get(std::uint32_t cx, std::uint32_t cy) const noexcept {
    const std::uint64_t i = std::uint64_t{cy} * nx_ + cx;
    return (bits_[i / 64] >> (i % 64)) & 1u;
  }

  geom::Vec2 origin_;
  double inv_x_ = 0, inv_y_ = 0;  // cells per unit; 0 along an axis of one cell
  std::uint32_t nx_ = 1, ny_ = 1;
  std::vector<std::uint64_t> bits_;  // empty: no grid, every cell counts as taken
};

Occupancy::Occupancy(const geom::Bounds2& envelope, std::span<const Value> values) {
  if (!envelope.is_valid() || values.empty()) return;
  const double w = envelope.width(), h = envelope.height();
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const std::uint64_t cells = std::min<std::uint64_t>(kMaxCells, kCellsPerBox * values.size());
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
  nx_ = side(fx);
  ny_ = side(fy);
  if (std::uint64_t{nx_} * ny_ > cells) ny_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, cells / nx_));
  inv_x_ = nx_ > 1 ? static_cast<double>(nx_) / w : 0.0;
  inv_y_ = ny_ > 1 ? static_cast<double>(ny_) / h : 0.0;
  if (!std::isfinite(inv_x_) || !std::isfinite(inv_y_)) return;
  if (nx_ * ny_ <= 1) return;
  origin_ = envelope.min;
  bits_.assign((std::uint64_t{nx_} * ny_ + 63) / 64, 0);
  for (const Value& v : values) {
    const double x0 = v.first.min_corner().get<0>(), y0 = v.first.min_corner().get<1>();
    const double x1 = v.first.max_corner().get<0>(), y1 = v.first.max_corner().get<1>();
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
      bits_.clear();
      return;
    }
    const std::uint32_t cx0 = cell(x0, origin_.x, inv_x_, nx_), cx1 = cell(x1, origin_.x, inv_x_, nx_);
    const std::uint32_t cy0 = cell(y0, origin_.y, inv_y_, ny_), cy1 = cell(y1, origin_.y, inv_y_, ny_);
    if (std::uint64_t{cx1 - cx0 + 1} * (cy1 - cy0 + 1) > kMaxBoxCells) {
      bits_.clear();
      return;
    }
    for (std::uint32_t cy = cy0; cy <= cy1; ++cy) {
      for (std::uint32_t cx = cx0; cx <= cx1; ++cx) set(cx, cy);
    }
  }
}

bool Occupancy::may_touch(const geom::Bounds2& w) const noexcept {
  if (bits_.empty()) return true;
  const std::uint32_t cx0 = cell(w.min.x, origin_.x, inv_x_, nx_), cx1 = cell(w.max.x, origin_.x, inv_x_, nx_);
  const std::uint32_t cy0 = cell(w.min.y, origin_.y, inv_y_, ny_), cy1 = cell(w.max.y, origin_.y, inv_y_, ny_);
  if (cx0 > cx1 || cy0 > cy1) return true;  // a reversed window: leave it to the tree
  if (std::uint64_t{cx1 - cx0 + 1} * (cy1 - cy0 + 1) > kMaxWindowCells) return true;
  for (std::uint32_t cy = cy0; cy <= cy1; ++cy) {
    for (std::uint32_t cx = cx0; cx <= cx1; ++cx) {
      if (get(cx, cy)) return true;
    }
  }
  return false;
}

struct ChunkTree {
  Tree tree;
  Occupancy occupancy;
};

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
    const ChunkIx& ix = *entry.ix;
    found.clear();
    if (valid && ix.envelope.is_valid() && overlaps(ix.envelope, wide) && ix.tree->occupancy.may_touch(wide)) {
      ix.tree->tree.query(bgi::intersects(q), std::back_inserter(found));
    }
    if (with_unbounded) {
      for (const std::uint32_t p : ix.unbounded) found.emplace_back(BBox(BPoint(1, 1), BPoint(0, 0)), Payload{0, p, 2});
    }
    if (found.empty()) continue;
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
      if (!sink(hit)) return true;
    }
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

// Reuses the chunk records of every cached index built under the same
// context (not only the most recent one: switching between two spaces must
// not cost a full measure each time).
IndexRef build(const doc::Drawing& drawing, const doc::EntityStore& store, const std::vector<IndexRef>& bases) {
  auto index = std::make_shared<SpatialIndex>();
  index->store = store;
  index->context = context_of(drawing);
  // Keys are addresses of chunks the bases hold alive, so none is reused.
  std::unordered_map<const doc::Chunk*, std::shared_ptr<const ChunkIx>> reusable;
  for (const IndexRef& base : bases) {
    if (!base->same_context(drawing)) continue;
    reusable.reserve(reusable.size() + base->chunks.size());
    for (const auto& e : base->chunks) reusable.emplace(e.ix->chunk.get(), e.ix);
  }
  const doc::LayerLookup layers(drawing.layers);
  // One block-box cache for the whole build (the drawing does not change
  // during it): boxes are kept by block and depth, so they do not depend on
  // which entity met a block first.
  doc::extents::BlockCache cache(&layers);
  std::uint64_t running = 0;
  index->chunks.reserve(store.chunks().size());
  for (const Cow<doc::Chunk>& chunk : store.chunks()) {
    std::shared_ptr<const ChunkIx> ix;
    if (const auto it = reusable.find(chunk.get()); it != reusable.end() && it->second->count == chunk->size()) {
      ix = it->second;
    } else {
      ix = measure(drawing, chunk, layers, cache);
      ++index->measured_chunks;
    }
    const std::uint32_t b = sat32(running);
    for (const std::uint32_t p : ix->unbounded) index->unbounded.push_back(sat32(std::uint64_t{b} + p));
    running += ix->count;
    index->chunks.push_back(SpatialIndex::Entry{b, std::move(ix)});
  }
  return index;
}

}  // namespace

IndexRef index_store(const doc::Drawing& drawing, const doc::EntityStore& store) {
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
  IndexRef fresh = build(drawing, store, bases);
  bases.clear();
  std::lock_guard lock(c.mutex);
  while (c.entries.size() >= kCacheSize) c.entries.erase(c.entries.begin());
  c.entries.push_back(fresh);
  return fresh;
}

IndexRef index(const doc::Drawing& drawing, const doc::Space& space) {
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr || store->size() < kMinIndexed) return nullptr;
  return index_store(drawing, *store);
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
