// The entity store's arenas: memory that appended records, chunk lists and
// large index tables are built in, and the allocator that takes from them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace kavrel::doc {

// Raw memory that entities appended to a store are built in, side by side,
// instead of one heap allocation each, with the reference lists of the
// chunks a large store fills and the large tables of its handle index:
// appending a million costs far less (a few hundred huge-page faults
// instead of tens of thousands of small ones) and a walk in draw order reads
// memory in order. Memory taken is never reused; the arena is returned when
// the last record or list that took from it is gone. Taking is thread-safe.
// Arenas of a megabyte or more are whole huge pages (base/memory.hpp).
class EntityArena {
 public:
  // A new arena of at least `bytes`, holding one reference for the caller.
  static EntityArena* make(std::size_t bytes);
  EntityArena(const EntityArena&) = delete;
  EntityArena& operator=(const EntityArena&) = delete;

  void acquire() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Whether records can be made here by `RecordAllocator`: the arena is one
  // huge page and starts with a pointer to itself.
  bool finds_records() const noexcept { return finds_records_; }
  // The arena a `RecordAllocator` record lives in.
  static EntityArena* of_record(const void* p) noexcept {
    const auto granule = reinterpret_cast<std::uintptr_t>(p) & ~(kRecordArena - 1);
    return *reinterpret_cast<EntityArena* const*>(granule);
  }
  // The size, and alignment, of the arenas that find records.
  static constexpr std::size_t kRecordArena = std::size_t{2} << 20;

  std::size_t capacity() const noexcept { return size_; }
  std::size_t room() const noexcept { return size_ - std::min(size_, used_.load(std::memory_order_relaxed)); }
  // Null when the arena has no room left for the request.
  void* take(std::size_t bytes, std::size_t align) noexcept;
  // Backs the whole arena with memory now, for an arena about to be filled:
  // on 4 KiB pages one call costs about half what a fault for each does.
  void back_now() const noexcept;
  bool holds(const void* p) const noexcept {
    const auto* b = static_cast<const std::byte*>(p);
    return b >= data_ && b < data_ + size_;
  }

 private:
  explicit EntityArena(std::size_t bytes);
  ~EntityArena();
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> refs_{1};
  bool huge_ = false;
  bool finds_records_ = false;
};

// Takes memory from an arena while it has room, else from the heap; frees
// heap memory only. Holds a reference to its arena, so memory taken lives
// as long as the container or record that took it. A copied container
// allocates from the heap: copies are made by other store versions, which
// should not keep an appending store's arena alive.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  // The heap.
  ArenaAllocator() noexcept = default;
  explicit ArenaAllocator(EntityArena* arena) noexcept : arena_(arena) {
    if (arena_ != nullptr) arena_->acquire();
  }
  ArenaAllocator(const ArenaAllocator& o) noexcept : ArenaAllocator(o.arena_) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& o) noexcept : ArenaAllocator(o.arena()) {}
  ArenaAllocator& operator=(const ArenaAllocator& o) noexcept {
    if (o.arena_ != nullptr) o.arena_->acquire();
    if (arena_ != nullptr) arena_->release();
    arena_ = o.arena_;
    return *this;
  }
  ~ArenaAllocator() {
    if (arena_ != nullptr) arena_->release();
  }

  EntityArena* arena() const noexcept { return arena_; }

  T* allocate(std::size_t n) {
    if (arena_ != nullptr && n <= std::size_t(-1) / sizeof(T)) {
      if (void* p = arena_->take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (arena_ != nullptr && arena_->holds(p)) return;
    std::allocator<T>().deallocate(p, n);
  }
  ArenaAllocator select_on_container_copy_construction() const noexcept { return ArenaAllocator(); }

  template <class U>
  bool operator==(const ArenaAllocator<U>& o) const noexcept {
    return arena_ == o.arena();
  }

 private:
  EntityArena* arena_ = nullptr;
};

// Names the arena records are made in on this thread while it lives: the
// record allocator is empty (a record holds no arena), and the standard
// library gives an allocator nothing else to allocate from.
class RecordArenaScope {
 public:
  explicit RecordArenaScope(EntityArena& arena) noexcept;
  RecordArenaScope(const RecordArenaScope&) = delete;
  RecordArenaScope& operator=(const RecordArenaScope&) = delete;
  ~RecordArenaScope();

  // Room for a record in the named arena, counted as one more holder of it.
  static void* take(std::size_t bytes);

 private:
  EntityArena* previous_;
};

// Makes an appended record in the arena a `RecordArenaScope` names, one that
// `finds_records`, and frees it there by its address. Being empty, it adds
// nothing to a record: the record is its two counts, its type's table and
// the entity, 128 bytes, where a counted arena reference made it 136 and
// cost several atomic operations per append. At 128 bytes on 64-byte lines,
// the fields that walks read (the kind's tag, the common properties, the
// handle) share one line of each record.
template <class T>
class RecordAllocator {
 public:
  using value_type = T;
  using is_always_equal = std::true_type;

  RecordAllocator() noexcept = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(RecordArenaScope::take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { EntityArena::of_record(p)->release(); }

  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kavrel::doc
