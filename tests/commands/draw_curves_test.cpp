// The curve helpers: angle reduction, the five arc constructions, bulges,
// reversed polylines, chains, tangent targets and the tangent-circle solvers,
// handles from JSON and the end of the last drawn curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "doc/shapes.hpp"
#include "draw_support.hpp"
#include "engine/curves.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using curves::TanObj;
using geom::Vec2;
// Tests the geometry helpers in curves directly, where a wrong sign or offset is easier to find
// than through a command. Most take plain points or shapes and answer with an empty optional when
// the input defines nothing; those that look into a drawing take a Session, and some return an
// error with its text. Commands such as circle.ttr rest on the tangent targets and solvers, so one
// test also follows a target through to the circle a user gets. Angles are in radians and arcs run
// counter-clockwise.
constexpr double kPi = std::numbers::pi;

void expect_arc(const std::optional<geom::Arc>& a, Vec2 c, double r, double start, double end) {
  // Stops this helper before the optional is read when there is no arc; the calling test
  // continues.
  ASSERT_TRUE(a.has_value());
  EXPECT_NEAR(a->center.x, c.x, 1e-9);
  EXPECT_NEAR(a->center.y, c.y, 1e-9);
  EXPECT_NEAR(a->radius, r, 1e-9);
  EXPECT_NEAR(a->start, start, 1e-9);
  EXPECT_NEAR(a->end, end, 1e-9);
}

TEST(Curves, ReduceIsEuclidean) {
  // The value -1e-20 is the delicate one: adding 2π to it rounds to exactly 2π, which is outside
  // the half-open range, so the result has to come back as 0. NaN and infinity also give 0, so a
  // caller does not get them back.
  const std::pair<double, double> cases[] = {
      {-kPi / 2, 3 * kPi / 2}, {-2 * kPi, 0}, {-1e-20, 0}, {5 * kPi, kPi}, {NAN, 0}, {INFINITY, 0}, {0.5, 0.5}};
  for (const auto& [in, out] : cases) {
    const double r = curves::reduce(in);
    EXPECT_GE(r, 0) << in;
    EXPECT_LT(r, 2 * kPi) << in;
    EXPECT_NEAR(r, out, 1e-12) << in;
  }
}

TEST(Curves, ArcConstructions) {
  expect_arc(curves::arc_sca({1, 0}, {0, 0}, kPi / 2), {0, 0}, 1, 0, kPi / 2);
  // A clockwise sweep is stored as the counter-clockwise arc over the same points, so the start
  // point at angle 0 becomes the end.
  expect_arc(curves::arc_sca({1, 0}, {0, 0}, -kPi / 2), {0, 0}, 1, 3 * kPi / 2, 0);
  const auto full = curves::arc_sca({1, 0}, {0, 0}, 2 * kPi);
  ASSERT_TRUE(full);
  // Equal angles stand for a full turn. A sweep of zero would store the same pair, so it has to be
  // refused, as the next check shows.
  EXPECT_EQ(full->start, full->end);
  EXPECT_FALSE(curves::arc_sca({1, 0}, {0, 0}, 0));
  EXPECT_FALSE(curves::arc_sca({0, 0}, {0, 0}, 1));

  expect_arc(curves::arc_scl({1, 0}, {0, 0}, std::sqrt(2.0)), {0, 0}, 1, 0, kPi / 2);
  expect_arc(curves::arc_scl({1, 0}, {0, 0}, -std::sqrt(2.0)), {0, 0}, 1, 0, 3 * kPi / 2);
  // The longest chord of a unit circle is 2, and an excess of 2e-9 is already refused.
  EXPECT_FALSE(curves::arc_scl({1, 0}, {0, 0}, 2 + 2e-9));

  expect_arc(curves::arc_sea({1, 0}, {-1, 0}, kPi), {0, 0}, 1, 0, kPi);
  expect_arc(curves::arc_sea({1, 0}, {-1, 0}, -kPi), {0, 0}, 1, kPi, 0);
  // A full turn comes back to its start, so it cannot join two different points.
  EXPECT_FALSE(curves::arc_sea({1, 0}, {-1, 0}, 2 * kPi));

  expect_arc(curves::arc_ser({1, 0}, {-1, 0}, 1), {0, 0}, 1, 0, kPi);
  expect_arc(curves::arc_ser({1, 0}, {-1, 0}, -1), {0, 0}, 1, 0, kPi);
  EXPECT_FALSE(curves::arc_ser({1, 0}, {-1, 0}, 0.99));
  const auto big = curves::arc_ser({1, 0}, {-1, 0}, 5);
  ASSERT_TRUE(big);
  // Half the chord is 1, so the centre lies √(25 - 1) = √24 from it. A positive radius takes the
  // smaller arc, which passes above the chord, and puts the centre below.
  EXPECT_NEAR(big->center.y, -std::sqrt(24.0), 1e-9);
  EXPECT_NEAR(big->center.x, 0, 1e-12);

  expect_arc(curves::arc_sed({0, 0}, {2, 0}, {0, 1}), {1, 0}, 1, 0, kPi);
  expect_arc(curves::arc_sed({0, 0}, {2, 0}, {0, -1}), {1, 0}, 1, kPi, 0);
  // Leaving along the chord itself gives a straight line and no arc.
  EXPECT_FALSE(curves::arc_sed({0, 0}, {2, 0}, {1, 0}));
}

