// Spline editing and arc length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/nurbs.hpp"
#include "geom/spline.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A clamped cubic with one span over [0, 1]. It starts at (0, 0) and ends at (4, 0), and having no
// weights makes it polynomial.
Spline bezier3() {
  Spline s;
  s.degree = 3;
  s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  s.control = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  return s;
}

// A rational, non-clamped cubic with interior knots and a doubled knot.
Spline wavy() {
  Spline s;
  s.degree = 3;
  // Eleven knots for seven control points of degree 3, as 7 + 3 + 1 = 11. The domain runs from
  // knots[3] = 3 to knots[7] = 6, with the doubled knot 4 inside it.
  s.knots = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9};
  s.control = {{0, 0}, {2, 3}, {4, -1}, {6, 2}, {8, 0}, {9, 4}, {12, 1}};
  s.weights = {1, 2, 0.5, 1, 3, 1, 1};
  return s;
}

// An elliptical arc about (1, -2) with perpendicular half axes, from parameter 0.3 to 4.0, so more
// than half a turn.
std::optional<Spline> arc() { return Spline::from_conic_arc({1, -2}, {3, 1}, {-0.5, 1.5}, 0.3, 4.0); }

// Largest distance of a control point from the origin, used to scale tolerances; 0 when there are
// no control points.
double size_of(const Spline& s) {
  double m = 0;
  for (const Vec2& p : s.control) m = std::max(m, p.length());
  return m;
}

// b traces the same points as a over a's parameters [lo, hi].
void expect_same_curve(const Spline& a, const Spline& b, double lo, double hi, double rel = 1e-12) {
  // The error allowed grows with the curve but never drops below rel itself. For wavy() the
  // farthest control point is (12, 1), so 1e-12 becomes about 1.2e-11.
  const double tol = rel * std::max(1.0, size_of(a));
  for (int i = 0; i <= 200; ++i) {
    const double t = lo + (hi - lo) * i / 200;
    const Vec2 pa = a.eval(t);
    const Vec2 pb = b.eval(t);
    EXPECT_NEAR(pa.x, pb.x, tol) << t;
    EXPECT_NEAR(pa.y, pb.y, tol) << t;
  }
}

