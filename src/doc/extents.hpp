// Bounding boxes of entities and of whole spaces from the drawing model
// alone: curves exactly, text by the font-free estimates of text_box.hpp,
// block references and dimension pictures through their definitions (at
// most 16 block levels deep, with a cache of block boxes per call). Only x
// and y count, and a box never takes a coordinate that is not finite.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/text_box.hpp"
#include "geom/bounds.hpp"

namespace kavrel::doc::extents {

// Block levels expanded: an insert at this depth or deeper adds nothing.
inline constexpr unsigned kMaxDepth = 16;

// Boxes of block contents in block coordinates by block, with
// the layer lookup that decides which block entities count. A content box
// depends on its depth only when the depth cap cut its walk short; such a
// box is kept for its depth alone, every other one for all depths, so the
// boxes never depend on the order they were met in and one cache can serve
// many top-level entities of an unchanged drawing.
class BlockCache {
 public:
  // Uses `layers` when given (it must outlive the cache), else builds its own
  // lookup the first time a block's content is filtered.
  explicit BlockCache(const LayerLookup* layers = nullptr) : shared_(layers) {}

  // The content box of a block, measured for an entity at `depth` referring
  // to it, or none.
  std::optional<geom::Bounds2> find(const Block& block, unsigned depth);
  // Blocks are known by address: they are the drawing's, which outlive the
  // cache. `cut` tells that the depth cap ended part of the walk that
  // measured the box.
  void store(const Block& block, unsigned depth, const geom::Bounds2& box, bool cut);
  // Walks the depth cap has ended so far, and noting one more; a box whose
  // walk saw this count grow holds for its own depth only.
  std::uint64_t cut_offs() const noexcept { return cut_offs_; }
  void note_cut_off() noexcept { ++cut_offs_; }
  const LayerLookup& layers(const Drawing& drawing);
  // The drawing's block of that name, as `Drawing::block` finds it, or null;
  // the blocks' name index is taken once for the cache's lookups, not once
  // per reference.
  const Block* block(const Drawing& drawing, std::string_view name);
  // The drawing's block of that name (its entry's value, or null) and the
  // note the blocks' index keeps of it (see BlockNote) or null, for a name
  // of `hash_of` known; with a note, neither the entry nor the block is
  // read.
  NamedMap<Cow<Block>>::Finder::Found noted_block(const Drawing& drawing, std::string_view name, std::size_t hash);
  // The name's `ascii_ihash`: the one `next_name` gave for that string, or
  // worked out now.
  std::size_t hash_of(std::string_view name) noexcept;
  // The name's `ascii_ihash`, worked out ahead for the next lookup of that
  // very string (known by its characters' address).
  void next_name(const char* name, std::size_t hash) noexcept {
    next_name_ = name;
    next_hash_ = hash;
  }

  // The cosine and sine of a reference's rotation: the references of a
  // drawing mostly share a few rotations, and the last one is kept.
  std::pair<double, double> cos_sin(double angle) noexcept;

  // For reading ahead of a walk: the blocks' name index the cache's lookups
  // use, and whether a box is held for a reference at `depth` to the block
  // (nothing noted).
  const NamedMap<Cow<Block>>::Finder& finder(const Drawing& drawing);
  bool holds(const Block& block, unsigned depth) const;
  // Asks for the memory `holds` reads first for the block.
  void ask_for(const Block& block) const noexcept;

  // How many blocks the cache is expected to hold boxes of: the first time
  // it outgrows its few inline places, its table is made that large at once
  // instead of doubling its way up (it still grows past it when needed).
  void room_for(std::size_t blocks) noexcept { room_ = blocks; }

  // Keeps the boxes that hold for every depth in the blocks themselves
  // (`Block::kept_box`) under `mark`, from `new_mark()`, rather than in
  // tables of the cache's own: a first walk over many blocks then makes no
  // table. They serve the caches that use the same mark, which only the
  // walks of one unchanged drawing share (the drawing keeps the mark with
  // its other kept boxes); a box the block holds under another mark is
  // measured again. A box the depth cap cut short, or one whose block was
  // being written by another walk, goes to the tables.
  void in_blocks(std::uint64_t mark) noexcept { mark_ = mark; }
  // A mark no cache has used.
  static std::uint64_t new_mark() noexcept;

  // Boxes kept from earlier walks of the same, unchanged drawing, looked at
  // before the cache's own (see `kept_block_boxes`); the cache takes their
  // mark.
  void use_kept(std::shared_ptr<const BlockCache> kept) noexcept {
    if (kept) mark_ = kept->mark_;
    kept_ = std::move(kept);
  }
  // Whether `store` put a box in the cache's own tables (not in a block).
  bool added() const noexcept { return added_; }
  // Every box held in tables, the kept ones and the cache's own (which
  // move), and the mark, with no layer lookup: for keeping.
  BlockCache boxes() &&;
  // Adds the boxes of `other`'s own tables (two caches of one drawing hold
  // the same box for a block).
  void add_boxes(const BlockCache& other);

