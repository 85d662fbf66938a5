// What the session keeps of its clipboard besides the objects themselves:
// where they came from, the definitions they need and a serial that the
// interface watches to notice new contents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "doc/drawing.hpp"

namespace kavrel::engine::clipboard {

struct ClipMeta {
  // The document the objects were copied from; none when they were read
  // from the system clipboard's text.
  std::optional<std::uint64_t> source;
  // Header, table entries and block definitions the objects use; no
  // layouts and an empty model space. Shared, never changed.
  std::shared_ptr<const doc::Drawing> defs;
  // 1 after the session's first store, one more for each later store.
  std::uint64_t serial = 0;
};

}  // namespace kavrel::engine::clipboard
