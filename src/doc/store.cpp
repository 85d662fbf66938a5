// The entity store's writes and lookups. Every write first makes the one
// object it changes unique (make_mut), so other versions sharing it never
// see the change.
#include "doc/store.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "base/memory.hpp"
#include "doc/handle_index.hpp"
#include "doc/record_make.hpp"

namespace kavrel::doc {

namespace {

// Position of v in a list of plain numbers, or the list's size. Blocks of
// 16 are compared without an early exit so the compiler can vectorise them.
template <class T, class A>
std::size_t find_value(const std::vector<T, A>& list, T v) noexcept {
  const T* p = list.data();
  const std::size_t n = list.size();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    bool hit = false;
    for (std::size_t k = 0; k < 16; ++k) hit |= p[i + k] == v;
    if (hit) break;
  }
  for (; i < n; ++i) {
    if (p[i] == v) return i;
  }
  return n;
}

// A record on whole lines: what walks read of it stays on one line.
constexpr std::size_t kRecordAlign = 64;
// Room one record needs, its reference counts, allocator and alignment
// included.
constexpr std::size_t kRecordRoom = record_room<Entity>();

// Room for the two lists of a full chunk.
constexpr std::size_t kChunkListRoom =
    EntityStore::kChunkFill * (sizeof(EntityRef) + sizeof(std::uint64_t)) + 2 * alignof(std::max_align_t);

// The lists of full chunks are reserved in arenas of their own, at most
// this large.
constexpr std::size_t kListArena = 2 * kHugePage;

// Index tables from this size on are built in index arenas, which are at
// least this large.
constexpr std::size_t kArenaTable = std::size_t{64} << 10;
constexpr std::size_t kIndexArena = 2 * kHugePage;

// Arenas double from two records; from this size on they are huge-page
// blocks, and they stop growing at the limit, one huge page, where records
// find their arena by their address. A store reaches the first huge arena
// after about 4,000 appends, so small stores stay small.
constexpr std::size_t kHugeArena = std::size_t{1} << 20;
constexpr std::size_t kArenaLimit = EntityArena::kRecordArena;
static_assert(EntityArena::kRecordArena == kHugePage, "a record arena is one huge page, aligned to its size");

// The start of a record arena holds the pointer to it.
constexpr std::size_t kRecordArenaHead = kRecordAlign;

// The arena records are made in on this thread (RecordArenaScope).
thread_local EntityArena* t_record_arena = nullptr;

// An index entry's hint: the low bits hold the slot, all ones for none (no
// chunk grows that large: one past kChunkSplit is split at once); the high
// bits hold the record's line as a distance from its chunk's record base,
// offset by half their range, 0 for none. A record more than 32 MB from
// the chunk's first one (an edited record on the heap) gets none.
constexpr unsigned kSlotBits = 12;
constexpr std::uint32_t kNoSlot = (std::uint32_t{1} << kSlotBits) - 1;
constexpr std::uint32_t kNoHint = kNoSlot;
constexpr std::int64_t kRecordReach = std::int64_t{1} << (31 - kSlotBits);
static_assert(EntityStore::kChunkSplit < kNoSlot, "a chunk's slots fit in the hint");
// A shared shard of at least this many handles is not copied to take some
// out (see gone_); a smaller one costs little to copy.
constexpr std::size_t kLeaveShared = 1024;

// The line a look-up reads first of a record: the one with its counts
// (the caller's hold is counted there, 16 bytes before the record).
std::uintptr_t record_line(const Entity* e) noexcept { return (reinterpret_cast<std::uintptr_t>(e) - 16) >> 6; }

std::uint32_t hint_of(std::size_t slot, const Entity* record, std::uintptr_t base) noexcept {
  std::uint32_t hint = slot < kNoSlot ? static_cast<std::uint32_t>(slot) : kNoSlot;
  if (record == nullptr || base == 0) return hint;
  const auto d = static_cast<std::int64_t>(record_line(record) - base);
  if (d <= -kRecordReach || d >= kRecordReach) return hint;
  return hint | static_cast<std::uint32_t>(d + kRecordReach) << kSlotBits;
}

std::size_t slot_of(std::uint32_t hint) noexcept { return hint & kNoSlot; }

// Asks for the lines a look-up reads of the record an entry was set with:
// its counts and its handle (the record's last field, which checks the
// slot), the next line for a record on whole lines. Only asked for, never
// read: the record may have been replaced and freed since (an edit does not
// rewrite the index), which wastes the fetch and nothing else, as a
// prefetch never faults.
void prefetch_hinted_record(std::uint32_t hint, std::uintptr_t base) noexcept {
  const std::uint32_t d = hint >> kSlotBits;
  if (d == 0 || base == 0) return;
  const std::uintptr_t line = base + static_cast<std::uintptr_t>(static_cast<std::int64_t>(d) - kRecordReach);
  prefetch_line(reinterpret_cast<const void*>(line << 6));
  prefetch_line(reinterpret_cast<const void*>((line + 1) << 6));
}

// The home slot of a chunk id in the position map.
std::size_t chunk_home(std::uint32_t id, std::size_t mask) noexcept {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

EntityArena::EntityArena(std::size_t bytes) {
  if (bytes >= kHugeArena) {
    // Whole huge pages: a million records fault in ~150 times instead of
    // ~80,000, and a walk over them misses the TLB as rarely.
    size_ = huge_block_size(bytes);
    data_ = static_cast<std::byte*>(map_huge_block(size_));
    if (data_ != nullptr) {
      huge_ = true;
      if (size_ == kRecordArena) {
        EntityArena* self = this;
        std::memcpy(data_, &self, sizeof self);
        used_.store(kRecordArenaHead, std::memory_order_relaxed);
        finds_records_ = true;
      }
      return;
    }
  }
  size_ = bytes;
  data_ = static_cast<std::byte*>(::operator new(bytes, std::align_val_t{alignof(std::max_align_t)}));
}

EntityArena::~EntityArena() {
  if (huge_) {
    release_huge_block(data_, size_);
    return;
  }
  ::operator delete(data_, std::align_val_t{alignof(std::max_align_t)});
}

EntityArena* EntityArena::make(std::size_t bytes) { return new EntityArena(bytes); }

void EntityArena::back_now() const noexcept { populate_now(data_, size_); }

void* EntityArena::take(std::size_t bytes, std::size_t align) noexcept {
  std::size_t used = used_.load(std::memory_order_relaxed);
  for (;;) {
    const std::size_t at = (used + align - 1) / align * align;
    if (at > size_ || size_ - at < bytes) return nullptr;
    if (used_.compare_exchange_weak(used, at + bytes, std::memory_order_relaxed)) return data_ + at;
  }
}

RecordArenaScope::RecordArenaScope(EntityArena& arena) noexcept
    : previous_(std::exchange(t_record_arena, &arena)) {}

RecordArenaScope::~RecordArenaScope() { t_record_arena = previous_; }

void* RecordArenaScope::take(std::size_t bytes) {
  EntityArena* arena = t_record_arena;
  assert(arena != nullptr && arena->finds_records() && "RecordAllocator used outside a RecordArenaScope");
  if (arena == nullptr || !arena->finds_records()) throw std::bad_alloc();
  void* p = arena->take(bytes, kRecordAlign);
  if (p == nullptr) throw std::bad_alloc();
  arena->acquire();
  return p;
}

EntityArena& EntityStore::append_room(std::size_t bytes) {
  EntityArena* arena = append_.get();
  if (arena == nullptr || arena->room() < bytes) {
    // Small stores (most blocks hold a few entities) waste little; large
    // ones soon take a few megabytes of records per arena.
    std::size_t capacity = arena ? std::min(arena->capacity() * 2, kArenaLimit) : 2 * kRecordRoom;
    capacity = std::max(capacity, bytes);
    append_.reset(EntityArena::make(capacity));
  }
  return *append_.get();
}

EntityArena* EntityStore::index_room(std::size_t bytes) {
  if (bytes < kArenaTable) return nullptr;
  EntityArena* arena = index_arena_.get();
  if (arena == nullptr || arena->room() < bytes + alignof(std::max_align_t)) {
    index_arena_.reset(EntityArena::make(std::max(kIndexArena, bytes + alignof(std::max_align_t))));
  }
  return index_arena_.get();
}

EntityRef EntityStore::make_appended(Entity&& e) {
  EntityArena& arena = append_room(kRecordRoom);
  if (arena.finds_records()) return make_record<Entity>(arena, std::move(e));
  return std::allocate_shared<Entity>(ArenaAllocator<Entity>(&arena), std::move(e));
}

void EntityStore::reserve_in_arena(Chunk& c) {
  EntityArena* arena = lists_.get();
  if (arena == nullptr || arena->room() < kChunkListRoom) {
    // Doubling from two lists, as the record arenas do, so a store just
    // past one chunk does not take a huge page for them.
    const std::size_t capacity = arena ? std::min(arena->capacity() * 2, kListArena) : 2 * kChunkListRoom;
    lists_.reset(EntityArena::make(capacity));
    arena = lists_.get();
  }
  c.entities_ = Chunk::RefList(ArenaAllocator<EntityRef>(arena));
  c.handles_ = Chunk::HandleList(ArenaAllocator<std::uint64_t>(arena));
  c.entities_.reserve(kChunkFill);
  c.handles_.reserve(kChunkFill);
}

std::shared_ptr<Chunk> EntityStore::new_chunk() {
  auto c = std::make_shared<Chunk>();
  c->entities_.reserve(64);
  c->handles_.reserve(64);
  c->id_ = next_chunk_id_++;
  return c;
}

std::optional<std::uint32_t> EntityStore::chunk_id(Handle h) const {
  const auto& shard = index_[shard_of(h)];
  if (!shard) return std::nullopt;
  const IndexEntry* entry = shard->find(h.value);
  if (entry == nullptr || is_gone(h)) return std::nullopt;
  return entry->chunk_id;
}

bool EntityStore::is_gone(Handle h) const noexcept { return gone_ && gone_->find(h.value) != nullptr; }

void EntityStore::revive(Handle h) {
  if (!is_gone(h)) return;
  Shard& gone = make_mut(gone_);
  gone.erase(h.value);
  if (gone.size() == 0) gone_.reset();
}

void EntityStore::purge_gone() {
  if (!gone_) return;
  const Cow<Shard> gone = std::exchange(gone_, nullptr);
  gone->each_key([&](std::uint64_t h) {
    if (auto& shard = index_[shard_of(Handle(h))]) make_mut(shard).erase(h);
  });
}

void EntityStore::set_index(Handle h, std::optional<std::uint32_t> id) {
  auto& shard = index_[shard_of(h)];
  if (!id) {
    // Erasing from an empty shard or an absent handle writes nothing.
    if (!shard || shard->find(h.value) == nullptr || is_gone(h)) return;
    make_mut(shard).erase(h.value);
    return;
  }
  revive(h);
  make_mut(shard).insert_or_assign(h.value, IndexEntry{*id, kNoHint});
}

void EntityStore::set_entry(Handle h, const Chunk& c, std::size_t slot, const Entity* record) {
  revive(h);
  Shard& shard = make_mut(index_[shard_of(h)]);
  if (const std::size_t cap = shard.next_capacity(); cap * Shard::slot_bytes() >= kArenaTable) {
    shard.grow(cap, index_room(cap * Shard::slot_bytes()));
  }
  shard.insert_or_assign(h.value, IndexEntry{c.id_, hint_of(slot, record, c.record_base_)});
}

void EntityStore::reserve_index(std::uint64_t total) {
  // The hash spreads handles evenly over the shards: each takes its share
  // and two standard deviations more, what handles at random would need
  // (handles given in runs spread closer to the share; a shard that still
  // runs over grows as usual).
  // A small store's shards stay small on their own.
  if (total < kChunkFill * 4) return;
  const std::uint64_t share = total / kShardCount;
  const auto wanted = static_cast<std::size_t>(share + 2 * static_cast<std::uint64_t>(std::sqrt(share)) + 16);
  const std::size_t cap = Shard::capacity_for(wanted);
  for (Cow<Shard>& s : index_) {
    if (s && s->capacity() >= cap) continue;
    make_mut(s).grow(cap, cap * Shard::slot_bytes() >= kArenaTable ? index_room(cap * Shard::slot_bytes()) : nullptr);
  }
}

const EntityStore::ChunkSlot* EntityStore::chunk_slot(std::uint32_t id) const noexcept {
  if (!chunk_pos_ || chunk_pos_->empty()) return nullptr;
  const std::vector<ChunkSlot>& slots = *chunk_pos_;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = chunk_home(id, mask);; i = (i + 1) & mask) {
    const ChunkSlot& s = slots[i];
    if (s.at == 0) return nullptr;
    if (s.id == id) return &s;
  }
}

std::optional<std::size_t> EntityStore::chunk_pos(std::uint32_t id) const noexcept {
  const ChunkSlot* s = chunk_slot(id);
  if (s == nullptr) return std::nullopt;
  return std::size_t{s->at} - 1;
}

void EntityStore::index_chunk(std::uint32_t id, std::size_t pos) {
  // At most three quarters full, so every probe ends at a free slot.
  if (!chunk_pos_ || chunks_.size() * 4 > chunk_pos_->size() * 3) {
    reindex_chunks();
    return;
  }
  std::vector<ChunkSlot>& slots = make_mut(chunk_pos_);
  const std::size_t mask = slots.size() - 1;
  std::size_t i = chunk_home(id, mask);
  while (slots[i].at != 0 && slots[i].id != id) i = (i + 1) & mask;
  // A store cannot hold 2^32 chunks (that is 2^42 entities).
  const Chunk& c = *chunks_[pos];
  slots[i] = ChunkSlot{id, static_cast<std::uint32_t>(pos + 1), c.entities_.data(), c.record_base_};
}

void EntityStore::reindex_chunks() {
  std::size_t cap = 16;
  while (chunks_.size() * 2 > cap) cap *= 2;
  auto fresh = std::make_shared<std::vector<ChunkSlot>>(cap, ChunkSlot{});
  std::vector<ChunkSlot>& slots = *fresh;
  const std::size_t mask = cap - 1;
  for (std::size_t pos = 0; pos < chunks_.size(); ++pos) {
    const std::uint32_t id = chunks_[pos]->id_;
    std::size_t i = chunk_home(id, mask);
    while (slots[i].at != 0) i = (i + 1) & mask;
    slots[i] = ChunkSlot{id, static_cast<std::uint32_t>(pos + 1), chunks_[pos]->entities_.data(),
                         chunks_[pos]->record_base_};
  }
  chunk_pos_ = std::move(fresh);
}

std::optional<EntityStore::Slot> EntityStore::indexed(Handle h) const noexcept {
  const auto& shard = index_[shard_of(h)];
  if (!shard) return std::nullopt;
  const IndexEntry* entry = shard->find(h.value);
  if (entry == nullptr || is_gone(h)) return std::nullopt;
  const ChunkSlot* cs = chunk_slot(entry->chunk_id);
  if (cs == nullptr) return std::nullopt;
  // The reference the hint names is asked for as soon as the chunk's slot
  // is found, from where the list was when the slot was set, so its fetch
  // overlaps the reads that lead to the chunk; and the record, so its fetch
  // overlaps that of the reference that leads to it instead of following.
  const std::size_t slot = slot_of(entry->hint);
  if (cs->refs != nullptr && slot < kChunkSplit) {
    prefetch_line(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(cs->refs) +
                                                std::uintptr_t{slot} * sizeof(EntityRef)));
  }
  prefetch_hinted_record(entry->hint, cs->record_base);
  return Slot{std::size_t{cs->at} - 1, slot};
}

