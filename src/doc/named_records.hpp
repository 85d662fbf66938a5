// Named views, user coordinate systems and object groups. A record that
// carries nothing but its name holds the values drawing files have always
// been given for it: a unit view of the model at the origin, the world
// axes, a selectable group without description. Every field after the name
// has an initialiser, so that a record built from its name alone (a group
// from its name and members) takes these values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/cow_list.hpp"
#include "doc/handle.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

struct NamedView {
  std::string name;
  // The layer snapshot saved with the view, by name.
  std::optional<std::string> layer_snapshot{};
  // None for model space, else the layout's name (empty when a file placed
  // the view in paper space without saying which layout).
  std::optional<std::string> space{};
  double center_x = 0;
  double center_y = 0;
  double height = 1;
  double width = 1;
  double twist = 0;  // radians, 0 to 2π
  bool operator==(const NamedView&) const = default;
};
struct Ucs {
  std::string name;
  geom::Vec3 origin{};
  geom::Vec3 x_axis{1, 0, 0};
  geom::Vec3 y_axis{0, 1, 0};
  bool operator==(const Ucs&) const = default;
};
// A name beginning with "*" marks an unnamed group.
struct Group {
  std::string name;
  std::vector<Handle> members;
  std::string description{};
  bool selectable = true;
  bool operator==(const Group&) const = default;
};
// A drawing's groups: each shared on its own, so mending one group copies
// that group alone.
using GroupList = CowList<Group>;

}  // namespace kavrel::doc
