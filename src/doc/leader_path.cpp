/*
 * Flattens each leader to plan points, ends it at the landing and, for a spline leader with at
 * least three points, swaps in the tessellated fit. leader_bounds looks at the stored points
 * alone, so a fitted curve can reach outside its box.
 */
#include "doc/leader_path.hpp"

#include "geom/spline.hpp"

namespace kavrel::doc {

std::vector<std::vector<geom::Vec2>> leader_paths(const MLeader& ml) {
  std::vector<std::vector<geom::Vec2>> out;
  out.reserve(ml.leaders.size());
  for (const auto& leader : ml.leaders) {
    std::vector<geom::Vec2> raw;
    raw.reserve(leader.size() + 1);
    for (const geom::Vec3& p : leader) raw.push_back(p.xy());
    raw.push_back(ml.landing.xy());
    // A leader without points still gives a path, holding just the landing.
    if (!ml.spline || raw.size() < 3) {
      out.push_back(std::move(raw));
      continue;
    }
    const geom::Spline fitted = geom::Spline::fit_with(raw, /*closed=*/false, geom::FitOptions{});
    out.push_back(fitted.tessellate(0.001));
  }
  return out;
}

geom::Bounds2 leader_bounds(const MLeader& ml) {
  geom::Bounds2 box;
  for (const auto& leader : ml.leaders) {
    for (const geom::Vec3& p : leader) box.extend(p.xy());
  }
  box.extend(ml.landing.xy());
  return box;
}

}  // namespace kavrel::doc
