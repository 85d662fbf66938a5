// Backing the parts of a display list's fresh room that huge pages leave.
#include "render/room.hpp"

#include <algorithm>
#include <cstdint>

namespace kavrel::render {

void back_fresh_room(const void* data, std::size_t bytes, std::size_t used) noexcept {
  if (data == nullptr || bytes == 0) return;
  // A block too small for the huge-page hint is all small pages.
  if (bytes < 2 * kHugePage) {
    populate_now(data, bytes);
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  const std::uintptr_t first = std::min(end, (begin + kHugePage - 1) & ~(kHugePage - 1));
  const std::uintptr_t backed = std::max(first, std::min(end, begin + used));
  populate_now(data, backed - begin);
}

}  // namespace kavrel::render
