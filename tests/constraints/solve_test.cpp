// Build and solve: components, convergence of each constraint kind, limits,
// conflicts, held and adjusted objects, and the write-back of solved values.
#include "constraints/solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "constraints/curves.hpp"
#include "constraints/queries.hpp"
#include "fixture.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;
using geom::kPi;

// Drops z so that the checks can use the planar operations of Vec2, such as cross, unit, dist and
// mirror.
Vec2 xy(const Vec3& v) { return {v.x, v.y}; }

// With no constraints the solve succeeds and reports nothing moved or skipped. Comparing the model
// pointer with that of a copy taken beforehand is stricter than comparing contents: it shows that
// the drawing still holds the very same store and was not given a new, equal one.
TEST(Solve, DrawingWithoutConstraintsIsUntouched) {
  Fixture f;
  f.line(0, 0, 1, 1);
  const doc::Drawing before = f.d;
  const auto r = solve(f.d, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->moved.empty());
  EXPECT_TRUE(r->skipped.empty());
  EXPECT_EQ(f.d.model.ptr(), before.model.ptr());
}

// Each case sets up a small drawing, solves it and checks the result.
TEST(Solve, KindsConverge) {
  struct Case {
    const char* what;
    void (*setup)(Fixture&);
    void (*check)(const Fixture&);
  };
  // The cases are captureless lambdas stored as plain function pointers, so they cannot capture
  // locals; static handles are reachable without a capture. Each setup overwrites them, so a check
  // must run before the next setup.
  static Handle h1, h2, h3;
  const Case cases[] = {
      {"horizontal",
       [](Fixture& f) {
         h1 = f.line(0, 0, 4, 1);
         f.put(Tag::Horizontal, {whole(h1)});
       },
       [](const Fixture& f) { EXPECT_NEAR(f.line_of(h1).a.y, f.line_of(h1).b.y, 1e-9); }},
      {"parallel",
       [](Fixture& f) {
         h1 = f.line(0, 0, 4, 0);
         h2 = f.line(0, 2, 4, 3);
         f.put(Tag::Parallel, {whole(h1), whole(h2)});
       },
       [](const Fixture& f) {
         const Vec2 u = xy(f.line_of(h1).b - f.line_of(h1).a), v = xy(f.line_of(h2).b - f.line_of(h2).a);
         // The cross product of two unit vectors is the sine of the angle between them, so the
         // tolerance does not depend on the lengths. Lines pointing in opposite directions pass
         // too.
         EXPECT_NEAR(u.unit().cross(v.unit()), 0, 1e-9);
       }},
      {"tangent line and circle",
       [](Fixture& f) {
         h1 = f.line(0, 0, 10, 0);
         // The centre starts 3 above the line with radius 2, which leaves a gap of 1 to close.
         h2 = f.circle(5, 3, 2);
         f.put(Tag::Tangent, {whole(h1), whole(h2)});
       },
       [](const Fixture& f) {
         const auto& l = f.line_of(h1);
         const auto& c = f.circle_of(h2);
         const Vec2 u = xy(l.b - l.a).unit();
         // The cross product gives the signed distance of the centre from the line, positive on
         // the left of a to b. Comparing it with plus the radius therefore also fails if the
         // circle has jumped to the other side.
         EXPECT_NEAR(u.cross(xy(c.center - l.a)), c.radius, 1e-8);  // touching, circle still above
       }},
      {"coincident ends",
       [](Fixture& f) {
         h1 = f.line(0, 0, 4, 0);
         h2 = f.line(4.5, 0.5, 8, 3);
         f.put(Tag::Coincident, {end(h1), start(h2)});
       },
       [](const Fixture& f) { EXPECT_NEAR(xy(f.line_of(h1).b).dist(xy(f.line_of(h2).a)), 0, 1e-9); }},
      {"concentric",
       [](Fixture& f) {
         h1 = f.circle(0, 0, 2);
         // Mixes an arc with a circle, so the constraint has to work on the centre that both kinds
         // have. The radii, 4 and 2, are free to stay different.
         h2 = f.arc(1, 1, 4, 0, 1);
         f.put(Tag::Concentric, {whole(h1), whole(h2)});
       },
       [](const Fixture& f) { EXPECT_NEAR(xy(f.circle_of(h1).center).dist(xy(f.arc_of(h2).center)), 0, 1e-9); }},
      {"equal",
       [](Fixture& f) {
         h1 = f.circle(0, 0, 2);
         h2 = f.circle(10, 0, 3);
         f.put(Tag::Equal, {whole(h1), whole(h2)});
       },
       [](const Fixture& f) { EXPECT_NEAR(f.circle_of(h1).radius, f.circle_of(h2).radius, 1e-9); }},
      {"symmetric",
       [](Fixture& f) {
         // Mirrored in the vertical axis x = 0, the first point lands on (2, 1), while the second
         // is at (3, 2). The check repeats that mirroring with the solved axis, because the axis
         // line may move as well.
         h1 = f.point(-2, 1);
         h2 = f.point(3, 2);
         h3 = f.line(0, -5, 0, 5);
         f.put(Tag::Symmetric, {whole(h1), whole(h2), whole(h3)});
       },
       [](const Fixture& f) {
         const Vec2 a = xy(f.point_of(h1).p), b = xy(f.point_of(h2).p);
         const auto& ax = f.line_of(h3);
         EXPECT_NEAR(Vec2::mirror(a, xy(ax.a), xy(ax.b)).dist(b), 0, 1e-8);
       }},
      {"fix holds the fixed line",
       [](Fixture& f) {
         h1 = f.line(0, 0, 4, 0);
         h2 = f.line(5, 1, 8, 3);
         f.put(Tag::Fix, {whole(h1)});
         f.put(Tag::Coincident, {end(h1), start(h2)});
       },
       [](const Fixture& f) {
         // Exact comparison on purpose: fixed coordinates must come through a solve unchanged to
         // the last bit, so the whole gap from (5, 1) to (4, 0) is closed by the second line.
         EXPECT_EQ(f.line_of(h1).b.x, 4);
         EXPECT_EQ(f.line_of(h1).b.y, 0);
         EXPECT_NEAR(xy(f.line_of(h2).a).dist({4, 0}), 0, 1e-9);
       }},
      {"dimensional with expressions",
       [](Fixture& f) {
         h1 = f.line(0, 0, 4, 0);
         h2 = f.circle(0, 5, 1);
         f.d.parametric.mut().parameters.push_back({"w", "3", ""});
         // The expressions form a chain: w is 3, so d1 is 3 * 2 + 1 = 7, and rad1 is d1 / 2 = 3.5.
         // The second one refers to another constraint by its name, not to a parameter of the
         // drawing.
         f.put(dist(), {whole(h1)}, "d1", "w * 2 + 1");
         f.put(Tag::Radius, {whole(h2)}, "rad1", "d1 / 2");
       },
       [](const Fixture& f) {
         EXPECT_NEAR(xy(f.line_of(h1).b).dist(xy(f.line_of(h1).a)), 7, 1e-8);
         EXPECT_NEAR(f.circle_of(h2).radius, 3.5, 1e-8);
       }},
      {"tangent ellipses through a contact point",
       [](Fixture& f) {
         // The first ellipse reaches x = 3 and the second, with a half width of 2 * 0.5 = 1 about
         // x = 5, begins at x = 4, so they start apart. The check of this case is empty because
         // the tangency is covered by the all_satisfied call after the solve.
         h1 = f.ellipse(0, 0, 3, 0, 0.5);
         h2 = f.ellipse(5, 1, 0, 2, 0.5);
         f.put(Tag::Tangent, {whole(h1), whole(h2)});
       },
       [](const Fixture&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    c.setup(f);
    // Guards the case itself: if the setup already met its constraints, the checks below would
    // pass without any solving.
    EXPECT_FALSE(all_satisfied(f.d));
    const auto r = solve(f.d, {});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_FALSE(r->moved.empty());
    EXPECT_TRUE(r->skipped.empty());
    c.check(f);
    // Asks the query side as well, so the solver and all_satisfied have to agree on what counts as
    // met, whatever tolerance the case's own check used.
    EXPECT_TRUE(all_satisfied(f.d));
  }
}

// Looks at the built system without solving it. Two ellipses share no simple closed tangency
// formula, so the constraint brings its own contact point as extra unknowns and ties both curves
// to it.
TEST(Solve, ContactAddsTwoUnknownsAndThreeRows) {
  Fixture f;
  const Handle a = f.ellipse(0, 0, 3, 0, 0.5);
  const Handle b = f.ellipse(5, 1, 0, 2, 0.5);
  f.put(Tag::Tangent, {whole(a), whole(b)});
  const auto c = build(f.d, *f.d.constraints, {});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->comps.size(), 1u);
  const Comp& comp = c->comps[0];
  // Ten unknowns belong to the two full ellipses, five each: centre, major axis and ratio. The
  // contact point follows at 10 and 11, which is why extra_at is 10.
  EXPECT_EQ(comp.model.x.size(), 12u);
  EXPECT_EQ(comp.builts[0].rows, 3u);
  EXPECT_EQ(comp.builts[0].extra_at, 10u);
  // The contact point belongs to no drawn object, so its weight is tiny beside the 10000 that a
  // held unknown gets in ComponentsAndWeights; it can shift at almost no cost.
  EXPECT_EQ(comp.weights[10], 0.001);
  EXPECT_EQ(comp.weights[11], 0.001);
}

// Constraints that share an object, directly or through others, form one component. Here 1 and 3
// share the two points, and 2 joins the arc and the line, so three constraints give two
// components.
TEST(Solve, ComponentsAndWeights) {
  Fixture f;
  const Handle a = f.line(0, 0, 1, 0);
  const Handle b = f.arc(0, 0, 3, 0, 1);
  const Handle c = f.point(5, 5);
  const Handle d = f.point(6, 6);
  f.put(Tag::Horizontal, {whole(c), whole(d)});
  f.put(Tag::Concentric, {whole(b), start(a)});
  f.put(Tag::Vertical, {whole(d), whole(c)});
  SolveOptions o;
  // The arc b is put in both lists to find out which of them decides its weight.
  o.hold = {a, b};
  o.adjust = {b};
  const auto r = build(f.d, *f.d.constraints, o);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->comps.size(), 2u);
  EXPECT_EQ(r->comps[0].builts.size(), 2u);
  // Components come in the order of their first constraint, and the constraints inside keep their
  // drawing order, so the second entry of the first component is the Vertical with id 3.
  EXPECT_EQ(r->comps[0].builts[1].id, 3u);
  const Comp& arc = r->comps[1];
  // The arc takes the first slot because the Concentric names it first, although the line was
  // added to the drawing earlier. The weight indexes below depend on this.
  EXPECT_EQ(arc.model.slots[0].handle, b);
  // Held wins over adjusted; angles are scaled by r².
  EXPECT_EQ(arc.weights[0], 10000);
  // Index 3 is the arc's start angle. With radius 3 its weight is 10000 * 3² = 90000, so turning
  // the angle costs as much as moving the arc's end by the same length.
  EXPECT_EQ(arc.weights[3], 90000);
  EXPECT_DOUBLE_EQ(arc.tol, 3e-9);
}

