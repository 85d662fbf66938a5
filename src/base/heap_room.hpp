// Room made ahead in the allocator's heap for a large read: the drawing a
// large file becomes is millions of small blocks, and in a fresh process
// each 4 KiB page they land on costs a fault that clears it, which cost as
// much as the reading itself.
#pragma once

#include <cstddef>
#include <cstring>

namespace kavrel {

// What glibc's allocator keeps in the word just before a block it handed
// out: the block's size, with flags in its three low bits. Only meaningful
// for blocks of glibc's own allocator (not under the sanitizers').
namespace glibc_block {
inline constexpr std::size_t kMapped = 2;      // a mapping of its own
inline constexpr std::size_t kOtherArena = 4;  // from another thread's arena
inline constexpr std::size_t kFlags = 7;
inline std::size_t size_word(const void* block) noexcept {
  std::size_t word = 0;
  std::memcpy(&word, static_cast<const std::byte*>(block) - sizeof word, sizeof word);
  return word;
}
}  // namespace glibc_block

// While it lives, the heap of the main thread's allocations has about
// `bytes` more room, grown in one step and backed by huge pages as it is
// first touched (one fault per 2 MiB). Nothing on other threads (their
// allocations come from heaps of their own), below 16 MiB or outside glibc
// on Linux. Room not used is given back as the heap is trimmed after the
// last one ends.
//
// It sets the allocator's top padding (M_TOP_PAD) for its lifetime, which
// also stops glibc from moving its mmap threshold by itself afterwards, as
// any mallopt call does (the window sets that threshold anyway).
class HeapRoom {
 public:
  explicit HeapRoom(std::size_t bytes) noexcept;
  ~HeapRoom();
  HeapRoom(const HeapRoom&) = delete;
  HeapRoom& operator=(const HeapRoom&) = delete;

  // The bytes the heap grew by when this was made (0: it did not grow, or
  // another room already held it).
  std::size_t grown() const noexcept { return grown_; }

 private:
  bool held_ = false;
  std::size_t grown_ = 0;
};

// The main heap kept on huge pages from start-up: called once, first thing
// in a process (the program and the benchmarks do it through the object
// library kavrel_heap_at_start). The heap then grows in steps of 32 MiB,
// each step hinted to huge pages by `hint_heap_growth` as it is made. The
// 2 MiB across each step's start stays on 4 KiB pages (glibc writes there
// before the hint, which keeps the step a mapping of its own), so the
// steps are long: with 8 MiB ones a quarter of all growth was 4 KiB pages.
// A 4 KiB fault that clears a page cost 15–50 µs on virtual machines
// measured here, 25 times more per byte than a 2 MiB one, and a fresh
// process pays it for every page its first work touches. Blocks up to
// 32 MiB come from the heap (so a block freed and asked for again reuses
// backed pages); at most the step's size of freed room stays at the heap's
// end (the window trims it after closing a drawing). Once huge pages are
// settled not to pay (`huge_pages_pay`), the next `hint_heap_growth` puts
// the hinted room not backed yet back on small pages and hints no more.
void keep_heap_on_huge_pages() noexcept;

// Hints whatever the main heap has grown by since the last call (one read
// of the break when it has not). Cheap enough to call after every
// allocation and every free (a free may trim the heap: the growth after it
// is then hinted from the trimmed end only if the trim was seen); does
// nothing before `keep_heap_on_huge_pages`.
void hint_heap_growth() noexcept;

// After an allocation of `bytes` at `block`: hints the main heap's growth as
// above, and, once per thread and heap, the heap of another thread's arena
// that `block` came from (glibc reserves each such heap as one 64 MiB mapping
// and opens it as it grows, so one hint covers its growth). Once huge pages
// are settled not to pay, a block of the main heap that reaches past what
// is backed is backed with a megabyte past it in one call: a fault for each
// 4 KiB page costs about twice what backing them together does.
void hint_heap_of(const void* block, std::size_t bytes) noexcept;

// Gives the allocator's free room back to the system: what malloc_trim(0)
// gives (free blocks throughout every heap, the main heap's free end), and
// the free ends of the heaps of threads that have ended, which it does not
// reach (those past the trim threshold, which the window sets to 1 MiB).
// Those ends keep the top padding when glibc trims them itself, and
// the padding is the main heap's 32 MiB step: the reader's and the list
// builders' worker threads each left up to that much of their scratch
// backed. It takes 5–20 ms, most of it giving the pages back, and is not
// for every frame: the next worker to use such a heap backs them afresh.
void trim_heaps() noexcept;

}  // namespace kavrel
