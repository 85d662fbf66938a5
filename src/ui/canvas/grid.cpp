// Grid lines at a spacing that stays readable at every zoom, and the axes.
#include "ui/canvas/grid.hpp"

#include <imgui.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/canvas/paint.hpp"

namespace kavrel::ui::canvas {

namespace {

// Works out the grid and axis lines as screen segments and paints them in the canvas colours.
// grid_picture() widens the spacing until lines are readable, builds either the square or the
// isometric grid, and appends the axes. A grid with too many lines is dropped, and the picture's
// left_out flag reports it. draw_grid() then paints the segments in list order, so later ones lie
// on top.
constexpr double kMinGap = 8;  // points between grid lines
constexpr std::int64_t kMaxLines = 2000;

bool is_major(double v, double m) {
  const double q = std::trunc(v / m);
  return m * q - v == 0 || std::fabs(v / m - q) < 1e-6;
}

// Beyond this a double no longer holds every whole number: line indices
// there stand for lines the view's coordinates cannot place apart.
constexpr double kExactIndex = 9007199254740992.0;  // 2^53

// The indices of the lines `step` apart over [lo, hi]; none when that is
// kMaxLines lines or more. Counted in floating point: a view wider than the
// integers reach saturates both ends, and their difference would overflow.
std::optional<std::pair<std::int64_t, std::int64_t>> index_range(double lo, double hi, double step) {
  // trunc rounds toward zero, so an end index may name a line just outside the view: with step 5,
  // 7.5 gives index 1, the line at 5, while -7.5 gives -1, the line at -5.
  const double f0 = std::trunc(lo / step);
  const double f1 = std::trunc(hi / step);
  // Written as a negated test so that NaN, as from infinity minus infinity, is refused too.
  if (!(f1 - f0 < static_cast<double>(kMaxLines)) || f1 < f0) return std::nullopt;
  // Must come before the casts: converting a double beyond the integer's range is undefined.
  if (!(std::fabs(f0) <= kExactIndex && std::fabs(f1) <= kExactIndex)) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(f0), static_cast<std::int64_t>(f1)};
}

// Whether the isometric grid's line families leave it out as too dense
// (the same span test as `snap::iso::grid_lines`).
bool iso_too_dense(const geom::Bounds2& vis, double step, const engine::snap::GridFrame& frame) {
  const double rotation = std::isfinite(frame.rotation) ? frame.rotation : 0;
  const double gap = step * engine::snap::iso::kColumnFactor;
  const geom::Vec2 corners[] = {vis.min, {vis.max.x, vis.min.y}, vis.max, {vis.min.x, vis.max.y}};
  for (const double degrees : {30.0, 90.0, 150.0}) {
    const double th = rotation + degrees * std::numbers::pi / 180;
    // The unit normal of this line family. Projecting the corners on it and dividing by the gap
    // counts how many lines the view spans.
    const geom::Vec2 q{-std::sin(th), std::cos(th)};
    const double base_q = frame.base.x * q.x + frame.base.y * q.y;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const geom::Vec2& p : corners) {
      const double k = std::trunc((p.x * q.x + p.y * q.y - base_q) / gap);
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
    if (!(hi - lo <= static_cast<double>(engine::snap::iso::kMaxLineSpan))) return true;
  }
  return false;
}

}  // namespace

// Grows the step fivefold until lines are at least 8 points apart: spacing 1 at scale 0.1 becomes
// 125, or 12.5 points. The floor keeps a zero spacing from staying zero, and the cap of 40 rounds
// ends the loop at a scale of zero.
double grid_step(double spacing, double scale) {
  double step = std::max(spacing, 1e-12);
  for (int i = 0; i < 40 && step * scale < kMinGap; ++i) step *= 5;
  return step;
}

