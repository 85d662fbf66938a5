// FILLET of lines, arcs and circles in closed form (the tangent-tangent-
// radius circle of the drawing commands), the trim of each source at its
// touch point, and the arc that joins them; pairs with an ellipse or a spline
// are passed on to the numerical fillet of curve_edits.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "commands/modify/work.hpp"
#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "geom/intersect.hpp"

namespace kavrel::commands::reshape {

namespace {

using geom::Vec2;

// Joins two objects with an arc, or brings them to a common point when the radius is zero.
// fillet_curves reads both sources, passes pairs with an ellipse or spline on, and otherwise finds
// the centre and touch points. trim_for_fillet then works out each source's new shape and the
// direction in which it would run on, using cut_sweep for arcs. Only after that does finish_fillet
// write to the working copy, and those directions decide which way round the new arc runs.
constexpr double kFilletTurn = 2 * std::numbers::pi;

Vec2 fc_unit(Vec2 v) {
  const double l = v.length();
  // Near-zero vectors become the zero vector instead of being divided; trim_for_fillet tests for
  // it to spot a line that would shrink to nothing.
  return l <= 1e-9 ? Vec2{} : v / l;
}

// The counter-clockwise tangent of a circle at a point of it.
Vec2 fc_ccw_tangent(Vec2 center, Vec2 at) {
  const Vec2 r = at - center;
  return fc_unit(Vec2{-r.y, r.x});
}

bool fc_closed_form_kind(const doc::EntityKind& k) {
  return k.get_if<doc::Line>() != nullptr || k.get_if<doc::Arc>() != nullptr || k.get_if<doc::Circle>() != nullptr;
}

// Where two operands meet, lines taken as infinite and arcs as circles.
std::vector<Vec2> fc_crossings(const curves::TanObj& a, const curves::TanObj& b) {
  using L = curves::TanObj::Line;
  using C = curves::TanObj::Circle;
  std::vector<Vec2> out;
  const auto* la = std::get_if<L>(&a.v);
  const auto* lb = std::get_if<L>(&b.v);
  const auto* ca = std::get_if<C>(&a.v);
  const auto* cb = std::get_if<C>(&b.v);
  if (la != nullptr && lb != nullptr) {
    if (const auto hit = geom::intersect::line_line_infinite(la->p1, la->p2, lb->p1, lb->p2)) out.push_back(hit->p);
  } else if (la != nullptr || lb != nullptr) {
    // Exactly one operand is a line here, so the other must be a circle; the last branch likewise
    // relies on both being circles.
    const L& l = la != nullptr ? *la : *lb;
    const C& c = ca != nullptr ? *ca : *cb;
    for (const auto& h : geom::intersect::line_circle(geom::Line{l.p1, l.p2}, geom::Circle{c.center, c.radius})) {
      out.push_back(h.p);
    }
  } else {
    out = geom::intersect::circle_circle(geom::Circle{ca->center, ca->radius}, geom::Circle{cb->center, cb->radius});
  }
  return out;
}

}  // namespace

// All angles are folded and measured from the start. For a sweep from 0 to 3 cut at 1, a pick at 2
// keeps 1 to 3 and a pick at 0.5 keeps 0 to 1. When the cut lies off the sweep, the end with the
// shorter gap moves: a cut at 4 gives 0 to 4, a cut at 6 gives 6 round to 3.
SweepCut cut_sweep(double start, double end, double at, double pick) {
  const double s = curves::reduce(start);
  const double e = curves::reduce(end);
  const double w = curves::reduce(at);
  const double stored = curves::reduce(e - s);
  // Equal start and end angles mean a full turn here, not an empty sweep.
  const double sweep = stored > 1e-9 ? stored : kFilletTurn + 1e-12;
  const double g = curves::reduce(w - s);
  if (g <= sweep + 1e-12 || kFilletTurn - g < 1e-12) {
    // A touch point on an end keeps the whole sweep: cutting there would
    // leave nothing, which reads back as a full turn.
    if (g <= 1e-9 || kFilletTurn - g < 1e-12) return SweepCut{w, e, false};
    if (std::fabs(g - sweep) <= 1e-9) return SweepCut{s, w, true};
    const double k = curves::reduce(pick - s);
    const bool beyond = k > g + 1e-12 && kFilletTurn - k >= 1e-12;
    return beyond ? SweepCut{w, e, false} : SweepCut{s, w, true};
  }
  double f = curves::reduce(w - e);
  double h = curves::reduce(s - w);
  if (f <= 1e-9) f = kFilletTurn;
  if (h <= 1e-9) h = kFilletTurn;
  return f > h ? SweepCut{w, e, false} : SweepCut{s, w, true};
}

FilletTrim trim_for_fillet(const doc::EntityKind& kind, Vec2 p, Vec2 touch) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a = l->a.xy();
    const Vec2 b = l->b.xy();
    // Keeps the end lying further toward the pick as seen from the touch point. On a line from x =
    // 0 to 10, touch 4 and pick 7 keep 4 to 10. Touch 12 lies past the end, and the same test
    // keeps x = 0, lengthening the line to 12.
    const bool keep_b = (a - touch).dot(p - touch) < (b - touch).dot(p - touch);
    const Vec2 kept = keep_b ? b : a;
    const Vec2 d = fc_unit(touch - kept);
    if (d == Vec2{}) return FilletTrim{std::nullopt, FilletTrim::Dir::None, {}};
    const doc::Line out = keep_b ? doc::Line{{touch.x, touch.y, 0}, {b.x, b.y, 0}}
                                 : doc::Line{{a.x, a.y, 0}, {touch.x, touch.y, 0}};
    return FilletTrim{doc::EntityKind(out), FilletTrim::Dir::Given, d};
  }
  if (kind.get_if<doc::Circle>() != nullptr) return FilletTrim{std::nullopt, FilletTrim::Dir::None, {}};
  if (const auto* arc = kind.get_if<doc::Arc>()) {
    const Vec2 c = arc->center.xy();
    const double tau = curves::reduce((touch - c).angle());
    const double pick = (p - c).angle();
    const SweepCut cut = cut_sweep(arc->start, arc->end, tau, pick);
    const Vec2 t = fc_ccw_tangent(c, touch);
    doc::Arc out{{c.x, c.y, 0}, std::fabs(arc->radius), cut.start, cut.end};
    // An arc that runs up to the touch point continues counter-clockwise past it; one that starts
    // there continues backwards, so the tangent is reversed.
    return FilletTrim{doc::EntityKind(out), FilletTrim::Dir::Given, cut.up_to ? t : t * -1.0};
  }
  return FilletTrim{std::nullopt, FilletTrim::Dir::Unsupported, {}};
}

