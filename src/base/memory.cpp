// Huge-page hints and page-aligned blocks (madvise where the system has it).
#include "base/memory.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/parallel.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace kavrel {

namespace {

#if __has_include(<sys/mman.h>)
// Gives the advice for the whole `align`-sized pages inside [data, data + bytes).
void advise_inside(const void* data, std::size_t bytes, std::uintptr_t align, int advice) noexcept {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + align - 1) & ~(align - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(align - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (bytes < 2 * kHugePage) return;
  advise_inside(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void populate_now(const void* data, std::size_t bytes) noexcept {
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it harmlessly
#endif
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
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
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