GridPicture grid_picture(const ScreenView& view, const engine::Settings& settings,
                         const engine::snap::GridFrame& frame) {
  GridPicture picture;
  std::vector<GridSegment>& out = picture.segments;
  const geom::Bounds2 vis = view.visible();
  if (!vis.is_valid()) {
    // Counts as left out only if the grid was switched on.
    picture.left_out = settings.gridmode;
    return picture;
  }
  const ScreenRect& r = view.rect;
  // Below 2 the major spacing equals the step itself.
  const double major = settings.gridmajor < 2 ? 1.0 : settings.gridmajor;
  if (settings.gridmode && !settings.isodraft) {
    // A zero grid unit falls back to the snap spacing. The x value serves both directions, so the
    // cells are square.
    const double spacing = settings.gridunit.x == 0 ? settings.snapunit.x : settings.gridunit.x;
    const double step = grid_step(spacing, view.scale);
    const double m = step * major;
    const auto cols = index_range(vis.min.x, vis.max.x, step);
    const auto rows = index_range(vis.min.y, vis.max.y, step);
    // If either direction has too many lines, both are dropped rather than showing half a grid.
    picture.left_out = !cols || !rows;
    if (cols && rows) {
      for (std::int64_t i = cols->first; i <= cols->second; ++i) {
        const double x = step * static_cast<double>(i);
        const float sx = view.to_screen({x, 0}).x;
        out.push_back({{sx, r.min.y}, {sx, r.max.y}, is_major(x, m) ? GridInk::Major : GridInk::Minor});
      }
      for (std::int64_t j = rows->first; j <= rows->second; ++j) {
        const double y = step * static_cast<double>(j);
        const float sy = view.to_screen({0, y}).y;
        out.push_back({{r.min.x, sy}, {r.max.x, sy}, is_major(y, m) ? GridInk::Major : GridInk::Minor});
      }
    }
  } else if (settings.gridmode && settings.isodraft) {
    // The isometric grid takes its spacing from the y unit, and the readable gap is tested on the
    // step times the column factor.
    double step = std::max(settings.gridunit.y, 1e-12);
    for (int i = 0; i < 40 && step * view.scale * engine::snap::iso::kColumnFactor < kMinGap; ++i) step *= 5;
    picture.left_out = iso_too_dense(vis, step, frame);
    const auto lines = engine::snap::iso::grid_lines({vis.min.x, vis.min.y, vis.max.x, vis.max.y},
                                                     settings.gridmajor, step, frame.base, frame.rotation);
    for (const engine::snap::iso::GridLine& l : lines) {
      out.push_back({view.to_screen(l.a), view.to_screen(l.b), l.major ? GridInk::Major : GridInk::Minor});
    }
  }
  // The axes do not depend on gridmode. They come last, so they cover grid lines at the same
  // place, and each is added only when it crosses the canvas.
  const ScreenPt o = view.to_screen({0, 0});
  if (o.y >= r.min.y && o.y <= r.max.y) out.push_back({{r.min.x, o.y}, {r.max.x, o.y}, GridInk::AxisX});
  if (o.x >= r.min.x && o.x <= r.max.x) out.push_back({{o.x, r.min.y}, {o.x, r.max.y}, GridInk::AxisY});
  return picture;
}

// For callers that need only the lines; whether a grid was left out is lost here.
std::vector<GridSegment> grid_segments(const ScreenView& view, const engine::Settings& settings,
                                       const engine::snap::GridFrame& frame) {
  return grid_picture(view, settings, frame).segments;
}

void draw_grid(ImDrawList& painter, const std::vector<GridSegment>& segments, const CanvasColors& colors) {
  for (const GridSegment& s : segments) {
    color::Rgb c = colors.grid_minor;
    switch (s.ink) {
      case GridInk::Minor: break;
      case GridInk::Major: c = colors.grid_major; break;
      case GridInk::AxisX: c = colors.axis_x; break;
      case GridInk::AxisY: c = colors.axis_y; break;
    }
    painter.AddLine({s.a.x, s.a.y}, {s.b.x, s.b.y}, packed(c), 1.0f);
  }
}

}  // namespace kavrel::ui::canvas
