// Views of a document's spaces: the tiles of the Model tab handed to the
// canvas, the live tile layout computed from the drawing's "*Active"
// configuration, and the JSON form of a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/view.hpp"
#include "engine/doc_state.hpp"

namespace kavrel::engine {

// Zoom heights stay within these bounds.
inline constexpr double kMinZoomHeight = 1e-9;
inline constexpr double kMaxZoomHeight = 1e12;

// A finite centre and a finite height above 1e-12: every view setter ignores
// anything else.
bool usable_view(const View& v) noexcept;

// {"center": [x, y], "height": h}; numbers that are not finite are null.
JsonValue view_json(const View& v);

// One tile of the Model tab as the canvas draws it.
struct ModelTile {
  TileRect rect;
  geom::Vec2 center;
  double height = 0;
  bool active = false;
  bool operator==(const ModelTile&) const = default;
};

namespace tiles {

// The first configuration named "*Active" (ASCII case ignored) with more
// than one tile; null when none.
const doc::VportConfig* active_config(const doc::Drawing& drawing);

// The live tile layout and its current tile.
struct Live {
  std::vector<doc::VportTile> tiles;
  std::size_t current = 0;
};

// The active configuration's tiles with the views the document remembers
// for them (when its rectangles are exactly the configuration's), the
// current tile showing the model view; a single whole-canvas tile without
// a tiled configuration.
Live live(const DocState& doc, std::uint32_t width_px, std::uint32_t height_px);

}  // namespace tiles
}  // namespace kavrel::engine