// The drawing splits into two components: the line with its Horizontal, which could be solved, and
// the points with two contradicting distances. The write-back is all or nothing, so the failure of
// the second must also keep the first out of the drawing.
TEST(Solve, ConflictInOneComponentWritesNothing) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 1);
  const Handle p = f.point(0, 0);
  const Handle q = f.point(3, 0);
  f.put(Tag::Horizontal, {whole(a)});
  const auto d1 = f.put(dist(), {whole(p), whole(q)}, "d1", "5");
  const auto d2 = f.put(dist(), {whole(p), whole(q)}, "d2", "7");
  const Handle r0 = f.point(0, 9);
  // Puts a third constraint into the conflicting component. It can be met together with either
  // distance, so it must not appear among the blamed ids.
  f.put(Tag::Horizontal, {whole(p), whole(r0)});
  const doc::Drawing before = f.d;
  const auto r = solve(f.d, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), SolveError::Kind::Conflict);
  EXPECT_EQ(r.error().ids(), (std::vector<std::uint32_t>{d1, d2}));
  EXPECT_EQ(r.error().display(), "constraints conflict: #2, #3");
  EXPECT_EQ(f.d.model.ptr(), before.model.ptr());
  // The line still rises from 0 to 1, so even the result of the solvable component was not
  // written.
  EXPECT_EQ(f.line_of(a).b.y, 1);
}

