// Room made ahead in the main heap: grown once, hinted to huge pages, used by
// the allocations that follow, and given back after the last room ends.
#include "base/heap_room.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/support/proc_status.hpp"
#include "base/memory.hpp"

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)

std::uintptr_t heap_end() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// How far the heap's end has moved since `start` (negative: trimmed below it).
std::intptr_t moved_since(std::uintptr_t start) { return static_cast<std::intptr_t>(heap_end() - start); }

// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps.
std::string vm_flags_at(std::uintptr_t address) {
  std::ifstream in("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = address >= from && address < to;
      continue;
    }
    if (inside && line.starts_with("VmFlags:")) return line;
  }
  return {};
}

TEST(HeapRoom, GrowsTheHeapOnceHintedAndGivesTheRestBackAfterTheLastRoom) {
  // As in a fresh process, the heap's top holds no room to spare: a large
  // block an earlier test freed raises glibc's trim threshold, and what it
  // then leaves at the top would hold the room's first blocks.
  malloc_trim(0);
  const std::uintptr_t start = heap_end();
  {
    const HeapRoom room(64 * kMiB);
    ASSERT_GE(room.grown(), 64 * kMiB);
    const std::uintptr_t grown_to = heap_end();
    EXPECT_GE(grown_to - start, 48 * kMiB);
    if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) {
      EXPECT_NE(vm_flags_at(start + 32 * kMiB).find(" hg"), std::string::npos) << vm_flags_at(start + 32 * kMiB);
    }
    // A room made while another lives finds the heap grown already.
    const HeapRoom inner(64 * kMiB);
    EXPECT_EQ(inner.grown(), 0u);
    // The blocks of a read land in the room: the heap does not grow for them.
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) blocks.push_back(std::malloc(1000));
    EXPECT_EQ(heap_end(), grown_to);
    for (void* b : blocks) std::free(b);
  }
  // With the padding back to the allocator's own, the next block freed at
  // the top of the heap trims the room nobody used.
  void* volatile last = std::malloc(100 * 1024);
  std::free(last);
  EXPECT_LT(moved_since(start), static_cast<std::intptr_t>(8 * kMiB));
}

TEST(HeapRoom, LeavesSmallReadsAndOtherThreadsAlone) {
  const std::uintptr_t start = heap_end();
  EXPECT_EQ(HeapRoom(8 * kMiB).grown(), 0u);
  std::size_t on_thread = 1;
  std::thread([&on_thread] { on_thread = HeapRoom(64 * kMiB).grown(); }).join();
  EXPECT_EQ(on_thread, 0u);
  EXPECT_LT(moved_since(start), static_cast<std::intptr_t>(8 * kMiB));
}

// Kept from start-up, every growth of the heap is hinted, including one
// after the heap was trimmed below what was hinted before. Run in a child
// process: the padding it sets stays for the rest of the process.
TEST(HeapRoom, AKeptHeapIsHintedAsItGrowsAgainAfterATrim) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 0;
    keep_heap_on_huge_pages();
    const auto grow_and_check = [&failed](int bit) {
      const std::uintptr_t start = heap_end();
      std::vector<void*> blocks;
      while (heap_end() < start + 24 * kMiB) {
        blocks.push_back(std::malloc(256 * 1024));
        hint_heap_growth();
      }
      for (const std::size_t at : {std::size_t{1}, std::size_t{12}, std::size_t{22}}) {
        if (vm_flags_at(start + at * kMiB).find(" hg") == std::string::npos) failed |= bit;
      }
      for (void* b : blocks) {
        std::free(b);
        hint_heap_growth();
      }
    };
    grow_and_check(1);
    malloc_trim(0);
    hint_heap_growth();
    grow_and_check(2);
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the first growth was not hinted, 2: the growth after a trim was not";
}

