// Curve snap solvers (sampled brackets refined by bisection, midpoints by
// chord length) and the resolution of deferred tangent and perpendicular
// line ends.
#include "engine/snap/curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "geom/spline_detail.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::snap {

using geom::Vec2;

namespace curves {

namespace {

// Number of steps a curve is cut into, giving 513 samples. The solver looks for one sign change
// per step, so this sets how close two roots may lie and still be told apart.
constexpr int kSamples = 512;
constexpr double kTwoPi = 2 * 3.141592653589793;

// Brings an angle into [0, 2π). The last test matters for tiny negatives: -1e-20 plus a full turn
// rounds to 2π itself, which must become 0. NaN passes through.
double reduce(double a) noexcept {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  return r >= kTwoPi ? 0 : r;
}

Vec2 minor_of(const geom::Ellipse& e) noexcept { return e.major.perp() * e.ratio; }

}  // namespace

// Both conditions take r, the curve point minus the given point, and the derivative d. The dot
// product vanishes at a right angle, the cross product of tangent() when r runs along the curve.
double perpendicular(Vec2 r, Vec2 d) noexcept { return r.dot(d); }
double tangent(Vec2 r, Vec2 d) noexcept { return r.x * d.y - r.y * d.x; }

bool on_sweep(double angle, double start, double end) noexcept {
  const double sweep = reduce(end - start);
  const double d = reduce(angle - start);
  if (d <= sweep + 1e-12) return true;
  if (sweep <= 1e-9 && d <= 6.283185307180586) return true;
  // An angle a rounding error before start wraps to almost a full turn; it still counts as the
  // start.
  return kTwoPi - d < 1e-12;
}

bool is_full_sweep(double start, double end) noexcept {
  const double sweep = reduce(end - start);
  return sweep <= 1e-9 || sweep >= kTwoPi || std::fabs(sweep - kTwoPi) <= 1e-9;
}

// The parameter is the ellipse's own, not a world angle: 0 is the end of the major axis and π/2
// that of the minor. The lambdas copy the three vectors, so the Param does not depend on e staying
// alive.
Param Param::ellipse(const geom::Ellipse& e, double t0, double t1) {
  const Vec2 c = e.center, m = e.major, n = minor_of(e);
  return Param{[=](double t) { return c + m * std::cos(t) + n * std::sin(t); },
               [=](double t) { return n * std::cos(t) - m * std::sin(t); }, t0, t1};
}

std::optional<Param> Param::spline(const geom::Spline& s) {
  const std::size_t n = s.control.size();
  // A degree of 3 with 5 control points needs 9 knots, and the curve then runs from knots[3] to
  // knots[5]. The size check must come first, since both domain ends are read by index.
  if (s.degree < 1 || s.degree >= n || s.knots.size() != s.degree + n + 1) return std::nullopt;
  for (std::size_t i = 1; i < s.knots.size(); ++i) {
    // Written as a negated comparison so that a NaN knot is refused as well as a decreasing one.
    if (!(s.knots[i] >= s.knots[i - 1])) return std::nullopt;
  }
  const double t0 = s.knots[s.degree];
  const double t1 = s.knots[n];
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return std::nullopt;
  // The record is held by value: the solver may outlive the caller's copy.
  // The checks above are the record's validity rule, so the solvers' many
  // evaluations skip it; the derivative is the exact one, not a difference
  // of two evaluations.
  auto shared = std::make_shared<const geom::Spline>(s);
  auto point = [shared](double t) { return geom::spline::detail::eval_valid(*shared, t); };
  auto derivative = [shared](double t) { return geom::spline::detail::derivative_valid(*shared, t); };
  auto both = [shared](double t) {
    const auto pd = geom::spline::detail::point_derivative_valid(*shared, t);
    return std::pair{pd.point, pd.derivative};
  };
  return Param{std::move(point), std::move(derivative), t0, t1, std::move(both)};
}

// Samples g along the curve, brackets its sign changes, bisects each bracket and keeps the points
// that pass a check of the residual. The scale, the largest product of the two lengths, makes the
// zero test independent of drawing size.
std::vector<Vec2> Param::solve(Condition g, Vec2 p) const {
  const auto at = [this](double t) { return both ? both(t) : std::pair{point(t), derivative(t)}; };
  std::vector<double> ts(kSamples + 1), vs(kSamples + 1);
  double scale = 0;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = t0 + (t1 - t0) * i / kSamples;
    const auto [q, d] = at(t);
    const Vec2 r = q - p;
    ts[static_cast<std::size_t>(i)] = t;
    vs[static_cast<std::size_t>(i)] = g(r, d);
    // The sums of the components bound the lengths from above (with a
    // margin far wider than any rounding), so a sample they show cannot
    // raise the scale skips the two square roots; a NaN bound skips nothing.
    const double bound = (std::fabs(r.x) + std::fabs(r.y)) * (std::fabs(d.x) + std::fabs(d.y)) * (1 + 1e-9);
    if (bound <= scale) continue;
    const double s = r.length() * d.length();
    if (s > scale) scale = s;  // NaN never raises it
  }
  if (!(scale > 0) || !std::isfinite(scale)) return {};
  // When g is practically zero at each sample, as for perpendiculars from the centre of a circle,
  // the whole curve would answer; no point is singled out and none is returned.
  if (std::none_of(vs.begin(), vs.end(), [&](double v) { return std::fabs(v) > scale * 1e-12; })) return {};
  const auto value = [&](double t) {
    const auto [q, d] = at(t);
    return g(q - p, d);
  };
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < kSamples && out.size() < kMaxRoots; ++i) {
    const double va = vs[i], vb = vs[i + 1];
    if (!std::isfinite(va) || !std::isfinite(vb)) continue;
    // A sample that is zero can close one step and open the next, so the same root may be found
    // twice; the distance test further down drops the second.
    if (!(va == 0 || (va > 0 && vb <= 0) || (va < 0 && vb > 0))) continue;
    double lo = ts[i], hi = ts[i + 1], vlo = va;
    double t = 0.5 * (lo + hi);
    // A sample that is itself a root is taken as it is: bisecting from it
    // could walk away from it (towards the other end) and lose it.
    if (va == 0) t = lo;
    // Sixty halvings shrink the bracket by about 1e18, past the precision of a double. Each pass
    // keeps the half whose ends differ in sign, and vlo must follow lo for that test to hold.
    for (int step = 0; step < 60 && va != 0; ++step) {
      t = 0.5 * (lo + hi);
      const double vm = value(t);
      if (vm == 0) break;
      if ((vlo <= 0 && vm >= 0) || (vlo > 0 && vm < 0)) {
        hi = t;
      } else {
        lo = t;
        vlo = vm;
      }
      t = 0.5 * (lo + hi);
    }
    const auto [q, d] = at(t);
    const double dist = (q - p).length();
    // A point lying on the curve gives r = 0, which satisfies either condition without being an
    // answer, and a zero derivative has no direction. Both are dropped here.
    if (!q.is_finite() || !(dist > 1e-12) || !(d.length() > 0)) continue;
    // Divided by the two lengths, the residual is the sine or cosine of the angle between them.
    // This rejects sign changes that come from a jump in the derivative, such as a corner, and not
    // from a root.
    if (!(std::fabs(g(q - p, d)) <= 1e-6 * dist * d.length())) continue;
    // Also merges the two ends of a closed curve, which are one point at two parameters.
    const double near = (dist + 1) * 1e-9;
    if (std::any_of(out.begin(), out.end(), [&](Vec2 o) { return (o - q).length() <= near; })) continue;
    out.push_back(q);
  }
  return out;
}