std::pair<double, double> fillet_arc_angles(Vec2 center, Vec2 ta, Vec2 tb, const FilletTrim& a,
                                            const FilletTrim& b) {
  const double aa = curves::reduce((ta - center).angle());
  const double ab = curves::reduce((tb - center).angle());
  if (a.dir == FilletTrim::Dir::Given) {
    // A positive cross product means the first object runs on counter-clockwise about the centre,
    // so the arc starts at its touch point. With the centre at the origin, ta at (1, 0) and
    // direction (0, 1), it starts at angle 0. The second object enters from the arc's other end,
    // hence the opposite sign in its test.
    return (ta - center).cross(a.d) > 0 ? std::pair{aa, ab} : std::pair{ab, aa};
  }
  if (b.dir == FilletTrim::Dir::Given) {
    return (tb - center).cross(b.d) < 0 ? std::pair{aa, ab} : std::pair{ab, aa};
  }
  const double sweep = curves::reduce(ab - aa);
  // With angles 0 and 3pi/2 the sweep is more than half a turn, so the pair is swapped and the arc
  // covers the remaining quarter.
  const bool minor = std::isfinite(sweep) && sweep > 1e-9 && sweep <= std::numbers::pi;
  return minor ? std::pair{aa, ab} : std::pair{ab, aa};
}

std::expected<doc::Handle, EngineError> add_beside(FilletTarget t, const doc::Entity& source, doc::EntityKind kind) {
  const doc::Space space = t.w.space_of(source.handle).value_or(t.current);
  // The new object takes the source's common properties but an empty handle, so it does not carry
  // the source's identity.
  return modify::work::push(t.w, space, doc::Entity{std::move(kind), source.common, doc::Handle{}});
}

