// Tangent circles for fillets.
//
// Call flow of fillet::tangent_circles:
//   search box (picks + curves) -> parameter ranges -> for each side pair:
//     sample both offset curves -> windows of 16 pieces with boxes ->
//     piece/piece crossings of overlapping windows (candidates) ->
//     Newton on (ta, tb) with central differences -> accept, drop duplicates.
#include "geom/fillet.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "geom/curve.hpp"

namespace kavrel::geom {

namespace {

// Finds tangent circles by turning the task into crossings of offset curves: a centre at distance
// r from both curves lies on an offset of each. TanCurve::offset is the shared base, called by the
// coarse sampling and by the Newton polish, so both use the same signs and gaps. Sampling only
// supplies starting parameters; a fit is accepted once refine has brought the two offset points
// within tolerance. Both operands need a range before sampling starts, and fits from one side pair
// also screen the next pairs for duplicates. Overloaded merges the per-shape lambdas into one
// visitor.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

Vec2 ellipse_point(const TanCurve::Ellipse& e, double t) {
  return e.center + e.major * std::cos(t) + e.major.perp() * (e.ratio * std::sin(t));
}

}  // namespace

Vec2 TanCurve::point(double t) const {
  return std::visit(Overloaded{
                        [t](const Line& l) { return l.p0 + (l.p1 - l.p0) * t; },
                        [t](const Circle& c) { return c.center + Vec2{std::cos(t), std::sin(t)} * c.radius; },
                        [t](const Ellipse& e) { return ellipse_point(e, t); },
                        [t](const Spline& s) { return s.eval(t); },
                    },
                    shape);
}

std::optional<Vec2> TanCurve::offset(double t, double dist) const {
  const Vec2 q = point(t);
  // Distance 0 needs no normal, so a point where the direction vanishes still has a value here,
  // unlike below.
  if (dist == 0) {
    if (!q.is_finite()) return std::nullopt;
    return q;
  }
  // The direction of increasing t fixes the sign of dist. On a circle of radius 5 around the
  // origin at t = 0 it is (0, 5), whose left normal is (-1, 0), so dist = 2 gives (3, 0) and dist
  // = -2 gives (7, 0).
  const Vec2 d = std::visit(Overloaded{
                                [](const Line& l) { return l.p1 - l.p0; },
                                [t](const Circle& c) { return Vec2{-std::sin(t), std::cos(t)} * c.radius; },
                                [t](const Ellipse& e) {
                                  return e.major * -std::sin(t) + e.major.perp() * (e.ratio * std::cos(t));
                                },
                                [t](const Spline& s) { return s.derivative(t); },
                            },
                            shape);
  const double len = d.length();
  // The negated comparison also turns away a NaN length, and it keeps the division below from
  // blowing up.
  if (!(len > kLenTol)) return std::nullopt;
  const Vec2 r = q + (d / len).perp() * dist;
  if (!r.is_finite()) return std::nullopt;
  return r;
}

std::optional<TanCurve::Range> TanCurve::range(const Bounds2& box) const {
  return std::visit(
      Overloaded{
          [&box](const Line& l) -> std::optional<Range> {
            // Projects the four box corners onto the line and keeps the extreme parameters. For p0
            // = (0, 0), p1 = (2, 0) and a box from x = -4 to x = 6, dd is 4 and the range is -2 to
            // 3.
            const Vec2 d = l.p1 - l.p0;
            const double dd = d.length_sq();
            if (!(dd > kDivTol) || !std::isfinite(dd)) return std::nullopt;
            double lo = 0;
            double hi = 0;
            // The first corner seeds both ends; starting from the zeros would force t = 0 into a
            // range that may lie wholly to one side of p0.
            bool first = true;
            for (const Vec2 c : {box.min, Vec2{box.max.x, box.min.y}, box.max, Vec2{box.min.x, box.max.y}}) {
              const double t = (c - l.p0).dot(d) / dd;
              lo = first ? t : std::min(lo, t);
              hi = first ? t : std::max(hi, t);
              first = false;
            }
            if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return std::nullopt;
            return Range{lo, hi, false};
          },
          [](const Circle& c) -> std::optional<Range> {
            if (!(c.radius > kDivTol) || !std::isfinite(c.radius)) return std::nullopt;
            // Parameters beyond one turn repeat the same points, so refinement may run past the
            // ends and no clamp is set. The search box plays no part.
            return Range{0, kTau, false};
          },
          [](const Ellipse& e) -> std::optional<Range> {
            if (!(e.major.length() > kDivTol) || !std::isfinite(e.ratio) || !(e.ratio > 0)) return std::nullopt;
            return Range{0, kTau, false};
          },
          [](const Spline& s) -> std::optional<Range> {
            if (!s.is_valid()) return std::nullopt;
            // The curve is defined between these two knots, not over the whole knot vector, so
            // refinement has to be clamped to them.
            const double lo = s.knots[s.degree];
            const double hi = s.knots[s.control.size()];
            if (!std::isfinite(lo) || !(hi > lo)) return std::nullopt;
            return Range{lo, hi, true};
          },
      },
      shape);
}

namespace fillet {

std::vector<SampleRun> sample(const TanCurve& curve, double t0, double t1, double dist) {
  // One piece is exact for a line because its offset is straight too. Circles and ellipses get
  // steps of half a degree; a spline with 10 control points gets 256 pieces (160 raised to the
  // minimum), one with 50 gets 800.
  const std::size_t n = std::visit(Overloaded{
                                       [](const TanCurve::Line&) -> std::size_t { return 1; },
                                       [](const TanCurve::Circle&) -> std::size_t { return 720; },
                                       [](const TanCurve::Ellipse&) -> std::size_t { return 720; },
                                       [](const Spline& s) -> std::size_t {
                                         return std::clamp<std::size_t>(16 * s.control.size(), 256, 2048);
                                       },
                                   },
                                   curve.shape);
  std::vector<SampleRun> runs;
  SampleRun run;
  // A lone sample makes no piece and is dropped, so later code can rely on at least two samples
  // per run. The clear after the move puts the vector back into a known empty state for reuse.
  auto close_run = [&] {
    if (run.size() >= 2) runs.push_back(std::move(run));
    run.clear();
  };
  for (std::size_t i = 0; i <= n; ++i) {
    const double t = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n);
    if (const auto p = curve.offset(t, dist)) {
      run.push_back({t, *p});
    } else {
      close_run();
    }
  }
  close_run();
  return runs;
}

}  // namespace fillet

