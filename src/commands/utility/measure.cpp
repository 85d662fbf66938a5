// Geometry measurements: the radius of a circle or arc, the angle between two
// lines or at a vertex, and MEASUREGEOM, which runs one of the four by a mode
// word (distance and area through the inquiry commands, by id).
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "commands/utility/utility.hpp"
#include "doc/drawing.hpp"
#include "doc/store.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"

namespace kavrel::commands::utility {

namespace {

// Answers geometry queries with JSON that holds the raw numbers and a message ready to show. The
// mode dispatcher either passes its params unchanged to another command through the session, or
// calls the radius or angle function directly. The radius comes straight from a stored circle or
// arc. The angle function reduces both of its input forms to a vertex and two points, then
// computes one way for both. Failures come back as the error side of the result.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegPerRadM = 57.29577951308232;

// JSON has no NaN or infinity, so such a value is written as null.
JsonValue measure_number(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Into [0, 2π); a non-finite angle gives 0.
double norm_rad(double a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign of its first argument: -π/2 stays negative here and the next line lifts it
  // to 3π/2.
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  // A tiny negative such as -1e-20 plus 2π rounds to 2π itself, which the half-open range
  // excludes.
  if (r >= kTwoPi) r = 0;
  return r;
}

// The returned pointer points into the entity that `keep` refers to, so the caller must hold
// `keep` for as long as it uses the line. Null covers a malformed handle, an absent entity and an
// entity of another kind.
const doc::Line* line_of(const doc::Drawing& d, std::string_view hex, doc::EntityRef& keep) {
  const auto h = doc::Handle::parse_hex(hex);
  if (!h) return nullptr;
  keep = d.entity(*h);
  return keep ? keep->kind.get_if<doc::Line>() : nullptr;
}

// The end of the line farther from v (the second end on a tie).
geom::Vec2 far_end(const doc::Line& l, geom::Vec2 v) {
  // The farther end gives a usable direction even when v lies on the other end. For a line from
  // (0,0) to (4,0) and v at (1,0) the distances are 1 and 3, so (4,0) is taken.
  return v.dist(l.a.xy()) > v.dist(l.b.xy()) ? l.a.xy() : l.b.xy();
}

}  // namespace

Run run_measuregeom(Session& s, const JsonValue& params) {
  std::string mode = "distance";
  if (const auto m = str_param(params, "mode")) mode = ascii_lowercase(*m);
  if (mode == "d" || mode == "distance") return s.execute("dist", params);
  if (mode == "ar" || mode == "area") return s.execute("area", params);
  if (mode == "a" || mode == "angle") return run_angle(s, params);
  if (mode == "r" || mode == "radius") return run_radius(s, params);
  return std::unexpected(bad("measuregeom", "mode must be distance, radius, angle or area"));
}

Run run_radius(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "radius.measure";
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad(id, "`handle` is required"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Only the first target is measured; further ones are ignored.
  const doc::EntityRef e = d->entity(handles->front());
  std::optional<double> r;
  if (e) {
    if (const auto* c = e->kind.get_if<doc::Circle>()) r = c->radius;
    if (const auto* a = e->kind.get_if<doc::Arc>()) r = a->radius;
  }
  // r stays empty both for a missing entity and for one of another kind, so this one message
  // serves both.
  if (!r) return std::unexpected(bad(id, "select an arc or circle"));
  return JsonValue(JsonObject{{"diameter", measure_number(2 * *r)},
                              {"message", "Radius = " + fmt_fixed(*r, 4) + "\nDiameter = " + fmt_fixed(2 * *r, 4)},
                              {"radius", measure_number(*r)}});
}

Run run_angle(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "angle.measure";
  geom::Vec2 v;
  geom::Vec2 p1;
  geom::Vec2 p2;
  const auto pv = point_param(params, "vertex");
  const auto pp1 = point_param(params, "p1");
  const auto pp2 = point_param(params, "p2");
  // The point form needs all three points; with one missing, the handles decide.
  if (params.is_object() && pv && pp1 && pp2) {
    v = *pv;
    p1 = *pp1;
    p2 = *pp2;
  } else {
    const auto h1 = str_param(params, "h1");
    const auto h2 = str_param(params, "h2");
    if (!h1 || !h2 || !doc::Handle::parse_hex(*h1) || !doc::Handle::parse_hex(*h2)) {
      return std::unexpected(bad(id, "give {vertex,p1,p2} or {h1,h2}"));
    }
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // Declared out here so that both entities stay held while l1 and l2 are in use.
    doc::EntityRef k1;
    doc::EntityRef k2;
    const doc::Line* l1 = line_of(*d, *h1, k1);
    if (l1 == nullptr) return std::unexpected(bad(id, "h1 is not a line"));
    const doc::Line* l2 = line_of(*d, *h2, k2);
    if (l2 == nullptr) return std::unexpected(bad(id, "h2 is not a line"));
    // The lines count as infinite, so the drawn segments need not touch and the vertex may lie
    // beyond both.
    const auto hit = geom::intersect::line_line_infinite(l1->a.xy(), l1->b.xy(), l2->a.xy(), l2->b.xy());
    if (!hit) return std::unexpected(bad(id, "lines are parallel"));
    v = hit->p;
    p1 = far_end(*l1, v);
    p2 = far_end(*l2, v);
  }
  const double a1 = norm_rad(std::atan2(p1.y - v.y, p1.x - v.x));
  const double a2 = norm_rad(std::atan2(p2.y - v.y, p2.x - v.x));
  // The result does not depend on the order of the two sides. Directions of 350° and 10° differ by
  // -340°, which normalises to 20°; swapped, they give 340°, which the next line folds to 20°.
  double angle = norm_rad(a2 - a1) * kDegPerRadM;
  if (angle > 180) angle = 360 - angle;
  return JsonValue(JsonObject{{"angle", measure_number(angle)}, {"message", "Angle = " + fmt_fixed(angle, 4) + "\u00b0"}});
}

}  // namespace kavrel::commands::utility
