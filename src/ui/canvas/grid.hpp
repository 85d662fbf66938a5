// The drafting grid (rectangular or isometric) and the two world axes under
// the drawing, as screen segments, and their painting.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/drafting.hpp"
#include "engine/grid_snap.hpp"
#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;

namespace kavrel::ui::canvas {

enum class GridInk : std::uint8_t { Minor, Major, AxisX, AxisY };

struct GridSegment {
  ScreenPt a;
  ScreenPt b;
  GridInk ink = GridInk::Minor;
};

// The grid step after coarsening by fives until lines are 8 points apart;
// at most 40 coarsenings.
double grid_step(double spacing, double scale);

// The segments of the grid and the axes for the view, minor and major lines
// first, the axes last. `frame` is the drawing's snap base and rotation.
std::vector<GridSegment> grid_segments(const ScreenView& view, const engine::Settings& settings,
                                       const engine::snap::GridFrame& frame);

void draw_grid(ImDrawList& painter, const std::vector<GridSegment>& segments, const CanvasColors& colors);

}  // namespace kavrel::ui::canvas
