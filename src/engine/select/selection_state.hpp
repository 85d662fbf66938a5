// The session's selection state besides the documents' selection sets: the
// pending implied window.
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

}  // namespace kavrel::engine::select
