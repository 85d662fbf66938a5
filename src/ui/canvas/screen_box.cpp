// Boxes, points, segments and radii made fit for the toolkit's painter.
#include "ui/canvas/screen_box.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::ui::canvas {

namespace {

// Cuts shapes computed in double down to a canvas rectangle before they become floats, so a
// far-off coordinate can't overflow the cast. The box, point and line functions first widen the
// clip rectangle by a margin through grown, reject it through usable, then compare or clamp in
// double. An empty optional means there is nothing to draw.
struct Grown {
  double x0, y0, x1, y1;
};

// A negative, NaN or infinite margin counts as 0, so a bad margin never shrinks or voids the clip.
Grown grown(const ScreenRect& clip, double margin) noexcept {
  const double m = std::isfinite(margin) && margin > 0 ? margin : 0;
  return {clip.min.x - m, clip.min.y - m, clip.max.x + m, clip.max.y + m};
}

// Also turns down an inverted clip, because std::clamp in clip_line needs its low bound at or
// below its high one.
bool usable(const Grown& g) noexcept {
  return std::isfinite(g.x0) && std::isfinite(g.y0) && std::isfinite(g.x1) && std::isfinite(g.y1) && g.x0 <= g.x1 &&
         g.y0 <= g.y1;
}

}  // namespace

std::optional<ScreenRect> clip_box(geom::Vec2 a, geom::Vec2 b, const ScreenRect& clip, double margin) noexcept {
  const Grown g = grown(clip, margin);
  if (!usable(g) || std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) return std::nullopt;
  // With a clip of 0 to 800 and a margin of 10, corners at x = -1e300 and 50 give -10 and 50.
  const double x0 = std::max(std::min(a.x, b.x), g.x0), x1 = std::min(std::max(a.x, b.x), g.x1);
  const double y0 = std::max(std::min(a.y, b.y), g.y0), y1 = std::min(std::max(a.y, b.y), g.y1);
  if (!(x0 <= x1 && y0 <= y1)) return std::nullopt;
  return ScreenRect{{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1), static_cast<float>(y1)}};
}

std::optional<ScreenPt> clip_point(geom::Vec2 p, const ScreenRect& clip, double margin) noexcept {
  const Grown g = grown(clip, margin);
  // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison, is
  // turned down too.
  if (!usable(g) || !(p.x >= g.x0 && p.x <= g.x1 && p.y >= g.y0 && p.y <= g.y1)) return std::nullopt;
  return ScreenPt{static_cast<float>(p.x), static_cast<float>(p.y)};
}

std::optional<std::pair<double, double>> clip_span(geom::Vec2 a, geom::Vec2 b, double x0, double y0, double x1,
                                                   double y1) noexcept {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  double t0 = 0, t1 = 1;
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it either lies wholly outside it or the edge sets no
    // limit. A zero-length segment inside the box therefore keeps 0 to 1.
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p enters the box across this edge and raises t0; a positive one leaves it and
    // lowers t1. From (-10, 5) to (30, 5) in a box 0 to 20 wide and 0 to 10 high, t0 = 10/40 =
    // 0.25 and t1 = 30/40 = 0.75.
    if (p[i] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
  }
  if (!(t0 <= t1)) return std::nullopt;
  return std::pair{t0, t1};
}

std::optional<std::pair<ScreenPt, ScreenPt>> clip_line(geom::Vec2 a, geom::Vec2 b, const ScreenRect& clip,
                                                       double margin) noexcept {
  const Grown g = grown(clip, margin);
  if (!usable(g) || !a.is_finite() || !b.is_finite()) return std::nullopt;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Two finite ends can still be so far apart that their difference overflows.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  const auto span = clip_span(a, b, g.x0, g.y0, g.x1, g.y1);
  if (!span) return std::nullopt;
  const auto at = [&](double t) {
    // With huge ends, a.x + dx * t can round to a value off the box; the clamp puts it back on the
    // edge.
    return ScreenPt{static_cast<float>(std::clamp(a.x + dx * t, g.x0, g.x1)),
                    static_cast<float>(std::clamp(a.y + dy * t, g.y0, g.y1))};
  };
  return std::pair{at(span->first), at(span->second)};
}

std::optional<float> clip_radius(double r, double most) noexcept {
  if (!(r > 0) || !(r <= most) || !std::isfinite(r)) return std::nullopt;
  return static_cast<float>(r);
}

}  // namespace kavrel::ui::canvas