TEST(Curves, BulgesAndReversal) {
  EXPECT_EQ(curves::bulge_through({0, 0}, {1, 0}, {2, 0}), 0);
  // A bulge is the tangent of a quarter of the included angle: a half circle gives tan 45° = 1,
  // positive when it runs counter-clockwise.
  EXPECT_NEAR(curves::bulge_through({1, 0}, {0, 1}, {-1, 0}), 1, 1e-12);
  EXPECT_NEAR(curves::bulge_through({-1, 0}, {0, 1}, {1, 0}), -1, 1e-12);

  using V = geom::PolyVertex;
  // A vertex's bulge and last two numbers describe the span that leaves it. Reversing therefore
  // moves them to the span's other end, negates the bulge and swaps the two numbers: C takes B's
  // 3, 4 as 4, 3, and B takes A's 0.5, 1, 2 as -0.5, 2, 1. In an open polyline no span leaves the
  // last vertex, so A ends with zeros.
  const V a{{0, 0}, 0.5, 1, 2}, b{{1, 0}, 0, 3, 4}, c{{2, 0}, 0.25, 5, 6};
  const V open[] = {a, b, c};
  const auto ro = curves::reverse_vertices(open, false);
  ASSERT_EQ(ro.size(), 3u);
  EXPECT_EQ(ro[0], (V{{2, 0}, -0.0, 4, 3}));
  EXPECT_EQ(ro[1], (V{{1, 0}, -0.5, 2, 1}));
  EXPECT_EQ(ro[2], (V{{0, 0}, 0, 0, 0}));
  const auto rc = curves::reverse_vertices(open, true);
  EXPECT_EQ(rc[0].bulge, -0.0);   // C takes B's span
  EXPECT_EQ(rc[2].bulge, -0.25);  // A takes the closing span C→A
}

TEST(Curves, Chains) {
  const auto circle = curves::Chain::of(doc::Circle{{0, 0, 0}, 2});
  ASSERT_TRUE(circle);
  EXPECT_TRUE(circle->closed);
  const auto cv = circle->vertices();
  // A circle becomes two half circles, each with bulge 1, the second starting at the opposite
  // point (-2,0).
  ASSERT_EQ(cv.size(), 2u);
  EXPECT_NEAR(cv[0].bulge, 1, 1e-12);
  EXPECT_NEAR(cv[1].p.x, -2, 1e-12);
  EXPECT_NEAR(circle->len(), 4 * kPi, 1e-12);

  doc::LwPolyline p;
  p.vertices = {{{0, 0}}, {{3, 0}}, {{3, 4}}, {{0, 4}}};
  const auto chain = curves::Chain::of(p);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->vertices().size(), 4u);
  // The polyline is not closed, so its length is 3 + 4 + 3 without the fourth side.
  EXPECT_DOUBLE_EQ(chain->len(), 10);
  // Lengths outside the chain are held at its ends, each with the direction of the span there: -5
  // gives the start and 100 gives the end.
  const auto before = chain->at_length(-5);
  EXPECT_EQ(before->first, (Vec2{0, 0}));
  EXPECT_EQ(before->second, (Vec2{1, 0}));
  const auto after = chain->at_length(100);
  EXPECT_EQ(after->first, (Vec2{0, 4}));
  EXPECT_EQ(after->second, (Vec2{-1, 0}));
  // Three units cover the first side, and the other two go up the second, to (3,2).
  const auto mid = chain->at_length(5);
  EXPECT_EQ(mid->first, (Vec2{3, 2}));

  const auto zero = curves::Chain::of(doc::Line{{1, 1, 0}, {1, 1, 0}});
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->len(), 0);
  // A line of no length still forms a chain, but its direction is zero, so a caller must not rely
  // on a unit vector.
  EXPECT_EQ(zero->at_length(0)->second, (Vec2{0, 0}));
  EXPECT_FALSE(curves::Chain::of(doc::Point{}));
}