 private:
  struct Kept {
    const Block* block = nullptr;  // null: an empty slot
    geom::Bounds2 box;
  };
  struct DepthKey {
    const Block* block;
    unsigned depth;
    bool operator==(const DepthKey&) const = default;
  };
  struct DepthKeyHash {
    std::size_t operator()(const DepthKey& k) const noexcept {
      return std::hash<const void*>{}(k.block) ^ (static_cast<std::size_t>(k.depth) * 0x9E3779B97F4A7C15ull);
    }
  };
  // The box kept for `block` at `depth` in the cache's own tables, and
  // whether the depth cap cut its walk short; null when none.
  std::pair<const geom::Bounds2*, bool> look(const Block& block, unsigned depth) const;
  // The slot of `block` in `more_`, or the empty slot where it would go,
  // and the slot its search starts from.
  std::size_t slot_in_more(const Block* block) const noexcept;
  std::size_t slot_home(const Block* block) const noexcept;
  void grow_more();

  // The first few blocks without allocating; the rest in an open-addressed
  // table by address (a drawing may hold tens of thousands of blocks, each
  // met once: no allocation or name hash per block).
  static constexpr std::size_t kInline = 4;
  std::array<Kept, kInline> first_{};
  std::size_t first_count_ = 0;
  std::vector<Kept> more_;  // a power of two in size, at most 70 % full, or empty
  std::size_t more_count_ = 0;
  std::size_t room_ = 0;  // see room_for; 0: unknown
  // Boxes the depth cap cut short, by block and depth.
  std::unordered_map<DepthKey, geom::Bounds2, DepthKeyHash> cut_;
  std::uint64_t cut_offs_ = 0;
  const LayerLookup* shared_;
  std::optional<LayerLookup> own_;
  std::optional<NamedMap<Cow<Block>>::Finder> blocks_;
  const char* next_name_ = nullptr;
  std::size_t next_hash_ = 0;
  std::shared_ptr<const BlockCache> kept_;
  std::uint64_t mark_ = 0;  // 0: boxes in tables only
  bool added_ = false;
  // The last angle of `cos_sin` by its bits, first +0, and its cosine and
  // sine.
  std::uint64_t turn_ = 0;
  double turn_cos_ = 1;
  double turn_sin_ = 0;
};

// The block boxes kept with the drawing's blocks by an earlier walk, when
// nothing they depend on has changed since (the blocks, the layers, the
// header, the text and dimension styles); else null. Read only: any number
// of walks may share them.
std::shared_ptr<const BlockCache> kept_block_boxes(const Drawing& drawing);
// Keeps `boxes` (measured on the drawing as it is now) with its blocks for
// later walks.
void keep_block_boxes(const Drawing& drawing, BlockCache boxes);

// The entity's box; at depth 0 annotative objects count at the current
// annotation scale (hidden ones not at all). Depth 0 is an entity drawn in
// a space; measuring a block's content starts at 1.
geom::Bounds2 entity_bounds(const Drawing& drawing, const Entity& entity, unsigned depth);
// The same with a cache the caller provides; it may serve any number of
// calls while the drawing stays unchanged.
geom::Bounds2 entity_bounds(const Drawing& drawing, const Entity& entity, unsigned depth, BlockCache& cache);
// The box by kind, without the annotation-scale step.
geom::Bounds2 bounds_in(const Drawing& drawing, const Entity& entity, unsigned depth, BlockCache& cache);

// The content box of a block of a few entities whose boxes need nothing but
// their own values (lines, points, circles, arcs, texts, thin polylines),
// each one that counts on layer "0", which always counts: the box every
// reference measures, in any drawing, at any depth. None for any other
// block.
std::optional<geom::Bounds2> own_box(const Block& block);

// The text a block reference shows, for a pass that lays it out as the
// fonts do: none (or none that pass places: a reference of an annotation
// scale, out of the plane or to a missing block keeps the estimates), its
// attributes alone, or TEXT, MTEXT or DIMENSION in its block or the blocks
// that one refers to (to kMaxDepth), with its attributes if any.
enum class ShownText : std::uint8_t { None, Attributes, Block };
// Tells ShownText for block references, each block walked once however many
// references show it, while the drawing stays unchanged.
class TextHolders {
 public:
  ShownText shown(const Drawing& drawing, const Entity& reference);

 private:
  bool block_holds(const Drawing& drawing, const Block& block, unsigned depth);
  std::unordered_map<const Block*, bool> known_;
  // References mostly come in runs of one block: its name looked up once.
  std::string_view last_name_;
  const Block* last_block_ = nullptr;
  bool last_holds_ = false;
};

}  // namespace kavrel::doc::extents
