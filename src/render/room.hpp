// Fresh room for a display list's large arrays, backed ahead where a first
// build is about to write it: each 4 KiB page a walk faults in by itself
// cost 40-50 µs on the virtual machines measured here, backed in one call
// about 2 µs (the start of a block up to its first whole huge page is
// always such pages, and so are pages of the heap used before).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/huge_list.hpp"
#include "base/memory.hpp"

namespace kavrel::render {

// Backs, in one call, the start of the fresh block [data, data + bytes) up
// to its first whole 2 MiB page (which stays on 4 KiB pages) or to `used`
// bytes, the part about to be written, if that is more: all of it when the
// block is too small to be hinted to huge pages. Pages past that are left
// to their first touches (a whole huge page faults once), so room the walk
// does not fill takes no memory. Only a hint, as populate_now.
void back_fresh_room(const void* data, std::size_t bytes, std::size_t used) noexcept;

// Moves `v` into fresh room for `n` elements (at least), hinted to huge
// pages and backed as back_fresh_room does for `expected` elements (at
// least those `v` holds, which are copied over). A large block is sized to
// whole huge pages: a mapping of its own then starts on a huge-page boundary
// and ends on one, where another size left the stretches before its first
// boundary and after its last one on 4 KiB pages (the vertex array of a
// 100,000-entity list took some 330 faults of them at its end, each dearer
// than a whole huge page).
template <class T>
void move_to_room(std::vector<T>& v, std::size_t n, std::size_t expected) {
  std::vector<T> fresh;
  reserve_on_huge_pages(fresh, n);
  const std::size_t bytes = fresh.capacity() * sizeof(T);
  back_fresh_room(fresh.data(), bytes, std::max(expected, v.size()) * sizeof(T));
  fresh.insert(fresh.end(), v.begin(), v.end());
  v.swap(fresh);
}

}  // namespace kavrel::render