std::optional<EntityStore::Slot> EntityStore::locate(Handle h) const noexcept {
  const auto at = indexed(h);
  if (!at) return std::nullopt;
  const auto& handles = chunks_[at->chunk_pos]->handles_;
  if (at->slot < handles.size() && handles[at->slot] == h.value) return at;
  const std::size_t slot = find_value(handles, h.value);
  if (slot == handles.size()) return std::nullopt;
  return Slot{at->chunk_pos, slot};
}

// Appending a chunk adds one entry; anything else moves the positions of
// the chunks after it, and the map is rebuilt (the list itself moves as
// much).
void EntityStore::insert_chunk(std::size_t pos, std::shared_ptr<Chunk> chunk) {
  const std::uint32_t id = chunk->id_;
  const bool at_end = pos == chunks_.size();
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(chunk));
  if (at_end) {
    index_chunk(id, pos);
  } else {
    reindex_chunks();
  }
}

void EntityStore::erase_chunk(std::size_t pos) {
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(pos));
  reindex_chunks();
}

void EntityStore::push(Entity e) {
  if (chunk_id(e.handle)) {
    replace(std::move(e));
    return;
  }
  append_new(make_appended(std::move(e)));
}

void EntityStore::push(EntityRef e) {
  // A handle the index lacks is appended after that one probe: records
  // pushed into a store being built (a block from a file) are all new.
  if (!chunk_id(e->handle)) {
    append_new(std::move(e));
    return;
  }
  if (const auto at = locate(e->handle)) {
    Chunk& c = make_mut(chunks_[at->chunk_pos]);
    c.kinds_ |= kind_bit(e->kind.id());
    c.entities_[at->slot] = std::move(e);
  }
  // Else an index entry without a slot: cannot happen while the invariants hold.
}

