// The pictures at the cursor: the implied selection window while it is
// dragged open, the object-snap marker with its label, the crosshair with
// the pick box; and the tracking display (acquired points, dotted paths,
// readout).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/snap/tracking.hpp"
#include "engine/snap_hit.hpp"
#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::canvas {

void selection_window(ImDrawList& painter, const ScreenView& view, geom::Vec2 corner, geom::Vec2 pointer);
void snap_marker(ImDrawList& painter, const ScreenView& view, const engine::SnapHit& hit, float marker_size);
// The crosshair arms' reach and the pick-box gap around the pointer.
struct CrossSize {
  float arm = 0;
  float gap = 0;  // 0: no pick box
};
CrossSize cross_size(float canvas_height, double cursorsize, double pickbox, bool picking);
void crosshair(CadApp& app, ImDrawList& painter, ScreenPt at, float canvas_height);

// The dotted polyline of one tracking path in drawing units.
std::vector<geom::Vec2> tracking_path_points(const engine::snap::tracking::PathShape& shape, geom::Vec2 tracked,
                                             double reach);
// The readout of the paths: "Polar: 5.0000 < 30°, ...".
std::string tracking_readout(const engine::snap::tracking::Track& track);
void draw_tracking(CadApp& app, ImDrawList& painter, const ScreenView& view);

}  // namespace kavrel::ui::canvas
