// Drop zones and floating rectangles.
#include "velko/docking/targets.hpp"

#include <algorithm>
#include <cmath>

namespace velko {

namespace targets {

// Picks Center inside the top band, otherwise the edge nearest to p as a fraction of the
// rectangle. With a 200 x 100 rectangle at the origin and band 20, (30, 50) gives fx 0.15 and so
// Left. A band above a quarter of the height leaves no room for Top.
std::optional<Zone> drop_zone(const Bounds& r, float band, Vec2 p) {
  if (!r.usable() || !std::isfinite(p.x) || !std::isfinite(p.y) || !r.contains(p)) return std::nullopt;
  if (!std::isfinite(band) || band < 0.0f) return std::nullopt;
  if (p.y < r.y0 + std::min(band, r.height())) return Zone::Center;
  const float fx = (p.x - r.x0) / r.width();
  const float fy = (p.y - r.y0) / r.height();
  const std::pair<Zone, float> candidates[] = {
      {Zone::Left, fx}, {Zone::Right, 1.0f - fx}, {Zone::Top, fy}, {Zone::Bottom, 1.0f - fy}};
  auto best = candidates[0];
  // The strict comparison lets the earlier candidate win a tie: Left, Right, Top, Bottom.
  for (const auto& c : candidates)
    if (c.second < best.second) best = c;
  if (best.second > 0.25f) return Zone::Center;
  return best.first;
}

std::optional<Bounds> zone_rect(const Bounds& r, Zone zone) {
  if (!r.usable()) return std::nullopt;
  const float mx = r.x0 + r.width() * 0.5f, my = r.y0 + r.height() * 0.5f;
  switch (zone) {
    case Zone::Center:
      return r;
    case Zone::Left:
      return Bounds{r.x0, r.y0, mx, r.y1};
    case Zone::Right:
      return Bounds{mx, r.y0, r.x1, r.y1};
    case Zone::Top:
      return Bounds{r.x0, r.y0, r.x1, my};
    case Zone::Bottom:
      return Bounds{r.x0, my, r.x1, r.y1};
  }
  return std::nullopt;
}

}  // namespace targets

namespace surface {

// Size is settled before position, so a.x1 - w cannot fall left of a.x0. In an area spanning 0 to
// 100, a rectangle from 80 to 140 keeps width 60 and moves to 40.
Bounds clamp_float(const Bounds& r, const Bounds& a) {
  if (!a.usable()) return r;
  // A component that is not a number takes the limit (fmax/fmin drop NaN).
  const float w = std::fmin(std::fmax(r.width(), 1.0f), a.width());
  const float h = std::fmin(std::fmax(r.height(), 1.0f), a.height());
  const float x = std::fmin(std::fmax(r.x0, a.x0), a.x1 - w);
  const float y = std::fmin(std::fmax(r.y0, a.y0), a.y1 - h);
  return {x, y, x + w, y + h};
}

}  // namespace surface
}  // namespace velko
