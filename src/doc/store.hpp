// EntityStore: the ordered entities of one space or block (the order is the
// draw order), kept in shared chunks with a sharded handle index. Copying a
// store copies reference counts only; a write copies at most one chunk's
// reference list, one index shard and, to change an entity, that entity.
// Chunks and entities that no write touched stay the very same objects
// across copies, which readers may rely on (pointer identity).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/cow.hpp"
#include "base/memory.hpp"
#include "doc/arena.hpp"
#include "doc/entity.hpp"

namespace kavrel::doc {

class HandleIndex;

// A shared, read-only entity record.
using EntityRef = Cow<Entity>;

// A kind's bit in a chunk's kinds.
constexpr std::uint32_t kind_bit(KindId k) noexcept { return std::uint32_t{1} << static_cast<unsigned>(k); }
static_assert(kKindCount <= 32, "a chunk's kinds are one bit per kind in 32 bits");

// A run of entities in draw order. `handles` mirrors the entities' handles
// so a lookup scans plain numbers instead of touching every record.
class Chunk {
 public:
  using RefList = std::vector<EntityRef, ArenaAllocator<EntityRef>>;
  using HandleList = std::vector<std::uint64_t, ArenaAllocator<std::uint64_t>>;
  const RefList& entities() const noexcept { return entities_; }
  // The handles of the entities, slot for slot.
  const HandleList& handles() const noexcept { return handles_; }
  std::uint32_t id() const noexcept { return id_; }
  std::size_t size() const noexcept { return entities_.size(); }
  // The kinds the chunk may hold, a bit each (`kind_bit`): every kind it
  // holds is set, so a reader after a few kinds passes over a chunk without
  // them unread; a kind whose last entity left may stay set.
  std::uint32_t kinds() const noexcept { return kinds_; }

 private:
  friend class EntityStore;
  RefList entities_;
  HandleList handles_;
  std::uint32_t id_ = 0;
  std::uint32_t kinds_ = 0;
  // The line of the first record the chunk was made for (0: none): index
  // entries give where their records were as a distance from it.
  std::uintptr_t record_base_ = 0;
};

// One chunk seen by a read-only walk: the shared chunk, held (two slices
// holding the same chunk show that two store versions share it; a held
// chunk cannot be freed and its address reused while compared) and its
// entities.
struct ChunkSlice {
  Cow<Chunk> chunk;
  std::span<const EntityRef> entities;
};

enum class Place : std::uint8_t { Before, After };

class EntityStore {
 public:
  static constexpr std::size_t kShardCount = 64;
  // Appending starts a new chunk at this size.
  static constexpr std::size_t kChunkFill = 1024;
  // An insertion next to a reference splits a chunk that held this many.
  static constexpr std::size_t kChunkSplit = 2048;

  // A shard maps each of its handles to the id of the chunk holding it.
  using Shard = HandleIndex;

  // Empty: no chunks, 64 empty shards, count 0, chunk ids from 0.
  EntityStore() = default;

  // The shard of a handle: the top 6 bits of h × 0x9E3779B97F4A7C15.
  static constexpr std::size_t shard_of(Handle h) noexcept {
    return static_cast<std::size_t>((h.value * 0x9E3779B97F4A7C15ull) >> 58);
  }

  std::uint64_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::uint32_t next_chunk_id() const noexcept { return next_chunk_id_; }
  const std::vector<Cow<Chunk>>& chunks() const noexcept { return chunks_; }

  // A fresh chunk with the next id (the id is used up); not yet in the list.
  std::shared_ptr<Chunk> new_chunk();

