// Labels of snap kinds.
#include "engine/snap_hit.hpp"

#include <bit>

namespace kavrel::engine {

// Finds the label of a single snap bit in the kind table and gives the fallback otherwise.
std::string_view snap_label(std::uint32_t kind) noexcept {
  if (!std::has_single_bit(kind) || std::countr_zero(kind) > 13) return kSnapLabelFallback;
  for (const SnapMode& mode : SNAP_MODES) {
    if (mode.bit == kind) return mode.label;
  }
  return kSnapLabelFallback;
}

}  // namespace kavrel::engine
