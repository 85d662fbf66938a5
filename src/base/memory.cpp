// Huge-page hints and page-aligned blocks (madvise where the system has it).
#include "base/memory.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>

#include "base/parallel.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace kavrel {

namespace {

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it harmlessly
#endif

#if __has_include(<sys/mman.h>)
// Gives the advice for the whole `align`-sized pages inside [data, data + bytes).
void advise_inside(const void* data, std::size_t bytes, std::uintptr_t align, int advice) noexcept {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + align - 1) & ~(align - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(align - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// 1: huge pages pay (and until settled), -1: they do not.
std::atomic<int> g_huge_pages_pay{1};
std::once_flag g_huge_pages_settled;

// Nanoseconds a byte to back `bytes` of fresh memory on huge pages or on
// small ones; negative when the kernel refuses to back it on request.
double backing_cost(std::size_t bytes, bool huge) noexcept {
  const std::size_t span = bytes + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return -1;
  const auto at = (reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
  void* block = reinterpret_cast<void*>(at);
  double cost = -1;
  if (madvise(block, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE) == 0) {
    const auto start = std::chrono::steady_clock::now();
    if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0) {
      const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      cost = took.count() / static_cast<double>(bytes);
    }
  }
  munmap(raw, span);
  return cost;
}
#endif

}  // namespace

bool huge_pages_pay() noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  return g_huge_pages_pay.load(std::memory_order_relaxed) > 0;
#else
  return true;
#endif
}

void populate_settling(void* block, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The start watched: a few huge pages can come cheap from memory another
  // process has just freed while the hundreds of megabytes after them cost
  // the host's backing, so one page tells little; this many tell more and
  // are the block's own (no memory spent on the look).
  constexpr std::size_t kWatched = std::size_t{32} << 20;
  bool first = false;
  if (bytes >= 2 * kWatched) {
    try {
      std::call_once(g_huge_pages_settled, [&first] { first = true; });
    } catch (...) {
      // Left unsettled: huge pages, as before.
    }
  }
  if (!first) {
    populate_in_parallel(block, bytes);
    return;
  }
  // 128 small pages: enough to average their faults, and at most a few
  // milliseconds where each costs tens of microseconds.
  const double small = backing_cost(std::size_t{512} << 10, false);
  auto* const at = static_cast<std::byte*>(block);
  const auto start = std::chrono::steady_clock::now();
  const bool backed = madvise(at, kWatched, MADV_POPULATE_WRITE) == 0;
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  // Small pages are kept too wherever they cost the guest alone (about 1 to
  // 3 µs a page, under a nanosecond a byte): memory another process freed
  // stays cheap as huge pages for a few seconds only, before the guest
  // reports it back, so what the drawing builds after its file would meet
  // the host's backing all the same.
  constexpr double kGuestOnly = 1.0;
  const double huge = took.count() / static_cast<double>(kWatched);
  if (backed && small >= 0 && (small < huge || small < kGuestOnly)) {
    g_huge_pages_pay.store(-1, std::memory_order_relaxed);
    (void)madvise(at + kWatched, bytes - kWatched, MADV_NOHUGEPAGE);
  }
  populate_in_parallel(at + kWatched, bytes - kWatched);
#else
  populate_in_parallel(block, bytes);
#endif
}

void advise_huge_pages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (bytes < 2 * kHugePage || !huge_pages_pay()) return;
  advise_inside(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void populate_now(const void* data, std::size_t bytes) noexcept {
#ifdef __linux__
  advise_inside(data, bytes, 4096, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

void populate_in_parallel(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kSlice = std::size_t{8} << 20;
  if (bytes < 2 * kSlice) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end <= begin) return;
  const std::size_t span = end - begin;
  const std::size_t parts = std::min<std::size_t>(usable_cpus(), span / kSlice);
  const std::size_t step = (span / parts + kHugePage - 1) & ~(kHugePage - 1);
  try {
    run_parts(parts, [&](std::size_t k) {
      const std::uintptr_t from = begin + k * step;
      const std::uintptr_t to = std::min<std::uintptr_t>(end, from + step);
      if (to > from) populate_now(reinterpret_cast<void*>(from), to - from);
    });
  } catch (...) {
    // Only a hint: what is not backed now is on first touch, as usual.
  }
#else
  (void)data;
  (void)bytes;
#endif
}

void* map_huge_block(std::size_t bytes) noexcept {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  const std::size_t size = huge_block_size(bytes);
#ifdef MADV_HUGEPAGE
  // Map one huge page more than asked and give back the unaligned ends, so
  // the block starts on a huge-page boundary and every page of it can be one.
  const std::size_t span = size + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  if (huge_pages_pay()) madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
#else
  return ::operator new(size, std::align_val_t{kHugePage}, std::nothrow);
#endif
}

void release_huge_block(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#ifdef MADV_HUGEPAGE
  munmap(block, huge_block_size(bytes));
#else
  (void)bytes;
  ::operator delete(block, std::align_val_t{kHugePage});
#endif
}

}  // namespace kavrel
