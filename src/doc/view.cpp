// Viewport configuration names and the tiles drawing files may carry.
#include "doc/view.hpp"

#include <cmath>

#include "base/ascii.hpp"

namespace kavrel::doc {

std::string vport_config_name(std::string_view name) {
  // VportConfig::is_active compares the exact spelling, so it is made uniform here; other names
  // keep their letter case.
  if (ascii_iequals(name, "*Active")) return "*Active";
  return std::string(name);
}

bool vport_tile_acceptable(std::string_view config_name, const VportTile& tile) noexcept {
  if (config_name.empty()) return false;
  for (double c : {tile.lower_left.x, tile.lower_left.y, tile.upper_right.x, tile.upper_right.y}) {
    if (!std::isfinite(c) || c < -1e-9 || c > 1.000000001) return false;
  }
  // Refuses swapped corners as well as slivers: a tile from 0.5 to 0.5000005 is too narrow.
  if (!(tile.upper_right.x > tile.lower_left.x + 1e-6) || !(tile.upper_right.y > tile.lower_left.y + 1e-6)) {
    return false;
  }
  return std::isfinite(tile.view_center.x) && std::isfinite(tile.view_center.y) && std::isfinite(tile.view_height) &&
         tile.view_height > 0;
}

}  // namespace kavrel::doc