void EntityStore::append_new(EntityRef e) {
  const Handle h = e->handle;
  if (chunks_.empty() || chunks_.back()->size() >= kChunkFill) {
    // A store that filled a chunk is a large one: the next is reserved
    // whole instead of doubling its way up.
    std::shared_ptr<Chunk> fresh = new_chunk();
    if (!chunks_.empty()) reserve_in_arena(*fresh);
    fresh->record_base_ = record_line(e.get());
    insert_chunk(chunks_.size(), std::move(fresh));
  }
  Chunk& c = make_mut(chunks_.back());
  c.kinds_ |= kind_bit(e->kind.id());
  const Entity* record = e.get();
  c.entities_.push_back(std::move(e));
  c.handles_.push_back(h.value);
  set_entry(h, c, c.size() - 1, record);
  ++count_;
  // Handles are mostly given out in order (file reads, drawing commands):
  // the index line an append 64 handles on will probe is asked for now, so
  // its fetch from memory overlaps the appends in between instead of
  // stalling that one. A wrong guess costs one line of cache.
  const Handle next(h.value + 64);
  if (const auto& shard = index_[shard_of(next)]) shard->prefetch(next.value);
}

void EntityStore::push_front(Entity e) {
  if (chunk_id(e.handle)) {
    replace(std::move(e));
    return;
  }
  prepend_new(make_cow<Entity>(std::move(e)));
}

