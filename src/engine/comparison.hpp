// The drawing comparison the session keeps after COMPARE: the differing
// objects, the other drawing and the areas of change, for stepping through
// them and for the canvas overlay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "geom/bounds.hpp"

namespace kavrel::engine::compare {

struct Comparison {
  std::optional<std::size_t> cursor;  // the change area shown last
  std::string other;                  // the other drawing's label
  std::vector<doc::Handle> added;     // only in this drawing, in its order
  std::vector<doc::Handle> removed;   // only in the other drawing, in its order
  std::vector<std::pair<doc::Handle, doc::Handle>> changed;
  std::vector<geom::Bounds2> regions;  // display order, at most 32 × 32
  std::optional<std::string> space;    // the layout compared; none: model space
  std::shared_ptr<const doc::Drawing> drawing;  // the other drawing, as compared
  std::uint64_t doc_uid = 0;
  std::uint64_t common = 0;
  bool truncated = false;
};

}  // namespace kavrel::engine::compare
