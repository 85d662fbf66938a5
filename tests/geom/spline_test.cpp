// The spline record: validity, evaluation, flattening, constructors, transform.
#include "geom/spline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geom/nurbs.hpp"
#include "geom/spline_detail.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

// Exercises the spline record directly: evaluation, derivatives, flattening, the constructors,
// transforms, the basis functions and arc length. Most tests start from a small valid curve,
// change one field and check either the exact result or the fallback for a record that is no
// longer valid. Comparisons with EXPECT_EQ on coordinates are deliberate where two routes must
// agree exactly; a tolerance appears where rounding is expected. The functions in spline::detail
// whose names end in _valid are called only after is_valid() has been asserted.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A single cubic span on [0, 1]: four control points need 4 + 3 + 1 = 8 knots, and the fourfold
// end knots make the curve start and end on its outer control points.
Spline bezier3() {
  Spline s;
  s.degree = 3;
  s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  s.control = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  return s;
}

void expect_near(Vec2 got, Vec2 want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Spline, BezierEvaluationClampsToTheDomain) {
  const Spline s = bezier3();
  ASSERT_TRUE(s.is_valid());
  const auto& p = s.control;
  struct Case {
    double t;
    Vec2 want;
  } cases[] = {
      {-5, p[0]}, {-kInf, p[0]}, {0, p[0]}, {7, p[3]}, {kInf, p[3]}, {1, p[3]},
      {0.5, (p[0] + p[1] * 3 + p[2] * 3 + p[3]) / 8},
  };
  for (const auto& c : cases) EXPECT_EQ(s.eval(c.t), c.want) << c.t;
  // Infinite and NaN parameters give a zero derivative, although eval clamps an infinite one to
  // the end point. A finite parameter outside the domain, such as -3 below, takes the derivative
  // at the nearer end.
  EXPECT_EQ(s.derivative(kInf), (Vec2{0, 0}));
  EXPECT_EQ(s.derivative(kNaN), (Vec2{0, 0}));
  // C'(0) = 3 (P1 - P0), C'(1) = 3 (P3 - P2).
  expect_near(s.derivative(0), (p[1] - p[0]) * 3, 1e-12);
  expect_near(s.derivative(1), (p[3] - p[2]) * 3, 1e-12);
  expect_near(s.derivative(-3), (p[1] - p[0]) * 3, 1e-12);
}

TEST(Spline, InvalidRecordsFallBack) {
  Spline short_knots = bezier3();
  short_knots.knots.pop_back();
  Spline decreasing = bezier3();
  decreasing.knots[4] = -1;
  Spline nan_knot = bezier3();
  nan_knot.knots[0] = kNaN;
  Spline degree0 = bezier3();
  degree0.degree = 0;
  Spline huge_degree = bezier3();
  // Here control points + degree + 1 wraps around to 4 in 64 bits, so the size check must not rely
  // on that sum alone.
  huge_degree.degree = std::numeric_limits<std::uint64_t>::max();
  for (const Spline& s : {short_knots, decreasing, nan_knot, degree0, huge_degree}) {
    EXPECT_FALSE(s.is_valid());
    // The fallback does not depend on t: an invalid record evaluates to its first control point,
    // even for a NaN parameter, and flattens to its control polygon.
    for (double t : {-1.0, 0.0, 0.3, 1.0, kNaN}) EXPECT_EQ(s.eval(t), s.control[0]);
    EXPECT_EQ(s.derivative(0.5), (Vec2{0, 0}));
    EXPECT_EQ(s.unit_tangent(0.5), (Vec2{0, 0}));
    EXPECT_EQ(s.tessellate(0.1), s.control);
  }
  EXPECT_EQ(Spline{}.eval(0.5), (Vec2{0, 0}));
  EXPECT_TRUE(Spline{}.tessellate(0.1).empty());
  // A missing domain end counts as 0 below and 1 above.
  EXPECT_EQ(Spline{}.domain(), (std::pair<double, double>{0, 1}));
}

