// Memory hints and blocks for large buffers that are filled right after they
// are reserved (tag lists, output documents, images, entity records): on
// Linux each first touch of a 4 KiB page costs a fault, on a 2 MiB huge page
// one fault covers 512 of them. And the cache prefetch that walks over such
// buffers ask for.
#pragma once

#include <cstddef>

namespace kavrel {

// The size of one huge page, and the step huge blocks are sized in.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whether huge pages are asked for in this process (true until settled). A
// huge page costs one fault where small pages cost 512, but on a virtual
// machine whose guest reports its free memory back to the host, the free
// 2 MiB stretches a huge page needs are the ones reported, and backing one
// again can cost the host four times what the same bytes cost as small
// pages taken from the guest's broken-up free memory; on other days and
// other hosts it is the other way round by twenty times.
bool huge_pages_pay() noexcept;

// Backs a fresh block from map_huge_block now, as populate_in_parallel
// does. The first time a process backs one of 64 MiB or more, that settles
// `huge_pages_pay`: the block's first 32 MiB are backed on huge pages and
// timed against a few small pages of fresh memory, and where the small ones
// cost less per byte, or cost so little that the host cannot have had to
// back them, the rest of the block and all that follows in the process are
// on small pages.
void populate_settling(void* block, std::size_t bytes) noexcept;

// Asks the kernel to back a large, freshly reserved and still untouched
// buffer with huge pages (the whole 2 MiB pages inside it; nothing below
// 4 MiB). Only a hint; ignored where it does not apply, and once huge pages
// are settled not to pay.
void advise_huge_pages(const void* data, std::size_t bytes) noexcept;

// Backs a large, freshly reserved and still untouched buffer with memory
// now, on several threads at once: in a fresh process the kernel clears each
// page it hands out on first touch, and for the buffers of a large file
// that clearing costs more than the work that fills them. Nothing below
// 16 MiB; only a hint (the contents stay unspecified, as before).
void populate_in_parallel(void* data, std::size_t bytes) noexcept;

// Backs the whole pages inside [data, data + bytes) with memory now, in one
// call on this thread, as first touches would. Only a hint: a kernel
// without it (before 5.14) leaves them to those touches.
void populate_now(const void* data, std::size_t bytes) noexcept;

// `bytes` rounded up to whole huge pages: the size map_huge_block gives.
constexpr std::size_t huge_block_size(std::size_t bytes) noexcept {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// A block of `bytes` rounded up to whole huge pages, aligned to one, with
// the huge-page hint given where they pay; null when the system has no memory for it.
// Freed with release_huge_block and the same size. For buffers of megabytes.
[[nodiscard]] void* map_huge_block(std::size_t bytes) noexcept;
void release_huge_block(void* block, std::size_t bytes) noexcept;

// Asks for the cache line at `p` ahead of its use. GCC 12 deletes a
// `__builtin_prefetch` (and the load that fed it) in some loops, which is
// why the x86 form is an instruction the compiler must keep.
inline void prefetch_line(const void* p) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" ::"m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
  asm volatile("");
#endif
}

}  // namespace kavrel