void EntityStore::push_front(EntityRef e) {
  if (const auto at = locate(e->handle)) {
    Chunk& c = make_mut(chunks_[at->chunk_pos]);
    c.kinds_ |= kind_bit(e->kind.id());
    c.entities_[at->slot] = std::move(e);
    return;
  }
  if (chunk_id(e->handle)) return;
  prepend_new(std::move(e));
}

void EntityStore::prepend_new(EntityRef e) {
  const Handle h = e->handle;
  if (chunks_.empty() || chunks_.front()->size() >= kChunkFill) {
    std::shared_ptr<Chunk> fresh = new_chunk();
    fresh->record_base_ = record_line(e.get());
    insert_chunk(0, std::move(fresh));
  }
  Chunk& c = make_mut(chunks_.front());
  c.kinds_ |= kind_bit(e->kind.id());
  const Entity* record = e.get();
  c.entities_.insert(c.entities_.begin(), std::move(e));
  c.handles_.insert(c.handles_.begin(), h.value);
  set_entry(h, c, 0, record);
  ++count_;
}

bool EntityStore::replace(Entity e) {
  const auto at = locate(e.handle);
  if (!at) return false;
  Chunk& c = make_mut(chunks_[at->chunk_pos]);
  c.kinds_ |= kind_bit(e.kind.id());
  c.entities_[at->slot] = make_cow<Entity>(std::move(e));
  return true;
}

