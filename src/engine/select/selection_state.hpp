// The session's selection state besides the documents' selection sets: the
// pending implied window and the pick variables the selection reads.
#pragma once

#include <cstdint>

#include "geom/vec.hpp"

namespace kavrel::engine::select {

// A press on empty canvas waiting for its opposite corner.
struct ImpliedWindow {
  geom::Vec2 corner;
  bool in_command = false;  // begun while a command ran
  bool operator==(const ImpliedWindow&) const = default;
};

// PICKBOX, PICKFIRST, PICKADD and PICKSTYLE as the selection reads them.
// The drafting settings take these over once they exist; selection reads
// them only through Session::pick_vars.
struct PickVars {
  double pickbox = 3;  // pixels
  bool pickfirst = true;
  bool pickadd = true;
  std::uint8_t pickstyle = 1;  // bit 1: picking one member picks its group
  bool operator==(const PickVars&) const = default;
};

}  // namespace kavrel::engine::select
