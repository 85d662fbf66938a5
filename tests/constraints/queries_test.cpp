// Constraint insertion with its refusals, validation and purging,
// satisfaction, residuals and measured values.
#include "constraints/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "constraints/params.hpp"
#include "fixture.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;

Constraint make(ConstraintKind k, std::vector<GeomRef> refs, std::string name = {}, std::string expr = {}) {
  return Constraint{99, k, std::move(refs), std::move(name), std::move(expr)};
}

TEST(Add, IdsAreNeverReusedWhileALargerOneExists) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 1);
  const Handle b = f.line(0, 3, 4, 5);
  EXPECT_EQ(add(f.d, make(Tag::Horizontal, {whole(a)}), {}), 1u);
  EXPECT_EQ(add(f.d, make(Tag::Vertical, {whole(b)}), {}), 2u);
  f.d.constraints.mut().erase(f.d.constraints.mut().begin());
  EXPECT_EQ(add(f.d, make(Tag::Coincident, {start(a), start(b)}), {}), 3u);
  EXPECT_TRUE(all_satisfied(f.d));
  // With the largest id taken there is no larger one: the smallest free id keeps ids unique.
  f.d.constraints.mut().back().id = 4294967295u;
  EXPECT_EQ(add(f.d, make(Tag::Horizontal, {whole(a)}), {}), 1u);
}

TEST(Add, RefusalsLeaveTheDrawingUnchanged) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  const Handle p = f.point(0, 0);
  const Handle q = f.point(3, 0);
  const Handle t = f.add(doc::Text{});
  f.d.parametric.mut().parameters.push_back({"w", "2", ""});
  ASSERT_EQ(add(f.d, make(Tag::Horizontal, {whole(a)}), {}), 1u);
  ASSERT_EQ(add(f.d, make(dist(), {whole(p), whole(q)}, "d1", "3"), {}), 2u);
  ASSERT_EQ(add(f.d, make(Tag::Fix, {whole(p)}), {}), 3u);
  // A Horizontal line is not fixed as well: the lock would repeat it.
  EXPECT_EQ(add(f.d, make(Tag::Fix, {whole(a)}), {}).error().display(),
            "constraint would over-constrain the geometry (redundant with #1)");
  const doc::Drawing before = f.d;
  struct Case {
    const char* what;
    Constraint c;
    const char* text;
  };
  const Case cases[] = {
      {"repeated horizontal", make(Tag::Horizontal, {whole(a)}),
       "constraint would over-constrain the geometry (redundant with #1)"},
      {"second fix", make(Tag::Fix, {whole(p)}), "constraint would over-constrain the geometry (redundant with #2, #3)"},
      {"other distance", make(dist(), {whole(p), whole(q)}, "d2", "5"), "constraints conflict: #4, #2"},
      {"name of a parameter", make(dist(), {whole(p), whole(q)}, "w", "5"), "parameter name `w` is already used"},
      {"name of a constraint", make(dist(), {whole(p), whole(q)}, "d1", "5"), "parameter name `d1` is already used"},
      {"bad name", make(dist(), {whole(p), whole(q)}, "2x", "1"), "invalid parameter name `2x`"},
      {"text", make(Tag::Fix, {whole(t)}), "constraint 4: Text objects cannot be constrained"},
      {"missing", make(Tag::Fix, {whole(Handle{0x2F})}), "constraint 4: no such object 2F"},
      {"angle", make(Tag::Angular, {whole(a), whole(a)}, "", "200"), "constraint 4: angle out of range"},
      {"unknown name in value", make(Tag::Angular, {whole(a), whole(a)}, "", "zz"),
       "parameter `ang1`: unknown parameter `zz`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = add(f.d, c.c, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.text);
    EXPECT_EQ(f.d.constraints.ptr(), before.constraints.ptr());
    EXPECT_EQ(f.d.model.ptr(), before.model.ptr());
  }
}