TEST(Spline, NonFiniteControlPointsStayContained) {
  Spline s = bezier3();
  s.control[1] = {kNaN, 0};
  EXPECT_EQ(s.derivative(0.5), (Vec2{0, 0}));
  // A NaN polygon length takes the lowest count, an infinite one the highest.
  EXPECT_EQ(s.tessellate(0.01).size(), 25u);
  // The infinite y outweighs the NaN x in the length, as std::hypot defines it. The square root of
  // x·x + y·y would be NaN and would give 25 points instead of 4001.
  s.control[1] = {kNaN, kInf};
  EXPECT_EQ(s.tessellate(0.01).size(), 4001u);
}

TEST(Spline, TessellationCounts) {
  const Spline line = Spline::from_control({{0, 0}, {1, 0}}, 1);
  // A tolerance of zero, NaN or less gives the highest count for this line, 2001 points. A
  // tolerance of 1 gives the lowest, 8·1 + 1 = 9.
  EXPECT_EQ(line.tessellate(0).size(), 2001u);
  EXPECT_EQ(line.tessellate(kNaN).size(), 2001u);
  EXPECT_EQ(line.tessellate(1).size(), 9u);
  EXPECT_EQ(line.tessellate(-4).size(), 2001u);
  const Spline big = Spline::from_control({{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}, {0, 0}}, 3);
  const auto pts = big.tessellate(0);
  EXPECT_EQ(pts.size(), 4001u);
  EXPECT_EQ(pts.front(), big.control.front());
  EXPECT_EQ(pts.back(), big.control.back());
  // Even a tiny curve gets 8·p + 1 points.
  EXPECT_EQ(Spline::from_control({{0, 0}, {1e-9, 0}, {0, 1e-9}, {0, 0}}, 3).tessellate(1).size(), 25u);
}

// Samples taken along the spans are the points eval gives at the same
// parameters, bit for bit: repeated interior knots, unclamped and rational
// records, a degenerate domain, invalid records, and a curve of 50,000
// control points.
TEST(Spline, UniformSamplesAreEvalAtEachParameter) {
  Spline repeated = Spline::from_control({{0, 0}, {1, 3}, {2, -1}, {4, 2}, {5, 0}, {7, 1}, {8, 4}}, 3);
  // Three equal inner knots in a cubic let the curve bend sharply at 0.4 and leave empty spans
  // between them, which a walk along the spans has to step over.
  repeated.knots = {0, 0, 0, 0, 0.4, 0.4, 0.4, 1, 1, 1, 1};
  Spline unclamped = Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}}, 2);
  // The ends are not repeated, so the domain runs from knots[2] = 2 to knots[5] = 5 and not over
  // the whole list.
  unclamped.knots = {0, 1, 2, 3, 4, 5, 6, 7};
  Spline rational = bezier3();
  rational.weights = {1, 0.5, 2};
  Spline flat = bezier3();
  // All knots are equal, so the domain has length 0 and every sample falls on the parameter 1.
  flat.knots = {1, 1, 1, 1, 1, 1, 1, 1};
  Spline no_knots = bezier3();
  no_knots.knots.clear();
  std::vector<Vec2> wave;
  for (int i = 0; i < 50'000; ++i) wave.push_back({i * 0.1, std::sin(i * 0.37)});
  const Spline big = Spline::from_control(wave, 3);
  const Spline cases[] = {bezier3(), repeated, unclamped, rational, flat, no_knots, Spline{},
                          Spline::from_control({{0, 0}, {2, 1}}, 1), big};
  int k = 0;
  for (const Spline& s : cases) {
    SCOPED_TRACE(k++);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{20'000}}) {
      const std::vector<Vec2> got = s.eval_uniform(count);
      // A count of n means n steps and therefore n + 1 points; a count of 0 still gives the one
      // point at the start of the domain.
      ASSERT_EQ(got.size(), count + 1);
      const auto [lo, hi] = s.domain();
      for (std::size_t i = 0; i <= count; ++i) {
        // The multiplication comes before the division, and the order matters. A different
        // grouping could round t differently, and the points would then no longer match bit for
        // bit. The zero count is split off to avoid 0/0.
        const double t = count == 0 ? lo : lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(count);
        const Vec2 want = s.eval(t);
        // NaN is not equal to itself, so a sample with NaN in both x coordinates is accepted
        // separately.
        ASSERT_TRUE(got[i] == want || (std::isnan(got[i].x) && std::isnan(want.x))) << i << " of " << count;
      }
    }
  }
}

