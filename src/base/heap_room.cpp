// Growing glibc's main heap in one step and hinting it to huge pages.
#include "base/heap_room.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <mutex>
#include <semaphore>
#include <string_view>
#include <thread>
#include <vector>

#include "base/memory.hpp"

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define KAVREL_HEAP_ROOM 1
#endif

namespace kavrel {

#if defined(KAVREL_HEAP_ROOM)

namespace {

#if !defined(MADV_POPULATE_WRITE)
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it harmlessly
#endif

// glibc's own top padding, put back when the last room ends (the kept
// heap's step once the heap is kept on huge pages).
constexpr std::size_t kDefaultTopPad = std::size_t{128} << 10;
constexpr std::size_t kKeptStep = std::size_t{32} << 20;
std::atomic<std::size_t> g_top_pad{kDefaultTopPad};
// The break up to which the main heap has been hinted; 0 until the heap is
// kept on huge pages, and again once huge pages are settled not to pay.
std::atomic<std::uintptr_t> g_hinted_end{0};
// Where the hinted heap begins.
std::atomic<std::uintptr_t> g_hinted_from{0};
constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kFromBytes = std::size_t{16} << 20;
// Blocks asked for to reach the top of the heap: below the smallest mmap
// threshold glibc ever uses (128 KiB), so they come from the heap.
constexpr std::size_t kProbeBytes = std::size_t{64} << 10;
// A heap with more free room than this many probes is left as it is: its
// pages have mostly been backed before.
constexpr std::size_t kMaxProbes = 64;

std::mutex g_mutex;
int g_rooms = 0;

// Where the main heap is backed up to ahead of the blocks handed out from
// it, once huge pages are settled not to pay; 0 before, and after a trim
// below it.
std::atomic<std::uintptr_t> g_backed_end{0};
// What one call backs: 256 pages, about a third of a millisecond.
constexpr std::uintptr_t kBackAhead = std::uintptr_t{1} << 20;

// Backs the main heap past a block [begin, end) just handed out when the
// block reaches past what is backed: from the block's page, or from where
// the last call stopped if that lies inside it, to a megabyte past its end.
void back_heap_ahead(std::uintptr_t begin, std::uintptr_t end) noexcept {
  std::uintptr_t backed = g_backed_end.load(std::memory_order_relaxed);
  if (end <= backed) return;
  const std::uintptr_t from = g_hinted_from.load(std::memory_order_relaxed);
  if (from == 0 || begin < from || huge_pages_pay()) return;
  const auto brk = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kPage - 1);
  // Past the break: another arena's heap, or a mapping of its own.
  if (end > brk) return;
  std::uintptr_t start = begin & ~(kPage - 1);
  if (backed > start) start = backed;
  const std::uintptr_t to = std::min(brk, ((end + kPage - 1) & ~(kPage - 1)) + kBackAhead);
  if (to <= start) return;
  if (!g_backed_end.compare_exchange_strong(backed, to, std::memory_order_relaxed)) return;
  madvise(reinterpret_cast<void*>(start), to - start, MADV_POPULATE_WRITE);
}

}  // namespace

HeapRoom::HeapRoom(std::size_t bytes) noexcept {
  if (bytes < kFromBytes) return;
  // Only the main thread allocates from the heap that grows at the break.
  if (gettid() != getpid()) return;
  const std::lock_guard lock(g_mutex);
  held_ = true;
  if (g_rooms++ > 0) return;
  // The next growth of the heap takes `bytes` more than it needs at once;
  // blocks are asked for until the heap has grown. glibc touches only the
  // headers of those blocks and of the top that follows them, so the rest
  // of the new room is still unbacked when it is hinted.
  if (mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, 1u << 30))) == 0) return;
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::array<void*, kMaxProbes> probes{};
  std::size_t taken = 0;
  std::uintptr_t after = before;
  while (taken < kMaxProbes && after == before) {
    void* p = std::malloc(kProbeBytes);
    if (p == nullptr) break;
    probes[taken++] = p;
    after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  }
  if (after > before) {
    grown_ = after - before;
    advise_huge_pages(reinterpret_cast<const void*>(before), grown_);
    hint_heap_growth();
  }
  // Given back at once: with the padding they stay in the heap's top.
  while (taken > 0) std::free(probes[--taken]);
}

