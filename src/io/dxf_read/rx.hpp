// The working state of one reading run: the cross-section lookups the
// TABLES, BLOCKS and ENTITIES readers fill and the finishing passes read,
// the pending blocks and entities, and the handle bookkeeping that keeps
// every entity's handle unique and non-zero. Dropped when the run ends.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/huge_list.hpp"
#include "doc/array_records.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/layout.hpp"
#include "dxf/tag.hpp"
#include "io/codecs/dxf_mleader.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_mline {
class Styles;
}  // namespace kavrel::io::dxf_mline

namespace kavrel::io::dxf_read {

using doc::Handle;

// Room for n items in a list about to be filled: a large one takes huge
// pages, so that its fresh memory faults in once per 2 MiB, not per 4 KiB.
template <class List>
void reserve_fresh(List& list, std::size_t n) {
  reserve_on_huge_pages(list, n);
}

// What a pending entity says beyond its entity and its space, kept apart:
// a run of entities of one owner shares one, and an entity that had to take
// another handle than the file's has one of its own.
struct PendingTail {
  std::optional<std::string> owner;   // the record's owner handle text (group 330)
  std::optional<Handle> file_handle;  // the handle the file gave, when the entity took another
};

// The tails of one reading run, by number; number 0 says nothing. They are
// copies, so the records' groups may go once their entities are made.
class PendingTails {
 public:
  PendingTails() { list_.emplace_back(); }
  std::uint32_t add(PendingTail t) {
    list_.push_back(std::move(t));
    return static_cast<std::uint32_t>(list_.size() - 1);
  }
  const PendingTail& operator[](std::uint32_t i) const noexcept { return list_[i]; }

 private:
  std::deque<PendingTail> list_;  // (a deque: a tail stays where it is while more are added)
};

// One entity of a list as the entity stream returns it: the entity, whether
// the record puts it in paper space, and its tail (where the record says it
// belongs, the file's handle where it took another).
// A large file's list holds one of these per entity, in fresh memory, until
// the entities are placed: all that entities seldom have, or share with
// the entities around them, is in the tail.
class PendingEntity {
 public:
  std::shared_ptr<doc::Entity> entity;
  std::uint32_t tail = 0;  // in the run's PendingTails
  bool paper = false;      // group 67 = 1

  // The record's owner handle text (group 330).
  std::optional<std::string_view> owner(const PendingTails& tails) const noexcept {
    const PendingTail& t = tails[tail];
    return t.owner ? std::optional<std::string_view>(*t.owner) : std::nullopt;
  }
  // The handle the file gave when the entity had to take another one.
  std::optional<Handle> file_handle(const PendingTails& tails) const noexcept { return tails[tail].file_handle; }
  // Gives the entity a tail of its own that keeps its owner.
  void set_file_handle(Handle h, PendingTails& tails) {
    PendingTail own = tails[tail];
    own.file_handle = h;
    tail = tails.add(std::move(own));
  }
};
static_assert(sizeof(PendingEntity) <= 24, "one per entity of a large file: keep it small");

// One BLOCK ... ENDBLK definition, before the finishing passes place it.
struct PendingBlock {
  std::string name;
  geom::Vec3 base;
  std::string description;
  std::vector<PendingEntity> entities;
  std::uint8_t ref_flags = 0;  // group 70 masked with 12: 4 external reference, 8 overlay
};

// A layout as a LAYOUT object describes it.
struct LayoutEntry {
  std::string name;
  std::uint32_t tab_order = 0;
  std::string block_record;  // upper-cased handle of its paper-space block record
  doc::PageSetup page_setup;
};

// A saved paper-space view of a layout (KAVREL PSVIEW data).
struct PaperViewEntry {
  std::string layout;
  doc::PaperView view;
};

// References a multileader leaves open until the OBJECTS section is read
// (filled by the multileader codec).
using MLeaderRefs = dxf_mleader::Pending;

// Which entity list a store of the finished drawing holds.
struct StoreKey {
  enum class Kind : std::uint8_t { Model, Layout, Block };
  Kind kind = Kind::Model;
  std::string name;  // layout name or block name as written
  bool operator==(const StoreKey&) const = default;
  // "M", "L:" and the layout name, or "B:" and the block name.
  std::string text() const;
};

// A set of non-zero handles: open addressing over one array, far lighter
// than a node-based set when every entity of a large file passes through.
class HandleSet {
 public:
  void reserve(std::size_t n);
  // False when the handle was there already. 0 is never stored.
  bool insert(std::uint64_t h);
  bool contains(std::uint64_t h) const noexcept;
  std::size_t size() const noexcept { return size_; }