// The first blocks asked for after start-up begin on a 2 MiB boundary of the
// hinted heap, so they are backed by a huge page rather than by the 4 KiB
// pages glibc wrote before the first growth was hinted.
TEST(HeapRoom, AKeptHeapStartsItsBlocksOnAWholeHugePage) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As in a fresh process, the heap's top holds less than the first growth.
    const std::uintptr_t start = heap_end();
    std::vector<void*> taken;
    while (heap_end() == start) taken.push_back(std::malloc(64 * 1024));
    keep_heap_on_huge_pages();
    const auto block = reinterpret_cast<std::uintptr_t>(std::malloc(64 * 1024));
    int failed = 0;
    if ((block - 2 * sizeof(std::size_t)) % (2 * kMiB) != 0) failed |= 1;
    if (vm_flags_at(block).find(" hg") == std::string::npos) failed |= 2;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the block is not at a 2 MiB boundary, 2: its mapping is not hinted";
}

// A thread's blocks come from its arena's own heap: hinted once, as a whole,
// when the thread first allocates from it.
TEST(HeapRoom, AKeptHeapHintsTheHeapsOfOtherThreadsArenas) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keep_heap_on_huge_pages();
    std::string flags;
    std::thread([&flags] {
      std::vector<void*> blocks;
      for (int i = 0; i < 100; ++i) {
        blocks.push_back(std::malloc(64 * 1024));
        hint_heap_of(blocks.back(), 64 * 1024);
      }
      flags = vm_flags_at(reinterpret_cast<std::uintptr_t>(blocks.back()));
      for (void* b : blocks) std::free(b);
    }).join();
    _exit(flags.find(" hg") == std::string::npos ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the thread's heap was not hinted";
}

// The first large block backed settles, once, whether huge pages are asked
// for; whichever way that goes (it depends on the host), the block's rest,
// the heap and every later block follow it, and a later large block does not
// settle it again.
TEST(HeapRoom, TheFirstLargeBlockSettlesHugePagesForTheHeapAndEveryLaterBlock) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keep_heap_on_huge_pages();
    std::vector<void*> blocks;
    const auto grow_heap = [&blocks] {
      const std::uintptr_t start = heap_end();
      while (heap_end() < start + 8 * kMiB) {
        blocks.push_back(std::malloc(256 * 1024));
        hint_heap_growth();
      }
      return start + 4 * kMiB;
    };
    const std::uintptr_t hinted_before = grow_heap();
    int failed = 0;
    if (!huge_pages_pay()) failed |= 1;
    constexpr std::size_t kBlock = 64 * kMiB;
    void* first = map_huge_block(kBlock);
    populate_settling(first, kBlock);
    const bool pay = huge_pages_pay();
    const std::string want = pay ? " hg" : " nh";
    hint_heap_growth();
    if (vm_flags_at(reinterpret_cast<std::uintptr_t>(first) + kBlock - kMiB).find(want) == std::string::npos) failed |= 2;
    // Room hinted before the answer and not backed yet goes back to small pages.
    if (!pay && vm_flags_at(hinted_before).find(" nh") == std::string::npos) failed |= 4;
    const bool heap_hinted = vm_flags_at(grow_heap()).find(" hg") != std::string::npos;
    if (heap_hinted != pay) failed |= 8;
    void* later = map_huge_block(kBlock);
    populate_settling(later, kBlock);
    if (huge_pages_pay() != pay) failed |= 16;
    const bool later_hinted = vm_flags_at(reinterpret_cast<std::uintptr_t>(later) + kMiB).find(" hg") != std::string::npos;
    if (later_hinted != pay) failed |= 32;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: settled before any block, 2: the first block's rest does not follow the answer, 4: the heap's hinted room "
         "kept huge pages, 8: the heap's growth does not follow it, 16: a later block settled it again, 32: a later "
         "block does not follow it";
}