EntityRef EntityStore::remove(Handle h) {
  const auto at = locate(h);
  if (!at) return nullptr;
  Chunk& c = make_mut(chunks_[at->chunk_pos]);
  const auto off = static_cast<std::ptrdiff_t>(at->slot);
  EntityRef out = std::move(c.entities_[at->slot]);
  c.entities_.erase(c.entities_.begin() + off);
  c.handles_.erase(c.handles_.begin() + off);
  if (c.entities_.empty()) erase_chunk(at->chunk_pos);
  set_index(h, std::nullopt);
  if (count_ > 0) --count_;
  return out;
}

std::size_t EntityStore::remove_many(std::span<const Handle> handles) {
  // Found in draw order (a list in that order mostly finds each handle in
  // the slot after the last one, without the index), so each chunk that
  // loses an entity is compacted in one pass; then each index shard loses
  // its handles together, made writable once, or, when it is large and
  // shared with another version (the one an undo step keeps), left as it is
  // with its handles marked as taken out.
  const std::vector<Slot> found = slots_of(handles);
  if (found.empty()) return 0;
  std::array<std::vector<std::uint64_t>, kShardCount> by_shard;
  bool emptied = false;
  for (std::size_t k = 0; k < found.size();) {
    const std::size_t pos = found[k].chunk_pos;
    Chunk& c = make_mut(chunks_[pos]);
    std::size_t kept = found[k].slot;
    for (std::size_t i = kept; i < c.handles_.size(); ++i) {
      const std::uint64_t h = c.handles_[i];
      if (k < found.size() && found[k].chunk_pos == pos && found[k].slot == i) {
        by_shard[shard_of(Handle(h))].push_back(h);
        ++k;
        continue;
      }
      if (kept != i) {
        c.entities_[kept] = std::move(c.entities_[i]);
        c.handles_[kept] = h;
      }
      ++kept;
    }
    const auto at = static_cast<std::ptrdiff_t>(kept);
    c.entities_.erase(c.entities_.begin() + at, c.entities_.end());
    c.handles_.erase(c.handles_.begin() + at, c.handles_.end());
    emptied = emptied || kept == 0;
  }
  // A large shard another version holds is left as it is and its handles
  // are only marked as taken out, unless copying the marks made before
  // would cost more than copying the shards.
  const auto leave = [&](std::size_t s) { return index_[s].use_count() > 1 && index_[s]->size() >= kLeaveShared; };
  std::size_t left_entries = 0;
  std::size_t marks = gone_ ? gone_->size() : 0;
  for (std::size_t s = 0; s < kShardCount; ++s) {
    if (by_shard[s].empty() || !index_[s] || !leave(s)) continue;
    left_entries += index_[s]->size();
    marks += by_shard[s].size();
  }
  const bool mark = (gone_ && gone_.use_count() == 1) || left_entries > marks;
  for (std::size_t s = 0; s < kShardCount; ++s) {
    if (by_shard[s].empty() || !index_[s]) continue;
    if (mark && leave(s)) {
      Shard& gone = make_mut(gone_);
      for (const std::uint64_t h : by_shard[s]) gone.insert_or_assign(h, IndexEntry{});
      continue;
    }
    Shard* shard = nullptr;
    for (const std::uint64_t h : by_shard[s]) {
      // A shard none of whose handles is indexed is not copied.
      if (shard == nullptr) {
        if (index_[s]->find(h) == nullptr) continue;
        shard = &make_mut(index_[s]);
      }
      shard->erase(h);
    }
  }
  if (emptied) {
    std::erase_if(chunks_, [](const Cow<Chunk>& c) { return c->size() == 0; });
    reindex_chunks();
  }
  const std::size_t removed = found.size();
  count_ = removed >= count_ ? 0 : count_ - removed;
  // Entries left behind slow every look-up a little and hold memory: past
  // an eighth of the store they are erased for good.
  if (gone_ && gone_->size() > count_ / 8) purge_gone();
  return removed;
}

