// Named views, user coordinate systems and object groups: only what the
// drawing holds of them so far (their names, a group's members); the full
// records come with the commands that edit them.
#pragma once

#include <string>
#include <vector>

#include "doc/handle.hpp"

namespace kavrel::doc {

struct NamedView {
  std::string name;
  bool operator==(const NamedView&) const = default;
};
struct Ucs {
  std::string name;
  bool operator==(const Ucs&) const = default;
};
struct Group {
  std::string name;
  std::vector<Handle> members;
  bool operator==(const Group&) const = default;
};

}  // namespace kavrel::doc
