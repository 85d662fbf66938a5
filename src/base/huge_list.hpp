// Room for a list of megabytes that is filled right after it is reserved,
// sized so that all of it, its first pages included, can sit on huge pages.
// With glibc such a block is a mapping of its own, and the kernel places a
// mapping of whole 2 MiB pages on a 2 MiB boundary; a block of any other
// size starts wherever the kernel puts it, and the stretch before its first
// boundary is backed 4 KiB at a time (up to 512 faults, each dearer than the
// whole huge page that holds the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "base/memory.hpp"

namespace kavrel {

namespace detail {

// glibc's bookkeeping in a block it maps: the two size words before the
// data, and the size rounded up to 16 bytes after adding one of them.
inline constexpr std::size_t kMappedBlockOverhead = 24;

// Below this a list is left at the capacity asked for: it comes from the
// heap, which is on huge pages already.
inline constexpr std::size_t kHugeListFrom = std::size_t{4} << 20;

template <class List>
inline constexpr std::size_t kListTail = std::is_same_v<List, std::string> ? 1 : 0;  // a string's terminator

}  // namespace detail

// The capacity at or above `n` items that makes the list's block end at the
// end of a huge page; `n` itself for lists of less than 4 MiB.
template <class List>
constexpr std::size_t huge_capacity(std::size_t n) noexcept {
  using T = typename List::value_type;
  constexpr std::size_t overhead = detail::kMappedBlockOverhead + detail::kListTail<List> * sizeof(T);
  if (n > (SIZE_MAX - 2 * kHugePage) / sizeof(T)) return n;
  const std::size_t bytes = n * sizeof(T);
  if (bytes < detail::kHugeListFrom) return n;
  return (huge_block_size(bytes + overhead) - overhead) / sizeof(T);
}

// Whether the list's room is backed now, or as it is first written.
enum class Backing : std::uint8_t { OnFirstTouch, Now };

// Hints the allocator's block that holds the `bytes` at `data` to huge pages,
// from the page the data starts in (where glibc's size words sit) to the end
// of the page the data ends in, and backs it on several threads at once with
// `Backing::Now`.
void hint_list_block(const void* data, std::size_t bytes, Backing backing) noexcept;

// Reserves room for at least `n` items in a list (kept in it) on huge pages.
template <class List>
void reserve_on_huge_pages(List& list, std::size_t n, Backing backing = Backing::OnFirstTouch) {
  using T = typename List::value_type;
  list.reserve(huge_capacity<List>(n));
  hint_list_block(list.data(), (list.capacity() + detail::kListTail<List>) * sizeof(T), backing);
}

}  // namespace kavrel