// A constraint that has lost an object does not fail the solve. It is reported in skipped with its
// id and a reason, and the remaining constraints are solved as usual.
TEST(Solve, ErasedObjectIsSkipped) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 1);
  const Handle gone = f.line(0, 0, 1, 1);
  f.put(Tag::Parallel, {whole(a), whole(gone)});
  const auto h = f.put(Tag::Horizontal, {whole(a)});
  (void)f.d.remove_entity(gone);
  const auto r = solve(f.d, {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->skipped.size(), 1u);
  EXPECT_EQ(r->skipped[0].first, 1u);
  // An erased object is reported in the same words as one of the wrong kind: it simply does not
  // count as a line.
  EXPECT_EQ(r->skipped[0].second, "Parallel needs two lines");
  EXPECT_EQ(r->moved, std::vector<Handle>{a});
  EXPECT_NE(h, 0u);
}

// Constraints past the first 5000 are ignored without an error. The first 5000 are already met and
// the 5001st is not, so any movement of the last line would show that the cap was missed. The 5000
// lines share no object, so they also show that the size limits tested below apply to single
// components and not to the whole drawing.
TEST(Solve, OnlyTheFirst5000Constraints) {
  Fixture f;
  for (int i = 0; i < 5000; ++i) f.put(Tag::Horizontal, {whole(f.line(0, i, 1, i))});
  const Handle a = f.line(0, 0, 3, 3);
  f.put(Tag::Horizontal, {whole(a)});
  EXPECT_EQ(solvable(f.d).size(), 5000u);
  const auto r = solve(f.d, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->moved.empty());
  EXPECT_EQ(f.line_of(a).b.y, 3);
}