HeapRoom::~HeapRoom() {
  if (!held_) return;
  const std::lock_guard lock(g_mutex);
  if (--g_rooms == 0) mallopt(M_TOP_PAD, static_cast<int>(g_top_pad.load(std::memory_order_relaxed)));
  hint_heap_growth();
}

namespace {

// The heap's first growth is made here and hinted. glibc writes the new
// top's header before the hint can be given, so the stretch up to the next
// 2 MiB boundary past that write stays on 4 KiB pages; a block that is never
// freed, nor touched, takes the heap up to that boundary, and the blocks
// asked for after start-up begin on a whole huge page. It holds address
// space only: its pages are never backed.
void start_on_a_whole_huge_page() noexcept {
  constexpr std::size_t kProbe = std::size_t{1} << 20;
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return;
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  hint_heap_growth();
  // The block's header sits just below it; the new top's header just past
  // its end, on the last page glibc wrote before the hint.
  const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(probe) - 2 * sizeof(std::size_t);
  std::size_t size_word = 0;
  std::memcpy(&size_word, reinterpret_cast<const void*>(chunk + sizeof(std::size_t)), sizeof size_word);
  const std::uintptr_t written = chunk + (size_word & ~glibc_block::kFlags);
  std::free(probe);
  if (after <= before) return;
  const std::uintptr_t boundary = (written + kHugePage) & ~(kHugePage - 1);
  // (The free may have trimmed the heap's end.)
  if (boundary + kHugePage > reinterpret_cast<std::uintptr_t>(sbrk(0))) return;
  // Asked for from the top that now starts at `chunk` again: a request of
  // the distance less one size word fills it to the boundary exactly.
  void* pad = std::malloc(boundary - chunk - sizeof(std::size_t));
  if (pad != probe) std::free(pad);
}

}  // namespace

void keep_heap_on_huge_pages() noexcept {
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (end == static_cast<std::uintptr_t>(-1)) return;
  // Setting the padding also fixes glibc's mmap threshold where it stands
  // (128 KiB): it is set explicitly, as the window sets it.
  if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_TOP_PAD, static_cast<int>(kKeptStep)) == 0) return;
  g_top_pad.store(kKeptStep, std::memory_order_relaxed);
  g_hinted_from.store(end & ~(kPage - 1), std::memory_order_relaxed);
  g_hinted_end.store(end & ~(kPage - 1), std::memory_order_release);
  start_on_a_whole_huge_page();
}

void hint_heap_growth() noexcept {
  std::uintptr_t hinted = g_hinted_end.load(std::memory_order_acquire);
  if (hinted == 0) {
    // A heap trimmed below what was backed ahead gave those pages back.
    std::uintptr_t backed = g_backed_end.load(std::memory_order_relaxed);
    if (backed != 0 && backed > reinterpret_cast<std::uintptr_t>(sbrk(0))) {
      g_backed_end.compare_exchange_strong(backed, 0, std::memory_order_relaxed);
    }
    return;
  }
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kPage - 1);
  if (!huge_pages_pay()) {
    // Settled against: the hinted room not backed yet goes back to small
    // pages (what is backed stays as it is), and the heap is hinted no more.
    if (!g_hinted_end.compare_exchange_strong(hinted, 0, std::memory_order_acq_rel)) return;
    const std::uintptr_t from = g_hinted_from.load(std::memory_order_relaxed);
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_NOHUGEPAGE);
    return;
  }
  if (end == hinted) return;
  if (!g_hinted_end.compare_exchange_strong(hinted, end, std::memory_order_acq_rel)) return;
  // A trimmed heap is hinted again from where it now ends; a grown one from
  // where the last hint stopped. The hint covers whole pages up to the
  // break, so it joins the hinted room below it into one mapping and each
  // 2 MiB stretch across the join can be backed by one huge page.
  if (end > hinted) madvise(reinterpret_cast<void*>(hinted), end - hinted, MADV_HUGEPAGE);
}

