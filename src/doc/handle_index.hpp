// One shard of the entity store's handle index: an open-addressing hash map
// from handle to (chunk id, hints), with linear probing and
// backward-shift deletion. Flat, so copying a shard is one allocation and a
// copy of plain data (on the heap; a growing store may build its large
// tables in an arena). Private to the store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/memory.hpp"
#include "doc/arena.hpp"

namespace kavrel::doc {

struct IndexEntry {
  std::uint32_t chunk_id = 0;
  // Where the handle was when its entry was last set, as the store packs
  // it: its position in its chunk and where its record was. Neither is
  // trusted: a stale position costs a scan of the chunk, a stale record a
  // wasted fetch.
  std::uint32_t hint = 0;
};

class HandleIndex {
 public:
  std::size_t size() const noexcept { return size_ + (zero_ ? 1 : 0); }

  const IndexEntry* find(std::uint64_t key) const noexcept {
    if (key == 0) return zero_ ? &*zero_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.key == key) return &s.entry;
      if (s.key == 0) return nullptr;
    }
  }

  // The table size the next insert of a new key grows to, or 0 when it
  // fits as it is.
  std::size_t next_capacity() const noexcept {
    if (fits(size_ + 1, slots_.size())) return 0;
    return slots_.empty() ? 16 : slots_.size() * 2;
  }
  static constexpr std::size_t slot_bytes() noexcept { return sizeof(Slot); }

  // Grows to `cap` slots taken from `arena` (the heap when null or short).
  void grow(std::size_t cap, EntityArena* arena) {
    SlotList old = std::move(slots_);
    slots_ = SlotList(ArenaAllocator<Slot>(arena));
    slots_.reserve(cap);
    // Every page of a table is written as it is cleared: backed in one
    // call first, rather than by a fault for each.
    if (cap * sizeof(Slot) >= kBackFrom) populate_now(slots_.data(), cap * sizeof(Slot));
    slots_.resize(cap);
    bits_ = 0;
    while ((std::size_t{1} << bits_) < cap) ++bits_;
    for (const Slot& s : old) {
      if (s.key == 0) continue;
      std::size_t i = home(s.key);
      while (slots_[i].key != 0) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  // Asks for the cache line key's search starts at.
  void prefetch(std::uint64_t key) const noexcept {
    if (slots_.empty()) return;
    prefetch_line(&slots_[home(key)]);
  }

  void insert_or_assign(std::uint64_t key, IndexEntry entry) {
    if (key == 0) {
      zero_ = entry;
      return;
    }
    if (const std::size_t cap = next_capacity()) grow(cap, nullptr);
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.key == key) {
        s.entry = entry;
        return;
      }
      if (s.key == 0) {
        s = Slot{key, entry};
        ++size_;
        return;
      }
    }
  }

  bool erase(std::uint64_t key) noexcept {
    if (key == 0) {
      const bool had = zero_.has_value();
      zero_.reset();
      return had;
    }
    if (slots_.empty()) return false;
    std::size_t i = home(key);
    for (;; i = (i + 1) & mask()) {
      if (slots_[i].key == key) break;
      if (slots_[i].key == 0) return false;
    }
    // Pull later members of the probe run back over the hole.
    for (std::size_t j = (i + 1) & mask(); slots_[j].key != 0; j = (j + 1) & mask()) {
      const std::size_t k = home(slots_[j].key);
      if (((j - k) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --size_;
    return true;
  }

  // Calls f with every key held.
  template <class F>
  void each_key(F&& f) const {
    if (zero_) f(std::uint64_t{0});
    for (const Slot& s : slots_) {
      if (s.key != 0) f(s.key);
    }
  }

  // Forgets every key, keeping the table and its memory.
  void clear() noexcept {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
    zero_.reset();
  }

  void reserve(std::size_t n) {
    if (const std::size_t cap = capacity_for(n); cap > slots_.size()) grow(cap, nullptr);
  }

  std::size_t capacity() const noexcept { return slots_.size(); }
  // The table size that holds n keys without growing.
  static constexpr std::size_t capacity_for(std::size_t n) noexcept {
    std::size_t cap = 16;
    while (!fits(n, cap)) cap *= 2;
    return cap;
  }

 private:
  // Tables fill to four fifths. Handles are mostly given in runs, which the
  // multiplicative hash spreads evenly, so probe runs stay short that full;
  // and the table of a large store is fresh memory to back, whose size
  // halves for stores just past three quarters of a power of two.
  static constexpr bool fits(std::size_t n, std::size_t cap) noexcept { return n * 5 <= cap * 4; }

  struct Slot {
    std::uint64_t key = 0;  // 0: empty (handle 0 lives in zero_)
    IndexEntry entry;
  };

  std::size_t mask() const noexcept { return slots_.size() - 1; }
  // The bits below the six that chose the shard.
  std::size_t home(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>(((key * 0x9E3779B97F4A7C15ull) << 6) >> (64 - bits_));
  }

  using SlotList = std::vector<Slot, ArenaAllocator<Slot>>;
  static constexpr std::size_t kBackFrom = std::size_t{64} << 10;

  SlotList slots_;
  unsigned bits_ = 0;
  std::size_t size_ = 0;
  std::optional<IndexEntry> zero_;
};

}  // namespace kavrel::doc