TEST(Solve, SizeLimits) {
  // 401 points at one place: coincidences between neighbours give 2 rows each.
  auto chain = [](Fixture& f, int constraints, int fixes) {
    std::vector<Handle> pts;
    // A chain of n links needs n + 1 points, hence the inclusive bound: 400 constraints make 401
    // points and 802 unknowns.
    for (int i = 0; i <= constraints; ++i) pts.push_back(f.point(1, 1));
    for (int i = 0; i < constraints; ++i) f.put(Tag::Coincident, {whole(pts[i]), whole(pts[i + 1])});
    for (int i = 0; i < fixes; ++i) f.put(Tag::Fix, {whole(pts[i])});
  };
  struct Case {
    int constraints;
    int fixes;
    bool too_large;
  };
  // 401 constraints: 802 rows. 400 with 88 fixed points: 800 rows and 626
  // free unknowns (800² × 626 > 4e8); 89 fixed points leave 624.
  for (const Case c : {Case{401, 0, true}, Case{400, 88, true}, Case{400, 89, false}}) {
    SCOPED_TRACE(c.fixes);
    Fixture f;
    chain(f, c.constraints, c.fixes);
    const auto r = solve(f.d, {});
    EXPECT_EQ(!r && r.error().kind() == SolveError::Kind::TooLarge, c.too_large);
    if (!r) {
      EXPECT_EQ(r.error().display(), "constraint system too large to solve");
    }
  }
}

// An expression that cannot be evaluated fails the whole solve, and the message has to lead the
// user to the constraint. One without a name is called by its id, so the empty name gives `#1`.
TEST(Solve, ExpressionErrorsName) {
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case c : {Case{"d1", "parameter `d1`: unknown parameter `nobody`"},
                       Case{"", "parameter `#1`: unknown parameter `nobody`"}}) {
    Fixture f;
    const Handle a = f.line(0, 0, 1, 0);
    f.put(dist(), {whole(a)}, c.name, "nobody + 1");
    const auto r = solve(f.d, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.text);
  }
}