TEST(Curves, TangentTargets) {
  EXPECT_FALSE(TanObj::from_kind(doc::Line{{1, 1, 0}, {1, 1, 0}}, {0, 0}));
  // The target is the whole circle: the arc's angles are dropped, and the radius -2 is taken as 2.
  const auto arc = TanObj::from_kind(doc::Arc{{1, 2, 0}, -2, 0, 1}, {0, 0});
  ASSERT_TRUE(arc);
  EXPECT_EQ(*arc, (TanObj{TanObj::Circle{{1, 2}, 2}}));
  const TanObj unit{TanObj::Circle{{0, 0}, 1}};
  // Offsetting by the circle's own radius gives radii 2 and 0, and only one locus is returned.
  EXPECT_EQ(unit.offsets(1).size(), 1u);
  doc::LwPolyline p;
  // The second vertex has bulge 1, so the pick decides between a straight span and a curved one:
  // (16,5) lies just outside the curve's far point (15,5).
  p.vertices = {{{0, 0}}, {{10, 0}, 1}, {{10, 10}}};
  const auto seg = TanObj::from_kind(p, {16, 5});
  ASSERT_TRUE(seg);
  EXPECT_TRUE(std::holds_alternative<TanObj::Circle>(seg->v));
  // The bulge from (10, 0) to (10, 10) is the half circle about (10, 5).
  EXPECT_EQ(*seg, (TanObj{TanObj::Circle{{10, 5}, 5}}));
  const auto straight = TanObj::from_kind(p, {4, 1});
  ASSERT_TRUE(straight);
  EXPECT_EQ(*straight, (TanObj{TanObj::Line{{0, 0}, {10, 0}}}));

  // The loci of centres of circles of radius d tangent to a target, at a
  // radius and a slant where wrong offsets would agree with right ones: a
  // circle of radius 1.5 centred on either locus touches the target.
  const TanObj round{TanObj::Circle{{1, 2}, 4}};
  const TanObj slanted{TanObj::Line{{1, 1}, {4, 5}}};
  const auto line_distance = [](Vec2 q, const TanObj::Line& l) {
    // The cross product divided by the length of the line gives the perpendicular distance, for a
    // line of any slope.
    return std::fabs((l.p2 - l.p1).cross(q - l.p1)) / l.p1.dist(l.p2);
  };
  const auto round_loci = round.offsets(1.5);
  ASSERT_EQ(round_loci.size(), 2u);
  std::vector<double> radii;
  for (const TanObj& locus : round_loci) {
    const auto* c = std::get_if<TanObj::Circle>(&locus.v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->center, (Vec2{1, 2})) << "the circle's loci are concentric";
    radii.push_back(c->radius);
  }
  // Sorted so that the check does not depend on the order of the two loci.
  std::sort(radii.begin(), radii.end());
  EXPECT_NEAR(radii[0], 4 - 1.5, 1e-12) << "centres of circles touching from inside";
  EXPECT_NEAR(radii[1], 4 + 1.5, 1e-12) << "centres of circles touching from outside";
  const auto line_loci = slanted.offsets(1.5);
  ASSERT_EQ(line_loci.size(), 2u);
  for (const TanObj& locus : line_loci) {
    const auto* l = std::get_if<TanObj::Line>(&locus.v);
    ASSERT_NE(l, nullptr);
    // The midpoint matters: a line crossing the target could have both ends 1.5 away, one on each
    // side, but its midpoint would then lie on the target.
    for (const Vec2 q : {l->p1, l->p2, (l->p1 + l->p2) / 2}) {
      EXPECT_NEAR(line_distance(q, std::get<TanObj::Line>(slanted.v)), 1.5, 1e-12) << "a line's locus";
    }
  }
  // Where a tangent circle of radius 1.5 touches each target: on the
  // target, and 1.5 from the circle's centre.
  const Vec2 round_centre{4.3, 6.4};  // 5.5 from (1, 2)
  const Vec2 on_round = round.touch(round_centre, 1.5);
  EXPECT_NEAR(on_round.dist({1, 2}), 4, 1e-9);
  EXPECT_NEAR(on_round.dist(round_centre), 1.5, 1e-9);
  const Vec2 slant_centre{3.7, 2.1};  // 1.5 from the slanted line
  const Vec2 on_slant = slanted.touch(slant_centre, 1.5);
  EXPECT_NEAR(line_distance(on_slant, std::get<TanObj::Line>(slanted.v)), 0, 1e-9);
  EXPECT_NEAR(on_slant.dist(slant_centre), 1.5, 1e-9);

  // The tangent circle a user gets from the polyline's bulge and a line:
  // r from the line and r + 5 from the bulge's centre, touching the bulge
  // on its drawn half.
  test::DrawSession d;
  const doc::Handle pl = *d.s.add_entity(p);
  // The curve reaches x = 15, so the gap to the wall is 2, too narrow for a circle of diameter 3.
  // It has to sit above or below the gap, with its centre at x = 15.5.
  const doc::Handle wall = *d.s.add_entity(doc::Line{{17, -10, 0}, {17, 20, 0}});
  auto r = d.call("circle.ttr", R"({"h1": ")" + pl.hex() + R"(", "p1": [16, 5], "h2": ")" + wall.hex() +
                                    R"(", "p2": [17, 5], "radius": 1.5})");
  ASSERT_TRUE(r) << r.error().display();
  const auto& got = d.last_as<doc::Circle>();
  const Vec2 c = got.center.xy();
  EXPECT_NEAR(got.radius, 1.5, 1e-12);
  EXPECT_NEAR(std::fabs(c.x - 17), 1.5, 1e-9) << "distance from the tangent circle's centre to the line";
  EXPECT_NEAR(c.dist({10, 5}), 5 + 1.5, 1e-9) << "distance from the tangent circle's centre to the bulge's";
  const Vec2 touch = Vec2{10, 5} + (c - Vec2{10, 5}).unit() * 5;
  // The target is the full circle about (10,5), but only its half with x of at least 10 is drawn,
  // and the touch point has to be there.
  EXPECT_GE(touch.x, 10 - 1e-9) << "the circle touches the drawn half of the bulge";
}