namespace {

// glibc's reservation for one heap of an arena other than the main one
// (HEAP_MAX_SIZE on 64-bit systems), aligned to its size.
constexpr std::uintptr_t kArenaHeap = std::uintptr_t{64} << 20;
thread_local std::uintptr_t t_arena_heap = 0;

}  // namespace

void hint_heap_of(const void* block, std::size_t bytes) noexcept {
  hint_heap_growth();
  if (block == nullptr) return;
  if (g_hinted_end.load(std::memory_order_relaxed) == 0) {
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    back_heap_ahead(begin, begin + bytes);
    return;
  }
  static_assert(sizeof(void*) == 8, "the arena heap's reservation is 64 MiB on 64-bit systems");
  const std::size_t size_word = glibc_block::size_word(block);
  if ((size_word & glibc_block::kOtherArena) == 0 || (size_word & glibc_block::kMapped) != 0) return;
  const std::uintptr_t heap = reinterpret_cast<std::uintptr_t>(block) & ~(kArenaHeap - 1);
  if (heap == t_arena_heap) return;
  t_arena_heap = heap;
  // The reservation's closed part takes the hint too, so the room glibc
  // opens later is hinted already.
  madvise(reinterpret_cast<void*>(heap), kArenaHeap, MADV_HUGEPAGE);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The arenas glibc has made, the main one among them, as malloc_info lists
// them (0 when it cannot tell).
std::size_t arena_count() noexcept {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return 0;
  const int status = malloc_info(0, out);
  std::fclose(out);
  std::size_t n = 0;
  if (status == 0 && text != nullptr) {
    constexpr std::string_view kHeap = "<heap nr=";
    const std::string_view all(text, size);
    for (std::size_t at = all.find(kHeap); at != std::string_view::npos; at = all.find(kHeap, at + kHeap.size())) ++n;
  }
  std::free(text);
  return n;
}

// Below the mmap threshold glibc starts with, so it comes from a heap
// whatever the process set; above the size whose free makes glibc trim
// (64 KiB, counted after joining free neighbours).
constexpr std::size_t kTrimProbe = std::size_t{96} << 10;

}  // namespace
#endif

void trim_heaps() noexcept {
  malloc_trim(0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const std::lock_guard lock(g_mutex);
  // A large read holds the padding; its heap is the main one anyway.
  if (g_rooms > 0) return;
  const std::size_t arenas = arena_count();
  if (arenas < 2) return;
  // A free of a large block on an arena's heap trims its end down to the
  // padding. A thread started now takes an arena whose threads have ended,
  // and keeps it while it waits, so each one started reaches another. The
  // first that finds none left makes a new arena (a small one: the padding
  // is nothing meanwhile) and ends the starting, so the arenas of threads
  // still running cost one new arena at most.
  if (mallopt(M_TOP_PAD, 0) == 0) return;
  {
    std::latch release(1);
    std::counting_semaphore<> probed(0);
    std::vector<std::thread> threads;
    try {
      threads.reserve(arenas);
      while (threads.size() < arenas) {
        threads.emplace_back([&release, &probed] {
          void* volatile probe = std::malloc(kTrimProbe);
          std::free(probe);
          probed.release();
          release.wait();
        });
        probed.acquire();
        if (arena_count() != arenas) break;
      }
    } catch (const std::exception&) {
      // No more threads: the heaps reached so far are trimmed all the same.
    }
    release.count_down();
    for (std::thread& t : threads) t.join();
  }
  mallopt(M_TOP_PAD, static_cast<int>(g_top_pad.load(std::memory_order_relaxed)));
#endif
}

#else

HeapRoom::HeapRoom(std::size_t bytes) noexcept { (void)bytes; }
HeapRoom::~HeapRoom() = default;
void keep_heap_on_huge_pages() noexcept {}
void hint_heap_growth() noexcept {}
void hint_heap_of(const void* block, std::size_t bytes) noexcept {
  (void)block;
  (void)bytes;
}
void trim_heaps() noexcept {}

#endif

}  // namespace kavrel
