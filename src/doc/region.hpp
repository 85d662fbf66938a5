// The region payload: closed bulge loops flagged outer or hole.
#pragma once

#include <vector>

#include "doc/hatch.hpp"

namespace kavrel::doc {

struct Region {
  std::vector<HatchLoop> loops;  // may be empty
  bool operator==(const Region&) const = default;
};

}  // namespace kavrel::doc
