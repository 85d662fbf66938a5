// Grid lines at a spacing that stays readable at every zoom, and the axes.
#include "ui/canvas/grid.hpp"

#include <imgui.h>

#include <cmath>

#include "base/saturate.hpp"
#include "ui/canvas/paint.hpp"

namespace kavrel::ui::canvas {

namespace {

constexpr double kMinGap = 8;  // points between grid lines
constexpr std::int64_t kMaxLines = 2000;

bool is_major(double v, double m) {
  const double q = std::trunc(v / m);
  return m * q - v == 0 || std::fabs(v / m - q) < 1e-6;
}

std::optional<std::pair<std::int64_t, std::int64_t>> index_range(double lo, double hi, double step) {
  const std::int64_t i0 = saturating_cast<std::int64_t>(std::trunc(lo / step));
  const std::int64_t i1 = saturating_cast<std::int64_t>(std::trunc(hi / step));
  if (i1 - i0 >= kMaxLines || i1 < i0) return std::nullopt;
  return std::pair{i0, i1};
}

}  // namespace

double grid_step(double spacing, double scale) {
  double step = std::max(spacing, 1e-12);
  for (int i = 0; i < 40 && step * scale < kMinGap; ++i) step *= 5;
  return step;
}

std::vector<GridSegment> grid_segments(const ScreenView& view, const engine::Settings& settings,
                                       const engine::snap::GridFrame& frame) {
  std::vector<GridSegment> out;
  const geom::Bounds2 vis = view.visible();
  if (!vis.is_valid()) return out;
  const ScreenRect& r = view.rect;
  const double major = settings.gridmajor < 2 ? 1.0 : settings.gridmajor;
  if (settings.gridmode && !settings.isodraft) {
    const double spacing = settings.gridunit.x == 0 ? settings.snapunit.x : settings.gridunit.x;
    const double step = grid_step(spacing, view.scale);
    const double m = step * major;
    const auto cols = index_range(vis.min.x, vis.max.x, step);
    const auto rows = index_range(vis.min.y, vis.max.y, step);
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
    double step = std::max(settings.gridunit.y, 1e-12);
    for (int i = 0; i < 40 && step * view.scale * engine::snap::iso::kColumnFactor < kMinGap; ++i) step *= 5;
    const auto lines = engine::snap::iso::grid_lines({vis.min.x, vis.min.y, vis.max.x, vis.max.y},
                                                     settings.gridmajor, step, frame.base, frame.rotation);
    for (const engine::snap::iso::GridLine& l : lines) {
      out.push_back({view.to_screen(l.a), view.to_screen(l.b), l.major ? GridInk::Major : GridInk::Minor});
    }
  }
  const ScreenPt o = view.to_screen({0, 0});
  if (o.y >= r.min.y && o.y <= r.max.y) out.push_back({{r.min.x, o.y}, {r.max.x, o.y}, GridInk::AxisX});
  if (o.x >= r.min.x && o.x <= r.max.x) out.push_back({{o.x, r.min.y}, {o.x, r.max.y}, GridInk::AxisY});
  return out;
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