// A held object (the one a command just moved) stays exactly where it was
// put when the others can follow; only when they cannot does it give way.
TEST(Solve, HeldObjectStaysExactlyWhenTheOthersCanFollow) {
  Fixture f;
  const Handle a = f.line(100, 0, 110, 0);  // moved by 100 from (0, 0)-(10, 0)
  const Handle b = f.line(10, 0, 10, 10);
  f.put(Tag::Horizontal, {whole(a)});
  f.put(Tag::Vertical, {whole(b)});
  // Joins the end of a at (110, 0) to the start of b at (10, 0). The Vertical forces both ends of
  // b to travel the full 100, which the last two position checks confirm.
  f.put(Tag::Coincident, {end(a), start(b)});
  SolveOptions o;
  o.hold = {a};
  ASSERT_TRUE(solve(f.d, o));
  const doc::Line& la = f.line_of(a);
  // The tolerances are relative to the size of the coordinates: 1e-9 * 110 for positions and 1e-9
  // * 10 for the length. A soft pull towards the old place, as the 1e-5 in the next test allows,
  // would not be enough here.
  EXPECT_NEAR(la.a.x, 100, 1e-9 * 110);
  EXPECT_NEAR(la.b.x, 110, 1e-9 * 110);
  EXPECT_NEAR(la.b.x - la.a.x, 10, 1e-9 * 10);
  EXPECT_NEAR(f.line_of(b).a.x, 110, 1e-9 * 110);
  EXPECT_NEAR(f.line_of(b).b.x, 110, 1e-9 * 110);
  EXPECT_TRUE(all_satisfied(f.d));
  // Held but fixed in length by a constraint it breaks: it gives way.
  Fixture g;
  const Handle c = g.line(0, 0, 10, 0);
  // The line is 10 long and the dimension asks for 20. No other object takes part, so the held
  // line itself has to change for the constraint to be met.
  g.put(dist(), {whole(c)}, "d1", "20");
  o.hold = {c};
  ASSERT_TRUE(solve(g.d, o));
  EXPECT_NEAR(g.line_of(c).b.x - g.line_of(c).a.x, 20, 1e-8);
}

// Holding one object and adjusting the other decides who closes the gap between (4, 0) and (5, 1).
// The held end is allowed a drift of 1e-5, but the two ends must still meet within 1e-9:
// constraints are met far more tightly than positions are kept.
TEST(Solve, HeldObjectStaysAdjustedOneMoves) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  const Handle b = f.line(5, 1, 9, 1);
  f.put(Tag::Coincident, {end(a), start(b)});
  SolveOptions o;
  o.hold = {a};
  o.adjust = {b};
  ASSERT_TRUE(solve(f.d, o));
  EXPECT_NEAR(f.line_of(a).b.x, 4, 1e-5);
  EXPECT_NEAR(f.line_of(a).b.y, 0, 1e-5);
  EXPECT_NEAR(f.line_of(b).a.x, f.line_of(a).b.x, 1e-9);
  // Satisfied now: a second solve moves nothing.
  const doc::Drawing solved = f.d;
  const auto again = solve(f.d, o);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->moved.empty());
  EXPECT_EQ(f.d.model.ptr(), solved.model.ptr());
}

// A constraint is blamed when leaving it out lets the others converge. The first drawing needs all
// three for its contradiction; the second contains a bystander.
TEST(Solve, ConflictBlamesOnlyTheContradictingPair) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 1);
  const Handle b = f.line(0, 3, 4, 5);
  f.put(Tag::Parallel, {whole(a), whole(b)});
  f.put(Tag::Horizontal, {whole(a)});
  f.put(Tag::Vertical, {whole(b)});
  const auto r = solve(f.d, {});
  ASSERT_FALSE(r);
  // Dropping any one of the three lets the rest converge.
  EXPECT_EQ(r.error().ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  Fixture g;
  const Handle p = g.point(0, 0);
  const Handle q = g.point(3, 1);
  // Leaving this one out does not help, because the two horizontal distances of 2 and 4 still
  // contradict each other. It is therefore not blamed, and only ids 2 and 3 are reported.
  g.put(Tag::Horizontal, {whole(p), whole(q)});
  g.put(dist(DistAxis::Horizontal), {whole(p), whole(q)}, "d1", "2");
  g.put(dist(DistAxis::Horizontal), {whole(p), whole(q)}, "d2", "4");
  const auto r2 = solve(g.d, {});
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().ids(), (std::vector<std::uint32_t>{2, 3}));
}

// [SECTION] Write-back

struct WriteBack : ::testing::Test {
  Fixture f;
  // Writes x (the model's own vector with some entries changed) back.
  std::vector<Handle> write(Handle h, const std::vector<std::pair<std::size_t, double>>& changes) {
    const Handle hs[] = {h};
    const Model m = Model::build(f.d, hs);
    std::vector<double> x = m.x;
    for (const auto& [i, v] : changes) x[i] = v;
    return m.write_back(f.d, x);
  }
};

