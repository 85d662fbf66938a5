// Cursor snapping: what the canvas hands over with the cursor and what it
// gets back (the point with its snap hit or tracking path).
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
  bool shift = false;  // held at the click
};
}  // namespace kavrel::engine
