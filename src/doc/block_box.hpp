// A block's measured content box, kept in the block itself for the extents
// walks of one drawing state: a first walk over a drawing of many blocks
// then writes into the blocks it reads anyway instead of a table of fresh
// memory.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace kavrel::doc {

// A box (min x, min y, max x, max y) marked with the walk state it was
// measured in; it holds only for callers asking with that same mark. Blocks
// are shared between drawing versions and measured from several threads
// at once, so the slot is a sequence lock: a reader that overlaps a write
// sees no box, and of two writers at once the second leaves the slot as
// the first writes it. A copied block starts with no box: its copy is made
// to be changed.
class BlockBoxSlot {
 public:
  using Box = std::array<double, 4>;

  BlockBoxSlot() = default;
  BlockBoxSlot(const BlockBoxSlot&) noexcept {}
  BlockBoxSlot& operator=(const BlockBoxSlot&) noexcept {
    clear();
    return *this;
  }

  // The box kept under `mark` (never 0), or none.
  std::optional<Box> get(std::uint64_t mark) const noexcept {
    const std::uint64_t seq = seq_.load(std::memory_order_acquire);
    if ((seq & 1) != 0 || mark_.load(std::memory_order_relaxed) != mark) return std::nullopt;
    Box box;
    for (std::size_t i = 0; i < 4; ++i) box[i] = box_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) != seq) return std::nullopt;
    return box;
  }
  // Keeps `box` under `mark`, replacing what the slot held; false when
  // another write was under way (the slot then holds what that one wrote).
  bool put(std::uint64_t mark, const Box& box) const noexcept {
    std::uint64_t seq = seq_.load(std::memory_order_relaxed);
    if ((seq & 1) != 0 || !seq_.compare_exchange_strong(seq, seq + 1, std::memory_order_relaxed)) return false;
    std::atomic_thread_fence(std::memory_order_release);
    mark_.store(mark, std::memory_order_relaxed);
    for (std::size_t i = 0; i < 4; ++i) box_[i].store(box[i], std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
    return true;
  }
  // Asks for the slot's memory ahead of a `get`.
  const void* address() const noexcept { return &seq_; }

 private:
  void clear() noexcept {
    std::uint64_t seq = seq_.load(std::memory_order_relaxed);
    if ((seq & 1) != 0 || !seq_.compare_exchange_strong(seq, seq + 1, std::memory_order_relaxed)) return;
    std::atomic_thread_fence(std::memory_order_release);
    mark_.store(0, std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
  }

  // Written through a const block: the box is worked out from the block,
  // not part of it.
  mutable std::atomic<std::uint64_t> seq_{0};  // odd while a write runs
  mutable std::atomic<std::uint64_t> mark_{0};  // 0: no box
  mutable std::array<std::atomic<double>, 4> box_{};
};

}  // namespace kavrel::doc
