// FILLET of pairs with an ellipse, an elliptical arc or a spline: the
// kernel's numerical tangent-circle search, the cut of each source at its
// touch parameter, and the arc that joins them.
#include <cmath>
#include <limits>
#include <numbers>

#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"

namespace kavrel::commands::curve_edits {

namespace {

using geom::Vec2;
using reshape::FilletTrim;

constexpr double kCurvyTurn = 2 * std::numbers::pi;

// Checks what the tangent search relies on: a degree from 1 to n - 1, n + d + 1 knots, and knots
// that never decrease. Four control points of degree 3 need eight knots. The negated comparison
// also rejects a NaN knot.
bool spline_usable(const geom::Spline& sp) {
  const std::size_t n = sp.control.size();
  const std::uint64_t d = sp.degree;
  if (!(d > 0 && d < n) || sp.knots.size() != n + d + 1) return false;
  for (std::size_t i = 1; i < sp.knots.size(); ++i) {
    if (!(sp.knots[i] >= sp.knots[i - 1])) return false;
  }
  return true;
}

// No replacement shape and no direction: the source is not cut.
FilletTrim curvy_unchanged() { return FilletTrim{std::nullopt, FilletTrim::Dir::None, {}}; }

FilletTrim trim_ellipse(const doc::Ellipse& el, Vec2 p, double u) {
  const double stored = curves::reduce(el.end - el.start);
  // A sweep that reduces to nothing or to a full turn is a whole ellipse, which has no end to trim
  // back.
  if (stored <= 1e-9 || std::fabs(stored - kCurvyTurn) <= 1e-9) return curvy_unchanged();
  const Vec2 c = el.center.xy();
  const Vec2 m = el.major.xy();
  const Vec2 mp{-m.y, m.x};
  const double w = curves::reduce(u);
  // The derivative of the ellipse's point by its parameter. With major axis (2, 0), ratio 0.5 and
  // parameter 0 it is (0, 1), pointing up from the tip of the axis.
  const Vec2 deriv = m * -std::sin(w) + mp * (el.ratio * std::cos(w));
  const double dl = deriv.length();
  const Vec2 t = dl > 1e-12 ? deriv / dl : Vec2{};
  // The pick's parameter from its position in the ellipse's own frame.
  const double ml = m.length();
  const Vec2 q = p - c;
  // Each offset is divided by its own half-axis, which gives the ellipse parameter rather than the
  // plain angle. With major axis (2, 0) and ratio 0.5, a pick 1 above the centre gives atan2(1,
  // 0), a quarter turn. The lower limits keep a flat or zero-size ellipse from dividing by zero.
  const double k = std::atan2(q.dot(mp) / std::max(ml, 1e-300) / std::max(el.ratio * ml, 1e-9),
                              q.dot(m) / std::max(ml, 1e-300) / std::max(ml, 1e-300));
  const reshape::SweepCut cut = reshape::cut_sweep(el.start, el.end, w, k);
  doc::Ellipse out = el;
  // The tangent and the cut are worked out in plan, so the trimmed arc is laid flat at z 0.
  out.center.z = 0;
  out.major.z = 0;
  out.start = cut.start;
  out.end = cut.end;
  return FilletTrim{doc::EntityKind(out), FilletTrim::Dir::Given, cut.up_to ? t : t * -1.0};
}

FilletTrim trim_spline(const geom::Spline& sp, Vec2 p, double u) {
  if (sp.closed) return curvy_unchanged();
  const auto [t0, t1] = sp.domain();
  const double k = curves::spline_param_of(sp, p);
  const Vec2 tan = sp.unit_tangent(u);
  // The side holding the pick is kept, and a tie keeps the start. On a domain of 0 to 1 with the
  // touch at 0.7, a pick at 0.3 keeps 0 to 0.7 and a pick at 0.9 keeps 0.7 to 1. The returned
  // direction leads out of the kept part, so it is reversed in the second case.
  const bool keep_start = u >= k;
  // A touch point at the far end of the kept part leaves the spline whole.
  if (keep_start ? u >= t1 - 1e-12 : u <= t0 + 1e-12) {
    return FilletTrim{std::nullopt, FilletTrim::Dir::Given, keep_start ? tan : tan * -1.0};
  }
  const auto piece = keep_start ? sp.sub_between(t0, u) : sp.sub_between(u, t1);
  // A piece that cannot be cut makes `fillet_curvy` refuse the whole fillet.
  if (!piece) return FilletTrim{std::nullopt, FilletTrim::Dir::Unsupported, {}};
  return FilletTrim{doc::EntityKind(*piece), FilletTrim::Dir::Given, keep_start ? tan : tan * -1.0};
}

}  // namespace

// Turns an object into the flat curve the search works on. Arcs and elliptical arcs become their
// full circle or ellipse, so a touch point may lie outside the drawn sweep.
std::optional<geom::TanCurve> tan_curve(const doc::EntityKind& kind) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    // A line that runs only along z has no length in plan, hence no direction to be tangent to.
    if (!(l->a.xy().dist(l->b.xy()) > 1e-12)) return std::nullopt;
    return geom::TanCurve{geom::TanCurve::Line{l->a.xy(), l->b.xy()}};
  }
  if (const auto* c = kind.get_if<doc::Circle>()) {
    return geom::TanCurve{geom::TanCurve::Circle{c->center.xy(), std::fabs(c->radius)}};
  }
  if (const auto* a = kind.get_if<doc::Arc>()) {
    return geom::TanCurve{geom::TanCurve::Circle{a->center.xy(), std::fabs(a->radius)}};
  }
  if (const auto* e = kind.get_if<doc::Ellipse>()) {
    return geom::TanCurve{geom::TanCurve::Ellipse{e->center.xy(), e->major.xy(), e->ratio}};
  }
  if (const auto* sp = kind.get_if<geom::Spline>(); sp != nullptr && spline_usable(*sp)) {
    return geom::TanCurve{*sp};
  }
  return std::nullopt;
}