// A constraint the others allow only by collapsing an object (a line held
// horizontal made vertical as well, a circle made tangent to itself in
// size) contradicts them: refused as a conflict, the drawing unchanged.
TEST(Add, AConstraintThatWouldCollapseAnObjectIsAConflict) {
  Fixture f;
  const Handle a = f.line(0, 0, 10, 0);
  const Handle b = f.poly({{0, 5}, {10, 5}, {10, 8}});
  ASSERT_EQ(add(f.d, make(Tag::Horizontal, {whole(a)}), {}), 1u);
  ASSERT_EQ(add(f.d, make(Tag::Horizontal, {GeomRef{b, Sub::segment(0)}}), {}), 2u);
  const doc::Drawing before = f.d;
  struct Case {
    const char* what;
    Constraint c;
    const char* text;
  };
  const Case cases[] = {
      {"vertical on a horizontal line", make(Tag::Vertical, {whole(a)}), "constraints conflict: #3, #1"},
      {"vertical on a horizontal segment", make(Tag::Vertical, {GeomRef{b, Sub::segment(0)}}),
       "constraints conflict: #3, #2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = add(f.d, c.c, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.text);
    EXPECT_EQ(f.d.constraints.ptr(), before.constraints.ptr());
    EXPECT_EQ(f.d.model.ptr(), before.model.ptr());
  }
  // A vertical segment next to the horizontal one is no contradiction.
  EXPECT_EQ(add(f.d, make(Tag::Vertical, {GeomRef{b, Sub::segment(1)}}), {}), 3u);
  // A free horizontal line made vertical turns and keeps its length.
  const Handle c = f.line(20, 0, 30, 0);
  ASSERT_EQ(add(f.d, make(Tag::Vertical, {whole(c)}), {}), 4u);
  const doc::Line& lc = f.line_of(c);
  EXPECT_NEAR(lc.b.x - lc.a.x, 0, 1e-7);
  EXPECT_NEAR(std::hypot(lc.b.x - lc.a.x, lc.b.y - lc.a.y), 10, 1e-6);
}

TEST(Add, DimensionalGetsNameAndMeasuredValue) {
  Fixture f;
  const Handle a = f.arc(0, 0, 12.5, 0, 1);
  const Handle l = f.line(0, 20, 4, 20);
  ASSERT_EQ(add(f.d, make(Tag::Radius, {whole(a)}), {}), 1u);
  const Constraint& c = f.d.constraints->back();
  EXPECT_EQ(c.name, "rad1");
  EXPECT_EQ(c.expr, "12.5");
  // A given value is solved into the geometry of that component.
  ASSERT_EQ(add(f.d, make(dist(), {whole(l)}, "", "rad1 / 2"), {}), 2u);
  EXPECT_EQ(f.d.constraints->back().name, "d1");
  const auto& line = f.line_of(l);
  EXPECT_NEAR(std::hypot(line.b.x - line.a.x, line.b.y - line.a.y), 6.25, 1e-8);
  EXPECT_EQ(f.arc_of(a).radius, 12.5);
  // Geometric kinds keep no name or expression.
  ASSERT_EQ(add(f.d, make(Tag::Horizontal, {whole(l)}, "x", "1"), {}), 3u);
  EXPECT_TRUE(f.d.constraints->back().name.empty());
  EXPECT_TRUE(f.d.constraints->back().expr.empty());
}

TEST(Add, AtMost5000Constraints) {
  Fixture f;
  for (int i = 0; i < 4999; ++i) f.put(Tag::Horizontal, {whole(f.line(0, i, 1, i))});
  const Handle last = f.line(0, -1, 1, -1);
  EXPECT_EQ(add(f.d, make(Tag::Horizontal, {whole(last)}), {}), 5000u);
  const auto r = add(f.d, make(Tag::Vertical, {whole(f.line(0, 0, 0, 1))}), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "too many constraints");
}

TEST(Validate, PurgeRemovesWhatLostItsObjects) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  const Handle b = f.line(0, 1, 4, 1);
  const Handle c = f.line(0, 2, 4, 2);
  f.put(Tag::Horizontal, {whole(a)});
  f.put(Tag::Parallel, {whole(a), whole(b)});
  f.put(Tag::Horizontal, {whole(c)});
  f.put(Tag::Coincident, {end(b), start(c)});
  EXPECT_EQ(validate(f.d, (*f.d.constraints)[1]), std::nullopt);
  (void)f.d.remove_entity(b);
  EXPECT_EQ(validate(f.d, (*f.d.constraints)[1]), "no such object " + b.hex());
  EXPECT_EQ(purge_invalid(f.d), (std::vector<std::uint32_t>{2, 4}));
  ASSERT_EQ(f.d.constraints->size(), 2u);
  EXPECT_EQ((*f.d.constraints)[0].id, 1u);
  EXPECT_EQ((*f.d.constraints)[1].id, 3u);
  EXPECT_TRUE(purge_invalid(f.d).empty());
}

