// Hinting a list's block to huge pages, its first page included.
#include "base/huge_list.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "base/heap_room.hpp"

namespace kavrel {

namespace {

constexpr std::uintptr_t kSmallPage = 4096;

// Whether the block holding `data` is a mapping of glibc's own (the size
// word before the data says so). Sanitizers allocate in their own way.
bool own_mapping(const void* data) noexcept {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  return (glibc_block::size_word(data) & glibc_block::kMapped) != 0;
#else
  (void)data;
  return false;
#endif
}

}  // namespace

void hint_list_block(const void* data, std::size_t bytes, Backing backing) noexcept {
  if (data == nullptr || bytes < detail::kHugeListFrom) return;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = at & ~(kSmallPage - 1);
  const std::uintptr_t end = (at + bytes + kSmallPage - 1) & ~(kSmallPage - 1);
  advise_huge_pages(reinterpret_cast<const void*>(begin), end - begin);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#ifndef MADV_COLLAPSE
  constexpr int MADV_COLLAPSE = 25;  // Linux 6.1; older kernels refuse it harmlessly
#endif
  // glibc wrote its size words into the first page of a block it mapped
  // before the hint could be given, which backed that page alone: the rest
  // of its huge page would follow 4 KiB at a time, so it is made one now.
  if (huge_pages_pay() && begin % kHugePage == 0 && end - begin >= kHugePage && own_mapping(data)) {
    madvise(reinterpret_cast<void*>(begin), kHugePage, MADV_COLLAPSE);
  }
#endif
  if (backing == Backing::Now) populate_in_parallel(reinterpret_cast<void*>(begin), end - begin);
}

}  // namespace kavrel