// Sums the chords between samples, finds the one holding half the total and interpolates the
// parameter inside it. With chords 3 and 5 the half is 4, so the point lies (4 - 3) / 5 = 0.2 into
// the second.
std::optional<Vec2> Param::mid() const {
  std::vector<Vec2> pts(kSamples + 1);
  double total = 0;
  for (int i = 0; i <= kSamples; ++i) {
    pts[static_cast<std::size_t>(i)] = point(t0 + (t1 - t0) * i / kSamples);
    if (i > 0) total += (pts[static_cast<std::size_t>(i)] - pts[static_cast<std::size_t>(i - 1)]).length();
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  const double half = total / 2;
  double sum = 0;
  for (int i = 0; i < kSamples; ++i) {
    const double chord = (pts[static_cast<std::size_t>(i + 1)] - pts[static_cast<std::size_t>(i)]).length();
    if (chord > 0 && sum + chord >= half) {
      const double ta = t0 + (t1 - t0) * i / kSamples, tb = t0 + (t1 - t0) * (i + 1) / kSamples;
      const Vec2 q = point(ta + ((half - sum) / chord) * (tb - ta));
      if (!q.is_finite()) return std::nullopt;
      return q;
    }
    sum += chord;
  }
  return std::nullopt;
}

std::optional<Vec2> spline_mid(const geom::Spline& s) {
  if (s.closed) return std::nullopt;
  const auto p = Param::spline(s);
  return p ? p->mid() : std::nullopt;
}

std::optional<Vec2> ellipse_mid(const geom::Ellipse& e) {
  if (is_full_sweep(e.start, e.end)) return std::nullopt;
  // The end is unwrapped past the start so that the parameter rises: an arc from 6 to 1 is walked
  // from 6 to about 7.283.
  return Param::ellipse(e, e.start, e.start + reduce(e.end - e.start)).mid();
}

std::vector<Vec2> spline_tangents(const geom::Spline& s, Vec2 p) {
  const auto prm = Param::spline(s);
  return prm ? prm->solve(tangent, p) : std::vector<Vec2>{};
}

std::vector<Vec2> spline_perpendiculars(const geom::Spline& s, Vec2 p) {
  const auto prm = Param::spline(s);
  return prm ? prm->solve(perpendicular, p) : std::vector<Vec2>{};
}

std::vector<Vec2> ellipse_perpendiculars(const geom::Ellipse& e, Vec2 p) {
  double sweep = reduce(e.end - e.start);
  if (sweep <= 1e-9) sweep = kTwoPi;
  return Param::ellipse(e, e.start, e.start + sweep).solve(perpendicular, p);
}

std::vector<Vec2> ellipse_tangents(const geom::Ellipse& e, Vec2 p) {
  const Vec2 m = e.major, n = minor_of(e);
  const double lm = m.length(), ln = n.length();
  if (!(lm > 0) || !std::isfinite(lm) || !(ln > 0) || !std::isfinite(ln)) return {};
  const Vec2 rel = p - e.center;
  // In the frame of the two half axes the ellipse is the unit circle, and tangency survives such a
  // mapping. With half axes 4 and 2 at the origin, p = (8, 0) becomes (2, 0); the circle's tangent
  // points are at ±60°, giving (2, ±1.732) on the ellipse.
  const Vec2 uv{rel.dot(m) / (lm * lm), rel.dot(n) / (ln * ln)};
  std::vector<Vec2> out;
  for (const Vec2 t : geom::Circle{{0, 0}, 1}.tangent_points(uv)) {
    const double theta = reduce(std::atan2(t.y, t.x));
    if (!on_sweep(theta, e.start, e.end)) continue;
    out.push_back(e.center + m * std::cos(theta) + n * std::sin(theta));
  }
  return out;
}

}  // namespace curves