namespace {

using fillet::SampleRun;

constexpr std::size_t kWindow = 16;
constexpr std::size_t kMaxCandidates = 512;
constexpr std::size_t kMaxFits = 64;
constexpr int kMaxNewton = 40;

// A window of samples k .. k + 16 (fewer at the end) and its box, grown by
// 1e-9 when valid. Consecutive windows share one sample.
struct Window {
  std::size_t k = 0;
  Bounds2 box;
};

std::vector<Window> crossings(const SampleRun& run) {
  std::vector<Window> out;
  // Needs a non-empty run, since size() - 1 would wrap around on an empty one; sample guarantees
  // this.
  const std::size_t last = run.size() - 1;
  // With 721 samples last is 720, which gives 45 windows starting at 0, 16, ... 704. The inner
  // loop includes sample k + 16, so the piece that joins two windows lies inside a box.
  for (std::size_t k = 0; k < last; k += kWindow) {
    Bounds2 b;
    for (std::size_t i = k; i <= std::min(k + kWindow, last); ++i) b.extend(run[i].p);
    out.push_back({k, b.grown(kLenTol)});
  }
  return out;
}

bool overlap(const Bounds2& a, const Bounds2& b) noexcept {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

struct Candidate {
  double ta = 0;
  double tb = 0;
};

// Appends the crossings of the sample pieces of two overlapping windows.
// Returns false once the candidate list has passed its cap.
bool cross_windows(const SampleRun& ra, const Window& wa, const SampleRun& rb, const Window& wb,
                   std::vector<Candidate>& out) {
  const std::size_t last_a = ra.size() - 1;
  const std::size_t last_b = rb.size() - 1;
  for (std::size_t i = wa.k; i < wa.k + kWindow && i < last_a; ++i) {
    const Vec2 pa = ra[i].p;
    const Vec2 da = ra[i + 1].p - pa;
    for (std::size_t j = wb.k; j < wb.k + kWindow && j < last_b; ++j) {
      const Vec2 qb = rb[j].p;
      const Vec2 db = rb[j + 1].p - qb;
      const double den = da.cross(db);
      // Parallel or zero-length pieces have no single crossing and would divide by almost zero.
      if (std::fabs(den) <= kDivTol) continue;
      const Vec2 w = qb - pa;
      double lambda = w.cross(db) / den;
      double mu = w.cross(da) / den;
      // The slack keeps a crossing that falls on a shared sample from slipping between two
      // neighbouring pieces. It may then be found twice, which the duplicate check in
      // tangent_circles absorbs.
      if (!(lambda >= -kLenTol && lambda <= 1 + kLenTol && mu >= -kLenTol && mu <= 1 + kLenTol)) continue;
      lambda = std::clamp(lambda, 0.0, 1.0);
      mu = std::clamp(mu, 0.0, 1.0);
      // Read before the push, so the candidate that passes the cap is still stored and the scan
      // stops after it.
      const bool full = out.size() >= kMaxCandidates;
      out.push_back({ra[i].t + (ra[i + 1].t - ra[i].t) * lambda, rb[j].t + (rb[j + 1].t - rb[j].t) * mu});
      if (full) return false;
    }
  }
  return true;
}

struct Operand {
  const TanCurve& curve;
  TanCurve::Range range;
  double dist = 0;
  double h = 0;

  double clamp(double t) const noexcept { return range.clamp ? std::clamp(t, range.t0, range.t1) : t; }
  std::optional<Vec2> at(double t) const { return curve.offset(t, dist); }
  // Central difference of the offset curve; no value where it breaks down.
  std::optional<Vec2> jacobian(double t) const {
    // At the end of a clamped range one side collapses onto t and the difference becomes
    // one-sided, so the divisor has to be the real hi - lo and not 2h.
    const double lo = clamp(t - h);
    const double hi = clamp(t + h);
    if (!(hi - lo > 0)) return std::nullopt;
    const auto p_hi = at(hi);
    const auto p_lo = at(lo);
    if (!p_hi || !p_lo) return std::nullopt;
    return (*p_hi - *p_lo) / (hi - lo);
  }
};

// Newton on offset_a(ta) = offset_b(tb); no value when the candidate is
// dropped or does not meet within tol.
std::optional<Candidate> refine(const Operand& a, const Operand& b, Candidate c, double tol) {
  for (int iter = 0; iter < kMaxNewton; ++iter) {
    const auto qa = a.at(c.ta);
    const auto qb = b.at(c.tb);
    if (!qa || !qb) return std::nullopt;
    const Vec2 e = *qa - *qb;
    // Much tighter than the acceptance test after the loop, so iteration goes on polishing well
    // past the point where the result would already pass.
    if (e.length() <= tol * 1e-6) break;
    const auto ja = a.jacobian(c.ta);
    const auto jb = b.jacobian(c.tb);
    if (!ja || !jb) return std::nullopt;
    // Solves e + ja·da - jb·db = 0 by Cramer's rule; det is the determinant of the matrix with
    // columns ja and -jb.
    const double det = ja->y * jb->x - ja->x * jb->y;
    // Parallel tangents leave no unique step. Breaking instead of returning lets the final
    // distance check still accept a point that already meets, such as two offsets that just touch.
    if (std::fabs(det) <= kDivTol) break;
    const double da = (e.x * jb->y - e.y * jb->x) / det;
    const double db = (e.x * ja->y - e.y * ja->x) / det;
    if (!std::isfinite(da) || !std::isfinite(db)) return std::nullopt;
    c.ta = a.clamp(c.ta + da);
    c.tb = b.clamp(c.tb + db);
  }
  // Evaluated again because the last step moved the parameters after the loop's own check, and the
  // loop may also have ended by running out of iterations.
  const auto qa = a.at(c.ta);
  const auto qb = b.at(c.tb);
  if (!qa || !qb || !std::isfinite(c.ta) || !std::isfinite(c.tb)) return std::nullopt;
  if (!(qa->dist(*qb) <= tol)) return std::nullopt;
  return c;
}

Bounds2 curve_box(const TanCurve& c) {
  return std::visit(Overloaded{
                        [](const TanCurve::Line& l) { return Bounds2::from_points(std::vector<Vec2>{l.p0, l.p1}); },
                        [](const TanCurve::Circle& ci) {
                          return Bounds2{{ci.center.x - ci.radius, ci.center.y - ci.radius},
                                         {ci.center.x + ci.radius, ci.center.y + ci.radius}};
                        },
                        [](const TanCurve::Ellipse& e) {
                          // The range 0 to kTau covers the whole ellipse, since that type reads a
                          // sweep that normalises to nothing as a full turn.
                          return geom::Ellipse{e.center, e.major, e.ratio, 0, kTau}.bounds();
                        },
                        [](const Spline& s) { return Bounds2::from_points(s.control); },
                    },
                    c.shape);
}

}  // namespace

namespace fillet {

std::vector<CornerFit> tangent_circles(const TanCurve& a, const TanCurve& b, const std::vector<Vec2>& picks,
                                       double radius) {
  std::vector<CornerFit> fits;
  if (!std::isfinite(radius) || radius < 0) return fits;

  Bounds2 box = Bounds2::from_points(picks);
  box = Bounds2::union_(box, curve_box(a));
  box = Bounds2::union_(box, curve_box(b));
  if (!box.is_valid() || !std::isfinite(box.width()) || !std::isfinite(box.height())) return fits;
  // Sets the scale for the margin and the tolerances. A 10 by 4 box with radius 3 gives ext = 10
  // and grows the search box by 6 + 2.5 = 8.5 on each side.
  const double ext = std::max({box.width(), box.height(), radius});
  // The 1e-9 floor keeps the margin above zero when the box is a single point and the radius is 0.
  // Only line operands take their range from this box.
  const Bounds2 search = box.grown(2 * radius + 0.25 * std::max(ext, 1e-9));

  const auto ra = a.range(search);
  const auto rb = b.range(search);
  if (!ra || !rb) return fits;

  // Relative to the size of the drawing but never below 1e-9; ext = 10 gives tol = 1e-8 and dup =
  // 1e-5. The wider dup merges results that reached the same fit from different starts.
  const double tol = std::max(ext, 1.0) * 1e-9;
  const double dup = tol * 1000;
  const double ha = std::max((ra->t1 - ra->t0) * 1e-7, 1e-12);
  const double hb = std::max((rb->t1 - rb->t0) * 1e-7, 1e-12);

  struct Sides {
    double sa, sb;
  };
  static constexpr Sides kPairs[] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  static constexpr Sides kZero[] = {{0, 0}};
  // At radius 0 the four side pairs would all search the same two curves, so one pass is enough.
  const std::span<const Sides> pairs = radius > 0 ? std::span<const Sides>(kPairs) : std::span<const Sides>(kZero);

  for (const Sides& side : pairs) {
    const Operand oa{a, *ra, side.sa * radius, ha};
    const Operand ob{b, *rb, side.sb * radius, hb};
    const std::vector<SampleRun> runs_a = sample(a, ra->t0, ra->t1, oa.dist);
    const std::vector<SampleRun> runs_b = sample(b, rb->t0, rb->t1, ob.dist);

    std::vector<Candidate> candidates;
    for (const SampleRun& run_a : runs_a) {
      const std::vector<Window> wins_a = crossings(run_a);
      for (const SampleRun& run_b : runs_b) {
        const std::vector<Window> wins_b = crossings(run_b);
        bool more = true;
        for (const Window& wa : wins_a) {
          for (const Window& wb : wins_b) {
            // Cheap rejection before the 16 by 16 piece test; window pairs whose boxes do not meet
            // cannot hold a crossing.
            if (!wa.box.is_valid() || !wb.box.is_valid() || !overlap(wa.box, wb.box)) continue;
            more = cross_windows(run_a, wa, run_b, wb, candidates);
            if (!more) break;
          }
          if (!more) break;
        }
      }
    }

    for (const Candidate& start : candidates) {
      const auto c = refine(oa, ob, start, tol);
      if (!c) continue;
      const auto center = oa.at(c->ta);
      if (!center) continue;
      const CornerFit fit{a.point(c->ta), b.point(c->tb), *center, c->ta, c->tb};
      // All three points have to agree, because one circle can touch the same curve at two places;
      // such fits share a centre but differ in a touch point and are both kept.
      const bool seen = std::any_of(fits.begin(), fits.end(), [&](const CornerFit& f) {
        return f.center.dist(fit.center) <= dup && f.pa.dist(fit.pa) <= dup && f.pb.dist(fit.pb) <= dup;
      });
      if (seen) continue;
      fits.push_back(fit);
      if (fits.size() >= kMaxFits) return fits;
    }
  }
  return fits;
}

}  // namespace fillet
}  // namespace kavrel::geom
