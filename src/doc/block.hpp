// Block definitions, also the carriers of external references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/array_records.hpp"
#include "doc/block_box.hpp"
#include "doc/named_table.hpp"
#include "doc/store.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// Load state of an external reference (the drawing file's values).
enum class XrefStatus : std::uint8_t { NotLoaded = 0, Loaded = 1, Unloaded = 2, NotFound = 3, Unresolved = 4 };

// "Not loaded", "Loaded", "Unloaded", "Not Found", "Unresolved"; a loaded
// reference that nothing inserts is "Unreferenced".
std::string_view xref_status_text(XrefStatus status, bool referenced) noexcept;

// A walk over a drawing's references reads three things of each block it
// meets, from memory no cache holds when the drawing has many blocks: the
// kept content box, the base point that places it and, to measure it, the
// entities' chunk list. They come first, side by side, so that they span
// two cache lines or three instead of three or four.
struct Block {
  // The content box the extents walks of the drawing's current state
  // measured.
  BlockBoxSlot kept_box;
  geom::Vec3 base;       // insertion base point
  EntityStore entities;  // in draw order; copies share chunks
  std::string name;      // also the drawing's key for the block
  std::string description;
  std::optional<std::string> xref_path;  // as given; relative to the drawing's folder
  XrefStatus xref_status = XrefStatus::NotLoaded;
  bool overlay = false;
  std::optional<ArrayParams> array;  // the associative array whose items this block holds
  bool annotative = false;
  bool anonymous = false;
  bool explodable = true;
  std::uint8_t units = 0;  // the drawing file's insertion units code; 0 unitless
  // A dimension picture that holds only part of what the file drew: the
  // entities our writer drew over another program's picture and that kept
  // that picture's handles, which the next save hands out again. The
  // dimension is drawn from its own geometry, as that save draws it.
  bool redrawn_picture = false;

  // A new empty block at the origin; anonymous exactly when the name starts
  // with '*'.
  static Block named(std::string name);
};

// What the block table's index keeps of a block whose content box needs
// nothing but its few entities (see IndexNote and extents::own_box): what a
// reference to it reads to be measured. A drawing just read then measures
// its references to such blocks without reading the blocks, spread over
// memory the caches no longer hold.
struct BlockNote {
  geom::Bounds2 box;  // the content box, in block coordinates
  geom::Vec2 base;    // the base point seen from above
};
template <>
struct IndexNote<Cow<Block>> {
  using type = BlockNote;
  // Defined with the extents.
  static std::optional<BlockNote> of(const Cow<Block>& block);
};

}  // namespace kavrel::doc
