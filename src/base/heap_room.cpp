// Growing glibc's main heap in one step and hinting it to huge pages.
#include "base/heap_room.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "base/memory.hpp"

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <unistd.h>
#define KAVREL_HEAP_ROOM 1
#endif

namespace kavrel {

#if defined(KAVREL_HEAP_ROOM)

namespace {

// glibc's own top padding, put back when the last room ends.
constexpr std::size_t kDefaultTopPad = std::size_t{128} << 10;
constexpr std::size_t kFromBytes = std::size_t{16} << 20;
// Blocks asked for to reach the top of the heap: below the smallest mmap
// threshold glibc ever uses (128 KiB), so they come from the heap.
constexpr std::size_t kProbeBytes = std::size_t{64} << 10;
// A heap with more free room than this many probes is left as it is: its
// pages have mostly been backed before.
constexpr std::size_t kMaxProbes = 64;

std::mutex g_mutex;
int g_rooms = 0;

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
  }
  // Given back at once: with the padding they stay in the heap's top.
  while (taken > 0) std::free(probes[--taken]);
}

HeapRoom::~HeapRoom() {
  if (!held_) return;
  const std::lock_guard lock(g_mutex);
  if (--g_rooms == 0) mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
}

#else

HeapRoom::HeapRoom(std::size_t bytes) noexcept { (void)bytes; }
HeapRoom::~HeapRoom() = default;

#endif

}  // namespace kavrel
