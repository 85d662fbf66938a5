// Lengthening elliptical arcs and open splines at one end: by a length, a
// percentage, to a total length, or to a point.
#include <cmath>
#include <numbers>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"

namespace kavrel::commands::curve_edits {

namespace {

using geom::Vec2;
using Mode = reshape::LengthenMode;

constexpr double kRound = 2 * std::numbers::pi;

double reduced(double a) { return std::isfinite(a) ? geom::norm_angle(a) : 0.0; }

EngineError zero_length() { return reshape::other("Lengthening would make the object zero length or negative."); }
EngineError angle_only() { return reshape::other("Angle options apply to arcs."); }

geom::Ellipse plane(const doc::Ellipse& e) {
  return geom::Ellipse{{e.center.x, e.center.y}, {e.major.x, e.major.y}, e.ratio, e.start, e.end};
}

}  // namespace

// Without a pick the end moves, and a pick equally far from both also chooses the end.
bool end_moves(Vec2 start, Vec2 end, std::optional<Vec2> pick) {
  if (!pick) return true;
  return pick->dist(end) <= pick->dist(start);
}

double ellipse_length(const doc::Ellipse& e) {
  const geom::Ellipse g = plane(e);
  const double w = reduced(e.end - e.start);
  // Equal start and end parameters count as a full turn, so a whole ellipse gets its full
  // circumference.
  const double sweep = w > 1e-9 ? w : kRound;
  if (!std::isfinite(e.start)) return 0;
  return g.arc_length_from(e.start, sweep);
}

std::expected<doc::EntityKind, EngineError> lengthen_ellipse(const doc::Ellipse& e, std::optional<Vec2> pick,
                                                              const Mode& mode) {
  const double raw = e.end - e.start;
  const double w = reduced(raw);
  if (!std::isfinite(raw) || w <= 1e-9 || w >= kRound || std::fabs(w - kRound) <= 1e-9) {
    return std::unexpected(reshape::other("Cannot lengthen a closed ellipse."));
  }
  const geom::Ellipse g = plane(e);
  const bool at_end = end_moves(g.point(e.start), g.point(e.end), pick);
  doc::Ellipse out = e;
  out.center.z = 0;
  out.major.z = 0;
  if (mode.kind == Mode::Kind::To) {
    const Vec2 major = g.major;
    const double ml = major.length();
    double theta = 0;
    if (ml >= 1e-9) {
      const Vec2 u = major / ml;
      const Vec2 d = mode.to - g.center;
      // Scaling by the two half-axes gives the parameter for the target point, which need not lie
      // on the ellipse.
      theta = reduced(std::atan2(d.dot(Vec2{-u.y, u.x}) / std::max(e.ratio * ml, 1e-9), d.dot(u) / ml));
    }
    // The sweep the arc would have with the chosen end moved. With start 0 and a target at 2 the
    // moved end gives 2. A sweep of almost nothing or almost a full turn is refused.
    const double sweep = at_end ? reduced(theta - e.start) : reduced(e.end - theta);
    if (!(sweep > 1e-9 && sweep < kRound - 1e-9)) return std::unexpected(zero_length());
    (at_end ? out.end : out.start) = theta;
    return doc::EntityKind(out);
  }
  const double a = ellipse_length(e);
  double target = 0;
  switch (mode.kind) {
    // From a length of 10, a delta of 2 gives 12, 150 percent gives 15 and a total of 8 gives 8. A
    // negative delta shortens the arc.
    case Mode::Kind::Delta: target = a + mode.value; break;
    case Mode::Kind::Percent: target = a * mode.value / 100; break;
    case Mode::Kind::Total: target = mode.value; break;
    default: return std::unexpected(angle_only());
  }
  if (!std::isfinite(target) || !(target > 1e-12)) return std::unexpected(zero_length());
  const double c = g.arc_length_from(0, kRound);
  // The limit is the whole circumference less a small margin, since a longer arc would overlap
  // itself.
  if (target >= c - std::max(c, 1.0) * 1e-9) {
    return std::unexpected(reshape::other("The new elliptical arc would be a full ellipse or longer."));
  }
  // The length is measured from the end that stays put; the minus sign walks backward from the
  // fixed end to find a new start.
  const auto t = at_end ? g.param_at_length(e.start, target) : g.param_at_length(e.end, -target);
  if (!t) return std::unexpected(zero_length());
  (at_end ? out.end : out.start) = reduced(*t);
  return doc::EntityKind(out);
}

std::expected<doc::EntityKind, EngineError> lengthen_spline(const geom::Spline& sp, std::optional<Vec2> pick,
                                                             const Mode& mode) {
  if (sp.closed) return std::unexpected(reshape::other("Cannot lengthen a closed spline."));
  if (!sp.is_valid()) return std::unexpected(reshape::other("Invalid spline."));
  const auto [t0, t1] = sp.domain();
  const bool at_end = end_moves(sp.eval(t0), sp.eval(t1), pick);
  const double len = sp.length_between(t0, t1);
  double target = 0;
  switch (mode.kind) {
    case Mode::Kind::Delta: target = len + mode.value; break;
    case Mode::Kind::Percent: target = len * mode.value / 100; break;
    case Mode::Kind::Total: target = mode.value; break;
    case Mode::Kind::To: {
      const double a = at_end ? t1 : t0;
      const Vec2 dir = at_end ? sp.unit_tangent(t1) : sp.unit_tangent(t0) * -1.0;
      const double v = curves::spline_param_of(sp, mode.to);
      const double m = dir.dot(mode.to - sp.eval(a));
      // The nearest parameter is the moving end itself and the point lies ahead of it, so the
      // spline must grow by the distance measured along its end direction. With length 10, end
      // (10, 0), direction (1, 0) and point (13, 1), the target is 13.
      if (std::fabs(v - a) <= (t1 - t0) * 1e-9 && m > 1e-9) {
        target = len + m;
      } else {
        // Any other point shortens the spline to the parameter nearest it.
        target = at_end ? sp.length_between(t0, v) : sp.length_between(v, t1);
      }
      break;
    }
    default: return std::unexpected(angle_only());
  }
  if (!std::isfinite(target) || !(target > 1e-9)) return std::unexpected(zero_length());
  const EngineError cannot = reshape::other("Cannot lengthen that spline.");
  // A longer target adds only the missing length at the moving end, a target within 1e-12 of the
  // present length returns the spline as it is, and a shorter one cuts a piece measured from the
  // fixed end.
  if (target > len + 1e-12) {
    auto ext = sp.extended(at_end ? geom::SplineEnd::End : geom::SplineEnd::Start, target - len);
    if (!ext) return std::unexpected(cannot);
    return doc::EntityKind(std::move(*ext));
  }
  if (target >= len - 1e-12) return doc::EntityKind(sp);
  auto cut = at_end ? sp.sub_between(t0, sp.param_at_length(t0, target))
                    : sp.sub_between(sp.param_at_length(t1, -target), t1);
  if (!cut) return std::unexpected(cannot);
  return doc::EntityKind(std::move(*cut));
}

}  // namespace kavrel::commands::curve_edits