TEST(Curves, TangentCircleSolvers) {
  const TanObj x_axis{TanObj::Line{{0, 0}, {1, 0}}};
  const TanObj y_axis{TanObj::Line{{0, 0}, {0, 1}}};
  // The two points are the picks: they choose one of the four circles that touch both axes, as the
  // opposite picks below show.
  auto c = curves::ttr(x_axis, y_axis, {3, 0}, {0, 3}, 1);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->center.x, 1, 1e-9);
  EXPECT_NEAR(c->center.y, 1, 1e-9);
  c = curves::ttr(x_axis, y_axis, {-3, 0}, {0, -3}, 1);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->center.x, -1, 1e-9);
  EXPECT_NEAR(c->center.y, -1, 1e-9);
  c = curves::ttr(TanObj{TanObj::Circle{{0, 0}, 1}}, TanObj{TanObj::Circle{{4, 0}, 1}}, {1, 0}, {3, 0}, 1);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->center.x, 2, 1e-6);
  // The loci are circles of radius 2 about (0,0) and (4,0), which only just touch at (2,0). There
  // a tiny rounding error e in a radius moves y by about √e, hence the wider tolerance.
  EXPECT_NEAR(c->center.y, 0, 1e-3);
  // The lines are parallel and 2 apart, so a circle of radius 1 fits anywhere between them; with
  // no single answer, none is returned.
  EXPECT_FALSE(curves::ttr(x_axis, TanObj{TanObj::Line{{0, 2}, {1, 2}}}, {0, 0}, {0, 2}, 1));
  EXPECT_FALSE(curves::ttr(x_axis, y_axis, {1, 0}, {0, 1}, 0));

  // Each side comes with a pick on it, here its midpoint.
  const std::array<std::pair<TanObj, Vec2>, 3> triangle = {
      std::pair{TanObj{TanObj::Line{{0, 0}, {4, 0}}}, Vec2{2, 0}},
      std::pair{TanObj{TanObj::Line{{4, 0}, {0, 3}}}, Vec2{2, 1.5}},
      std::pair{TanObj{TanObj::Line{{0, 3}, {0, 0}}}, Vec2{0, 1.5}}};
  const auto in = curves::ttt(triangle);
  ASSERT_TRUE(in);
  EXPECT_NEAR(in->center.x, 1, 1e-9);
  EXPECT_NEAR(in->center.y, 1, 1e-9);
  EXPECT_NEAR(in->radius, 1, 1e-9);
}

