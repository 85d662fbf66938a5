// Viewport configurations: saved arrangements of tiled model-space views.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::doc {

struct VportTile {
  geom::Vec2 lower_left;   // of the model canvas, 0..1 from the bottom left
  geom::Vec2 upper_right;
  geom::Vec2 view_center;  // drawing units
  double view_height = 0;
  double aspect = 0;  // width / height; 0 when the file gives none

  bool operator==(const VportTile&) const = default;
};

struct VportConfig {
  std::string name;  // "*Active" is model space's current arrangement
  std::vector<VportTile> tiles;

  // The active arrangement counts only with more than one tile.
  bool is_active() const noexcept { return name == "*Active" && tiles.size() > 1; }
  bool operator==(const VportConfig&) const = default;
};

inline constexpr std::size_t kMaxVportTiles = 64;

// The name a configuration read from a file is stored under: any letter case
// of "*Active" becomes "*Active".
std::string vport_config_name(std::string_view name);

// Whether a tile read from a file is kept: a named configuration, finite
// corners within -1e-9..1.000000001 with the upper right above the lower
// left by more than 1e-6 both ways, a finite centre and a finite height
// above 0.
bool vport_tile_acceptable(std::string_view config_name, const VportTile& tile) noexcept;

}  // namespace kavrel::doc