// One new knot brings one new control point: 8 knots and 4 points become 9 and 5. A NaN parameter
// is refused, and so is a record whose knot count is not points + degree + 1.
TEST(SplineEdit, InsertKnotKeepsTheCurve) {
  const auto r = bezier3().insert_knot(0.5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->control.size(), 5u);
  EXPECT_EQ(r->knots, (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  expect_same_curve(bezier3(), *r, 0, 1);
  EXPECT_FALSE(bezier3().insert_knot(kNaN));
  Spline bad = bezier3();
  bad.knots.pop_back();
  EXPECT_FALSE(bad.insert_knot(0.5));
}

// Every editing operation that keeps the shape, on a polynomial, a rational
// non-clamped and a conic curve: within 1e-12 relative of the input.
TEST(SplineEdit, ShapeKeepingOperations) {
  const std::vector<Spline> inputs{bezier3(), wavy(), *arc()};
  for (const Spline& s : inputs) {
    const auto [lo, hi] = s.domain();
    // Away from the existing knots: for wavy() it is 3 + 3 · 0.37 = 4.11, between 4 and 5.
    const double mid = lo + (hi - lo) * 0.37;
    const auto ins = s.insert_knot(mid);
    ASSERT_TRUE(ins);
    expect_same_curve(s, *ins, lo, hi);
    // Inserting at a parameter that is now a knot raises its multiplicity to two.
    const auto twice = ins->insert_knot(mid);
    ASSERT_TRUE(twice);
    expect_same_curve(s, *twice, lo, hi);

    const auto parts = s.split_at(mid);
    ASSERT_TRUE(parts);
    expect_same_curve(s, parts->first, lo, mid);
    expect_same_curve(s, parts->second, mid, hi);
    // Compared exactly: the two parts share the cut point bit for bit, so no gap opens between
    // them.
    EXPECT_EQ(parts->first.control.back(), parts->second.control.front());

    const auto sub = s.sub_between(lo + (hi - lo) * 0.2, lo + (hi - lo) * 0.7);
    ASSERT_TRUE(sub);
    expect_same_curve(s, *sub, lo + (hi - lo) * 0.2, lo + (hi - lo) * 0.7);

    const auto cl = s.clamped();
    ASSERT_TRUE(cl);
    expect_same_curve(s, *cl, lo, hi);
    // Clamping repeats the end knots but must not move the domain, even for the non-clamped input.
    EXPECT_EQ(cl->domain(), s.domain());

    for (std::uint64_t target : {s.degree + 1, s.degree + 3}) {
      const auto el = s.elevated(target);
      ASSERT_TRUE(el) << target;
      EXPECT_EQ(el->degree, target);
      // A polynomial curve stays without weights when its degree is raised, and a rational one
      // keeps having them.
      EXPECT_EQ(el->weights.empty(), s.weights.empty());
      expect_same_curve(s, *el, lo, hi);
    }
  }
}

TEST(SplineEdit, SplitBoundaries) {
  const Spline s = bezier3();
  // A cut at or within 1e-13 of an end would leave an empty or nearly empty part, so it is
  // refused, as are parameters outside the domain and NaN.
  for (double t : {0.0, 1.0, 1e-13, 1 - 1e-13, -1.0, kNaN}) EXPECT_FALSE(s.split_at(t)) << t;
  EXPECT_FALSE(s.split_raw(1.0));
  const auto parts = s.split_at(0.5);
  ASSERT_TRUE(parts);
  // Each part is clamped at the cut, where 0.5 appears degree + 1 = 4 times.
  EXPECT_EQ(parts->first.knots, (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(parts->second.knots, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(parts->first.control.size(), 4u);
  EXPECT_EQ(parts->first.control.back(), s.eval(0.5));
}

TEST(SplineEdit, SubBetweenEnds) {
  Spline s = bezier3();
  s.fit = {{0, 0}, {4, 0}};
  s.closed = true;
  s.fit_opts.knots = KnotParam::Uniform;
  // The range is limited to the domain, so -1 to 2 means the whole curve. Its control points come
  // back unchanged and the fit options are kept, but the fit points and the closed flag are
  // dropped.
  const auto whole = s.sub_between(-1, 2);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->control, s.control);
  EXPECT_TRUE(whole->fit.empty());
  EXPECT_FALSE(whole->closed);
  EXPECT_EQ(whole->fit_opts.knots, KnotParam::Uniform);
  EXPECT_FALSE(s.sub_between(0.7, 0.3));
  const auto cut = s.sub_between(0.2, 2);
  ASSERT_TRUE(cut);
  // A real cut, here from 0.2 to the end, also resets the fit options to their defaults.
  EXPECT_EQ(cut->fit_opts, FitOptions{});
}

// Eight uniform knots for four points leave a single span, from knots[3] = 3 to knots[4] = 4.
// Clamped, the first four knots become 3 and the last four 4, while the closed flag survives.
TEST(SplineEdit, ClampUniformCubic) {
  Spline s;
  s.degree = 3;
  s.knots = {0, 1, 2, 3, 4, 5, 6, 7};
  s.control = {{0, 0}, {1, 3}, {3, 3}, {4, 0}};
  s.closed = true;
  const auto c = s.clamped();
  ASSERT_TRUE(c);
  ASSERT_EQ(c->knots.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(c->knots[i], i < 4 ? 3.0 : 4.0, 1e-15);
  EXPECT_TRUE(c->closed);
  expect_same_curve(s, *c, 3, 4);
  EXPECT_FALSE(Spline{}.clamped());
}

// Degree 25 is the highest accepted and 26 is refused. Lowering the degree, as from 3 to 1, is
// refused too.
TEST(SplineEdit, ElevationLimits) {
  const auto a = arc();
  const auto e = a->elevated(3);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->weights.size(), e->control.size());
  expect_same_curve(*a, *e, a->domain().first, a->domain().second);
  EXPECT_FALSE(a->elevated(26));
  EXPECT_FALSE(bezier3().elevated(1));
  EXPECT_TRUE(bezier3().elevated(25));
  // The same degree only clamps.
  EXPECT_EQ(bezier3().elevated(3), bezier3().clamped());
}

TEST(SplineEdit, ReverseMirrorsKnotsAndTangents) {
  Spline s;
  s.degree = 1;
  s.knots = {0, 0, 1, 3, 3};
  s.control = {{0, 0}, {1, 1}, {2, 0}};
  s.weights = {1, 2, 3};
  s.fit = {{0, 0}, {2, 0}};
  s.closed = true;
  s.fit_opts = {KnotParam::SqrtChord, Vec2{1, 0}, std::nullopt, 0.25};
  const Spline r = s.reversed();
  // Knots are mirrored within the domain [0, 3], so the inner knot 1 becomes 3 - 1 = 2.
  EXPECT_EQ(r.knots, (std::vector<double>{0, 0, 2, 3, 3}));
  EXPECT_EQ(r.control, (std::vector<Vec2>{{2, 0}, {1, 1}, {0, 0}}));
  EXPECT_EQ(r.weights, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(r.fit, (std::vector<Vec2>{{2, 0}, {0, 0}}));
  EXPECT_TRUE(r.closed);
  // Tangents change ends and turn round: the start tangent (1, 0) becomes the end tangent (-1, 0),
  // and the end tangent that was not set leaves the start without one.
  EXPECT_FALSE(r.fit_opts.start_tangent);
  EXPECT_EQ(r.fit_opts.end_tangent, (Vec2{-1, 0}));
  EXPECT_EQ(r.fit_opts.knots, KnotParam::SqrtChord);
  EXPECT_EQ(r.fit_opts.tolerance, 0.25);
  EXPECT_EQ(r.reversed(), s);
  for (const Spline& c : {wavy(), *arc(), bezier3()}) {
    // Exact equality: reversing twice may not drift, even with knots and weights that are not
    // whole numbers.
    EXPECT_EQ(c.reversed().reversed(), c);
    const auto [lo, hi] = c.domain();
    for (double f : {0.0, 0.3, 1.0}) {
      const Vec2 a = c.eval(lo + (hi - lo) * f);
      // The point at a fraction f from the start of c is at the same fraction back from the end of
      // its reverse.
      const Vec2 b = c.reversed().eval(hi - (hi - lo) * f);
      EXPECT_NEAR(a.x, b.x, 1e-12);
      EXPECT_NEAR(a.y, b.y, 1e-12);
    }
  }
}

TEST(SplineEdit, JoinMeetsInTheMiddleOfTheGap) {
  const Spline a = Spline::from_line(1, {0, 0}, {4, 0});
  const Spline b = Spline::from_line(1, {6, 0}, {10, 0});
  const auto j = a.joined(b);
  ASSERT_TRUE(j);
  // The ends at x = 4 and x = 6 merge into one control point halfway, at x = 5.
  EXPECT_EQ(j->control, (std::vector<Vec2>{{0, 0}, {5, 0}, {10, 0}}));
  // Each line's parameter runs over its length of 4, and the second is shifted to follow the
  // first, giving 4 and 4 + 4 = 8.
  EXPECT_EQ(j->knots, (std::vector<double>{0, 0, 4, 8, 8}));
  // Parts of different degree are joined at the higher one, so the line is raised to a cubic
  // first.
  const auto cubic = Spline::from_line(1, {-3, 0}, {0, 0}).joined(bezier3());
  ASSERT_TRUE(cubic);
  EXPECT_EQ(cubic->degree, 3u);
  EXPECT_EQ(cubic->eval(cubic->domain().second), (Vec2{4, 0}));
}

TEST(SplineEdit, JoinKeepsBothShapes) {
  const Spline s = wavy();
  const auto [lo, hi] = s.domain();
  const auto parts = s.split_at(5.5);
  ASSERT_TRUE(parts);
  const auto j = parts->first.joined(parts->second);
  ASSERT_TRUE(j);
  // The first part keeps its parameters; the second is reparametrised
  // linearly onto the rest of the joined domain.
  expect_same_curve(s, *j, lo, 5.5);
  // Ratio of the second part's parameter length in the joined curve to its length in the original,
  // used below to look up matching points.
  const double scale = (j->domain().second - 5.5) / (hi - 5.5);
  for (int i = 0; i <= 50; ++i) {
    const double t = 5.5 + (hi - 5.5) * i / 50;
    const Vec2 a = s.eval(t);
    const Vec2 b = j->eval(5.5 + (t - 5.5) * scale);
    EXPECT_NEAR(a.x, b.x, 1e-12 * size_of(s));
    EXPECT_NEAR(a.y, b.y, 1e-12 * size_of(s));
  }
  // Reversed, this curve starts with weight -1 where the first one ends with an implied weight of
  // 1, and such a join is refused.
  Spline neg = bezier3();
  neg.weights = {1, 1, 1, -1};
  EXPECT_FALSE(bezier3().joined(neg.reversed()));
}

TEST(SplineEdit, ExtendAlongTheEndTangent) {
  const Spline line = Spline::from_line(1, {0, 0}, {10, 0});
  const auto e = line.extended(SplineEnd::End, 5);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->eval(e->domain().second), (Vec2{15, 0}));
  const auto s = line.extended(SplineEnd::Start, 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->eval(s->domain().first), (Vec2{-2, 0}));
  EXPECT_EQ(s->eval(s->domain().second), (Vec2{10, 0}));
  const auto c = bezier3().extended(SplineEnd::End, 1);
  ASSERT_TRUE(c);
  const Vec2 end = c->eval(c->domain().second);
  // The last control leg runs from (3, 2) to (4, 0), so the unit tangent is (1, -2)/√5 and an
  // extension by 1 ends that far beyond (4, 0).
  EXPECT_NEAR(end.x, 4 + 1 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(end.y, -2 / std::sqrt(5.0), 1e-12);
  // A closed curve has no free end to extend; a length that is zero, negative or NaN is refused as
  // well.
  Spline closed = line;
  closed.closed = true;
  EXPECT_FALSE(closed.extended(SplineEnd::End, 5));
  EXPECT_FALSE(line.extended(SplineEnd::End, 0));
  EXPECT_FALSE(line.extended(SplineEnd::End, -1));
  EXPECT_FALSE(line.extended(SplineEnd::End, kNaN));
}

TEST(SplineLength, LineAndCircle) {
  const Spline line = Spline::from_line(3, {0, 0}, {3, 4});
  const auto [lo, hi] = line.domain();
  EXPECT_NEAR(line.length_between(lo, hi), 5.0, 1e-14);
  // The limits may come in either order, and the length is never negative for it. Limits beyond
  // the domain are cut to it, and a NaN limit gives 0.
  EXPECT_EQ(line.length_between(hi, lo), line.length_between(lo, hi));
  EXPECT_EQ(line.length_between(kNaN, hi), 0.0);
  EXPECT_EQ(line.length_between(-10, 10), line.length_between(lo, hi));
  const auto circle = Spline::from_conic_arc({0, 0}, {2, 0}, {0, 2}, 0, kTau);
  // One circumference at radius 2 is 2 · kTau, although the upper limit asked for lies beyond the
  // end of the curve.
  EXPECT_NEAR(circle->length_between(0, kTau * 2), 2 * kTau, 1e-9);
  Spline bad = bezier3();
  bad.knots.pop_back();
  EXPECT_EQ(bad.length_between(0, 1), 0.0);
  EXPECT_EQ(nurbs::gauss(bad, 0, 1), 0.0);
}

TEST(SplineLength, ParamAtLength) {
  const Spline line = Spline::from_line(1, {0, 0}, {3, 4});
  const auto [lo, hi] = line.domain();
  const Vec2 half = line.eval(line.param_at_length(lo, 2.5));
  EXPECT_NEAR(half.x, 1.5, 1e-12);
  EXPECT_NEAR(half.y, 2, 1e-12);
  EXPECT_EQ(line.param_at_length(lo, 6), hi);
  // The line has length 5 and its parameter measures length, so one unit back from the end is 4.
  EXPECT_NEAR(line.param_at_length(hi, -1), 4, 1e-12);
  // A walk stops at the ends of the curve: back from the start stays there, just as 6 along a line
  // of length 5 stops at its end.
  EXPECT_EQ(line.param_at_length(lo, -1), lo);
  EXPECT_EQ(line.param_at_length(2, 0), 2);
  // The product overflows to infinity. A NaN start falls back to the start of the domain, whatever
  // the length.
  EXPECT_EQ(line.param_at_length(kNaN, 1e300 * 1e300), lo);
  // A NaN length walks nowhere, so only the start counts, and -7 is brought up to the domain.
  EXPECT_EQ(line.param_at_length(-7, kNaN), lo);
  // Walking a measured length lands where it was measured.
  const Spline w = wavy();
  const double t = w.param_at_length(3.2, 4.0);
  EXPECT_NEAR(w.length_between(3.2, t), 4.0, 1e-6);
  const double back = w.param_at_length(t, -4.0);
  EXPECT_NEAR(back, 3.2, 1e-6);  // one rule per bisection step, not per quarter
  // An invalid record walks nothing: its start, as far as its ends allow.
  Spline bad;
  bad.degree = 1;
  bad.control = {{0, 0}, {1, 0}, {2, 0}};
  // The count is right, 3 + 1 + 1 = 5, but the knots decrease, so the domain would run from 5 to
  // 1. The start 3 is raised to 5 and then lowered to 1.
  bad.knots = {0, 5, 6, 1, 1};
  EXPECT_EQ(bad.param_at_length(3, 1), 1.0);
  // Comparisons with NaN are false, so ends that are NaN leave the start at 3.
  bad.knots = {kNaN, kNaN, kNaN, kNaN, kNaN};
  EXPECT_EQ(bad.param_at_length(3, 1), 3.0);
}

TEST(SplineLength, IntervalsFollowKnots) {
  // In double precision 1 + 1e-16 rounds to 1, so this is a repeated knot and must not yield an
  // empty interval.
  const double k[] = {0, 0, 1, 1 + 1e-16, 2, 3, 3};
  const auto iv = Spline::length_intervals(k, 0.5, 2.5);
  // The knots 1 and 2 cut the range into [0.5, 1], [1, 2] and [2, 2.5], and each is split into
  // quarters: 3 · 4 = 12. The first quarter ends at 0.5 + 0.5 / 4 = 0.625.
  ASSERT_EQ(iv.size(), 12u);
  EXPECT_EQ(iv[0], (std::pair<double, double>{0.5, 0.625}));
  EXPECT_EQ(iv[3].second, 1.0);
  EXPECT_EQ(iv[4].first, 1.0);
  EXPECT_EQ(iv[11].second, 2.5);
  EXPECT_TRUE(Spline::length_intervals(k, 1, 1).empty());
}

// Malformed records from files: every operation gives its fallback, with no
// out-of-range access or undefined behaviour (checked by the sanitizer build).
TEST(SplineEdit, MalformedRecordsAreHarmless) {
  // Each record spoils a different part of a valid curve. The checks at the end index this list,
  // so its order matters.
  std::vector<Spline> bad;
  {
    Spline s = wavy();
    s.knots.pop_back();
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    s.knots[5] = kNaN;
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    s.control[2] = {kNaN, std::numeric_limits<double>::infinity()};
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    s.knots.assign(s.knots.size(), 2.0);  // every span empty
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    s.degree = 0;
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    // At this degree, degree + 1 wraps round to 0, so a size check that simply adds would go
    // wrong.
    s.degree = std::numeric_limits<std::uint64_t>::max();
    bad.push_back(s);
  }
  {
    Spline s = wavy();
    // With all weights zero the rational denominator is zero at every parameter.
    s.weights = {0, 0, 0, 0, 0, 0, 0};
    s.fit = {{0, 0}, {1, 1}, {2, 0}, {3, 3}};
    s.closed = true;
    bad.push_back(s);
  }
  bad.push_back(Spline{});
  for (const Spline& s : bad) {
    const auto [lo, hi] = s.domain();
    // Both ends, the middle, NaN and a value far outside. For some records the ends themselves are
    // not usable numbers, which is part of the test.
    for (double t : {lo, hi, (lo + hi) / 2, kNaN, -1e300}) {
      (void)s.eval(t);
      (void)s.derivative(t);
      (void)s.unit_tangent(t);
      (void)s.insert_knot(t);
      (void)s.split_raw(t);
      (void)s.split_at(t);
      (void)s.param_at_length(t, 1.0);
      (void)s.length_between(t, hi);
    }
    (void)s.tessellate(0.01);
    (void)s.sub_between(lo, hi);
    (void)s.sub_between(lo + 0.3, hi - 0.3);
    (void)s.clamped();
    (void)s.elevated(5);
    (void)s.reversed();
    (void)s.joined(bezier3());
    (void)bezier3().joined(s);
    (void)s.extended(SplineEnd::End, 1);
    (void)s.extended(SplineEnd::Start, 1);
    (void)s.infer_knot_param();
    (void)nurbs::gauss(s, lo, hi);
    // Transforming changes the spline in place, so it works on a copy.
    Spline moved = s;
    moved.transform(Mat3::rotate_about(1, 2, 0.5));
  }
  // A record that fails validation evaluates to its first control point and has length 0.
  EXPECT_EQ(bad[0].eval(3), bad[0].control[0]);
  EXPECT_EQ(bad[0].length_between(3, 5), 0.0);
  EXPECT_FALSE(bad[1].clamped());
  // Index 5 is the record with the largest possible degree.
  EXPECT_FALSE(bad[5].elevated(5));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