EntityRef EntityStore::get(Handle h) const {
  // A look-up is a chain of reads, each from memory no cache may hold (the
  // index, the chunk, its list, the record). The slot the index hints at is
  // checked by the record's own handle, as the record is read anyway to
  // count the caller's hold, instead of by the chunk's list of handles.
  const auto at = indexed(h);
  if (!at) return nullptr;
  const Chunk& c = *chunks_[at->chunk_pos];
  if (at->slot < c.entities_.size()) {
    const EntityRef& hinted = c.entities_[at->slot];
    if (hinted->handle == h) return hinted;
  }
  const std::size_t slot = find_value(c.handles_, h.value);
  if (slot == c.handles_.size()) return nullptr;
  return c.entities_[slot];
}

void EntityStore::split_chunk(std::size_t pos) {
  auto fresh = new_chunk();
  if (pos >= chunks_.size()) return;
  // Below two entities one half would be empty, and no chunk may be.
  if (chunks_[pos]->size() < 2) return;
  Chunk& c = make_mut(chunks_[pos]);
  const std::size_t keep = c.size() / 2;
  const auto off = static_cast<std::ptrdiff_t>(keep);
  fresh->entities_.assign(std::make_move_iterator(c.entities_.begin() + off),
                          std::make_move_iterator(c.entities_.end()));
  fresh->handles_.assign(c.handles_.begin() + off, c.handles_.end());
  fresh->kinds_ = c.kinds_;
  fresh->record_base_ = record_line(fresh->entities_.front().get());
  c.entities_.resize(keep);
  c.handles_.resize(keep);
  insert_chunk(pos + 1, std::move(fresh));
  // Setting entries writes only the index, never the chunk list.
  const Chunk& moved = *chunks_[pos + 1];
  for (std::size_t i = 0; i < moved.size(); ++i) {
    set_entry(Handle(moved.handles_[i]), moved, i, moved.entities_[i].get());
  }
}

