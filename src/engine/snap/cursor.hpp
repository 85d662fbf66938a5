// Cursor snapping: what the canvas hands over with the cursor and what it
// gets back (the point with its snap hit or tracking path), and the grid
// frame and isometric lattice the cursor snaps to.
#pragma once

#include <optional>
#include <utility>

#include "doc/drawing.hpp"
#include "engine/snap/tracking.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

struct CursorContext {
  std::optional<geom::Vec2> base;  // rubber-band base of the prompt
  double aperture = 0;              // drawing units
  double track_tolerance = 0;       // drawing units
  double time = 0;                  // seconds
  bool deferred = false;
  bool acquire = false;
};

struct CursorSnap {
  std::optional<SnapHit> hit;
  std::optional<snap::tracking::Track> track;
  geom::Vec2 point;
  bool hover_pending = false;
};

namespace snap {

// SNAPBASE (else the origin) and SNAPANG in radians (else 0).
std::pair<geom::Vec2, double> grid_frame(const doc::Drawing& drawing);

namespace iso {
// The nearest point of the isometric lattice of spacing c.
geom::Vec2 lattice_snap(geom::Vec2 p, double c, geom::Vec2 base, double rotation);
}  // namespace iso

}  // namespace snap
}  // namespace kavrel::engine