// [SECTION] Deferred line ends

namespace {

using Line = DeferredGeom::Line;
using Circle = DeferredGeom::Circle;

// The unclamped foot of p on the line; its first point when degenerate.
Vec2 foot(const Line& l, Vec2 p) {
  const Vec2 d = l.b - l.a;
  const double len2 = d.length_sq();
  if (len2 <= 1e-18) return l.a;
  return l.a + d * ((p - l.a).dot(d) / len2);
}

Vec2 unit_or_zero(Vec2 v) {
  const double l = v.length();
  return l > 1e-9 ? v * (1 / l) : Vec2{0, 0};
}

std::optional<Line> as_line(const DeferredSnap& s) {
  if (const auto* l = std::get_if<Line>(&s.geometry.shape)) return *l;
  return std::nullopt;
}
std::optional<Circle> as_circle(const DeferredSnap& s) {
  if (const auto* c = std::get_if<Circle>(&s.geometry.shape)) return Circle{c->center, std::fabs(c->radius)};
  return std::nullopt;
}

bool perp(const DeferredSnap& s) { return s.kind == kSnapPerpendicular; }
bool tan(const DeferredSnap& s) { return s.kind == kSnapTangent; }

}  // namespace

// Pairs come out as (point on a, point on b). Mixed kinds are covered in one order only;
// resolve_deferred calls again with the ends exchanged for the other.
std::optional<std::vector<PointPair>> deferred_pairs(const DeferredSnap& a, const DeferredSnap& b) {
  std::vector<PointPair> out;
  const auto la = as_line(a), lb = as_line(b);
  const auto ca = as_circle(a), cb = as_circle(b);
  if (perp(a) && la && perp(b) && lb) {
    const Vec2 da = unit_or_zero(la->b - la->a), db = unit_or_zero(lb->b - lb->a);
    // Only parallel lines share a perpendicular. The cross product of unit vectors is the sine of
    // their angle, so the limit does not depend on the lines' lengths.
    if (da == Vec2{0, 0} || db == Vec2{0, 0} || std::fabs(da.cross(db)) > 1e-9) return std::nullopt;
    const Vec2 p1 = foot(*la, a.at);
    out.emplace_back(p1, foot(*lb, p1));
  } else if (perp(a) && ca && perp(b) && lb) {
    const Vec2 f = foot(*lb, ca->center);
    Vec2 u = unit_or_zero(f - ca->center);
    // The line runs through the centre, so the centre and its foot coincide and give no direction;
    // the line's own normal serves instead.
    if (u == Vec2{0, 0}) u = unit_or_zero(lb->b - lb->a).perp();
    out.emplace_back(ca->center + u * ca->radius, f);
    out.emplace_back(ca->center - u * ca->radius, f);
  } else if (perp(a) && ca && perp(b) && cb) {
    const Vec2 u = unit_or_zero(cb->center - ca->center);
    if (u == Vec2{0, 0}) return std::nullopt;
    // A common perpendicular of two circles lies on the line of centres, which meets each circle
    // twice: four pairs. Concentric circles have no such single line and were refused above.
    for (const double sa : {1.0, -1.0}) {
      for (const double sb : {1.0, -1.0}) out.emplace_back(ca->center + u * (sa * ca->radius), cb->center + u * (sb * cb->radius));
    }
  } else if (tan(a) && ca && tan(b) && cb) {
    for (const auto& [p, q] : geom::Circle{ca->center, ca->radius}.common_tangents(geom::Circle{cb->center, cb->radius})) {
      out.emplace_back(p, q);
    }
  } else if (tan(a) && ca && perp(b) && lb) {
    // A line perpendicular to lb touches the circle where the radius is parallel to lb, hence the
    // two points along e.
    const Vec2 e = unit_or_zero(lb->b - lb->a);
    if (e == Vec2{0, 0}) return std::nullopt;
    for (const Vec2 p : {ca->center + e * ca->radius, ca->center - e * ca->radius}) out.emplace_back(p, foot(*lb, p));
  } else if (tan(a) && ca && perp(b) && cb) {
    // A line meeting a circle at a right angle passes through its centre, so the tangents from
    // that centre are the ones wanted, each with a near and a far crossing.
    for (const Vec2 t : geom::Circle{ca->center, ca->radius}.tangent_points(cb->center)) {
      const Vec2 w = unit_or_zero(t - cb->center);
      out.emplace_back(t, cb->center + w * cb->radius);
      out.emplace_back(t, cb->center - w * cb->radius);
    }
  } else {
    return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Scores a pair by its distance from the picks and keeps the smallest; on a tie the earlier pair
// stays. Pairs shorter than 1e-9 are passed over, as they make no line.
std::optional<PointPair> pick_best(const std::vector<PointPair>& pairs, Vec2 hint1, std::optional<Vec2> hint2) {
  std::optional<PointPair> best;
  double best_score = 0;
  for (const PointPair& pr : pairs) {
    if (!pr.first.is_finite() || !pr.second.is_finite() || !((pr.first - pr.second).length() > 1e-9)) continue;
    double score = (pr.first - hint1).length();
    if (hint2) score += (pr.second - *hint2).length();
    if (!std::isfinite(score)) continue;
    if (!best || score < best_score) {
      best = pr;
      best_score = score;
    }
  }
  return best;
}

namespace {

std::optional<PointPair> resolve_one(const DeferredSnap& d, Vec2 p) {
  if (!p.is_finite()) return std::nullopt;
  std::vector<PointPair> pairs;
  if (perp(d)) {
    if (const auto l = as_line(d)) {
      // foot() answers a degenerate line with its first point, so such a line has to be refused
      // before the call.
      if ((l->b - l->a).length_sq() <= 1e-18) return std::nullopt;
      pairs.emplace_back(foot(*l, p), p);
    } else if (const auto c = as_circle(d)) {
      const Vec2 u = unit_or_zero(p - c->center);
      // From the centre each radius is perpendicular, so the direction comes from where the circle
      // was picked.
      if ((p - c->center).length() <= 1e-9) {
        pairs.emplace_back(geom::Circle{c->center, c->radius}.closest(d.at), p);
      } else {
        pairs.emplace_back(c->center + u * c->radius, p);
        pairs.emplace_back(c->center - u * c->radius, p);
      }
    }
  } else if (tan(d)) {
    if (const auto c = as_circle(d)) {
      for (const Vec2 t : geom::Circle{c->center, c->radius}.tangent_points(p)) pairs.emplace_back(t, p);
    }
  }
  return pick_best(pairs, d.at, std::nullopt);
}

}  // namespace

std::optional<PointPair> resolve_deferred(const LineEnd& first, const LineEnd& second) {
  const auto* p1 = std::get_if<Vec2>(&first);
  const auto* p2 = std::get_if<Vec2>(&second);
  if (p1 && p2) {
    if (!p1->is_finite() || !p2->is_finite()) return std::nullopt;
    return PointPair{*p1, *p2};
  }
  if (p1) {
    const auto r = resolve_one(std::get<DeferredSnap>(second), *p1);
    if (!r) return std::nullopt;
    // resolve_one puts the deferred end first; here that end is the second one, so the pair is
    // turned round.
    return PointPair{r->second, r->first};
  }
  const DeferredSnap& a = std::get<DeferredSnap>(first);
  if (p2) return resolve_one(a, *p2);
  const DeferredSnap& b = std::get<DeferredSnap>(second);
  if (auto pairs = deferred_pairs(a, b)) return pick_best(*pairs, a.at, b.at);
  // The pairs are built with the ends exchanged and swapped back before scoring, so the hints
  // still match their own ends.
  if (auto pairs = deferred_pairs(b, a)) {
    for (auto& pr : *pairs) std::swap(pr.first, pr.second);
    return pick_best(*pairs, a.at, b.at);
  }
  return std::nullopt;
}

}  // namespace kavrel::engine::snap