std::expected<std::optional<doc::Handle>, EngineError> finish_fillet(FilletTarget t, const doc::Entity& first,
                                                                     const doc::Entity& second, const FilletTrim& ta,
                                                                     const FilletTrim& tb, Vec2 center, Vec2 pa,
                                                                     Vec2 pb, double radius) {
  // The sources are written one after the other, so an error on the second leaves the first
  // already changed in the working copy.
  const std::pair<const doc::Entity*, const FilletTrim*> writes[] = {{&first, &ta}, {&second, &tb}};
  for (const auto& [e, trim] : writes) {
    if (!trim->kind) continue;
    auto ok = t.w.modify_entity(e->handle, [&](doc::Entity& x) { x.kind = *trim->kind; });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  // Written as a negated comparison so that a NaN radius also ends here; no arc is added, and the
  // empty handle still means success.
  if (!(radius > 1e-12)) return std::nullopt;
  const auto [start, end] = fillet_arc_angles(center, pa, pb, ta, tb);
  auto h = add_beside(t, first, doc::Arc{{center.x, center.y, 0}, std::fabs(radius), start, end});
  if (!h) return std::unexpected(h.error());
  return *h;
}

std::expected<std::optional<doc::Handle>, EngineError> fillet_curves(FilletTarget t, doc::Handle h1, doc::Handle h2,
                                                                     Vec2 p1, Vec2 p2, double radius) {
  const doc::EntityRef r1 = t.w.entity(h1);
  const doc::EntityRef r2 = t.w.entity(h2);
  if ((r1 && modify::work::locked(t.w, *r1)) || (r2 && modify::work::locked(t.w, *r2))) {
    return std::unexpected(other(modify::work::kLockedObject));
  }
  if (!r1 || !r2) return std::unexpected(other("no such object"));
  // These are copies, so the kinds and properties used later stay as they were read while
  // finish_fillet changes the drawing.
  const doc::Entity first = *r1;
  const doc::Entity second = *r2;
  const auto curvy = [](const doc::EntityKind& k) {
    return k.get_if<doc::Ellipse>() != nullptr || k.get_if<geom::Spline>() != nullptr;
  };
  if (curvy(first.kind) || curvy(second.kind)) {
    return curve_edits::fillet_curvy(t, first, second, p1, p2, radius);
  }
  std::optional<curves::TanObj> a;
  std::optional<curves::TanObj> b;
  if (fc_closed_form_kind(first.kind)) a = curves::TanObj::from_kind(first.kind, p1);
  if (fc_closed_form_kind(second.kind)) b = curves::TanObj::from_kind(second.kind, p2);
  if (!a || !b) return std::unexpected(other(kFilletKinds));
  if (h1 == h2) return std::unexpected(other("Cannot fillet an object to itself."));
  Vec2 pa;
  Vec2 pb;
  Vec2 center;
  if (!(radius > 1e-12)) {
    std::optional<Vec2> best;
    double best_sum = std::numeric_limits<double>::infinity();
    for (const Vec2 q : fc_crossings(*a, *b)) {
      // A line and a circle can meet twice, so the crossing with the smallest total distance to
      // both picks wins. With crossings at x = -3 and 3 and picks at (4, 0) and (3, 1), the sums
      // are about 13.1 and 2, and x = 3 is taken.
      const double sum = q.dist(p1) + q.dist(p2);
      if (!best || sum < best_sum) {
        best = q;
        best_sum = sum;
      }
    }
    if (!best) return std::unexpected(other("The objects do not intersect."));
    pa = pb = center = *best;
  } else {
    // The picks go in with the radius because several circles can touch both operands.
    const auto circle = curves::ttr(*a, *b, p1, p2, radius);
    if (!circle) return std::unexpected(other("Radius is too large."));
    center = circle->center;
    pa = a->touch(center, radius);
    pb = b->touch(center, radius);
  }
  const FilletTrim ta = trim_for_fillet(first.kind, p1, pa);
  const FilletTrim tb = trim_for_fillet(second.kind, p2, pb);
  // Checked before finish_fillet so that an unsupported kind is refused with neither source
  // changed.
  if (ta.dir == FilletTrim::Dir::Unsupported || tb.dir == FilletTrim::Dir::Unsupported) {
    return std::unexpected(other(kFilletKinds));
  }
  return finish_fillet(t, first, second, ta, tb, center, pa, pb, radius);
}

}  // namespace kavrel::commands::reshape