// A negative radius describes the same points as the positive one with both angles turned by half
// a circle. Dropping only the sign would move the arc to the opposite side of its centre.
TEST_F(WriteBack, NegativeArcRadiusKeepsTheArcWhereItWasSolved) {
  const Handle a = f.arc(1, 1, 2, 0, kPi / 2);
  // Solved radius -3: the solved points lie on the far side of the centre.
  const Vec2 solved_start = Vec2{1, 1} + Vec2::polar(0) * -3.0;
  const Vec2 solved_end = Vec2{1, 1} + Vec2::polar(kPi / 2) * -3.0;
  EXPECT_EQ(write(a, {{2, -3}}), std::vector<Handle>{a});
  const auto& arc = f.arc_of(a);
  EXPECT_EQ(arc.radius, 3);
  EXPECT_NEAR(arc.start, kPi, 1e-15);
  EXPECT_NEAR(arc.end, 3 * kPi / 2, 1e-15);
  EXPECT_NEAR((Vec2{1, 1} + Vec2::polar(arc.start) * arc.radius).dist(solved_start), 0, 1e-12);
  EXPECT_NEAR((Vec2{1, 1} + Vec2::polar(arc.end) * arc.radius).dist(solved_end), 0, 1e-12);
}

TEST_F(WriteBack, CircleAndArcValues) {
  const Handle c = f.circle(0, 0, 1);
  write(c, {{2, -3}});
  EXPECT_EQ(f.circle_of(c).radius, 3);
  // A zero radius is raised to 1e-12, so a collapsed circle stays a circle with a positive radius.
  write(c, {{2, 0}});
  EXPECT_EQ(f.circle_of(c).radius, 1e-12);
  const Handle a = f.arc(0, 0, 1, 0, 1);
  // Only the start changes; -π/2 is stored as the equal angle 3π/2, because angles are brought
  // into one positive turn.
  write(a, {{3, -kPi / 2}});
  EXPECT_DOUBLE_EQ(f.arc_of(a).start, 3 * kPi / 2);
}

// With ratio 2 the minor axis (0, 2) is longer than the major (1, 0). The write-back makes it the
// major axis and stores 1/2 as the ratio. Parameters are counted from the major axis, so both of
// them drop by a quarter turn.
TEST_F(WriteBack, EllipseRatioAboveOneSwapsAxes) {
  const Handle e = f.ellipse(0, 0, 1, 0, 0.5, 1, 2);
  // The point at parameter 1.5, the middle of the range 1 to 2, computed with the solved axes (1,
  // 0) and (0, 2).
  const std::vector<Vec2> before{Vec2{0, 0} + Vec2{1, 0} * std::cos(1.5) + Vec2{0, 2} * std::sin(1.5)};
  write(e, {{4, 2}, {5, 1}, {6, 2}});
  const auto& el = f.ellipse_of(e);
  EXPECT_NEAR(el.major.x, 0, 1e-15);
  EXPECT_DOUBLE_EQ(el.major.y, 2);
  EXPECT_DOUBLE_EQ(el.ratio, 0.5);
  // 1 - π/2 is about -0.571 and is stored one turn higher, at about 5.712, while 2 - π/2, about
  // 0.429, is already positive. The start is therefore larger than the end, and the arc passes
  // through zero.
  EXPECT_NEAR(el.start, 1 - kPi / 2 + geom::kTau, 1e-12);
  EXPECT_NEAR(el.end, 2 - kPi / 2, 1e-12);
  // The same point at the middle parameter before and after.
  const Vec2 minor = Vec2{el.major.x, el.major.y}.perp() * el.ratio;
  const Vec2 after = Vec2{el.major.x, el.major.y} * std::cos(1.5 - kPi / 2) + minor * std::sin(1.5 - kPi / 2);
  EXPECT_NEAR(after.dist(before[0]), 0, 1e-12);
}

