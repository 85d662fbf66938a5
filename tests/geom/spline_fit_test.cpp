// Fit parameters, knot vectors, the solver, fit options and spline fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "geom/spline.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

// Checks curve fitting from its parts upward: doubled points become corner flags, points become
// parameters, parameters become knot vectors, and a linear solver is compared with a dense
// elimination written here. Later tests run whole fits through Spline::fit_with and often call
// spline_fit::params again with the same points and knot kind, because the curve should meet point
// i at parameter u[i]. The number of control points shows which path a fit took: one per point for
// a plain open interpolation, three more for a periodic one, fewer for least squares. The tests
// share no mutable state, so they can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The coordinates are compared separately, so the distance between the points may reach tol times
// the square root of two.
void expect_near(Vec2 got, Vec2 want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// The size check must come first and must be an ASSERT, since the loop indexes want by the size of
// got. A failed ASSERT returns from this helper only; the calling test goes on.
void expect_knots(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-15) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

// [SECTION] Building blocks

TEST(SplineFitParts, Kinks) {
  // A point given twice in a row is kept once and flagged as a corner, so four points become three
  // with the flag on index 1.
  const std::vector<Vec2> doubled{{0, 0}, {1, 0}, {1, 0}, {2, 0}};
  auto [pts, flags] = spline_fit::kinks(doubled, false);
  EXPECT_EQ(pts, (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));
  // In a closed input the repeated first point at the end only closes the loop: it is dropped and
  // sets no flag. The same list read as open keeps all five points, because its equal ends are not
  // neighbours.
  const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  auto [sq, sq_flags] = spline_fit::kinks(square, true);
  EXPECT_EQ(sq.size(), 4u);
  EXPECT_EQ(sq_flags, (std::vector<bool>(4, false)));
  EXPECT_EQ(spline_fit::kinks(square, false).first.size(), 5u);
  // One more copy of the first point turns the closure into a corner. Six points shrink to four,
  // and the flag lands on index 0 because the doubling spans the seam.
  std::vector<Vec2> corner = square;
  corner.push_back({0, 0});
  auto [cp, c_flags] = spline_fit::kinks(corner, true);
  EXPECT_EQ(cp.size(), 4u);
  EXPECT_EQ(c_flags, (std::vector<bool>{true, false, false, false}));
  // Three points are never shortened.
  const std::vector<Vec2> tri{{0, 0}, {1, 0}, {0, 0}};
  EXPECT_EQ(spline_fit::kinks(tri, true).first.size(), 3u);
}

TEST(SplineFitParts, Params) {
  // The chords are 3 and 4, so chord length puts the middle point at 3/7. When closed, the way
  // back from (3, 4) to (0, 0) adds a chord of 5. The total is then 12, the parameters are 3/12
  // and 7/12, and one extra entry of 1 stands for the return to the start.
  const std::vector<Vec2> p{{0, 0}, {3, 0}, {3, 4}};
  const double r3 = std::sqrt(3.0);
  struct Case {
    KnotParam kind;
    bool closed;
    std::vector<double> want;
  } cases[] = {
      {KnotParam::Chord, false, {0, 3.0 / 7, 1}},
      {KnotParam::SqrtChord, false, {0, r3 / (r3 + 2), 1}},
      {KnotParam::Uniform, false, {0, 0.5, 1}},
      {KnotParam::Chord, true, {0, 0.25, 7.0 / 12, 1}},
  };
  for (const auto& c : cases) expect_knots(spline_fit::params(p, 3, c.kind, c.closed), c.want);
  // Identical points still step forward.
  const std::vector<Vec2> same{{1, 1}, {1, 1}, {1, 1}};
  const auto u = spline_fit::params(same, 3, KnotParam::Chord, false);
  // With a total chord length of 0, dividing by it would give NaN; the expected result is even
  // steps instead.
  EXPECT_EQ(u, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(spline_fit::params(same, 1, KnotParam::Chord, false), (std::vector<double>{0}));
  EXPECT_TRUE(spline_fit::params(same, 0, KnotParam::Chord, false).empty());
  // The count is capped at the number of points, so 99 yields three parameters.
  EXPECT_EQ(spline_fit::params(same, 99, KnotParam::Uniform, false).size(), 3u);
}

TEST(SplineFitParts, KnotVectors) {
  const std::vector<double> u{0, 0.5, 1};
  // Without tangents the degree is one less than the number of parameters for these short inputs:
  // three give 2 and two give 1. Two end tangents add two control points, which allows degree 3
  // with 5 + 3 + 1 = 9 knots.
  auto [p0, k0] = spline_fit::interp_knots(u, false, false);
  EXPECT_EQ(p0, 2u);
  EXPECT_EQ(k0, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  auto [p2, k2] = spline_fit::interp_knots(u, true, true);
  EXPECT_EQ(p2, 3u);
  EXPECT_EQ(k2, (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  auto [p1, k1] = spline_fit::interp_knots(std::vector<double>{0, 1}, false, false);
  EXPECT_EQ(p1, 1u);
  EXPECT_EQ(k1, (std::vector<double>{0, 0, 1, 1}));

  // Four spans of degree 3 need 4 + 2·3 + 1 = 11 knots. Those outside [0, 1] are inner ones
  // shifted by the period 1, such as 0.25 - 1 = -0.75 and 0.75 + 1 = 1.75, so the basis repeats
  // across the seam.
  const std::vector<double> q{0, 0.25, 0.5, 0.75, 1};
  EXPECT_EQ(spline_fit::periodic_knots(q, 4, 3),
            (std::vector<double>{-0.75, -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}));
  EXPECT_TRUE(spline_fit::periodic_knots({}, 0, 3).empty());

  // Six parameters: d = 6 / (c - 3); knot j sits at x = j·d between u(i-1)
  // and u(i), i = floor(x).
  const std::vector<double> six{0, 0.1, 0.3, 0.6, 0.8, 1};
  // With c = 5, d is 3 and the one inner knot has x = 3, exactly on u(2) = 0.3. With c = 6, d is
  // 2, and x = 2 and x = 4 give u(1) = 0.1 and u(3) = 0.6.
  EXPECT_EQ(spline_fit::lsq_knots(six, 5, 3), (std::vector<double>{0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
  EXPECT_EQ(spline_fit::lsq_knots(six, 6, 3), (std::vector<double>{0, 0, 0, 0, 0.1, 0.6, 1, 1, 1, 1}));
  const auto k = spline_fit::lsq_knots(six, 7, 3);
  ASSERT_EQ(k.size(), 11u);
  EXPECT_DOUBLE_EQ(k[4], 0.05);  // x = 1.5: halfway from u(0) to u(1)
}

// The plain dense elimination over the full matrix, for comparison with the solver
// that visits only stored entries.
std::optional<std::vector<double>> dense_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  // Both arguments are taken by value, because the elimination overwrites them and the caller
  // still needs the originals for the other solver.
  const std::size_t n = a.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = n;
    // Starting below zero lets even a zero entry become a candidate, while a NaN never does
    // because its comparison is false. A column of NaNs therefore leaves best at n.
    double mag = -1;
    for (std::size_t r = c; r < n; ++r) {
      const double m = std::fabs(a[r][c]);
      if (m >= mag) {  // the later row wins a tie
        best = r;
        mag = m;
      }
    }
    // Written as a negated >= so that a NaN magnitude would be refused as well. This must stay
    // before the swaps, since a[best] is out of range when best is n.
    if (best == n || !(mag >= 1e-14)) return std::nullopt;
    std::swap(a[c], a[best]);
    std::swap(b[c], b[best]);
    for (std::size_t o = c + 1; o < n; ++o) {
      const double f = a[o][c] / a[c][c];
      // Rows with a zero factor are left untouched, so their stored values keep every bit.
      if (f == 0) continue;
      for (std::size_t k = c; k < n; ++k) a[o][k] -= f * a[c][k];
      b[o] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  // The decrement sits inside the condition because i is unsigned. The loop visits n - 1 down to
  // 0, and not at all for an empty system.
  for (std::size_t i = n; i-- > 0;) {
    double acc = 0;
    // The known terms are summed first, in rising order of k, and subtracted once. Another order
    // could round differently, and the comparison below asks for equal values, not close ones.
    for (std::size_t k = i + 1; k < n; ++k) acc += a[i][k] * x[k];
    x[i] = (b[i] - acc) / a[i][i];
  }
  return x;
}

TEST(SplineSolve, SmallSystems) {
  // The first pivot is zero, so this system is solvable only by swapping the rows: x1 = 2 from the
  // first equation and x0 = 3 from the second.
  const auto x = spline::solve({{0, 1}, {1, 0}}, {2, 3});
  ASSERT_TRUE(x);
  EXPECT_EQ(*x, (std::vector<double>{3, 2}));
  // Elimination with pivot 2 leaves 2 - 0.5·4 = 0 in the second column, so no pivot remains. The
  // next lines refuse a row that is too short, a right side of the wrong length and a NaN entry,
  // while the empty system has an empty solution rather than none.
  EXPECT_FALSE(spline::solve({{1, 2}, {2, 4}}, {1, 1}));
  EXPECT_FALSE(spline::solve({{1, 2}, {2}}, {1, 1}));
  EXPECT_FALSE(spline::solve({{1}}, {1, 1}));
  EXPECT_FALSE(spline::solve({{kNaN}}, {1}));
  EXPECT_TRUE(spline::solve({}, {}));
}

// Banded, periodic (wrap-around corners), bordered and scattered matrices,
// with equal pivots to exercise the tie rule: the same numbers as the dense
// elimination.
TEST(SplineSolve, MatchesDenseElimination) {
  // The fixed seed repeats the same matrices on every run, so the shape and trial in a failure
  // message are enough to find the case again.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> val(-1, 1);
  std::uniform_int_distribution<int> coin(0, 5);
  for (int shape = 0; shape < 4; ++shape) {
    for (int trial = 0; trial < 20; ++trial) {
      const std::size_t n = 5 + static_cast<std::size_t>(trial) * 3;
      std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
          // The indices are unsigned, so the smaller is subtracted from the larger; i - k alone
          // would wrap around below the diagonal.
          const std::size_t d = i > k ? i - k : k - i;
          bool on = false;
          switch (shape) {
            case 0: on = d <= 2; break;
            case 1: on = d <= 2 || d >= n - 2; break;
            case 2: on = d <= 1 || k + 2 >= n || i + 2 >= n; break;
            // coin is drawn before the diagonal is tested, so each entry uses up one draw whether
            // or not i == k. Swapping the operands would change all matrices that follow.
            default: on = coin(rng) == 0 || i == k; break;
          }
          if (!on) continue;
          // In every third trial the entries are only 1 or -1, so many pivot candidates share one
          // magnitude and the tie rule decides the row. The other trials draw from -1 to 1, where
          // ties are unlikely.
          a[i][k] = trial % 3 == 0 ? (coin(rng) < 3 ? 1.0 : -1.0) : val(rng);
        }
      }
      std::vector<double> b(n);
      for (double& v : b) v = val(rng);
      const auto want = dense_solve(a, b);
      const auto got = spline::solve(a, b);
      // A singular matrix is acceptable as long as both solvers refuse it. This has to be an
      // ASSERT, since *got is read below whenever want holds a value.
      ASSERT_EQ(want.has_value(), got.has_value()) << shape << " " << trial;
      if (want) {
        EXPECT_EQ(*want, *got) << shape << " " << trial;
      }
    }
  }
}

TEST(SplineFitParts, ParseKnotParam) {
  // Outer spaces, the inner space and capitals in "  Square Root " do not matter, and digits work
  // as well as names. "chordal" is refused although "C" is accepted, so a matching first letter is
  // not enough.
  struct Case {
    const char* text;
    std::optional<KnotParam> want;
  } cases[] = {
      {"  Square Root ", KnotParam::SqrtChord}, {"C", KnotParam::Chord},     {"chordal", std::nullopt},
      {"0", KnotParam::Chord},                  {"centripetal", KnotParam::SqrtChord},
      {"2", KnotParam::Uniform},                {"U", KnotParam::Uniform},  {"", std::nullopt},
      {"squareroot", KnotParam::SqrtChord},     {"3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_knot_param(c.text), c.want) << c.text;
  EXPECT_EQ(knot_param_name(KnotParam::SqrtChord), "SqrtChord");
}

TEST(SplineFitParts, SanitizedOptions) {
  // (3, 4) has length 5 and becomes (0.6, 0.8). A tangent of length 1e-13 is dropped, while one of
  // 1e-10 stays present but comes out as the zero vector. Negative, NaN and infinite tolerances
  // turn into 0, which asks for interpolation.
  struct Case {
    std::optional<Vec2> tangent;
    double tolerance;
    std::optional<Vec2> want_tangent;
    double want_tolerance;
  } cases[] = {
      {Vec2{3, 4}, -2, Vec2{0.6, 0.8}, 0},
      {Vec2{1e-10, 0}, kNaN, Vec2{0, 0}, 0},
      {Vec2{1e-13, 0}, 0.5, std::nullopt, 0.5},
      {Vec2{kNaN, 1}, std::numeric_limits<double>::infinity(), std::nullopt, 0},
      {std::nullopt, 0.25, std::nullopt, 0.25},
  };
  for (const auto& c : cases) {
    FitOptions o{KnotParam::Uniform, c.tangent, c.tangent, c.tolerance};
    const FitOptions s = o.sanitized();
    EXPECT_EQ(s.start_tangent, c.want_tangent);
    EXPECT_EQ(s.end_tangent, c.want_tangent);
    EXPECT_EQ(s.tolerance, c.want_tolerance);
    EXPECT_EQ(s.knots, KnotParam::Uniform);
  }
}

// [SECTION] Fitting

bool passes_through(const Spline& s, std::span<const Vec2> pts, double tol) {
  // Distances are taken to the sampled vertices, not to the segments between them. tol therefore
  // has to cover about half the spacing of the samples as well as the error of the curve.
  const auto poly = s.tessellate(0);
  for (const Vec2& p : pts) {
    double best = 1e300;
    for (const Vec2& q : poly) best = std::min(best, q.dist(p));
    if (best > tol) return false;
  }
  return true;
}

TEST(SplineFit, OpenInterpolation) {
  const std::vector<Vec2> three{{0, 0}, {1, 1}, {2, 0}};
  const Spline s = Spline::fit_with(three, false, {});
  EXPECT_EQ(s.degree, 2u);
  EXPECT_EQ(s.knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  const auto u = spline_fit::params(three, 3, KnotParam::Chord, false);
  for (std::size_t i = 0; i < 3; ++i) expect_near(s.eval(u[i]), three[i], 1e-12);
  EXPECT_EQ(s.fit, three);
  EXPECT_FALSE(s.closed);

  // Each end tangent adds one control point, giving 3 + 2 = 5 and room for degree 3. The tangents
  // come in with lengths 2 and 1, but only their directions count, so the stored start tangent is
  // (0, 1). The curve must still meet the points at the same parameters u as before.
  const Spline t = Spline::fit_with(three, false, {KnotParam::Chord, Vec2{0, 2}, Vec2{0, -1}, 0});
  EXPECT_EQ(t.degree, 3u);
  EXPECT_EQ(t.control.size(), 5u);
  expect_near(t.unit_tangent(0), {0, 1}, 1e-12);
  expect_near(t.unit_tangent(1), {0, -1}, 1e-12);
  EXPECT_EQ(t.fit_opts.start_tangent, (Vec2{0, 1}));
  for (std::size_t i = 0; i < 3; ++i) expect_near(t.eval(u[i]), three[i], 1e-12);
}

TEST(SplineFit, TwoPoints) {
  const std::vector<Vec2> two{{0, 0}, {4, 0}};
  // Two points without tangents make a straight line whose control points are the points
  // themselves. One tangent adds a third control point and raises the degree to 2.
  const Spline line = Spline::fit_with(two, false, {});
  EXPECT_EQ(line.degree, 1u);
  EXPECT_EQ(line.control, two);
  EXPECT_EQ(line.fit, two);
  const Spline curved = Spline::fit_with(two, false, {KnotParam::Chord, Vec2{0, 1}, std::nullopt, 0});
  EXPECT_EQ(curved.degree, 2u);
  expect_near(curved.unit_tangent(0), {0, 1}, 1e-12);
  expect_near(curved.eval(1), {4, 0}, 1e-12);
}

TEST(SplineFit, CornerAtDoubledPoint) {
  const std::vector<Vec2> pts{{0, 0}, {1, 0}, {1, 0}, {2, 1}};
  const Spline s = Spline::fit_with(pts, false, {});
  EXPECT_EQ(s.degree, 3u);
  EXPECT_EQ(s.control.size(), 7u);
  // The chords are 1, 0 and the square root of 2, so the corner lies at k, about 0.414. A knot
  // repeated three times in a cubic leaves the curve continuous there but frees its direction. Two
  // cubic pieces of four control points share the corner, hence 4 + 4 - 1 = 7.
  const double k = 1 / (1 + std::sqrt(2.0));
  expect_knots(s.knots, {0, 0, 0, 0, k, k, k, 1, 1, 1, 1}, 1e-15);
  EXPECT_EQ(s.fit, pts);
  expect_near(s.eval(k), {1, 0}, 1e-15);
  expect_near(s.eval(1), {2, 1}, 1e-15);
}

TEST(SplineFit, ClosedSquareIsPeriodic) {
  // Four equal sides put the points at steps of 0.25. The periodic cubic has 4 + 3 = 7 control
  // points, and the last three repeat the first three exactly so that the curve closes smoothly.
  const std::vector<Vec2> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Spline s = Spline::fit_with(sq, true, {KnotParam::Chord, Vec2{1, 0}, std::nullopt, 0});
  EXPECT_EQ(s.degree, 3u);
  EXPECT_EQ(s.knots, (std::vector<double>{-0.75, -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}));
  ASSERT_EQ(s.control.size(), 7u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.control[i + 4], s.control[i]);
  EXPECT_EQ(s.domain(), (std::pair<double, double>{0, 1}));
  for (std::size_t i = 0; i < 4; ++i) expect_near(s.eval(0.25 * static_cast<double>(i)), sq[i], 1e-12);
  expect_near(s.eval(1), sq[0], 1e-12);
  EXPECT_EQ(s.fit, sq);
  EXPECT_TRUE(s.closed);
  EXPECT_FALSE(s.fit_opts.start_tangent);  // a closed fit keeps no tangents
  std::vector<Vec2> again = sq;
  // A closing copy of the first point must make no difference: the two fits compare equal as whole
  // records.
  again.push_back(sq[0]);
  EXPECT_EQ(Spline::fit_with(again, true, {}), Spline::fit_with(sq, true, {}));
}

TEST(SplineFit, ClosedWithDoubledFirstCorner) {
  const std::vector<Vec2> pts{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Spline s = Spline::fit_with(pts, true, {});
  EXPECT_EQ(s.degree, 3u);
  // The corner sits on the seam, so the loop is fitted as a clamped curve through five points,
  // from (0, 0) round to (0, 0). The periodic form would have 4 + 3 = 7 control points and would
  // round the corner off.
  EXPECT_EQ(s.control.size(), 5u);
  EXPECT_EQ(s.control.front(), (Vec2{0, 0}));
  EXPECT_EQ(s.control.back(), (Vec2{0, 0}));
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.fit, pts);
  EXPECT_TRUE(passes_through(s, pts, 1e-3));
}

TEST(SplineFit, SmallAndEmptyInputs) {
  const std::vector<Vec2> two{{0, 0}, {2, 0}};
  // Two points still give a closed curve, though not a periodic cubic: it has degree 2, and the
  // end of its domain comes back to the first point.
  const Spline c2 = Spline::fit_with(two, true, {});
  EXPECT_TRUE(c2.closed);
  EXPECT_EQ(c2.fit, two);
  EXPECT_EQ(c2.degree, 2u);
  expect_near(c2.eval(c2.domain().second), {0, 0}, 1e-12);
  for (bool closed : {false, true}) {
    // With no points the record still has a degree and four knots, so domain() stays [0, 1] and
    // evaluation returns the origin instead of indexing an empty list.
    const Spline e = Spline::fit_with({}, closed, {});
    EXPECT_EQ(e.degree, 1u);
    EXPECT_EQ(e.knots, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_TRUE(e.control.empty());
    EXPECT_EQ(e.eval(0.5), (Vec2{0, 0}));
  }
  const std::vector<Vec2> same(6, Vec2{3, 3});
  const Spline one = Spline::fit_with(same, false, {});
  EXPECT_EQ(one.eval(0.5), (Vec2{3, 3}));
  EXPECT_EQ(one.fit, same);
}

// n must be at least 2. The division by n - 1 puts the last point at the full half turn, and for n
// = 1 it would be 0/0.
std::vector<Vec2> half_circle(std::size_t n) {
  std::vector<Vec2> pts;
  for (std::size_t i = 0; i < n; ++i) pts.push_back(Vec2::polar(kPi * static_cast<double>(i) / (n - 1)) * 10);
  return pts;
}

TEST(SplineFit, HalfCircleWithinTolerance) {
  const auto pts = half_circle(50);
  const Spline s = Spline::fit_with(pts, false, {KnotParam::Chord, std::nullopt, std::nullopt, 0.5});
  EXPECT_GE(s.control.size(), 4u);
  // Fewer than 50 control points show that least squares was used, since interpolation needs one
  // for each point. The two end points must still be met exactly.
  EXPECT_LE(s.control.size(), 49u);
  EXPECT_EQ(s.control.front(), pts.front());
  EXPECT_EQ(s.control.back(), pts.back());
  const auto u = spline_fit::params(pts, pts.size(), KnotParam::Chord, false);
  // Each point is compared with the curve at its own parameter. That distance is never less than
  // the distance to the nearest point of the curve, so the check is the stricter one.
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_LE(s.eval(u[i]).dist(pts[i]), 0.5);
  EXPECT_EQ(s.fit_opts.tolerance, 0.5);
  // Beyond 300 points it interpolates.
  const auto many = half_circle(301);
  EXPECT_EQ(Spline::fit_with(many, false, {KnotParam::Chord, std::nullopt, std::nullopt, 0.5}).control.size(), 301u);
  // With tangents the end control points are fixed along them.
  const Spline t = Spline::fit_with(pts, false, {KnotParam::Chord, Vec2{0, 1}, Vec2{0, -1}, 0.5});
  expect_near(t.unit_tangent(0), {0, 1}, 1e-12);
  expect_near(t.unit_tangent(1), {0, -1}, 1e-12);
}

TEST(SplineFit, BadTolerancesInterpolate) {
  const auto pts = half_circle(20);
  for (double tol : {-1.0, kNaN}) {
    const Spline s = Spline::fit_with(pts, false, {KnotParam::Chord, std::nullopt, std::nullopt, tol});
    EXPECT_EQ(s.control.size(), 20u);
    EXPECT_EQ(s.fit_opts.tolerance, 0.0);
  }
}

TEST(SplineFit, ClosedLeastSquares) {
  std::vector<Vec2> circle;
  for (int i = 0; i < 60; ++i) circle.push_back(Vec2::polar(kTau * i / 60) * 5);
  const Spline s = Spline::fit_with(circle, true, {KnotParam::Chord, std::nullopt, std::nullopt, 0.01});
  EXPECT_TRUE(s.closed);
  // Interpolating 60 points in a closed loop would take 60 + 3 control points. A smaller count
  // proves that a reduced fit met the tolerance, and the last three must still repeat the first
  // three.
  EXPECT_LT(s.control.size(), 60u + 3);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.control[s.control.size() - 3 + i], s.control[i]);
  // A closed parameter list has one more entry than there are points, the final 1 for the return.
  // The loop stops at 60 and leaves it out.
  const auto u = spline_fit::params(circle, 60, KnotParam::Chord, true);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_LE(s.eval(u[i]).dist(circle[i]), 0.01);
}

TEST(SplineFit, ManyPointsOpenAndClosed) {
  // The size matters: 4001 cubed is about 6.4e10, so the test stays quick only while the cost of a
  // fit grows much more slowly than the cube of the point count.
  std::vector<Vec2> helix;
  for (int i = 0; i <= 4000; ++i) helix.push_back(Vec2::polar(i * 0.01) * (1 + i * 0.001));
  const Spline open = Spline::fit_with(helix, false, {KnotParam::Uniform, std::nullopt, std::nullopt, 0});
  EXPECT_EQ(open.control.size(), 4001u);
  for (int i = 0; i <= 4000; i += 97) expect_near(open.eval(i / 4000.0), helix[i], 1e-9);
  EXPECT_EQ(open.infer_knot_param(), KnotParam::Uniform);
  std::vector<Vec2> ring;
  for (int i = 0; i < 4000; ++i) ring.push_back(Vec2::polar(kTau * i / 4000) * (3 + std::sin(i * 0.05)));
  const Spline closed = Spline::fit_with(ring, true, {});
  EXPECT_EQ(closed.control.size(), 4003u);
  const auto u = spline_fit::params(ring, 4000, KnotParam::Chord, true);
  for (int i = 0; i < 4000; i += 101) expect_near(closed.eval(u[i]), ring[i], 1e-9);
}

TEST(SplineFit, NoCornersBeyondTheCap) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 20001; ++i) pts.push_back({i * 0.01, std::sin(i * 0.01)});
  // One doubled point is enough to ask for a corner. At 20001 points kinked_fit returns nothing,
  // and fit_with interpolates the 20000 distinct points smoothly while fit keeps all 20001. After
  // pop_back the list has 20000 points, and the corner is made again.
  pts[5000 + 1] = pts[5000];
  EXPECT_FALSE(spline_fit::kinked_fit(pts, false, {}));
  const Spline s = Spline::fit_with(pts, false, {});
  EXPECT_EQ(s.control.size(), 20000u);  // the duplicate removed, no corner
  EXPECT_EQ(s.fit.size(), 20001u);
  pts.pop_back();
  EXPECT_TRUE(spline_fit::kinked_fit(pts, false, {}));
}

TEST(SplineFit, NonFinitePointsFallBack) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Vec2> pts = half_circle(12);
  pts[4] = {kNaN, 1};
  pts[7] = {inf, -inf};
  for (bool closed : {false, true}) {
    for (double tol : {0.0, 0.1}) {
      // No shape is promised for such input. The checks ask only that the closed flag and all 12
      // given points survive, and that sampling and inference return.
      const Spline s = Spline::fit_with(pts, closed, {KnotParam::SqrtChord, Vec2{1, 0}, Vec2{kNaN, 0}, tol});
      EXPECT_EQ(s.closed, closed);
      EXPECT_EQ(s.fit.size(), 12u);
      (void)s.tessellate(0.01);
      (void)s.infer_knot_param();
    }
  }
  // Corners among non-finite points.
  pts[2] = pts[1];
  (void)Spline::fit_with(pts, false, {});
  (void)Spline::fit_with(pts, true, {});
}

TEST(SplineFit, InferKnotParam) {
  // Uniform parameters are 0, 0.25, 0.5, 0.75 and 1, which puts the only inner knot at 0.5. By
  // chord length they would be 0, 0.1, 0.3, 0.4 and 1, so the uneven spacing keeps the kinds
  // apart.
  const std::vector<Vec2> pts{{0, 0}, {1, 0}, {3, 0}, {4, 0}, {10, 0}};
  const Spline u = Spline::fit_with(pts, false, {KnotParam::Uniform, std::nullopt, std::nullopt, 0});
  EXPECT_EQ(u.knots[4], 0.5);
  EXPECT_EQ(u.infer_knot_param(), KnotParam::Uniform);
  const std::vector<Vec2> wiggle{{0, 0}, {1, 2}, {5, 3}, {6, -1}, {9, 0}, {10, 4}};
  for (KnotParam kind : {KnotParam::Chord, KnotParam::SqrtChord, KnotParam::Uniform}) {
    for (bool closed : {false, true}) {
      Spline s = Spline::fit_with(wiggle, closed, {kind, std::nullopt, std::nullopt, 0});
      // The recorded kind is overwritten so that the answer has to come from the knots and not
      // from the stored options.
      s.fit_opts.knots = KnotParam::Chord;
      EXPECT_EQ(s.infer_knot_param(), kind) << closed;
    }
  }
  // Two points give the knots 0, 0, 1, 1 under any kind, so the knots decide nothing and the
  // recorded kind is returned.
  Spline two = Spline::fit_with(std::vector<Vec2>{{0, 0}, {1, 1}}, false, {KnotParam::SqrtChord, {}, {}, 0});
  EXPECT_EQ(two.infer_knot_param(), KnotParam::SqrtChord);
  Spline odd = u;
  odd.fit_opts.knots = KnotParam::Uniform;
  // These knots match none of the kinds. The result is then Chord, not the recorded Uniform. The
  // extra control point keeps the counts consistent: 6 + 3 + 1 = 10 knots.
  odd.knots = {0, 0, 0, 0, 0.123, 0.77, 1, 1, 1, 1};
  odd.control.push_back({11, 0});
  EXPECT_EQ(odd.infer_knot_param(), KnotParam::Chord);
  odd.knots[4] = kNaN;
  EXPECT_EQ(odd.infer_knot_param(), KnotParam::Chord);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