 private:
  std::size_t home(std::uint64_t h) const noexcept {
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow(std::size_t capacity);
  std::vector<std::uint64_t> slots_;  // 0: empty
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

// The next handles of a run. Handles come from the drawing's seed; once the
// seed is used up (a file may claim handles up to the 64-bit limit) they are
// taken downwards from the top of the range, so no two entities share one.
class HandleSource {
 public:
  explicit HandleSource(std::uint64_t& seed) noexcept : seed_(seed) {}
  // A handle read from the file: kept when usable, and the seed then stays
  // above it. 0 and the largest value (the seed's "none left") are unusable.
  bool accept(Handle h) noexcept;
  // Whether `accept` keeps that handle (whatever the seed).
  static bool usable(Handle h) noexcept;
  // A fresh handle, never 0 and never one handed out before.
  Handle fresh() noexcept;
  std::uint64_t seed() const noexcept { return seed_; }

 private:
  std::uint64_t& seed_;
  std::uint64_t down_ = UINT64_MAX - 1;
};

// What the OBJECTS sections gathered, applied by the finishing passes. The
// record groups are views into the file's tag list, which outlives the run.
struct Objects {
  using Tags = std::span<const dxf::Tag>;
  std::vector<doc::AnnoScale> scales;
  std::vector<std::pair<std::string, Tags>> mleader_styles;  // (handle key, record)
  std::vector<Tags> dim_assocs;
  std::vector<std::pair<std::string, Tags>> table_styles;
  std::vector<std::pair<std::string, Tags>> groups;
  std::vector<PaperViewEntry> paper_views;
  std::vector<std::pair<std::string, Tags>> sort_tables;  // (owner key, record)
  std::unordered_map<std::string, std::string> names;     // handle key → dictionary entry name
  std::unordered_map<std::string, Tags> xrecords;         // handle key → record

  // The code 1 and 3 texts of the XRECORD a dictionary lists under `name`
  // (exact), joined; none when there is none. At most about 64 MiB.
  std::optional<std::string> xrecord_text(std::string_view name) const;
};

struct Rx {
  // [Settings] The runs each entity list is decoded in at once: 0 chooses by
  // the list's length and the processors at hand.
  std::size_t entity_runs = 0;
  // [Filled by TABLES]
  std::unordered_map<std::string, std::string> style_handles;         // handle key → text style
  std::unordered_map<std::string, std::string> block_record_handles;  // handle key → block name
  std::unordered_map<std::string, std::string> linetype_handles;      // handle key → linetype
  std::unordered_map<std::string, std::pair<std::uint8_t, bool>> block_record_flags;  // NAME → (units, explodable)
  std::unordered_map<std::string, std::string> layer_handles;  // handle key → layer name
  std::unordered_set<std::string> unloaded_xrefs;  // NAMEs of block records marked unloaded
  std::unordered_map<std::string, doc::ArrayParams> block_arrays;                     // NAME → array parameters
  bool standard_dimstyle = false;  // the DIMSTYLE table holds "Standard"
  // [Filled by the OBJECTS pre-pass] plot style handle key → name.
  std::unordered_map<std::string, std::string> plot_style_handles;
  // The multiline styles the drawing ends with: each multiline takes its
  // style as it is read, while its record is at hand. Null: the finishing
  // pass gives them.
  std::shared_ptr<const dxf_mline::Styles> mline_styles;
  // [Filled by the OBJECTS pre-pass] The handles the point references of
  // DIMASSOC objects name (groups 331). A polyline's vertices are no
  // records of their own in the drawing: a vertex named here is noted as
  // its polyline is read.
  std::unordered_set<std::uint64_t> assoc_named;
  // [Filled by BLOCKS] NAME of an external-reference block → its path.
  std::unordered_map<std::string, std::string> xref_paths;
  // [Filled by the entity stream]
  std::unordered_set<std::string> used_blocks;   // NAMEs inserts and multileaders refer to
  PendingTails tails;                            // of every pending entity of the run
  // Records of obsolete kinds no current reader keeps, left out: type → count.
  std::map<std::string, std::size_t> left_out;
  // Records of the entity stream whose type no writer makes (empty, not a
  // type name, a section or table marker of a damaged file), left out.
  std::size_t damaged_records = 0;
  // Entities whose handle an earlier one of the file has (given new ones):
  // writers give each its own, so a file mixing two saves shows it so.
  std::size_t repeated_handles = 0;
  // ACAD_TABLE records kept as they came, their structure not sane: why
  // (`table_fault`) → count.
  std::map<std::string, std::size_t> unusable_tables;
  std::unordered_set<std::string> table_blocks;  // NAMEs of table graphics blocks
  // Dimensions that move their picture block by their group 12, in the
  // world: picture NAME and offset, one per dimension.
  std::vector<std::pair<std::string, geom::Vec2>> picture_offsets;
  // Whether a DIMENSION named no style (group 3), as release 12 files give
  // them.
  bool unstyled_dimensions = false;
  // Tables, multileaders and images with what their records refer to. The
  // entity is held, not its handle: the handle the reader finally gives it
  // (after renumbering a zero or repeated one) is read from it at the end.
  std::vector<std::pair<std::shared_ptr<const doc::Entity>, std::string>> table_style_refs;  // TABLESTYLE key
  std::vector<std::pair<std::shared_ptr<const doc::Entity>, MLeaderRefs>> mleader_refs;
  std::vector<std::pair<std::shared_ptr<const doc::Entity>, std::string>> image_refs;  // IMAGEDEF handle key
  // The vertices of 2D and 3D polylines that DIMASSOC objects name, by the
  // vertex's handle in the file: the polyline and the vertex's place among
  // its vertices.
  struct AssocVertex {
    std::shared_ptr<const doc::Entity> polyline;
    std::size_t index = 0;
  };
  std::unordered_map<std::uint64_t, AssocVertex> assoc_vertices;

  // [Handles] Entities renumbered because their handle was 0, unusable or
  // already taken: per store, the handle the file gave → the one it has now.
  // A reference made inside that store (a draw-order table of a block, an
  // association inside it) means the entity of its own store and follows the
  // new handle; references from elsewhere cannot tell and keep the first.
  // Keyed by StoreKey::text().
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, std::uint64_t>> renumbered;
  void note_renumbered(const StoreKey& store, Handle from, Handle to);
};

}  // namespace kavrel::io::dxf_read