TEST(Spline, FromControl) {
  // The degree is held between 1 and one less than the number of points: 9 becomes 2 for three
  // points, and 0 becomes 1. Five points at degree 3 leave 5 - 3 - 1 = 1 inner knot, at 0.5. With
  // fewer than two points the knots are those of a line, and the record is not valid.
  struct Case {
    std::size_t points;
    std::uint64_t degree;
    std::uint64_t want_degree;
    std::vector<double> want_knots;
  } cases[] = {
      {2, 3, 1, {0, 0, 1, 1}},
      {5, 3, 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
      {3, 0, 1, {0, 0, 0.5, 1, 1}},
      {3, 9, 2, {0, 0, 0, 1, 1, 1}},
      {1, 3, 1, {0, 0, 1, 1}},
      {0, 3, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < c.points; ++i) pts.push_back({static_cast<double>(i), 1});
    const Spline s = Spline::from_control(pts, c.degree);
    EXPECT_EQ(s.degree, c.want_degree) << c.points;
    EXPECT_EQ(s.knots, c.want_knots) << c.points;
    EXPECT_EQ(s.is_valid(), c.points >= 2);
    EXPECT_TRUE(s.weights.empty() && s.fit.empty() && !s.closed && s.fit_opts == FitOptions{});
  }
  EXPECT_EQ(Spline::from_control({{4, 5}}, 3).eval(0.5), (Vec2{4, 5}));
}

TEST(Spline, FromLineRunsByDistance) {
  // The requested degree 30 is cut to 25, which needs 26 control points. The domain ends at the
  // length of the line, 5 for the sides 3 and 4, so the parameter 2.5 is halfway.
  const Spline s = Spline::from_line(30, {0, 0}, {3, 4});
  EXPECT_EQ(s.degree, 25u);
  EXPECT_EQ(s.control.size(), 26u);
  EXPECT_EQ(s.domain(), (std::pair<double, double>{0, 5}));
  expect_near(s.eval(2.5), {1.5, 2}, 1e-12);
  // A line of length 0 would have an empty domain, so it gets [0, 1] instead.
  const Spline p = Spline::from_line(0, {2, 2}, {2, 2});
  EXPECT_EQ(p.degree, 1u);
  EXPECT_EQ(p.knots, (std::vector<double>{0, 0, 1, 1}));
}

TEST(Spline, UnitCircleFromConicArc) {
  const auto c = Spline::from_conic_arc({0, 0}, {1, 0}, {0, 1}, 0, kTau);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->degree, 2u);
  // The full turn is split into four quarters of three control points, with neighbours sharing
  // one: 2·4 + 1 = 9. The points at odd indices are the corners of the tangent polygon and carry
  // the weight cos 45°, about 0.707.
  EXPECT_EQ(c->control.size(), 9u);
  const double r = std::sqrt(2.0) / 2;
  ASSERT_EQ(c->weights.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(c->weights[i], i % 2 ? r : 1.0, 1e-15);
  // Each joint between quarters is a double knot, so the degree 2 curve passes through its control
  // point there. The knots are angles, which is why the domain ends at a full turn.
  const std::vector<double> want{0, 0, 0, kPi / 2, kPi / 2, kPi, kPi, 3 * kPi / 2, 3 * kPi / 2, kTau, kTau, kTau};
  ASSERT_EQ(c->knots.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(c->knots[i], want[i], 1e-15);
  for (const Vec2 p : c->tessellate(1e-6)) EXPECT_NEAR(p.length(), 1.0, 1e-12);
  for (int i = 0; i <= 1000; ++i) EXPECT_NEAR(c->eval(kTau * i / 1000).length(), 1.0, 1e-12);
  // On a circle the parameter is the arc length: the speed is 1.
  for (int i = 0; i <= 100; ++i) EXPECT_NEAR(c->derivative(kTau * i / 100).length(), 1.0, 0.1);
}

TEST(Spline, ConicArcPiecesAndRefusals) {
  // An excess of 1e-12 over a quarter turn is treated as rounding and does not start a second
  // piece.
  const auto quarter = Spline::from_conic_arc({0, 0}, {1, 0}, {0, 1}, 0, kPi / 2 + 1e-12);
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->control.size(), 3u);
  // A sweep of 2.5 is about 1.6 quarter turns, so it takes two pieces and 2·2 + 1 = 5 control
  // points. The negative sign runs it clockwise, from angle 1.0 to -1.5.
  const auto cw = Spline::from_conic_arc({1, 1}, {2, 0}, {0, 1}, 1.0, -2.5);
  ASSERT_TRUE(cw);
  EXPECT_EQ(cw->control.size(), 5u);
  for (int i = 0; i <= 200; ++i) {
    const auto [lo, hi] = cw->domain();
    const Vec2 p = cw->eval(lo + (hi - lo) * i / 200) - Vec2{1, 1};
    // The axes have lengths 2 and 1 and are perpendicular, so points on the ellipse satisfy (x/2)²
    // + y² = 1 relative to the centre.
    EXPECT_NEAR((p.x / 2) * (p.x / 2) + p.y * p.y, 1.0, 1e-12);
  }
  expect_near(cw->eval(cw->domain().second), Vec2{1, 1} + Vec2{2 * std::cos(-1.5), std::sin(-1.5)}, 1e-15);
  // Refused in turn: more than a full turn, a sweep too small to matter, parallel axes, a zero
  // axis, a NaN centre and an infinite start angle. A sweep of exactly kTau is accepted, as the
  // unit circle test shows.
  EXPECT_FALSE(Spline::from_conic_arc({0, 0}, {1, 0}, {0, 1}, 0, kTau + 1e-8));
  EXPECT_FALSE(Spline::from_conic_arc({0, 0}, {1, 0}, {0, 1}, 0, 1e-13));
  EXPECT_FALSE(Spline::from_conic_arc({0, 0}, {1, 0}, {2, 0}, 0, 1));
  EXPECT_FALSE(Spline::from_conic_arc({0, 0}, {0, 0}, {0, 1}, 0, 1));
  EXPECT_FALSE(Spline::from_conic_arc({kNaN, 0}, {1, 0}, {0, 1}, 0, 1));
  EXPECT_FALSE(Spline::from_conic_arc({0, 0}, {1, 0}, {0, 1}, kInf, 1));
}

TEST(Spline, ShortWeightListCountsMissingAsOne) {
  Spline poly = Spline::from_control({{0, 0}, {1, 3}, {2, -1}, {4, 0}}, 2);
  Spline rational = poly;
  // Only the first of four weights is given. Since the others count as 1, points and derivatives
  // must equal those of the unweighted curve exactly.
  rational.weights = {1.0};
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    EXPECT_EQ(rational.eval(t), poly.eval(t));
    EXPECT_EQ(rational.derivative(t), poly.derivative(t));
  }
  const auto h = rational.homogeneous();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[2], (HPoint{{2, -1}, 1}));
  // A weighted point pulls the curve towards it.
  rational.weights = {1, 4, 1, 1};
  EXPECT_GT(rational.eval(0.3).y, poly.eval(0.3).y);
}

