// The spatial index of one space: entity boxes in R-trees kept per chunk of
// the space's entity store, so an edit re-measures only the chunks it
// replaced, and a small process-wide cache so an unchanged drawing is never
// measured twice. The R-tree itself lives in spatial.cpp only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/store.hpp"
#include "geom/bounds.hpp"

namespace kavrel::engine::spatial {

// Spaces below this size are scanned, never indexed.
inline constexpr std::uint64_t kMinIndexed = 256;
// The cache keeps this many indexes, least recently used dropped first.
inline constexpr std::size_t kCacheSize = 4;
// A position or in-chunk position that does not fit.
inline constexpr std::uint32_t kNoPos = 0xFFFF'FFFFu;

struct ChunkTree;
struct ChunkMap;

// The boxes of one store chunk; immutable and shared by every index built
// while the chunk stays unchanged.
struct ChunkIx {
  // The chunk measured; holding it keeps its entities alive and its identity
  // (the address) from being taken by another chunk while this record lives.
  Cow<doc::Chunk> chunk;
  std::uint32_t id = 0;  // process-wide, never reused within a run
  std::uint32_t count = 0;
  // In-chunk positions of the rays and construction lines.
  std::vector<std::uint32_t> unbounded;
  // Envelope of the boxes in the tree (empty when the tree is).
  geom::Bounds2 envelope;
  // Points an entity is looked up by that its box does not hold: each arc's
  // centre with the arc's in-chunk position, sorted by x.
  std::vector<std::pair<geom::Vec2, std::uint32_t>> arc_centres;
  // In-chunk positions of circles, arcs and polylines whose box is not taken
  // from their raw coordinates (a tilted plane) or could not be measured.
  std::vector<std::uint32_t> off_plane;
  std::unique_ptr<const ChunkTree> tree;

  ChunkIx();
  ~ChunkIx();
  ChunkIx(const ChunkIx&) = delete;
  ChunkIx& operator=(const ChunkIx&) = delete;
};

// One query answer: a position in draw order, the entity there and a box
// that holds its box (kept in single precision, edges rounded outward; empty
// for a ray or construction line): enough to rule the entity out or in, not
// its exact box.
struct Hit {
  std::uint32_t pos = 0;
  const doc::Entity* entity = nullptr;
  geom::Bounds2 box;
  // Known from the tree without reading the entity (absent for rays and
  // construction lines): its handle and whether its own flag and its layer
  // let it be drawn (hidden objects are not part of this).
  doc::Handle handle;
  std::optional<bool> shown;
};

// What entity boxes depend on besides the entities themselves.
struct Context {
  Cow<doc::BlockMap> blocks;
  Cow<std::vector<doc::DimStyle>> dim_styles;
  Cow<std::vector<doc::Layer>> layers;
  Cow<std::vector<doc::TextStyle>> text_styles;
  // Tables are laid out by their style (margins, cell styles). Multileader
  // styles are not here: a multileader is drawn from its own values alone.
  Cow<std::vector<doc::TableStyle>> table_styles;
  double dimscale = 1.0;
  double point_size = 0;  // point figures are found within it
  std::int64_t attmode = 1;  // which attributes of references are drawn
  double anno_factor = 1.0;
  bool anno_all_visible = true;
};

// A visitor of query answers; returning false stops the walk.
class HitSink {
 public:
  template <class F>
  HitSink(F& f) noexcept  // NOLINT: implicit, any callable
      : ctx_(&f), fn_([](void* c, const Hit& h) { return static_cast<bool>((*static_cast<F*>(c))(h)); }) {}
  bool operator()(const Hit& h) const { return fn_(ctx_, h); }

 private:
  void* ctx_;
  bool (*fn_)(void*, const Hit&);
};

class SpatialIndex {
 public:
  struct Entry {
    std::uint32_t base = 0;  // entities in all earlier chunks, saturating
    std::shared_ptr<const ChunkIx> ix;
  };