bool EntityStore::move_next_to(Handle h, Handle r, Place where) {
  if (h == r) return false;
  if (!chunk_id(r)) return false;
  EntityRef e = remove(h);
  if (!e) return false;
  const auto id = chunk_id(r);
  const auto pos = id ? chunk_pos(*id) : std::nullopt;
  if (!pos) {
    push(std::move(e));
    return false;
  }
  Chunk& c = make_mut(chunks_[*pos]);
  const std::size_t before = c.size();
  const std::size_t j = find_value(c.handles_, r.value);
  const std::size_t at = where == Place::After ? std::min(j + 1, before) : j;
  c.kinds_ |= kind_bit(e->kind.id());
  const Entity* record = e.get();
  c.entities_.insert(c.entities_.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  c.handles_.insert(c.handles_.begin() + static_cast<std::ptrdiff_t>(at), h.value);
  set_entry(h, c, at, record);
  ++count_;
  if (before >= kChunkSplit) split_chunk(*pos);
  return true;
}

bool EntityStore::send_to_back(Handle h) {
  EntityRef e = remove(h);
  if (!e) return false;
  // The record moves as it is: nothing in it changes, so it stays shared.
  push_front(std::move(e));
  return true;
}

std::pair<Chunk*, Entity*> EntityStore::entity_for_write(Handle h) {
  const auto at = locate(h);
  if (!at) return {nullptr, nullptr};
  Chunk& c = make_mut(chunks_[at->chunk_pos]);
  return {&c, &make_mut(c.entities_[at->slot])};
}

std::shared_ptr<Entity> EntityStore::copy_for_edit(const Entity& e) {
  return std::make_shared<Entity>(e);
}

std::size_t EntityStore::put_edits(std::size_t pos, Edits& edits) {
  if (edits.empty()) return 0;
  Cow<Chunk>& held = chunks_[pos];
  // A change may give an entity another kind.
  std::uint32_t kinds = held->kinds_;
  for (const auto& [slot, ref] : edits) kinds |= kind_bit(ref->kind.id());
  if (held.use_count() == 1) {
    Chunk& c = make_mut(held);
    c.kinds_ = kinds;
    for (auto& [slot, ref] : edits) c.entities_[slot] = std::move(ref);
    return edits.size();
  }
  // Built fresh rather than copied and then written: a copy would count
  // one more holder of each entity about to be replaced and at once count
  // it off again.
  const Chunk& old = *held;
  auto fresh = std::make_shared<Chunk>();
  fresh->id_ = old.id_;
  fresh->kinds_ = kinds;
  fresh->record_base_ = old.record_base_;
  fresh->handles_.assign(old.handles_.begin(), old.handles_.end());
  fresh->entities_.reserve(old.entities_.size());
  std::size_t from = 0;
  for (auto& [slot, ref] : edits) {
    fresh->entities_.insert(fresh->entities_.end(), old.entities_.begin() + static_cast<std::ptrdiff_t>(from),
                            old.entities_.begin() + static_cast<std::ptrdiff_t>(slot));
    fresh->entities_.push_back(std::move(ref));
    from = slot + 1;
  }
  fresh->entities_.insert(fresh->entities_.end(), old.entities_.begin() + static_cast<std::ptrdiff_t>(from),
                          old.entities_.end());
  held = std::move(fresh);
  return edits.size();
}

std::optional<EntityStore::Slot> EntityStore::slot_after(Slot last, Handle h) const noexcept {
  Slot next{last.chunk_pos, last.slot + 1};
  if (next.slot >= chunks_[next.chunk_pos]->size()) next = Slot{next.chunk_pos + 1, 0};
  if (next.chunk_pos < chunks_.size() && chunks_[next.chunk_pos]->handles_[next.slot] == h.value) return next;
  return std::nullopt;
}

std::vector<EntityStore::Slot> EntityStore::slots_of(std::span<const Handle> handles) const {
  std::vector<Slot> out;
  out.reserve(handles.size());
  // Lists mostly come in draw order (a selection, a walk): the slot after
  // the last one found is tried before the index.
  std::optional<Slot> last;
  bool sorted = true;
  for (const Handle h : handles) {
    std::optional<Slot> at;
    if (last) at = slot_after(*last, h);
    if (!at) at = locate(h);
    if (!at) continue;
    if (!out.empty()) {
      const Slot& prev = out.back();
      sorted = sorted && (prev.chunk_pos < at->chunk_pos || (prev.chunk_pos == at->chunk_pos && prev.slot < at->slot));
    }
    out.push_back(*at);
    last = at;
  }
  if (!sorted) {
    const auto before = [](const Slot& a, const Slot& b) {
      return a.chunk_pos != b.chunk_pos ? a.chunk_pos < b.chunk_pos : a.slot < b.slot;
    };
    const auto same = [](const Slot& a, const Slot& b) { return a.chunk_pos == b.chunk_pos && a.slot == b.slot; };
    std::sort(out.begin(), out.end(), before);
    out.erase(std::unique(out.begin(), out.end(), same), out.end());
  }
  return out;
}

std::vector<std::size_t> EntityStore::absent(std::span<const Handle> handles) const {
  std::vector<std::size_t> out;
  std::optional<Slot> last;
  for (std::size_t k = 0; k < handles.size(); ++k) {
    const Handle h = handles[k];
    std::optional<Slot> at;
    if (last) at = slot_after(*last, h);
    if (!at) at = locate(h);
    if (!at) out.push_back(k);
    last = at;
  }
  return out;
}

const Chunk* EntityStore::find_chunk(std::uint32_t id) const noexcept {
  const auto pos = chunk_pos(id);
  return pos ? chunks_[*pos].get() : nullptr;
}

std::vector<Handle> EntityStore::handles() const {
  std::vector<Handle> out;
  out.reserve(static_cast<std::size_t>(count_));
  for (const auto& c : chunks_) {
    for (const std::uint64_t h : c->handles_) out.emplace_back(h);
  }
  return out;
}

std::vector<ChunkSlice> EntityStore::chunk_slices() const {
  std::vector<ChunkSlice> out;
  out.reserve(chunks_.size());
  for (const auto& c : chunks_) {
    out.push_back({c, std::span<const EntityRef>(c->entities_)});
  }
  return out;
}

void EntityStore::collect(std::vector<EntityRef>& refs, std::vector<std::uint64_t>& handles) const {
  refs.reserve(static_cast<std::size_t>(count_));
  handles.reserve(static_cast<std::size_t>(count_));
  for (const auto& c : chunks_) {
    refs.insert(refs.end(), c->entities_.begin(), c->entities_.end());
    handles.insert(handles.end(), c->handles_.begin(), c->handles_.end());
  }
}

void EntityStore::rebuild_sorted(std::vector<EntityRef> refs, const std::vector<std::uint64_t>& handles,
                                 const std::vector<std::uint64_t>& keys) {
  const std::size_t n = refs.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (n >= 2) {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
  }
  *this = EntityStore();
  // The append rule, done in bulk: fill chunks of kChunkFill in the new
  // order, then build each shard from its own entries (one shard at a time
  // keeps the inserts in cache).
  std::array<std::vector<std::pair<std::uint64_t, IndexEntry>>, kShardCount> entries;
  std::shared_ptr<Chunk> chunk;
  for (const std::size_t i : order) {
    if (!chunk || chunk->size() >= kChunkFill) {
      if (chunk) insert_chunk(chunks_.size(), std::move(chunk));
      chunk = new_chunk();
      chunk->entities_.reserve(std::min(n, kChunkFill));
      chunk->handles_.reserve(std::min(n, kChunkFill));
      chunk->record_base_ = record_line(refs[i].get());
    }
    const Handle h(handles[i]);
    entries[shard_of(h)].emplace_back(
        h.value, IndexEntry{chunk->id_, hint_of(chunk->size(), refs[i].get(), chunk->record_base_)});
    chunk->kinds_ |= kind_bit(refs[i]->kind.id());
    chunk->entities_.push_back(std::move(refs[i]));
    chunk->handles_.push_back(h.value);
    ++count_;
  }
  if (chunk) insert_chunk(chunks_.size(), std::move(chunk));
  for (std::size_t s = 0; s < kShardCount; ++s) {
    if (entries[s].empty()) continue;
    auto shard = std::make_shared<HandleIndex>();
    shard->reserve(entries[s].size());
    for (const auto& [h, e] : entries[s]) shard->insert_or_assign(h, e);
    index_[s] = std::move(shard);
  }
}

}  // namespace kavrel::doc
