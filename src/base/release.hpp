// Large buffers given back to the system on a thread of their own: freeing
// hundreds of megabytes, page by page (and a tag list's texts one by one), on
// the thread that is about to draw the first frame of a drawing just read
// would hold that frame up.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace kavrel {

// Frees `owner`, holding `bytes` of memory, here when that is less than
// `from_bytes`, else on a detached thread (here too when no thread can be
// started).
template <class T>
void release_in_background(T owner, std::size_t bytes, std::size_t from_bytes = std::size_t{16} << 20) noexcept {
  if (bytes < from_bytes) return;
  try {
    std::thread([gone = std::move(owner)] {}).detach();
  } catch (...) {
    // No thread to spare: freed here as the owner goes out of scope.
  }
}

template <class T>
void release_in_background(std::vector<T> items, std::size_t from_bytes = std::size_t{16} << 20) noexcept {
  const std::size_t bytes = items.capacity() * sizeof(T);
  release_in_background(std::move(items), bytes, from_bytes);
}

}  // namespace kavrel
