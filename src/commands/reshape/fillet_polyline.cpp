// Whole-polyline fillet and chamfer: every straight corner of one
// lightweight polyline rounded or cut at once; corners that do not fit keep
// their vertex and are left out of the count.
#include <cmath>
#include <numbers>

#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace {

using geom::PolyVertex;
using geom::Vec2;

Vec2 fpl_unit(Vec2 v) {
  const double l = v.length();
  return l <= 1e-9 ? Vec2{} : v / l;
}

// One corner: the directions toward the previous and the next vertex, the
// amounts taken toward each, and the bulge of a fillet arc.
struct CornerPlan {
  Vec2 up;
  Vec2 un;
  double prev = 0;
  double next = 0;
  double bulge = 0;
};

// The straight corners worth looking at; `plan` fills in the amounts of
// each, and the fit pass resets the corners whose segment cannot hold both
// of its neighbours' amounts.
template <class Plan>
std::pair<std::vector<PolyVertex>, std::size_t> rebuild(std::span<const PolyVertex> vs, bool closed, Plan&& plan) {
  const std::size_t n = vs.size();
  if (n <= 2) return {std::vector<PolyVertex>(vs.begin(), vs.end()), 0};
  std::vector<CornerPlan> plans(n);
  const std::size_t first = closed ? 0 : 1;
  const std::size_t last = closed ? n : n - 1;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t ip = (i + n - 1) % n;
    const std::size_t in = (i + 1) % n;
    if (!(std::fabs(vs[ip].bulge) <= 1e-12) || !(std::fabs(vs[i].bulge) <= 1e-12)) continue;
    CornerPlan c;
    c.up = fpl_unit(vs[ip].p - vs[i].p);
    c.un = fpl_unit(vs[in].p - vs[i].p);
    if (c.up == Vec2{} || c.un == Vec2{}) continue;
    plan(c);
    plans[i] = c;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t k = (j + 1) % n;
    const double len = vs[j].p.dist(vs[k].p);
    if (len + 1e-9 < plans[j].next + plans[k].prev) {
      plans[j].prev = plans[j].next = 0;
      plans[k].prev = plans[k].next = 0;
    }
  }
  std::vector<PolyVertex> out;
  out.reserve(n * 2);
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const CornerPlan& c = plans[i];
    if (!(c.prev > 1e-12 || c.next > 1e-12)) {
      out.push_back(vs[i]);
      continue;
    }
    out.push_back(PolyVertex{vs[i].p + c.up * c.prev, c.bulge, vs[i].start_width, vs[i].end_width});
    out.push_back(PolyVertex{vs[i].p + c.un * c.next, 0, vs[i].start_width, vs[i].end_width});
    ++count;
  }
  return {std::move(out), count};
}

}  // namespace

std::pair<std::vector<PolyVertex>, std::size_t> round_corners(std::span<const PolyVertex> vertices, bool closed,
                                                              double radius) {
  return rebuild(vertices, closed, [&](CornerPlan& c) {
    const double cs = c.up.dot(c.un);
    const double theta = std::acos(std::clamp(cs, -1.0, 1.0));
    if (theta / 2 < 1e-9 || std::fabs(std::numbers::pi / 2 - theta / 2) < 1e-9) return;
    const double t = radius > 1e-12 ? radius / std::tan(theta / 2) : 0.0;
    if (!std::isfinite(t)) return;
    c.prev = c.next = t;
    c.bulge = std::tan(std::atan2(-c.up.cross(c.un), -cs) / 4);
  });
}

std::pair<std::vector<PolyVertex>, std::size_t> cut_corners(
    std::span<const PolyVertex> vertices, bool closed,
    const std::function<std::optional<std::pair<double, double>>(double theta)>& cut) {
  return rebuild(vertices, closed, [&](CornerPlan& c) {
    const double cs = c.up.dot(c.un);
    if (cs < -0.999999999) return;
    const auto d = cut(std::acos(std::clamp(cs, -1.0, 1.0)));
    if (!d || !std::isfinite(d->first) || !std::isfinite(d->second)) return;
    c.prev = d->first;
    c.next = d->second;
  });
}

std::expected<std::size_t, EngineError> fillet_polyline(Session& s, doc::Handle h, double radius) {
  if (curves::is_locked(s, h)) return std::unexpected(other("The object is on a locked layer."));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::unexpected(other("no such object"));
  const auto* pl = e->kind.get_if<doc::LwPolyline>();
  if (pl == nullptr) return std::unexpected(other("Select a 2D polyline."));
  if (pl->vertices.size() <= 2) return 0;
  auto [vs, count] = round_corners(pl->vertices, pl->closed, radius);
  doc::LwPolyline out = *pl;
  out.vertices = std::move(vs);
  if (auto ok = set_kind(s, h, doc::EntityKind(std::move(out))); !ok) return std::unexpected(ok.error());
  return count;
}

}  // namespace kavrel::commands::reshape