TEST(Spline, HomogeneousRoundTrip) {
  const auto arc = Spline::from_conic_arc({1, 2}, {3, 0}, {0, 3}, 0.5, 2.0);
  ASSERT_TRUE(arc);
  const auto h = arc->homogeneous();
  // Going back divides each point by its weight, hence the small tolerance on the points. The
  // weights are copied across and must be equal. With rational set to false they are left out.
  const Spline back = Spline::from_homogeneous(2, arc->knots, h, /*rational=*/true);
  for (std::size_t i = 0; i < h.size(); ++i) expect_near(back.control[i], arc->control[i], 1e-15);
  EXPECT_EQ(back.weights, arc->weights);
  EXPECT_TRUE(Spline::from_homogeneous(2, arc->knots, h, /*rational=*/false).weights.empty());
  // A zero weight leaves the point undivided.
  const HPoint zero[] = {{{3, 4}, 0}};
  EXPECT_EQ(Spline::from_homogeneous(1, {}, zero, false).control[0], (Vec2{3, 4}));
}

TEST(Spline, UnitTangentAtCusps) {
  // The derivative vanishes on the span that starts at t = 1 (a doubled
  // control point); the central difference still sees the incoming direction.
  Spline cusp;
  cusp.degree = 1;
  cusp.knots = {0, 0, 1, 2, 3, 3};
  cusp.control = {{0, 0}, {1, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(cusp.derivative(1), (Vec2{0, 0}));
  expect_near(cusp.unit_tangent(1), {1, 0}, 1e-9);
  // In the middle of the flat span both neighbours of the central difference lie on the same
  // point, so no direction exists and the result is the zero vector.
  EXPECT_EQ(cusp.unit_tangent(1.5), (Vec2{0, 0}));
  Spline point = bezier3();
  point.control.assign(4, {2, 2});
  EXPECT_EQ(point.unit_tangent(0.3), (Vec2{0, 0}));
  // Where the derivative does not vanish, the tangent is simply its direction, here that of the
  // first leg of the control polygon.
  expect_near(bezier3().unit_tangent(0), Vec2{1, 2}.unit(), 1e-15);
}

TEST(Spline, PointAndDerivativeTogetherEqualEachAlone) {
  Spline rational = bezier3();
  rational.weights = {1, 0.5, 3, 1};
  Spline cusp;
  cusp.degree = 2;
  cusp.knots = {0, 0, 0, 1, 1, 2, 2, 2};
  cusp.control = {{0, 0}, {1, 3}, {2, -1}, {4, 4}, {5, 0}};
  // Five control points but only four weights, so the last one falls back to 1. The double knot at
  // 1 adds a point where the direction can jump.
  cusp.weights = {2, 1, 0.25, 1};  // the last weight missing counts as 1
  Spline line;
  line.degree = 1;
  line.knots = {0, 0, 0.3, 1, 1};
  line.control = {{0, 0}, {1, 0}, {1, 1}};
  for (const Spline& s : {bezier3(), rational, cusp, line}) {
    ASSERT_TRUE(s.is_valid());
    const auto [lo, hi] = s.domain();
    std::vector<double> ts = {-kInf, kInf, lo - 1, hi + 1};
    // The knots themselves are sampled too, because the choice of span changes there and a
    // mismatch between the joint and separate evaluations would show first.
    ts.insert(ts.end(), s.knots.begin(), s.knots.end());
    for (int i = 0; i <= 96; ++i) ts.push_back(lo + (hi - lo) * i / 96);
    for (const double t : ts) {
      // Declared inside the loop, so each call starts from 0 and no result depends on the
      // parameter before it.
      std::size_t hint = 0;
      const auto both = spline::detail::point_derivative_valid(s, t, &hint);
      EXPECT_EQ(both.point, spline::detail::eval_valid(s, t)) << t;
      EXPECT_EQ(both.derivative, spline::detail::derivative_valid(s, t)) << t;
    }
  }
}

TEST(Spline, TransformMapsPointsAndTangents) {
  Spline s = bezier3();
  s.fit = {{1, 1}};
  s.fit_opts.start_tangent = Vec2{1, 0};
  s.fit_opts.end_tangent = Vec2{0, 1};
  Spline collapsed = s;
  // This matrix sends x to 0 and keeps y. The start tangent (1, 0) collapses to nothing and is
  // removed, while the end tangent (0, 1) survives.
  collapsed.transform(Mat3{0, 0, 0, 1, 0, 0});
  EXPECT_FALSE(collapsed.fit_opts.start_tangent);
  EXPECT_EQ(collapsed.fit_opts.end_tangent, (Vec2{0, 1}));
  EXPECT_EQ(collapsed.control[1], (Vec2{0, 2}));
  // The scale acts first and the shift second, so (4, 0) goes to (8, 0) and then to (18, 0).
  // Tangents ignore the shift and are brought back to length 1, and the knots do not change.
  s.transform(Mat3::translate(10, 0).then_before(Mat3::scale(2)));
  EXPECT_EQ(s.control[3], (Vec2{18, 0}));
  EXPECT_EQ(s.fit[0], (Vec2{12, 2}));
  EXPECT_EQ(s.fit_opts.start_tangent, (Vec2{1, 0}));
  EXPECT_EQ(s.knots, bezier3().knots);
}

TEST(Spline, BasisIsAPartitionOfUnity) {
  const std::vector<double> k{0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3};
  for (double t : {0.0, 0.5, 1.0, 1.7, 2.0, 2.9}) {
    const std::size_t span = spline::find_span(k, 7, 3, t);
    // Spans are half open, so at the double knot t = 2 the span must be 6, from 2 to 3, and not
    // the empty one before it.
    EXPECT_TRUE(k[span] <= t && t < k[span + 1]) << t;
    const auto b = spline::basis(span, 3, k, t);
    ASSERT_EQ(b.size(), 4u);
    double sum = 0;
    for (double v : b) {
      EXPECT_GE(v, 0.0);
      sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
  }
  // No half-open span contains the end of the domain. The last one that is not empty, index 6, is
  // used so that the end point can still be evaluated.
  EXPECT_EQ(spline::find_span(k, 7, 3, 3.0), 6u);
  EXPECT_EQ(spline::basis(5, 0, k, 0.5), (std::vector<double>{1.0}));
  // Span 9 would read knots past the end of the list and span 1 would read before its start. Both
  // return an empty result, as does a degree so large that adding to it would overflow.
  EXPECT_TRUE(spline::basis(9, 3, k, 0.5).empty());
  EXPECT_TRUE(spline::basis(1, 3, k, 0.5).empty());
  EXPECT_TRUE(spline::basis(0, std::numeric_limits<std::uint64_t>::max(), k, 0.5).empty());
}

// Points, derivatives and lengths to the bit, as the evaluation gave them
// before its fast paths for low degrees: a cubic of uniform knots, a rational
// quadratic arc, a polyline, a degree-5 curve (the general path), repeated
// interior knots and a rational cubic with a short weight list; parameters
// before the domain, inside it, on a knot and at its end.
std::vector<Spline> pinned_curves() {
  // The first 9 points of the 20 are reused for the degree 5 curve, so both curves follow the same
  // sine wave.
  std::vector<Vec2> wave20;
  for (int i = 0; i < 20; ++i) wave20.push_back({static_cast<double>(i), 10 * std::sin(i * 0.3)});
  std::vector<Vec2> wave9(wave20.begin(), wave20.begin() + 9);
  Spline repeated = Spline::from_control({{0, 0}, {1, 3}, {2, -1}, {4, 2}, {5, 0}, {7, 1}, {8, 4}}, 3);
  repeated.knots = {0, 0, 0, 0, 0.4, 0.4, 0.4, 1, 1, 1, 1};
  Spline rational = Spline::from_control({{0, 0}, {1, 3}, {2, -1}, {4, 2}, {5, 0}}, 3);
  rational.weights = {1, 0.5, 3, 2};
  // The order is fixed: the tables in the test below refer to these curves by index. The arc may
  // be dereferenced at once because its axes are not parallel and its sweep of 4 is less than a
  // full turn.
  return {Spline::from_control(wave20, 3), *Spline::from_conic_arc({1, 2}, {3, 0.5}, {-0.25, 2}, 0.3, 4.0),
          Spline::from_control({{0, 0}, {1, 2}, {3, 1}, {4, 4}}, 1), Spline::from_control(wave9, 5), repeated,
          rational};
}

TEST(Spline, EvaluationPinnedToTheBit) {
  const std::vector<Spline> curves = pinned_curves();
  struct Point {
    std::size_t curve;
    double t;
    Vec2 point;
    Vec2 derivative;
  };
  // Hexadecimal literals name the doubles exactly, with no decimal rounding. In the first row, 20
  // control points at degree 3 make 17 spans, so the x derivative at the start is 3·1·17 = 51,
  // written 0x1.98p+5. Regrouping a sum or using a fused multiply-add in the evaluation can change
  // a last bit and fail a row.
  const Point points[] = {
      {0, -0x1p-1, {0x0p+0, 0x0p+0}, {0x1.98p+5, 0x1.2d6e3c824ff79p+7}},
      {0, 0x1.faacd9e83e426p-4, {0x1.8d2bd3c361134p+1, 0x1.f9b97a222c48p+2}, {0x1.1p+4, 0x1.dfe23a70dee38p+4}},
      {0, 0x1.3cac083126e98p-1,
       {0x1.7076c8b43958p+3, -0x1.83f696eeef02dp+1}, {0x1.0fffffffffffep+4, -0x1.7e6fd5bf1b615p+5}},
      {0, 0x1.e1e1e1e1e1e1ep-5,
       {0x1.eaaaaaaaaaaabp+0, 0x1.55a3515b68521p+2}, {0x1.5400000000001p+4, 0x1.a735cafeb2161p+5}},
      {0, 0x1p+0, {0x1.3p+4, -0x1.607051bd97988p+2}, {0x1.98p+5, 0x1.c50a821a61a58p+6}},
      {1, -0x1p-1, {0x1.e5647f275717ap+1, 0x1.88cb71ff48fc4p+1}, {-0x1.a6c09ced030b8p-2, 0x1.4b1e102bd93dp-1}},
      {1, 0x1.404753c38317p+0,
       {0x1.77f4981c18afep+1, 0x1.e2b586f47dda6p+1}, {-0x1.e0de09b3dab05p-1, 0x1.b84df4dabc3d3p-2}},
      {1, 0x1.905928b463dcdp+2,
       {-0x1.e58fefba8710ep+0, 0x1.1df9c128f86f4p+1}, {-0x1.45062a072734bp-2, -0x1.9634c8768a82p-1}},
      {1, 0x1.af86aa1d90f5ap+1,
       {0x1.204187571802p-1, 0x1.fb7ff39845232p+1}, {-0x1.17b7d1ffdece4p+0, -0x1.d4d1f6e4f99bcp-3}},
      {1, 0x1.43a4ff962cb84p+3,
       {0x1.b488e6be131a8p-6, -0x1.0c22d888a31ep-5}, {0x1.0b86e6cb8ae3p+0, -0x1.0214f086a9303p-3}},
      {2, -0x1p-1, {0x0p+0, 0x0p+0}, {0x1.8p+1, 0x1.8p+2}},
      {2, 0x1.faacd9e83e426p-4,
       {0x1.7c01a36e2eb1dp-2, 0x1.7c01a36e2eb1dp-1}, {0x1.8000000000001p+1, 0x1.8000000000001p+2}},
      {2, 0x1.3cac083126e98p-1,
       {0x1.5b020c49ba5e5p+1, 0x1.24fdf3b645a1cp+0}, {0x1.8000000000001p+2, -0x1.8000000000001p+1}},
      {2, 0x1.5555555555555p-2, {0x1p+0, 0x1p+1}, {0x1.8p+2, -0x1.8p+1}},
      {2, 0x1p+0, {0x1p+2, 0x1p+2}, {0x1.8p+1, 0x1.1ffffffffffffp+3}},
      {3, -0x1p-1, {0x0p+0, 0x0p+0}, {0x1.4p+4, 0x1.d8d5139f3c2fp+5}},
      {3, 0x1.faacd9e83e426p-4,
       {0x1.a63a2da555534p+0, 0x1.27ac5eca85338p+2}, {0x1.24572bf35e39p+3, 0x1.7545c3f489be7p+4}},
      {3, 0x1.3cac083126e98p-1,
       {0x1.27f83f23d8b6bp+2, 0x1.316327e9103a1p+3}, {0x1.5c6d5572e7facp+2, 0x1.75ca7b5ffc36p+1}},
      {3, 0x1p-2, {0x1.4d097b425ed0ap+1, 0x1.b51fb5934596p+2}, {0x1.9ed097b425ed1p+2, 0x1.abc396974d31dp+3}},
      {3, 0x1p+0, {0x1p+3, 0x1.b04be3334c602p+2}, {0x1.4p+4, -0x1.2c64d67bbd84cp+5}},
      {4, -0x1p-1, {0x0p+0, 0x0p+0}, {0x1.ep+2, 0x1.68p+4}},
      {4, 0x1.faacd9e83e426p-4,
       {0x1.ea268a9a8969fp-1, 0x1.305f825d8a413p+0}, {0x1.06f3d955714bap+3, 0x1.20b3e5753a3dep-4}},
      {4, 0x1.3cac083126e98p-1,
       {0x1.5933675f1b505p+2, 0x1.eba762c6d6626p-1}, {0x1.d43109c8ee7a9p+2, 0x1.0c32f8f21e804p-2}},
      {4, 0x1.999999999999ap-2, {0x1p+2, 0x1p+1}, {0x1.4p+2, -0x1.4p+3}},
      {4, 0x1p+0, {0x1p+3, 0x1p+2}, {0x1.4p+2, 0x1.ep+3}},
      {5, -0x1p-1, {0x0p+0, 0x0p+0}, {0x1.8p+1, 0x1.2p+3}},
      {5, 0x1.faacd9e83e426p-4,
       {0x1.9e6671ed79304p-1, 0x1.274050d795afp-1}, {0x1.08d7f41a0adfap+3, -0x1.cd432315bc552p-2}},
      {5, 0x1.3cac083126e98p-1,
       {0x1.64c5aaa916037p+1, 0x1.2f1683fe1c87p-2}, {0x1.c876e37499116p+1, 0x1.e1a313e1ee1e3p+1}},
      {5, 0x1p-1, {0x1.34b4b4b4b4b4bp+1, -0x1.e1e1e1e1e1e1ep-5}, {0x1.5ec8319b046dep+1, 0x1.d3b597795b3d2p+0}},
      {5, 0x1p+0, {0x1.4p+2, 0x0p+0}, {0x1.8p+3, -0x1.8p+4}},
  };
  for (const Point& c : points) {
    SCOPED_TRACE(testing::Message() << c.curve << " at " << c.t);
    const Spline& s = curves[c.curve];
    EXPECT_EQ(s.eval(c.t), c.point);
    EXPECT_EQ(s.derivative(c.t), c.derivative);
  }
  struct Length {
    std::size_t curve;
    double whole;
    double part;  // from 0.7 back to 0.2 of the domain
  };
  // Curve 2 can be checked by hand: its legs measure √5, √5 and √10, together about 7.634.
  const Length lengths[] = {
      {0, 0x1.419dd3704659dp+5, 0x1.36a180f1bb8d4p+4},
      {1, 0x1.44c4671b4724ap+3, 0x1.55fd6e37ffa79p+2},
      {2, 0x1.e89a3b9052252p+2, 0x1.b92e37950f94p+1},
      {3, 0x1.f341fea30fd08p+3, 0x1.2ee80abc30405p+2},
      {4, 0x1.684c6168d6522p+3, 0x1.56a48e7020fabp+2},
      {5, 0x1.994067c499eb3p+2, 0x1.1545032ac5206p+1},
  };
  for (const Length& c : lengths) {
    const Spline& s = curves[c.curve];
    const auto [lo, hi] = s.domain();
    EXPECT_EQ(s.length_between(lo, hi), c.whole) << c.curve;
    // The limits run backwards, yet the expected length is positive, so their order does not
    // affect the sign.
    EXPECT_EQ(s.length_between(lo + (hi - lo) * 0.7, lo + (hi - lo) * 0.2), c.part) << c.curve;
  }
}

TEST(Spline, BezierKnots) {
  const double b[] = {0, 1, 3};
  // The outer breaks appear degree + 1 = 3 times and the inner one twice, as many times as the
  // degree. Each span then has its own Bézier control points and shares only the joint with its
  // neighbour.
  EXPECT_EQ(nurbs::bezier_knots(b, 2), (std::vector<double>{0, 0, 0, 1, 1, 3, 3, 3}));
  EXPECT_TRUE(nurbs::bezier_knots({}, 2).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
