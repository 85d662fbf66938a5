// Stand-ins for the table records not yet on this branch (named views, UCSs,
// groups); removed once those records land under the same names.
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
