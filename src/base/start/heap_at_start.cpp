// Linked into the program and the benchmark executables (through the object
// library kavrel_heap_at_start): keeps the main heap on huge pages from
// before main, and hints each growth of it after the allocation that made
// it, and the heaps of other threads' arenas as they are first used. Only plain `operator new` is replaced; its array, nothrow and aligned
// forms reach it or the C allocator, and every `operator delete` frees. It is
// weak so that an executable counting allocations can replace it again.
#include <cstdlib>
#include <new>

#include "base/heap_room.hpp"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

__attribute__((weak)) void* operator new(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  for (;;) {
    if (void* p = std::malloc(bytes)) {
      kavrel::hint_heap_of(p, bytes);
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// A free may trim the heap below what was hinted; seen here, the growth
// that follows is hinted from where the heap then ended.
__attribute__((weak)) void operator delete(void* block) noexcept {
  std::free(block);
  kavrel::hint_heap_growth();
}

__attribute__((weak)) void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
  kavrel::hint_heap_growth();
}

#endif

namespace {

const bool heap_kept = (kavrel::keep_heap_on_huge_pages(), true);

}  // namespace
