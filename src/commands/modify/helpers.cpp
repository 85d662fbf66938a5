// Helpers the modify commands share: writing an object's geometry in place,
// adding a new object with given properties to a space, the plain-message
// error, and positions and pieces along chains of line and arc segments.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "engine/session.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands {

namespace reshape {

std::expected<void, EngineError> set_kind(Session& s, doc::Handle h, doc::EntityKind kind) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Looked up first, so a handle in no space takes no write (and no step).
  if (!current->space_of(h)) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(h, [&](doc::Entity& e) { e.kind = std::move(kind); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return {};
}

std::expected<doc::Handle, EngineError> push_entity(Session& s, const doc::Space& space, doc::Common common,
                                                    doc::EntityKind kind) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Refused before anything is written: an unknown layout neither adds a
  // layer nor spends a handle.
  if (current->space(space) == nullptr) return std::unexpected(EngineError::message("no such space"));
  if (current->handseed == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(EngineError::message("no handle left: the drawing's handle seed is used up"));
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  doc::Drawing& dr = **d;
  dr.ensure_layer(common.layer);
  const auto h = dr.take_handle();
  if (!h) return std::unexpected(EngineError::message("no handle left: the drawing's handle seed is used up"));
  doc::EntityStore* store = dr.space_mut(space);
  if (store == nullptr) return std::unexpected(EngineError::message("no such space"));
  store->push(doc::Entity{std::move(kind), std::move(common), *h});
  return *h;
}

EngineError other(std::string_view message) { return EngineError::message(std::string(message)); }

}  // namespace reshape

namespace modify {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The sweep every length and fraction uses: a sweep of 1e-9 or less is a
// full turn.
double sweep_of(const geom::Arc& a) {
  const double sw = geom::norm_angle(a.end - a.start);
  return sw > 1e-9 ? sw : kTwoPi;
}

double length_of(const geom::Segment& seg) {
  if (const auto* l = seg.line()) return l->start.dist(l->end);
  const auto& a = seg.arc()->arc;
  return std::fabs(a.radius) * sweep_of(a);
}

}  // namespace

double param_on(const geom::Segment& seg, geom::Vec2 p) {
  if (const auto* l = seg.line()) {
    const geom::Vec2 d = l->end - l->start;
    const double l2 = d.length_sq();
    if (!(l2 > 1e-18)) return 0;
    return std::clamp((p - l->start).dot(d) / l2, 0.0, 1.0);
  }
  const auto& da = *seg.arc();
  const double a = geom::norm_angle((p - da.arc.center).angle());
  const double g = geom::norm_angle(a - da.arc.start);
  const double sweep = geom::norm_angle(da.arc.end - da.arc.start);
  const double d = sweep > 1e-9 ? std::max(sweep, 1e-15) : kTwoPi;
  const double t = std::clamp(g / d, 0.0, 1.0);
  return da.ccw ? t : 1 - t;
}

std::vector<geom::PolyVertex> sub_polyline(std::span<const geom::Segment> segments, double from, double to) {
  std::vector<geom::PolyVertex> out;
  double s = 0;
  for (const auto& seg : segments) {
    const double len = length_of(seg);
    const double start = s;
    s += len;
    if (!(len > 1e-15) || !(start < to - 1e-12) || !(start + len > from + 1e-12)) continue;
    const double o = std::clamp((from - start) / len, 0.0, 1.0);
    const double u = std::clamp((to - start) / len, 0.0, 1.0);
    const geom::Vec2 p = seg.at(o);
    double bulge = 0;
    if (const auto* da = seg.arc()) {
      bulge = std::tan((u - o) * sweep_of(da->arc) / 4);
      if (!da->ccw) bulge = -bulge;
    }
    if (!out.empty() && out.back().p.dist(p) <= 1e-9) {
      out.back().bulge = bulge;
    } else {
      out.push_back(geom::PolyVertex{p, bulge, 0, 0});
    }
    out.push_back(geom::PolyVertex{seg.at(u), 0, 0, 0});
  }
  return out;
}

}  // namespace modify

}  // namespace kavrel::commands