  // Appends, or replaces in place (same draw position, same count) when the
  // handle is already stored.
  void push(Entity e);
  void push(EntityRef e);
  // Appends records whose handles this store does not hold, unique among
  // them (another drawing's records given new handles: a file inserted as
  // a block), in order, without looking each handle up first.
  void append_new_records(std::vector<EntityRef> refs);
  // Moves every record out in draw order and leaves the store empty; a
  // chunk another version shares gives copies of its references instead.
  std::vector<EntityRef> take_all();
  // Gives every record a new handle where it lies (another drawing's
  // records taken over whole: a file read as a block): `renew` is called on
  // each entity in draw order (copied first only when another version
  // shares it) and sets its new handle, unique among them; it may change
  // anything else but the entity's kind. Chunks, order and records stay;
  // the index is rebuilt in the tables it had. False from `renew` stops and
  // leaves the store empty; the result is whether every entity was renewed.
  template <class F>
  bool renew_handles(F&& renew) {
    bool ok = true;
    bool copied = false;
    for (Cow<Chunk>& chunk : chunks_) {
      copied = copied || chunk.use_count() != 1;
      Chunk& c = make_mut(chunk);
      for (std::size_t i = 0; ok && i < c.entities_.size(); ++i) {
        // Each record is read and written once, from memory no cache holds
        // yet: the one kEditAhead on is asked for now, as bulk edits do.
        if (i + kEditAhead < c.entities_.size()) prefetch_record(c.entities_[i + kEditAhead].get());
        Entity& e = make_mut(c.entities_[i]);
        ok = static_cast<bool>(renew(e));
        c.handles_[i] = e.handle.value;
      }
      if (!ok) break;
    }
    if (!ok) {
      *this = EntityStore{};
      return false;
    }
    reindex_handles(copied);
    return true;
  }
  // Inserts first in draw order, or replaces in place.
  void push_front(Entity e);
  void push_front(EntityRef e);
  // Puts e in the slot of the entity with its handle; false (e dropped) when
  // there is none.
  bool replace(Entity e);
  // Takes the entity out; null when absent.
  EntityRef remove(Handle h);
  // Takes out every entity the list names (absent and repeated handles are
  // ignored), each chunk rewritten once however many of its entities go;
  // the number taken out.
  std::size_t remove_many(std::span<const Handle> handles);
  // Null when absent.
  EntityRef get(Handle h) const;
  // The id of the chunk the index gives for h.
  std::optional<std::uint32_t> chunk_id(Handle h) const;
  // Sets (or, with no id, erases) the index entry of h.
  void set_index(Handle h, std::optional<std::uint32_t> id);
  // Sizes the handle index for `total` entities, so that one who knows how
  // many are coming (a file's reader) appends them without a shard growing
  // and rehashing its way up. Only memory: nothing stored changes.
  void reserve_index(std::uint64_t total);
  // Splits the chunk at position pos in two halves (the second one larger
  // by one when odd); a new chunk id is used up even for a bad position or
  // a chunk of one entity, which are left as they are.
  void split_chunk(std::size_t pos);
  // Moves h directly before or after r. False, with nothing changed, when h
  // is r or either is absent.
  bool move_next_to(Handle h, Handle r, Place where);
  // Moves h to the start of draw order; false when absent.
  bool send_to_back(Handle h);

  // Calls f once on a private copy of h's entity (copied only when shared)
  // and stores it in place; false, f not called, when h is absent. f must
  // not change the handle: a change is undone and asserted against.
  template <class F>
  bool modify(Handle h, F&& f) {
    const auto [c, e] = entity_for_write(h);
    if (e == nullptr) return false;
    std::forward<F>(f)(*e);
    c->kinds_ |= kind_bit(e->kind.id());
    if (e->handle != h) {
      e->handle = h;
      assert(false && "EntityStore::modify: the callback changed the handle");
    }
    return true;
  }

