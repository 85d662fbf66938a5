// The fillet or chamfer of two picked objects: which routine handles the
// pair, the corner of two lines, the chamfer settings and their rule, and
// the whole-polyline chamfer. Everything is built on a working copy and
// committed once, so a refusal leaves neither a half-trimmed object nor an
// undo step.
#include "commands/modify/fillet.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "commands/modify/work.hpp"
#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"

namespace kavrel::commands::modify {

namespace {

using geom::Vec2;
using reshape::other;

constexpr std::string_view kChamferLinesOnly =
    "CHAMFER works on lines (and polylines with the Polyline option); it cannot chamfer arcs, circles, ellipses or "
    "splines.";
constexpr std::string_view kAngleDoesNotFit = "The chamfer angle does not fit this corner.";

// A vector of 1e-9 or shorter gives the zero vector instead of a division by almost nothing. A
// kept end that lies on the corner therefore leaves the new end at the corner itself.
Vec2 corner_unit(Vec2 v) {
  const double l = v.length();
  return l <= 1e-9 ? Vec2{} : v / l;
}

// The end of a line on the picked side of the corner (a tie keeps the start).
Vec2 kept_end(Vec2 a, Vec2 b, Vec2 x, Vec2 pick) { return (a - x).dot(pick - x) < (b - x).dot(pick - x) ? b : a; }

// Elevation is dropped: the trimmed lines and the chamfer line are all written at z 0.
doc::Line flat_line(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// The corner of two lines: each line runs from its kept end to its new end,
// and the arc (fillet) or chamfer line joins the new ends.
std::expected<std::optional<doc::Handle>, EngineError> fillet_lines(reshape::FilletTarget t, const doc::Entity& e1,
                                                                    const doc::Entity& e2,
                                                                    const std::optional<ChamferCut>& chamfer,
                                                                    Vec2 p1, Vec2 p2, double radius) {
  // Both entities must be lines, as the pointers are used unchecked; fillet_corner_in tests this
  // before it calls.
  const auto& l1 = *e1.kind.get_if<doc::Line>();
  const auto& l2 = *e2.kind.get_if<doc::Line>();
  // The lines are intersected as infinite ones, so they need not touch: the corner may lie beyond
  // their ends, and the writes below then lengthen them up to it.
  const auto hit = geom::intersect::line_line_infinite(l1.a.xy(), l1.b.xy(), l2.a.xy(), l2.b.xy());
  if (!hit) return std::unexpected(other("Lines are parallel."));
  const Vec2 x = hit->p;
  // For a line from (0,0) to (10,0), a corner at (4,0) and a pick at (7,0), the dot products are
  // -12 and 18, so the end (10,0) is kept.
  const Vec2 k1 = kept_end(l1.a.xy(), l1.b.xy(), x, p1);
  const Vec2 k2 = kept_end(l2.a.xy(), l2.b.xy(), x, p2);
  const Vec2 u1 = corner_unit(k1 - x);
  const Vec2 u2 = corner_unit(k2 - x);
  // Both new ends start at the corner. With no chamfer and a radius of practically zero they stay
  // there, which makes a sharp corner with nothing added.
  Vec2 t1 = x;
  Vec2 t2 = x;
  std::optional<doc::EntityKind> added;
  if (chamfer) {
    auto d = chamfer->distances(u1, u2);
    if (!d) return std::unexpected(d.error());
    t1 = x + u1 * d->first;
    t2 = x + u2 * d->second;
    // Zero chamfer distances put both ends on the corner; a line of no length is not stored.
    if (t1.dist(t2) > 1e-12) added = doc::EntityKind(flat_line(t1, t2));
  } else if (radius > 1e-12) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp.
    const double theta = std::acos(std::clamp(u1.dot(u2), -1.0, 1.0));
    const double s = std::sin(theta / 2);
    // The sine vanishes when both kept ends lie in the same direction from the corner; dividing by
    // it below would send the centre to infinity.
    if (std::fabs(s) < 1e-12) return std::unexpected(other("Lines are parallel."));
    // Tangent points lie radius / tan(theta/2) from the corner, the centre radius / sin(theta/2)
    // along the bisector. For a right angle along +x and +y at the origin with radius 2, the
    // points are (2,0) and (0,2) and the centre is (2,2).
    const double along = radius / std::tan(theta / 2);
    t1 = x + u1 * along;
    t2 = x + u2 * along;
    const Vec2 c = x + corner_unit(u1 + u2) * (radius / s);
    // The stored arc must take the short way between the tangent points. In the right-angle
    // example a1 is 270 degrees and a2 is 180; going from a1 to a2 is not a forward turn of at
    // most half a circle, so the arc is stored from 180 to 270.
    const double a1 = curves::reduce((t1 - c).angle());
    const double a2 = curves::reduce((t2 - c).angle());
    const double sweep = curves::reduce(a2 - a1);
    const bool forward = std::isfinite(sweep) && sweep > 1e-9 && sweep <= std::numbers::pi;
    added = doc::EntityKind(doc::Arc{{c.x, c.y, 0}, std::fabs(radius), forward ? a1 : a2, forward ? a2 : a1});
  }
  const std::pair<doc::Handle, doc::Line> writes[] = {{e1.handle, flat_line(k1, t1)}, {e2.handle, flat_line(k2, t2)}};
  // A failure on the second write leaves the first line already changed, so the caller must
  // discard the drawing on an error.
  for (const auto& [h, line] : writes) {
    auto ok = t.w.modify_entity(h, [&](doc::Entity& e) { e.kind = line; });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  // An empty result is a success: the lines were brought to the corner without a new object.
  if (!added) return std::nullopt;
  auto h = reshape::add_beside(t, e1, std::move(*added));
  if (!h) return std::unexpected(h.error());
  return *h;
}

}  // namespace

// Expects unit vectors from the corner towards the kept ends, and turns the angle between them
// into the distances at_angle gives, or into the refusal message.
std::expected<std::pair<double, double>, EngineError> ChamferCut::distances(Vec2 u1, Vec2 u2) const {
  const auto d = at_angle(std::acos(std::clamp(u1.dot(u2), -1.0, 1.0)));
  if (!d) return std::unexpected(other(kAngleDoesNotFit));
  return *d;
}

// Returns the distances along the first and second line for a corner of angle theta. The Distances
// form ignores theta; the other form solves the triangle of the corner and the chamfer line by the
// law of sines. Length 2 and angle 45 degrees at a right angle give 2 * sin 45 / sin 135 = 2.
std::optional<std::pair<double, double>> ChamferCut::at_angle(double theta) const {
  if (form == Form::Distances) return std::pair{d1, d2};
  const double sum = angle + theta;
  // When both angles reach half a turn the chamfer line never meets the second line, as with 100
  // degrees at a right angle. The sine test also keeps the division below away from zero.
  if (sum >= std::numbers::pi - 1e-9 || std::fabs(std::sin(sum)) < 1e-12) return std::nullopt;
  const double second = length * std::sin(angle) / std::sin(sum);
  if (!std::isfinite(second) || second < 0) return std::nullopt;
  return std::pair{length, second};
}

// A missing, non-numeric or non-finite variable counts as 0, so unset chamfer distances lead to a
// sharp corner.
double header_number(const doc::Drawing& d, std::string_view name) {
  const doc::HVal* v = d.header->get(name);
  const auto x = v != nullptr ? v->as_f64() : std::nullopt;
  return x && std::isfinite(*x) ? *x : 0.0;
}

std::expected<ChamferCut, EngineError> chamfer_cut(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Just the value 1 selects length and angle; a missing CHAMMODE or another value selects the two
  // distances.
  const doc::HVal* mode = d->header->get("CHAMMODE");
  if (mode != nullptr && mode->as_i64() == 1) {
    return ChamferCut::length_angle(header_number(*d, "CHAMFERC"), header_number(*d, "CHAMFERD"));
  }
  return ChamferCut::distances_of(header_number(*d, "CHAMFERA"), header_number(*d, "CHAMFERB"));
}

std::expected<std::optional<doc::Handle>, EngineError> fillet_corner_in(doc::Drawing& w, const doc::Space& current,
                                                                        const CornerRequest& r) {
  const reshape::FilletTarget t{w, current};
  std::optional<reshape::ChamferRule> rule;
  if (r.chamfer) {
    rule = [cut = *r.chamfer](Vec2 u1, Vec2 u2) { return cut.distances(u1, u2); };
  }
  // The polyline routine goes first and gets both picks; when its result is empty the pair falls
  // through to the line and curve handling below.
  auto pl = fillet_pline::fillet_pline(t, r.first, r.second, rule ? &*rule : nullptr, r.trim, r.pick1, r.pick2,
                                       r.radius);
  if (!pl) return std::unexpected(pl.error());
  if (*pl) return **pl;

  const doc::EntityRef r1 = w.entity(r.first);
  const doc::EntityRef r2 = w.entity(r.second);
  if (!r1 || !r2) return std::unexpected(other("no such object"));
  // These are copies because the routines below rewrite both objects in w; the untrimmed result is
  // restored from them.
  const doc::Entity e1 = *r1;
  const doc::Entity e2 = *r2;
  const bool lines = e1.kind.get_if<doc::Line>() != nullptr && e2.kind.get_if<doc::Line>() != nullptr;
  // The chamfer is worked out here just for its errors, and fillet_lines computes it again. This
  // way an unsuitable pair, parallel lines or an angle that does not fit is reported before a
  // locked layer is.
  if (r.chamfer) {
    if (!lines) return std::unexpected(other(kChamferLinesOnly));
    const auto& l1 = *e1.kind.get_if<doc::Line>();
    const auto& l2 = *e2.kind.get_if<doc::Line>();
    const auto hit = geom::intersect::line_line_infinite(l1.a.xy(), l1.b.xy(), l2.a.xy(), l2.b.xy());
    if (!hit) return std::unexpected(other("Lines are parallel."));
    const Vec2 u1 = corner_unit(kept_end(l1.a.xy(), l1.b.xy(), hit->p, r.pick1) - hit->p);
    const Vec2 u2 = corner_unit(kept_end(l2.a.xy(), l2.b.xy(), hit->p, r.pick2) - hit->p);
    if (auto d = r.chamfer->distances(u1, u2); !d) return std::unexpected(d.error());
  }
  if (work::locked(w, e1) || work::locked(w, e2)) return std::unexpected(other(work::kLockedObject));
  auto made = lines ? fillet_lines(t, e1, e2, r.chamfer, r.pick1, r.pick2, r.radius)
                    : reshape::fillet_curves(t, r.first, r.second, r.pick1, r.pick2, r.radius);
  if (!made) return std::unexpected(made.error());
  // fillet_lines trims in every case, so the untrimmed form is reached by putting the old geometry
  // back afterwards.
  if (!r.trim) {
    // Only the new object stays: both sources go back as they were.
    for (const doc::Entity* e : {&e1, &e2}) {
      auto ok = w.modify_entity(e->handle, [&](doc::Entity& x) { x.kind = e->kind; });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    }
  }
  return *made;
}

std::expected<std::optional<doc::Handle>, EngineError> fillet_corner(Session& s, const CornerRequest& r) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing w = *d;
  // On a refusal the working copy may be half changed; it is dropped here without reaching the
  // session.
  auto made = fillet_corner_in(w, s.space(), r);
  if (!made) return std::unexpected(made.error());
  if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return *made;
}

std::expected<std::size_t, EngineError> chamfer_polyline(Session& s, doc::Handle h, const ChamferCut& cut) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::unexpected(other("no such object"));
  if (work::locked(*d, *e)) return std::unexpected(other(work::kLockedObject));
  const auto* pl = e->kind.get_if<doc::LwPolyline>();
  if (pl == nullptr) return std::unexpected(other("Select a 2D polyline."));
  // Two vertices make no corner, so this returns before any write.
  if (pl->vertices.size() <= 2) return 0;
  // The callback passes on the empty result of at_angle for a corner the angle does not fit, where
  // distances() would give an error.
  auto [vs, count] = reshape::cut_corners(pl->vertices, pl->closed, [&](double theta) { return cut.at_angle(theta); });
  // Starting from a copy keeps the polyline's other fields; just the vertices are replaced.
  doc::LwPolyline out = *pl;
  out.vertices = std::move(vs);
  if (auto ok = reshape::set_kind(s, h, doc::EntityKind(std::move(out))); !ok) return std::unexpected(ok.error());
  return count;
}

}  // namespace kavrel::commands::modify