// Of the 4 KiB pages in [from, to), how many are backed.
std::size_t backed_pages(std::uintptr_t from, std::uintptr_t to) {
  from &= ~std::uintptr_t{4095};
  to = (to + 4095) & ~std::uintptr_t{4095};
  std::vector<unsigned char> in((to - from) / 4096);
  if (in.empty() || mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (const unsigned char c : in) n += c & 1;
  return n;
}

// Once huge pages are settled not to pay, a block that reaches past what the
// main heap has backed is backed before anything touches it, with at most a
// megabyte more past it; after the heap's end is trimmed below what was
// backed, the regrown heap is backed again.
TEST(HeapRoom, OnSmallPagesTheHeapIsBackedAheadOfItsBlocks) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keep_heap_on_huge_pages();
    // As in a fresh process: a free that leaves more than this at the
    // heap's end trims it to the padding (an earlier test may have raised it).
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    constexpr std::size_t kBlock = 64 * kMiB;
    void* first = map_huge_block(kBlock);
    populate_settling(first, kBlock);
    if (huge_pages_pay()) _exit(77);
    int failed = 0;
    const auto grow_and_check = [&failed](int bit) {
      constexpr std::size_t kSmall = 48 * 1024;
      // Room for every block first: a list grown among them would hold the
      // heap's end up when they are freed.
      std::vector<void*> blocks;
      blocks.reserve(1024);
      std::uintptr_t from = 0;
      std::uintptr_t last = 0;
      // Past the 32 MiB the trim leaves as padding, so that it takes back
      // pages that were backed.
      while (last < from + 40 * kMiB) {
        void* b = std::malloc(kSmall);
        hint_heap_of(b, kSmall);
        const auto at = reinterpret_cast<std::uintptr_t>(b);
        if (from == 0) from = at;
        last = std::max(last, at + kSmall);
        // Whole pages inside a block from the heap's end (not one that
        // filled a hole an earlier test left), which nothing has written.
        const std::uintptr_t inner = (at + 4095) & ~std::uintptr_t{4095};
        const std::uintptr_t inner_end = (at + kSmall) & ~std::uintptr_t{4095};
        if (at >= from && backed_pages(inner, inner_end) != (inner_end - inner) / 4096) failed |= bit;
        blocks.push_back(b);
      }
      if (backed_pages(last + 4096, heap_end()) > kMiB / 4096 + 1) failed |= 4;
      for (void* b : blocks) {
        std::free(b);
        hint_heap_growth();
      }
    };
    grow_and_check(1);
    grow_and_check(2);
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "huge pages pay on this host: the heap is hinted, not backed ahead";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a block was not backed, 2: a block after the heap was trimmed was not, 4: "
                                       "more than a megabyte past the last block was backed";
}

// Resident bytes of this process.
std::size_t resident_bytes() { return static_cast<std::size_t>(bench::status_kb("VmRSS:")) * 1024; }

// The scratch of worker threads that have ended goes back to the system,
// though each heap's end keeps the main heap's padding when glibc trims it
// and malloc_trim does not reach it.
TEST(HeapRoom, TrimHeapsGivesBackWhatEndedThreadsLeftAtTheirHeapsEnds) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keep_heap_on_huge_pages();
    // As the window sets it (earlier tests here may have let glibc raise
    // it, and no heap's end below it is trimmed).
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    malloc_trim(0);
    const std::size_t before = resident_bytes();
    constexpr int kThreads = 3;
    constexpr std::size_t kScratch = 16 * kMiB;
    std::latch all_filled(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&all_filled] {
        std::vector<void*> blocks;
        for (std::size_t n = 0; n < kScratch; n += 64 * 1024) {
          blocks.push_back(std::malloc(64 * 1024));
          std::memset(blocks.back(), 1, 64 * 1024);
        }
        // Each keeps its arena until all have filled theirs.
        all_filled.arrive_and_wait();
        for (void* b : blocks) std::free(b);
      });
    }
    for (std::thread& w : workers) w.join();
    trim_heaps();
    // (Heaps that earlier work in this process left free may have served
    // the scratch without growing; what grew must have gone.)
    const bool given_back = resident_bytes() <= before + 8 * kMiB;
    // Still usable afterwards, on a thread as on this one.
    std::thread([] { std::free(std::malloc(kScratch)); }).join();
    std::free(std::malloc(kScratch));
    _exit(given_back ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the ended threads' scratch stayed resident";
}

#else

TEST(HeapRoom, DoesNothingWithoutGlibcsHeap) { EXPECT_EQ(HeapRoom(64 * kMiB).grown(), 0u); }

#endif

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
