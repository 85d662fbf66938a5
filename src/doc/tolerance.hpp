// The geometric tolerance payload: a feature control frame placed in the
// drawing.
#pragma once

#include <string>

#include "geom/vec.hpp"

namespace kavrel::doc {

struct Tolerance {
  geom::Vec3 insert;       // left end of the first row's middle line
  geom::Vec3 dir{1, 0, 0};  // the frame's x axis
  std::string style = "Standard";
  std::string text;  // cells split by "%%v", rows by "^J"

  bool operator==(const Tolerance&) const = default;
};

}  // namespace kavrel::doc