// A negative ratio flips the minor axis, which mirrors the arc. With a positive ratio the same
// points lie at the parameters -t, so the range 0.2 to 1.2 becomes -1.2 to -0.2 and the two ends
// change roles.
TEST_F(WriteBack, NegativeEllipseRatioKeepsTheArcInPlace) {
  const Handle e = f.ellipse(0, 0, 2, 0, 0.5, 0.2, 1.2);
  // Ratio -0.5: P(t) = (2 cos t, -sin t); the solved arc runs from t = 0.2 to 1.2.
  write(e, {{4, -0.5}});
  const auto& el = f.ellipse_of(e);
  EXPECT_DOUBLE_EQ(el.ratio, 0.5);
  // Samples both ends and the middle. An arc with its ends left unswapped would cover the rest of
  // the ellipse and miss the middle sample.
  for (const double t : {0.2, 0.7, 1.2}) {
    const Vec2 solved{2 * std::cos(t), -std::sin(t)};
    // The written arc holds that point within its parameter range.
    const double u = -t;
    const double from_start = geom::norm_angle(u - el.start);
    // Measures both the sample and the end from the start within one turn, so the comparison works
    // however the stored angles are wrapped. The 1e-12 lets a sample at the very end pass despite
    // rounding.
    EXPECT_LE(from_start, geom::norm_angle(el.end - el.start) + 1e-12);
    EXPECT_NEAR((Vec2{2 * std::cos(u), std::sin(u)}).dist(solved), 0, 1e-12);  // minor (0, 1)
  }
}

TEST_F(WriteBack, PolylineKeepsBulgesAndSkipsChangedVertexCounts) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0.5, 0, 0}, {{2, 0}, 0, 0, 0}};
  const Handle p = f.add(pl);
  // Index 2 is the x of the second vertex. Bulges are no unknowns of the model, so the write-back
  // has to keep those of the polyline as they are.
  write(p, {{2, 4}});
  const auto& now = *f.get(p).kind.get_if<doc::LwPolyline>();
  EXPECT_EQ(now.vertices[1].p.x, 4);
  EXPECT_EQ(now.vertices[0].bulge, 0.5);
  const Handle hs[] = {p};
  const Model m = Model::build(f.d, hs);
  // Adds a vertex after the model was built, so the model's vector, made for two vertices, no
  // longer fits the polyline.
  ASSERT_TRUE(f.d.modify_entity(p, [](doc::Entity& e) {
    e.kind.get_if<doc::LwPolyline>()->vertices.push_back({{9, 9}, 0, 0, 0});
  }));
  std::vector<double> x = m.x;
  x[0] = 7;
  // The handle is still reported because an entry of the vector differs, yet the polyline keeps
  // its points: vertex 0 stays at x = 0 and does not become 7.
  EXPECT_EQ(m.write_back(f.d, x), std::vector<Handle>{p});
  EXPECT_EQ(f.get(p).kind.get_if<doc::LwPolyline>()->vertices[0].p.x, 0);
}

TEST_F(WriteBack, NothingMovedOrNotFiniteWritesNothing) {
  const Handle l = f.line(1e6, 0, 2e6, 0);
  const auto store = f.d.model.ptr();
  // At 1e6 the relative limit of 1e-13 allows 1e-7, and the change is only 1e-8. Rounding noise of
  // this size must not produce a new store.
  EXPECT_TRUE(write(l, {{0, 1e6 + 1e-8}}).empty());  // within 1e-13 relative
  EXPECT_EQ(f.d.model.ptr(), store);
  // One NaN blocks the whole object: the valid 5 for the first coordinate is not written either,
  // so no half-updated line can result.
  EXPECT_TRUE(write(l, {{0, 5}, {1, std::numeric_limits<double>::quiet_NaN()}}).empty());
  EXPECT_EQ(f.line_of(l).a.x, 1e6);
}