  // The store as measured: recognises an unchanged space and keeps every
  // chunk measured alive.
  doc::EntityStore store;
  std::vector<Entry> chunks;
  std::vector<std::uint32_t> unbounded;  // ascending positions
  Context context;
  // How many chunks were measured for this index (the others were reused).
  std::size_t measured_chunks = 0;
  // Which chunks hold a box near each place of the space, so a small window
  // (a pick, a snap aperture) asks only the trees that can answer, not every
  // chunk's. Shared with the indexes after an edit: chunks measured since it
  // was laid are asked always, until enough of them lay it anew.
  std::shared_ptr<const ChunkMap> map;
  // Per chunk the map knows: its position in `chunks` now, or kNoPos.
  std::vector<std::uint32_t> map_pos;
  // Positions of the chunks the map does not know, ascending.
  std::vector<std::uint32_t> unmapped;
  // Positions of the chunks holding rays or construction lines, ascending.
  std::vector<std::uint32_t> unbounded_chunks;
  // Chunks measured since this index or one it was built after last
  // weighed whether its chunks overlap enough for a map, and laid none.
  std::size_t unweighed = 0;

  // Positions of entities whose box touches the window, ascending, without
  // repeats; none means no answer (the caller scans the space).
  std::optional<std::vector<std::uint32_t>> query(const geom::Bounds2& window, bool with_unbounded) const;
  // The same with the entities and their cached boxes.
  std::optional<std::vector<Hit>> query_hits(const geom::Bounds2& window, bool with_unbounded) const;
  // The answers of query one by one, in draw order or reversed; false (and
  // nothing visited) when the index gives no answer.
  bool visit(const geom::Bounds2& window, bool with_unbounded, bool topmost_first, HitSink sink) const;
  // Entities a point lookup cannot find by their boxes: arcs whose centre
  // lies within `tol` of `at` and every entity of `off_plane`, with their
  // positions in draw order per chunk; false when the index gives no answer.
  template <class F>
  bool visit_off_box(geom::Vec2 at, double tol, F&& f) const;
  // The entity at a position, or null past the end of its chunk.
  const doc::Entity* at(std::uint32_t pos) const noexcept;
  bool same_context(const doc::Drawing& drawing) const;
};

template <class F>
bool SpatialIndex::visit_off_box(geom::Vec2 at, double tol, F&& f) const {
  if (!at.is_finite() || !(tol >= 0)) return false;
  std::vector<std::uint32_t> found;
  for (const Entry& entry : chunks) {
    const ChunkIx& ix = *entry.ix;
    found.clear();
    const auto lo = std::lower_bound(ix.arc_centres.begin(), ix.arc_centres.end(), at.x - tol,
                                     [](const auto& c, double v) { return c.first.x < v; });
    for (auto it = lo; it != ix.arc_centres.end() && it->first.x <= at.x + tol; ++it) {
      if (it->first.dist(at) <= tol) found.push_back(it->second);
    }
    found.insert(found.end(), ix.off_plane.begin(), ix.off_plane.end());
    if (found.empty()) continue;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    const auto& entities = ix.chunk->entities();
    for (const std::uint32_t p : found) {
      if (p < entities.size()) f(static_cast<std::uint32_t>(std::uint64_t{entry.base} + p), *entities[p]);
    }
  }
  return true;
}

using IndexRef = std::shared_ptr<const SpatialIndex>;

// None for a space of fewer than 256 entities or a missing layout (matched
// byte for byte).
IndexRef index(const doc::Drawing& drawing, const doc::Space& space);
// The index of the store, from the cache or built now.
IndexRef index_store(const doc::Drawing& drawing, const doc::EntityStore& store);
// The same, built on a worker that may be told to stop (a closing drawing's
// warm-up): once `stop` is set, the build gives up between two chunks and
// none is given or cached.
IndexRef index(const doc::Drawing& drawing, const doc::Space& space, const std::atomic<bool>& stop);
// (drawing units / paper units of the current annotation scale, or 1;
// whether ANNOALLVISIBLE is unset or not the integer 0).
std::pair<double, bool> anno_key(const doc::Drawing& drawing);
// DIMSCALE as a real: integers converted, texts trimmed and parsed; 1.0 for
// anything missing, unparsable or not finite.
double dimscale_of(const doc::Drawing& drawing);
// Empties the process-wide cache (tests and benchmarks).
void clear_cache();
// Lets go of the indexes (and the entities they hold) of stores that share
// nothing with the drawings still open: those of a closed drawing.
void keep_only(std::span<const doc::Drawing* const> open);

}  // namespace kavrel::engine::spatial