TEST(Curves, HandleValues) {
  // A string is read as hexadecimal and a number as decimal, so "1A" and 26 name the same object.
  // A number with a decimal point is refused even when its value is whole.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"("1A")", 26},          {"26", 26},
      {"-26", std::nullopt},    {"26.5", std::nullopt},
      {"26.0", std::nullopt},   {"true", std::nullopt},
      {R"("zz")", std::nullopt}};
  for (const auto& [text, want] : cases) {
    const auto v = parse_json(text);
    ASSERT_TRUE(v) << text;
    const auto h = curves::handle_value(*v);
    EXPECT_EQ(h ? std::optional<std::uint64_t>(h->value) : std::nullopt, want) << text;
  }
}

TEST(Curves, EntitiesPickingAndChainsOfObjects) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
  const doc::Handle line = d.last().handle;
  // View height 100 on an 800-pixel canvas with a 3-pixel pick box: 0.5625 units.
  d.s.documents[d.s.active].store_view(doc::Space::model(), View{{0, 0}, 100});
  d.s.canvas_height = 800;
  // One pixel is 100 / 800 = 0.125 units, so the reach of 0.5625 is 4.5 pixels, one and a half
  // times the box size. 0.56 and 0.57 lie on either side of it.
  EXPECT_EQ(curves::pick_at(d.s, 5, 0.56), line);
  EXPECT_FALSE(curves::pick_at(d.s, 5, 0.57));
  EXPECT_EQ(curves::entity(d.s, doc::Handle(0xFFFF)).error().display(), "no such object");
  EXPECT_FALSE(curves::is_locked(d.s, line));
  {
    auto dr = d.s.doc_mut();
    ASSERT_TRUE(dr);
    (*dr)->layer_mut("0")->locked = true;
  }
  EXPECT_TRUE(curves::is_locked(d.s, line));
  // An object that does not exist counts as not locked, so a caller that needs it to exist has to
  // check that separately.
  EXPECT_FALSE(curves::is_locked(d.s, doc::Handle(0xFFFF)));
  auto chain = curves::chain_of(d.s, line);
  ASSERT_TRUE(chain);
  EXPECT_DOUBLE_EQ(chain->len(), 10);
  auto dr = d.s.doc_mut();
  ASSERT_TRUE(dr);
  // A point has no curve to follow, so chain_of turns the empty chain into the message for the
  // user.
  const auto point = (*dr)->add(doc::Space::model(), doc::Common{}, doc::Point{});
  ASSERT_TRUE(point);
  EXPECT_EQ(curves::chain_of(d.s, *point).error().display(), "Cannot divide/measure that object.");
  Session none;
  // Without a drawing the error is about the document, not about the handle.
  EXPECT_EQ(curves::entity(none, line).error().display(), "no active document");
}

TEST(Curves, SplineParameterOfAPoint) {
  const geom::Spline s = geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3);
  const auto [t0, t1] = s.domain();
  // This point lies past the far end of the curve, so the parameter is held at t1; the next one
  // lies before the start and gives t0.
  EXPECT_NEAR(curves::spline_param_of(s, {10, -5}), t1, 1e-9);
  EXPECT_NEAR(curves::spline_param_of(s, {-3, 0}), t0, 1e-9);
  const double mid = (t0 + t1) / 2;
  // The control points are symmetric about x = 2, so the curve runs level at its middle and a
  // point 0.01 above it still has the middle as its nearest point.
  EXPECT_NEAR(curves::spline_param_of(s, s.eval(mid) + Vec2{0, 0.01}), mid, 1e-6);
}

TEST(Curves, LastCurveEndSkipsClosedPolylines) {
  test::DrawSession d;
  EXPECT_FALSE(curves::last_curve_end(d.s));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[0,5]]})"));
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[0,0],[1,0],[1,1]], "closed": true})"));
  auto end = curves::last_curve_end(d.s);
  ASSERT_TRUE(end);
  // The closed polyline was drawn last but has no free end, so the search goes back to the line,
  // whose end is (0,5) with unit direction (0,1).
  EXPECT_EQ(end->first, (Vec2{0, 5}));
  EXPECT_EQ(end->second, (Vec2{0, 1}));
  ASSERT_TRUE(d.call("arc", R"({"center": [0,0], "radius": 2, "start": 0, "end": 90})"));
  end = curves::last_curve_end(d.s);
  // The arc stops at 90 degrees on radius 2, at (0,2), and moving counter-clockwise it heads along
  // -x there.
  EXPECT_NEAR(end->first.y, 2, 1e-12);
  EXPECT_NEAR(end->second.x, -1, 1e-12);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
