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

// What the status bar says while the grid is on but left out of the view.
inline constexpr const char* kGridLeftOut = "Grid not shown: too dense to draw at this view.";

// The grid and the axes for a view: the segments, minor and major lines
// first, the axes last, and whether the grid was on but left out because
// its lines would be too many (or finer than the view's coordinates can
// place). `frame` is the drawing's snap base and rotation.
struct GridPicture {
  std::vector<GridSegment> segments;
  bool left_out = false;
};
GridPicture grid_picture(const ScreenView& view, const engine::Settings& settings,
                         const engine::snap::GridFrame& frame);

// The segments of `grid_picture`.
std::vector<GridSegment> grid_segments(const ScreenView& view, const engine::Settings& settings,
                                       const engine::snap::GridFrame& frame);

void draw_grid(ImDrawList& painter, const std::vector<GridSegment>& segments, const CanvasColors& colors);

}  // namespace kavrel::ui::canvas