  // [Bulk edits] Each chunk holding an entity to change is rewritten once,
  // in draw order: `change` runs on a fresh copy of each chosen entity and
  // returns whether it changed anything (a copy it did not change is
  // dropped and the entity stays the very same shared object). A shared
  // chunk is replaced by a new one with the same id that shares every entity
  // not changed; a chunk no change reached stays shared. The index is not
  // touched: every entity keeps its chunk and slot. `change` must not change
  // the handle; it may take the entity as it was as a second argument. Both
  // return the number of entities changed.
  //
  // The entities `wanted` accepts.
  template <class Wanted, class Change>
  std::size_t modify_if(Wanted&& wanted, Change&& change) {
    std::size_t n = 0;
    Edits edits;
    for (std::size_t pos = 0; pos < chunks_.size(); ++pos) {
      const Chunk::RefList& refs = chunks_[pos]->entities_;
      edits.clear();
      for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i + kEditAhead < refs.size()) prefetch_record(refs[i + kEditAhead].get());
        if (!wanted(static_cast<const Entity&>(*refs[i]))) continue;
        edit_one(refs[i], i, change, edits);
      }
      n += put_edits(pos, edits);
    }
    return n;
  }
  // The entities the list names; absent handles are passed over and a
  // repeated one is changed once.
  template <class Change>
  std::size_t modify_many(std::span<const Handle> handles, Change&& change) {
    std::size_t n = 0;
    Edits edits;
    const std::vector<Slot> slots = slots_of(handles);
    for (std::size_t k = 0; k < slots.size();) {
      const std::size_t pos = slots[k].chunk_pos;
      const Chunk::RefList& refs = chunks_[pos]->entities_;
      edits.clear();
      for (; k < slots.size() && slots[k].chunk_pos == pos; ++k) {
        if (k + kEditAhead < slots.size() && slots[k + kEditAhead].chunk_pos == pos) {
          prefetch_record(refs[slots[k + kEditAhead].slot].get());
        }
        edit_one(refs[slots[k].slot], slots[k].slot, change, edits);
      }
      n += put_edits(pos, edits);
    }
    return n;
  }

  // The positions in the list of the handles the store does not hold, in
  // list order.
  std::vector<std::size_t> absent(std::span<const Handle> handles) const;
  // The chunk with that id; null when the store holds none.
  const Chunk* find_chunk(std::uint32_t id) const noexcept;

  // [Reading] Everything in draw order, chunk by chunk.
  class Iterator {
   public:
    using value_type = EntityRef;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    const EntityRef& operator*() const noexcept { return *cur_; }
    const EntityRef* operator->() const noexcept { return cur_; }
    Iterator& operator++() noexcept {
      if (++cur_ == end_) {
        enter(chunk_ + 1);
        return *this;
      }
      prefetch_ahead();
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& o) const noexcept { return cur_ == o.cur_; }

   private:
    friend class EntityStore;
    Iterator(const Cow<Chunk>* chunk, const Cow<Chunk>* last) : last_(last) { enter(chunk); }
    // Chunks are never empty, so entering one lands on an entity.
    void enter(const Cow<Chunk>* chunk) noexcept {
      chunk_ = chunk;
      if (chunk_ == last_) {
        cur_ = end_ = nullptr;
        return;
      }
      assert((*chunk_)->size() > 0 && "EntityStore: an empty chunk in the list");
      cur_ = (*chunk_)->entities().data();
      end_ = cur_ + (*chunk_)->size();
      // The next chunk's own fields are read kAhead steps before its first
      // entity, to find the records to ask for: asked for now, a chunk
      // ahead, they no longer hold up those steps.
      if (chunk_ + 1 != last_) prefetch_line(chunk_[1].get());
    }
    // A walk reads one record per step from memory no cache holds yet; the
    // record kAhead steps on (in the next chunk near a chunk's end) is asked
    // for now, so its fetch overlaps the steps before it. Only the line of
    // its handle, which every walk reads: asking for the record's other
    // lines too measured slower, as the walk is bound by memory bandwidth.
    // The reference list is asked for kListAhead steps on: reading the
    // reference kAhead steps on otherwise waits for each new page of the
    // list, whose address translation in a fresh process costs several
    // times a line's fetch.
    static constexpr std::ptrdiff_t kAhead = 64;
    static constexpr std::ptrdiff_t kListAhead = 256;
    void prefetch_ahead() const noexcept {
      const std::ptrdiff_t left = end_ - cur_;
      if (left > kListAhead) {
        prefetch_line(cur_ + kListAhead);
        prefetch_line(&cur_[kAhead]->handle);
        return;
      }
      const Cow<Chunk>* next = chunk_ + 1;
      const Chunk::RefList* refs = next != last_ ? &(*next)->entities() : nullptr;
      if (refs != nullptr && static_cast<std::size_t>(kListAhead - left) < refs->size()) {
        prefetch_line(refs->data() + (kListAhead - left));
      }
      if (left > kAhead) {
        prefetch_line(&cur_[kAhead]->handle);
        return;
      }
      const auto k = static_cast<std::size_t>(kAhead - left);
      if (refs != nullptr && k < refs->size()) prefetch_line(&(*refs)[k]->handle);
    }
    const Cow<Chunk>* chunk_ = nullptr;
    const Cow<Chunk>* last_ = nullptr;
    const EntityRef* cur_ = nullptr;
    const EntityRef* end_ = nullptr;
  };
  struct Range {
    Iterator first;
    Iterator last;
    Iterator begin() const noexcept { return first; }
    Iterator end() const noexcept { return last; }
  };
  Range iter() const noexcept {
    const Cow<Chunk>* first = chunks_.data();
    const Cow<Chunk>* last = first + chunks_.size();
    return {Iterator(first, last), Iterator(last, last)};
  }
  std::vector<Handle> handles() const;
  // Each chunk and its entities, in draw order; no entity is copied.
  std::vector<ChunkSlice> chunk_slices() const;

  // Rebuilds the store ordered by key(entity) (a 64-bit unsigned key, computed
  // once per entity), equal keys keeping their order, from a fresh empty
  // store by the append rule. Entities are shared, not copied.
  template <class F>
  void sort_by_key(F&& key) {
    std::vector<EntityRef> refs;
    std::vector<std::uint64_t> handles;
    collect(refs, handles);
    std::vector<std::uint64_t> keys;
    if (refs.size() >= 2) {
      keys.reserve(refs.size());
      for (const auto& r : refs) keys.push_back(static_cast<std::uint64_t>(key(static_cast<const Entity&>(*r))));
    }
    rebuild_sorted(std::move(refs), handles, keys);
  }

 private:
  struct Slot {
    std::size_t chunk_pos;
    std::size_t slot;
  };
  // The changed copies of one chunk's entities, by slot, in slot order.
  using Edits = std::vector<std::pair<std::size_t, EntityRef>>;
  // A bulk edit asks for the record this many slots on while it reads one:
  // every line of it, its reference count included, as the edit copies the
  // whole record or counts one more holder of it.
  static constexpr std::size_t kEditAhead = 16;
  static void prefetch_record(const Entity* e) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(e);
    prefetch_line(p - 16);
    for (std::size_t at = 48; at < sizeof(Entity); at += 64) prefetch_line(p + at);
    prefetch_line(p + sizeof(Entity) - 1);
  }
  template <class Change>
  void edit_one(const EntityRef& ref, std::size_t slot, Change& change, Edits& edits) {
    std::shared_ptr<Entity> copy = copy_for_edit(*ref);
    if constexpr (std::is_invocable_v<Change&, Entity&, const Entity&>) {
      if (!static_cast<bool>(change(*copy, static_cast<const Entity&>(*ref)))) return;
    } else {
      if (!static_cast<bool>(change(*copy))) return;
    }
    if (copy->handle != ref->handle) {
      copy->handle = ref->handle;
      assert(false && "EntityStore: a bulk edit changed the handle");
    }
    edits.emplace_back(slot, std::move(copy));
  }
  // A copy on the heap, as make_mut makes one: memory that dropped versions
  // gave back is used again, where fresh arena memory is new pages each time.
  std::shared_ptr<Entity> copy_for_edit(const Entity& e);
  // Puts a chunk's changed copies in place; the number put.
  std::size_t put_edits(std::size_t pos, Edits& edits);
  // The slot after `last` when it holds h (lists of handles mostly come in
  // draw order: a selection, a walk); none otherwise.
  std::optional<Slot> slot_after(Slot last, Handle h) const noexcept;
  // Where the listed handles are, sorted by chunk and slot, each once.
  std::vector<Slot> slots_of(std::span<const Handle> handles) const;
  std::optional<std::size_t> chunk_pos(std::uint32_t id) const noexcept;
  // The chunk the index puts a live h in, and the slot it hints at, not
  // yet checked against the chunk. The reference in that slot and the
  // record the entry was set with are asked for on the way.
  std::optional<Slot> indexed(Handle h) const noexcept;
  std::optional<Slot> locate(Handle h) const noexcept;
  // The writable chunk and entity of h; both null when h is absent.
  std::pair<Chunk*, Entity*> entity_for_write(Handle h);
  // Sets h's entry: chunk c holds its record in that slot.
  void set_entry(Handle h, const Chunk& c, std::size_t slot, const Entity* record);
  void append_new(EntityRef e);
  void prepend_new(EntityRef e);
  void insert_chunk(std::size_t pos, std::shared_ptr<Chunk> chunk);
  void erase_chunk(std::size_t pos);
  void collect(std::vector<EntityRef>& refs, std::vector<std::uint64_t>& handles) const;
  // Builds the handle index anew from the chunks' handle lists (after
  // renew_handles), in the shards' own tables where no other version shares
  // them; `moved_lists` when a chunk's lists moved since they were indexed.
  void reindex_handles(bool moved_lists);
  void rebuild_sorted(std::vector<EntityRef> refs, const std::vector<std::uint64_t>& handles,
                      const std::vector<std::uint64_t>& keys);

  // Chunk id to position in chunks_, so finding an entity's chunk costs one
  // probe however many chunks there are. Open addressing with linear
  // probing; `at` is the position + 1, 0 for a free slot. `refs` is where
  // the chunk's reference list was when the slot was set: only ever asked
  // for ahead (never read), so a look-up fetches the reference while it
  // still reads its way to the chunk; a list moved since is a wasted fetch.
  // `record_base` is the chunk's record base, which its index entries'
  // record hints count from, kept here too so that a look-up asks for the
  // record before it reads the chunk.
  struct ChunkSlot {
    std::uint32_t id = 0;
    std::uint32_t at = 0;
    const EntityRef* refs = nullptr;
    std::uintptr_t record_base = 0;
  };
  const ChunkSlot* chunk_slot(std::uint32_t id) const noexcept;
  void index_chunk(std::uint32_t id, std::size_t pos);
  void reindex_chunks();

  // An arena the store builds in. A copy of the store starts its own: two
  // versions never build in one arena.
  class OwnArena {
   public:
    OwnArena() = default;
    OwnArena(const OwnArena&) noexcept {}
    OwnArena& operator=(const OwnArena& o) noexcept {
      if (this != &o) reset(nullptr);
      return *this;
    }
    OwnArena(OwnArena&& o) noexcept : arena_(std::exchange(o.arena_, nullptr)) {}
    OwnArena& operator=(OwnArena&& o) noexcept {
      if (this != &o) reset(std::exchange(o.arena_, nullptr));
      return *this;
    }
    ~OwnArena() { reset(nullptr); }
    EntityArena* get() const noexcept { return arena_; }
    // Takes over the caller's reference.
    void reset(EntityArena* a) noexcept {
      if (arena_ != nullptr) arena_->release();
      arena_ = a;
    }

   private:
    EntityArena* arena_ = nullptr;
  };
  // The append arena with room for `bytes` more (a new, larger one when the
  // current one is short).
  EntityArena& append_room(std::size_t bytes);
  // An index arena with room for a table of `bytes`, or null for a table
  // small enough for the heap.
  EntityArena* index_room(std::size_t bytes);
  // Fresh chunk lists of a large store are reserved whole in a list arena.
  void reserve_in_arena(Chunk& c);
  EntityRef make_appended(Entity&& e);

  std::vector<Cow<Chunk>> chunks_;
  OwnArena append_;
  // Large index tables are built apart from the records: a table left
  // behind by growth dies with its generation's arena.
  OwnArena index_arena_;
  // The reference and handle lists of full chunks, side by side rather than
  // between the records.
  OwnArena lists_;
  // A power of two in size, or null. Shared between copies like the chunks:
  // only adding or dropping a chunk writes it, so an edit of one entity
  // after a copy (an undo step) copies none of it.
  Cow<std::vector<ChunkSlot>> chunk_pos_;
  // A null shard is an empty one.
  std::array<Cow<Shard>, kShardCount> index_{};
  // Handles remove_many took out of shards shared with another version:
  // their entries stay there (a shard of a large store is half a megabyte
  // to copy) and count as absent; setting such a handle again takes it out
  // of this set. Null when there are none.
  Cow<Shard> gone_;
  // Whether h's entry in its shard is one of those left behind.
  bool is_gone(Handle h) const noexcept;
  // Takes h out of the handles left behind, before its entry is set again.
  void revive(Handle h);
  // Erases the handles left behind from their shards (copying those shared)
  // and forgets them.
  void purge_gone();
  std::uint64_t count_ = 0;
  std::uint32_t next_chunk_id_ = 0;
};

}  // namespace kavrel::doc
