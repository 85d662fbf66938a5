// Making one record in an arena that finds its records: the one piece the
// entity store's appends and the DXF reader's entities share.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "doc/arena.hpp"

namespace kavrel::doc {

// The room a record of a T takes in such an arena: the T, its two counts
// and its type's table, and a line's alignment.
template <class T>
constexpr std::size_t record_room() noexcept {
  return sizeof(T) + 32 + 64;
}

// Makes a record of a T in `arena`, which finds its records and has
// `record_room<T>()` left.
template <class T, class... Args>
std::shared_ptr<T> make_record(EntityArena& arena, Args&&... args) {
  const RecordArenaScope scope(arena);
  return std::allocate_shared<T>(RecordAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace kavrel::doc