TEST_F(WriteBack, SplinesAndBlockReferences) {
  const std::vector<Vec2> fit{{0, 0}, {2, 1}, {4, 0}, {6, 1}};
  geom::FitOptions loose;
  loose.tolerance = 0.5;
  // The fit with a tolerance of 0.5 ends up without fit points after the write, while the one made
  // with the default options is solved through its fit points, which are then kept.
  const Handle byctl = f.add(geom::Spline::fit_with(fit, false, loose));
  const Handle byfit = f.add(geom::Spline::fit_with(fit, false, geom::FitOptions{}));
  write(byctl, {{1, 0.5}});
  EXPECT_TRUE(f.get(byctl).kind.get_if<doc::Spline>()->fit.empty());
  // Index 7 is the y of the fourth fit point. The curve has to be fitted again after the change,
  // which the evaluation at the end of its domain proves.
  write(byfit, {{7, 3}});
  const auto& refit = *f.get(byfit).kind.get_if<doc::Spline>();
  ASSERT_EQ(refit.fit.size(), 4u);
  EXPECT_EQ(refit.fit[3].y, 3);
  EXPECT_NEAR(refit.eval(refit.domain().second).y, 3, 1e-9);
  doc::Insert ins;
  // No such block is added to the drawing; the write needs only the reference itself. Its unknowns
  // are x, y and rotation, so the scale must come through untouched.
  ins.block = "missing";
  ins.scale = {2, 3, 1};
  const Handle i = f.add(ins);
  write(i, {{0, 5}, {2, -kPi / 2}});
  const auto& now = *f.get(i).kind.get_if<doc::Insert>();
  EXPECT_EQ(now.insert.x, 5);
  EXPECT_DOUBLE_EQ(now.rotation, 3 * kPi / 2);
  EXPECT_EQ(now.scale.y, 3);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;

TEST(Solve, SplineEndsMeetLinesAndSplines) {
  Fixture f;
  // The spline ends 1.5 above the line and 0.5 away from the start of the other spline, in both x
  // and y. The same end takes part in both constraints, so they have to be met together.
  const Handle s = f.add(geom::Spline::from_control({{0, 5}, {2, 6}, {4, 4}, {6, 1.5}}, 3));
  const Handle l = f.line(0, 0, 10, 0);
  const Handle t = f.add(geom::Spline::from_control({{6.5, 1}, {8, -1}, {10, 0}, {12, 2}}, 3));
  f.put(Tag::Tangent, {whole(s), whole(l)});
  f.put(Tag::Smooth, {end(s), start(t)});
  const auto r = solve(f.d, {});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(all_satisfied(f.d));
  const auto& a = *f.get(s).kind.get_if<doc::Spline>();
  const auto& b = *f.get(t).kind.get_if<doc::Spline>();
  // The flag picks the end of the curve: true for the last point, false for the first. The result
  // may be empty, hence the assertion before it is used.
  const auto fa = curves::spline_end(a, true);
  const auto fb = curves::spline_end(b, false);
  ASSERT_TRUE(fa && fb);
  // Smooth is more than meeting: position, tangent direction and curvature have to agree. The
  // curvature gets the widest tolerance of the three.
  EXPECT_NEAR(fa->point.dist(fb->point), 0, 1e-7);
  EXPECT_NEAR(fa->tangent.cross(fb->tangent), 0, 1e-7);
  EXPECT_NEAR(fa->curvature, fb->curvature, 1e-6);
  // The end lies on the line and runs along it.
  const auto& line = f.line_of(l);
  const Vec2 u = (Vec2{line.b.x, line.b.y} - Vec2{line.a.x, line.a.y}).unit();
  EXPECT_NEAR(u.cross(fa->point - Vec2{line.a.x, line.a.y}), 0, 1e-7);
  EXPECT_NEAR(u.cross(fa->tangent), 0, 1e-7);
}

// A Fix locks unknowns instead of adding equations. The line takes indexes 0 to 3 and the circle 4
// to 6; fixing the line's start locks 0 and 1, fixing the centre locks 4 and 5, and 2, 3 and 6
// remain.
TEST(Solve, FreeLeavesOutLockedUnknowns) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 1);
  const Handle c = f.circle(0, 0, 1);
  f.put(Tag::Fix, {start(a)});
  f.put(Tag::Horizontal, {whole(a)});
  f.put(Tag::Fix, {center(c)});
  f.put(Tag::Coincident, {end(a), whole(c)});
  const auto b = build(f.d, *f.d.constraints, {});
  ASSERT_TRUE(b);
  ASSERT_EQ(b->comps.size(), 1u);
  EXPECT_EQ(b->comps[0].free(), (std::vector<std::size_t>{2, 3, 6}));
  // With the argument 0 the unknowns locked by the first Fix are free again, while the circle's
  // centre stays locked.
  EXPECT_EQ(b->comps[0].free(0), (std::vector<std::size_t>{0, 1, 2, 3, 6}));
  ASSERT_TRUE(solve(f.d, {}));
  EXPECT_EQ(f.line_of(a).a.x, 0);
  EXPECT_EQ(f.circle_of(c).center.x, 0);
  EXPECT_NEAR(f.line_of(a).b.y, 0, 1e-9);
  // The centre is at the origin and the line's end lies on y = 0, so being on the circle means
  // that the radius equals the end's x.
  EXPECT_NEAR(f.circle_of(c).radius, f.line_of(a).b.x, 1e-8);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