TEST(Satisfied, EmptyAndUninterpretable) {
  Fixture f;
  EXPECT_TRUE(all_satisfied(f.d));
  const Handle a = f.line(0, 0, 4, 1);
  f.put(Tag::Radius, {whole(a)}, "r1", "2");
  // What cannot be evaluated cannot be said to hold.
  EXPECT_FALSE(all_satisfied(f.d));
  const auto res = residuals(f.d);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_FALSE(res[0].second);
}

TEST(Satisfied, AnExpressionThatCannotBeEvaluatedIsUnsatisfied) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  f.put(dist(), {whole(a)}, "d1", "4");
  EXPECT_TRUE(all_satisfied(f.d));
  f.d.constraints.mut()[0].expr = "nowhere * 2";
  EXPECT_FALSE(all_satisfied(f.d));
  const auto g = glyphs(f.d);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_FALSE(g[0].satisfied);
}

// More constrained objects than one model holds, in small components: every
// constraint is evaluated, so a satisfied drawing is reported satisfied.
TEST(Satisfied, EveryComponentOfALargeDrawingIsEvaluated) {
  Fixture f;
  for (int i = 0; i < 1100; ++i) f.put(Tag::Horizontal, {whole(f.line(0, i, 5, i))});
  const auto res = residuals(f.d);
  ASSERT_EQ(res.size(), 1100u);
  EXPECT_TRUE(std::ranges::all_of(res, [](const auto& p) { return p.second.has_value(); }));
  EXPECT_TRUE(all_satisfied(f.d));
}

TEST(Satisfied, ToleranceFollowsTheConstrainedObjectsNotTheDrawing) {
  Fixture f;
  // Far away: a satisfied constraint on objects a billion units out.
  const Handle far = f.line(1e9, 0, 1e9 + 5, 0);
  f.put(Tag::Horizontal, {whole(far)});
  // Near the origin: a horizontal line that visibly slopes by half a unit.
  const Handle near = f.line(0, 0, 10, 0.5);
  f.put(Tag::Horizontal, {whole(near)});
  const auto res = residuals(f.d);
  ASSERT_EQ(res.size(), 2u);
  EXPECT_DOUBLE_EQ(*res[1].second, 0.5);
  EXPECT_FALSE(all_satisfied(f.d));
  const auto tol = satisfaction_tolerances(f.d);
  EXPECT_DOUBLE_EQ(tol[0], 10 * 1e-9 * (1e9 + 5));
  EXPECT_DOUBLE_EQ(tol[1], 10 * 1e-9 * 10);
  const auto g = glyphs(f.d);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_TRUE(g[0].satisfied);
  EXPECT_FALSE(g[1].satisfied);
  ASSERT_TRUE(solve(f.d, {}));
  EXPECT_TRUE(all_satisfied(f.d));
}

TEST(Measure, ValuesAndMessages) {
  Fixture f;
  const Handle a = f.line(0, 0, 3, 4);
  const Handle b = f.line(0, 0, 4, 0);
  const Handle c = f.circle(0, 0, 2);
  EXPECT_DOUBLE_EQ(*measure(f.d, dist(), std::vector{whole(a)}), 5);
  EXPECT_DOUBLE_EQ(*measure(f.d, dist(DistAxis::Vertical), std::vector{whole(a)}), 4);
  EXPECT_NEAR(*measure(f.d, Tag::Angular, std::vector{whole(b), whole(a)}), 53.13010235415598, 1e-9);
  EXPECT_DOUBLE_EQ(*measure(f.d, Tag::Diameter, std::vector{whole(c)}), 4);
  EXPECT_EQ(measure(f.d, Tag::Radius, std::vector{whole(a)}).error(), "Radius needs a circle or arc");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