// Ellipses and splines are cut at the parameter `u`; the other kinds are cut at the point `touch`
// and ignore `u`.
FilletTrim fillet_trim(const doc::EntityKind& kind, Vec2 pick, double u, Vec2 touch) {
  if (const auto* el = kind.get_if<doc::Ellipse>()) return trim_ellipse(*el, pick, u);
  if (const auto* sp = kind.get_if<geom::Spline>()) return trim_spline(*sp, pick, u);
  return reshape::trim_for_fillet(kind, pick, touch);
}

std::expected<std::optional<doc::Handle>, EngineError> fillet_curvy(reshape::FilletTarget t,
                                                                    const doc::Entity& first,
                                                                    const doc::Entity& second, Vec2 p1, Vec2 p2,
                                                                    double radius) {
  if (first.handle == second.handle) return std::unexpected(reshape::other("Cannot fillet an object to itself."));
  if (!std::isfinite(radius) || radius < 0) {
    return std::unexpected(reshape::other("The fillet radius must be zero or more."));
  }
  const auto a = tan_curve(first.kind);
  const auto b = tan_curve(second.kind);
  if (!a || !b) return std::unexpected(reshape::other(reshape::kFilletKinds));
  const auto fits = geom::fillet::tangent_circles(*a, *b, {p1, p2}, radius);
  const geom::CornerFit* best = nullptr;
  double best_sum = std::numeric_limits<double>::infinity();
  for (const auto& f : fits) {
    const double sum = f.pa.dist(p1) + f.pb.dist(p2);
    // A NaN sum taken first could never be replaced, because no later sum compares as less than
    // it.
    if (!std::isfinite(sum)) continue;
    // The fit whose two touch points lie closest to the picks in total wins: distances 3 and 4
    // beat 2 and 6. On equal sums the earlier fit stays.
    if (best == nullptr || sum < best_sum) {
      best = &f;
      best_sum = sum;
    }
  }
  if (best == nullptr) {
    return std::unexpected(reshape::other(radius > 0 ? "No fillet of that radius fits these objects."
                                                     : "The objects do not intersect."));
  }
  const FilletTrim ta = fillet_trim(first.kind, p1, best->ta, best->pa);
  const FilletTrim tb = fillet_trim(second.kind, p2, best->tb, best->pb);
  // Both trims are ready before the drawing is changed, so a refusal on either side leaves both
  // sources as they were.
  if (ta.dir == FilletTrim::Dir::Unsupported || tb.dir == FilletTrim::Dir::Unsupported) {
    return std::unexpected(reshape::other(reshape::kFilletKinds));
  }
  // The choice also turns a negative zero, which passes the check above, into plain 0.
  return reshape::finish_fillet(t, first, second, ta, tb, best->center, best->pa, best->pb,
                                radius > 0 ? radius : 0.0);
}

}  // namespace kavrel::commands::curve_edits
