// Residual equations: forms, rows and residual values of every constraint
// kind against hand-computed values, the value rules and the messages.
#include "constraints/residual.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixture.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;
using geom::kPi;

const double kR2 = std::sqrt(2.0);

// One drawing for the whole table.
struct Scene {
  Fixture f;
  Handle l1 = f.line(0, 0, 4, 0);
  Handle l2 = f.line(1, 1, 3, 3);
  Handle l3 = f.line(0, 4, 1, 0);
  Handle c1 = f.circle(0, 5, 2);
  Handle c2 = f.circle(6, 5, 3);
  Handle a1 = f.arc(10, 0, 2, 0, kPi / 2);
  Handle p1 = f.point(2, 3);
  Handle p2 = f.point(5, 1);
  Handle e1 = f.ellipse(0, -5, 2, 0, 0.5);
  Model m;
  Scene() {
    const Handle all[] = {l1, l2, l3, c1, c2, a1, p1, p2, e1};
    m = Model::build(f.d, all);
  }
  // Builds one equation from the scene's present coordinates, which also settle the signs and
  // sides it will keep. A refusal comes back as the message text.
  std::expected<Built, std::string> make(ConstraintKind k, std::vector<GeomRef> refs, double value = 0) const {
    Constraint c;
    c.id = 1;
    c.kind = k;
    c.refs = std::move(refs);
    return Built::make(c, m, m.x, value);
  }
};

// Each expected number can be worked out from the coordinates in Scene. For the point on the
// ellipse, (2, 3) lies (2, 8) from the centre (0, -5); dividing 8 by the axis ratio 0.5 gives (2,
// 16), whose length is the square root of 260, less the major radius 2.
TEST(Residual, EveryKindAgainstHandValues) {
  const Scene s;
  struct Case {
    const char* what;
    ConstraintKind kind;
    std::vector<GeomRef> refs;
    double value;
    FormTag form;
    // One entry per row, in row order. A wholly fixed object is locked instead of being given
    // equations, so its list is empty.
    std::vector<double> want;
  };
  // Signs depend on the order of the references. From l1 to l2 the angle is 45 degrees, so a value
  // of 30 leaves 15, or pi / 12; with the lines swapped the same excess is negative. In the
  // crossed case the mirror image of l1 runs from (0, 0) to (0, 4), so its end pairs with the
  // start of l3 and only the other pair leaves a residual.
  const Case cases[] = {
      {"two points", Tag::Coincident, {whole(s.p1), whole(s.p2)}, 0, FormTag::PointPair, {-3, 2}},
      {"point on line", Tag::Coincident, {whole(s.p1), whole(s.l1)}, 0, FormTag::PointLine, {3}},
      {"line then point", Tag::Coincident, {whole(s.l1), whole(s.p1)}, 0, FormTag::PointLine, {3}},
      {"point on circle", Tag::Coincident, {whole(s.p1), whole(s.c1)}, 0, FormTag::PointCircle, {std::sqrt(8.0) - 2}},
      {"point on ellipse", Tag::Coincident, {whole(s.p1), whole(s.e1)}, 0, FormTag::PointEllipse, {std::sqrt(260.0) - 2}},
      {"line end on circle", Tag::Coincident, {end(s.l1), whole(s.c2)}, 0, FormTag::PointCircle, {std::sqrt(29.0) - 3}},
      {"collinear", Tag::Collinear, {whole(s.l1), whole(s.l2)}, 0, FormTag::LinePair, {1, 3}},
      {"concentric circles", Tag::Concentric, {whole(s.c1), whole(s.c2)}, 0, FormTag::CirclePair, {-6, 0}},
      {"concentric circle and point", Tag::Concentric, {whole(s.c1), whole(s.p1)}, 0, FormTag::CirclePair, {-2, 2}},
      {"concentric ellipse and arc", Tag::Concentric, {whole(s.e1), whole(s.a1)}, 0, FormTag::CirclePair, {-10, -5}},
      {"fix whole", Tag::Fix, {whole(s.l1)}, 0, FormTag::Locked, {}},
      {"fix mid", Tag::Fix, {mid(s.l1)}, 0, FormTag::FixedPoint, {0, 0}},
      {"parallel", Tag::Parallel, {whole(s.l1), whole(s.l2)}, 0, FormTag::LinePair, {1 / kR2}},
      {"perpendicular", Tag::Perpendicular, {whole(s.l1), whole(s.l2)}, 0, FormTag::LinePair, {1 / kR2}},
      {"horizontal line", Tag::Horizontal, {whole(s.l2)}, 0, FormTag::LineSpan, {-2}},
      {"vertical line", Tag::Vertical, {whole(s.l2)}, 0, FormTag::LineSpan, {-2}},
      {"horizontal points", Tag::Horizontal, {whole(s.p1), whole(s.p2)}, 0, FormTag::PointSpan, {2}},
      {"horizontal ellipse", Tag::Horizontal, {whole(s.e1)}, 0, FormTag::LineSpan, {0}},
      {"vertical ellipse", Tag::Vertical, {whole(s.e1)}, 0, FormTag::LineSpan, {-4}},
      {"tangent line circle", Tag::Tangent, {whole(s.l1), whole(s.c1)}, 0, FormTag::LineCircle, {3}},
      {"tangent circle line", Tag::Tangent, {whole(s.c1), whole(s.l1)}, 0, FormTag::LineCircle, {3}},
      {"tangent circles apart", Tag::Tangent, {whole(s.c1), whole(s.c2)}, 0, FormTag::CirclePair, {1}},
      {"tangent line ellipse below", Tag::Tangent, {whole(s.l1), whole(s.e1)}, 0, FormTag::LineEllipse, {4}},
      {"smooth lines", Tag::Smooth, {whole(s.l1), whole(s.l2)}, 0, FormTag::LinePair, {1 / kR2}},
      {"symmetric points", Tag::Symmetric, {whole(s.p1), whole(s.p2), whole(s.l2)}, 0, FormTag::PointPair,
       {-1.5 / kR2, 1 / kR2}},
      {"symmetric lines crossed", Tag::Symmetric, {whole(s.l1), whole(s.l3), whole(s.l2)}, 0, FormTag::MirrorLines,
       {-0.5 / kR2, 1 / kR2, 0, 0}},
      {"symmetric circles", Tag::Symmetric, {whole(s.c1), whole(s.c2), whole(s.l2)}, 0, FormTag::CirclePair,
       {kR2, 6 / kR2, -1}},
      {"equal lines", Tag::Equal, {whole(s.l1), whole(s.l2)}, 0, FormTag::LinePair, {4 - std::sqrt(8.0)}},
      {"equal circles", Tag::Equal, {whole(s.c1), whole(s.c2)}, 0, FormTag::CirclePair, {-1}},
      {"aligned line", dist(), {whole(s.l1)}, 3, FormTag::LineSpan, {1}},
      {"aligned points", dist(), {whole(s.p1), whole(s.p2)}, 1, FormTag::PointSpan, {std::sqrt(13.0) - 1}},
      {"horizontal leftwards", dist(DistAxis::Horizontal), {whole(s.p2), whole(s.p1)}, 5, FormTag::PointSpan, {-2}},
      {"vertical downwards", dist(DistAxis::Vertical), {whole(s.p1), whole(s.p2)}, 1, FormTag::PointSpan, {1}},
      {"point to line", dist(), {whole(s.p1), whole(s.l1)}, 1, FormTag::PointLine, {2}},
      {"line to point", dist(), {whole(s.l1), whole(s.p1)}, 1, FormTag::PointLine, {2}},
      {"angle of lines", Tag::Angular, {whole(s.l1), whole(s.l2)}, 30, FormTag::LinePair, {kPi / 12}},
      {"angle clockwise", Tag::Angular, {whole(s.l2), whole(s.l1)}, 30, FormTag::LinePair, {-kPi / 12}},
      {"arc sweep", Tag::Angular, {whole(s.a1)}, 60, FormTag::ArcSweep, {kPi / 6}},
      {"radius", Tag::Radius, {whole(s.c1)}, 1.5, FormTag::CircleSize, {0.5}},
      {"diameter of arc", Tag::Diameter, {whole(s.a1)}, 3, FormTag::CircleSize, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto b = s.make(c.kind, c.refs, c.value);
    ASSERT_TRUE(b.has_value()) << b.error();
    EXPECT_EQ(b->form.tag, c.form);
    // The row count must match what eval writes, since it is known before any evaluation.
    EXPECT_EQ(b->rows, c.want.size());
    std::vector<double> out;
    b->eval(s.m, s.m.x, out);
    // Stops here on a mismatch, because the loop below indexes want by the size of out.
    ASSERT_EQ(out.size(), c.want.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-12) << "row " << i;
  }
}

TEST(Residual, Messages) {
  const Scene s;
  // A handle that belongs to no object in the scene, so the model cannot resolve it.
  const Handle none{0xFFFF};
  struct Case {
    ConstraintKind kind;
    std::vector<GeomRef> refs;
    double value;
    const char* message;
  };
  // The cases cover the number of references, the kinds of object and the value. NAN is refused
  // along with negative lengths, and a radius of 0 is refused although a distance may be zero.
  const Case cases[] = {
      {Tag::Coincident, {whole(s.l1), whole(s.l2)}, 0, "Coincident needs two points, or a point and a line/circle/arc/ellipse"},
      {Tag::Coincident, {whole(s.p1), whole(s.p2), whole(s.p1)}, 0, "Coincident needs two references"},
      {Tag::Concentric, {whole(s.p1), whole(s.p2)}, 0, "Concentric needs two circles, arcs or ellipses"},
      {Tag::Fix, {whole(s.p1), whole(s.p2)}, 0, "Fix needs one reference"},
      {Tag::Fix, {whole(none)}, 0, "Fix needs a point or an object"},
      {Tag::Horizontal, {whole(s.c1)}, 0, "Horizontal needs a line, an ellipse or two points"},
      {Tag::Tangent, {whole(s.c1)}, 0, "Tangent needs two objects"},
      {Tag::Tangent, {whole(s.p1), whole(s.p2)}, 0,
       "Tangent needs a line and a circle/arc/ellipse, two curves, or a spline end and a curve"},
      {Tag::Tangent, {whole(s.l1), whole(s.l2)}, 0,
       "Tangent needs a line and a circle/arc/ellipse, two curves, or a spline end and a curve"},
      {Tag::Symmetric, {whole(s.p1), whole(s.p2), whole(s.c1)}, 0, "Symmetric needs two objects and a symmetry line"},
      {Tag::Symmetric, {whole(s.p1), whole(s.c1), whole(s.l2)}, 0,
       "Symmetric needs two points, lines or circles and a symmetry line"},
      {Tag::Equal, {whole(s.l1), whole(s.c1)}, 0, "Equal needs two lines or two circles/arcs"},
      {Tag::Parallel, {whole(s.l1), whole(s.p1)}, 0, "Parallel needs two lines"},
      {dist(), {whole(s.c1)}, 1, "Aligned needs a line or two points"},
      {dist(DistAxis::Horizontal), {whole(s.p1), whole(s.l1)}, 1, "HorizontalDistance needs a line or two points"},
      {dist(), {whole(s.l1)}, -1, "Aligned value must be non-negative"},
      {dist(DistAxis::Vertical), {whole(s.l1)}, NAN, "VerticalDistance value must be non-negative"},
      {Tag::Angular, {whole(s.c1)}, 10, "Angular needs two lines or an arc"},
      {Tag::Angular, {whole(s.l1), whole(s.l2)}, 200, "angle out of range"},
      {Tag::Angular, {whole(s.a1)}, 361, "angle out of range"},
      {Tag::Radius, {whole(s.c1)}, 0, "Radius value must be positive"},
      {Tag::Diameter, {whole(s.l1)}, 2, "Diameter needs a circle or arc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto b = s.make(c.kind, c.refs, c.value);
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error(), c.message);
  }
  // The angle range depends on the objects: 200 is refused between two lines but accepted as an
  // arc sweep, which is refused at 361. Negative zero compares equal to zero, so it passes as a
  // distance.
  EXPECT_TRUE(s.make(Tag::Angular, {whole(s.a1)}, 200));
  EXPECT_TRUE(s.make(dist(), {whole(s.l1)}, -0.0));
}

TEST(Residual, HorizontalDistanceKeepsItsDirection) {
  Fixture f;
  const Handle a = f.point(5, 0);
  const Handle b = f.point(2, 0);
  const Handle hs[] = {a, b};
  const Model m = Model::build(f.d, hs);
  Constraint c{1, dist(DistAxis::Horizontal), {whole(a), whole(b)}, "", ""};
  // The second point starts to the left of the first, so the scale becomes -1 and stays with the
  // equation. The value 5 differs from the present distance 3 on purpose; only the direction is
  // taken from the geometry.
  const auto built = Built::make(c, m, m.x, 5);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->scale, -1);
  // The second point 5 units left of the first satisfies it; 5 units right does not.
  std::vector<double> out;
  // The vector holds x and y of the first point, then of the second. The difference 0 - 5 times
  // the scale -1 is 5, less the value 5 leaves 0.
  built->eval(m, std::vector<double>{5, 0, 0, 0}, out);
  EXPECT_DOUBLE_EQ(out[0], 0);
  // Without this the next row would be appended and out[0] would still be the old one.
  out.clear();
  // Now the difference is 10 - 5, which the scale turns into -5, and less 5 that is -10. A
  // residual on the absolute distance would wrongly be zero here.
  built->eval(m, std::vector<double>{5, 0, 10, 0}, out);
  EXPECT_DOUBLE_EQ(out[0], -10);
}

TEST(Residual, TangencyKeepsSidesAndNesting) {
  Fixture f;
  const Handle big = f.circle(0, 0, 5);
  const Handle small = f.circle(1, 0, 2);
  const Handle l = f.line(0, 0, 10, 0);
  const Handle below = f.circle(3, -4, 1);
  const Handle hs[] = {big, small, l, below};
  const Model m = Model::build(f.d, hs);
  auto make = [&](std::vector<GeomRef> refs) {
    // value() throws if the equation is refused, which fails the test at once.
    return Built::make(Constraint{1, Tag::Tangent, std::move(refs), "", ""}, m, m.x, 0).value();
  };
  // The centres are 1 apart and the radii are 5 and 2, so the small circle lies inside the big one
  // and the equation is set up for internal tangency.
  const Built inner = make({whole(big), whole(small)});
  EXPECT_EQ(inner.scale, -1);
  EXPECT_EQ(inner.target, 1);
  const Built inner_swapped = make({whole(small), whole(big)});
  // Swapping the circles turns the radius difference from 5 - 2 into 2 - 5. The target changes
  // sign with it, so both orders give the same residual.
  EXPECT_EQ(inner_swapped.target, -1);
  std::vector<double> out;
  inner.eval(m, m.x, out);
  // Adds its row behind the first one, hence out[1] below.
  inner_swapped.eval(m, m.x, out);
  EXPECT_DOUBLE_EQ(out[0], -2);  // 1 - (5 - 2)
  EXPECT_DOUBLE_EQ(out[1], -2);
  // A circle below the line stays below: the residual is zero when it touches from below.
  const Built side = make({whole(l), whole(below)});
  EXPECT_EQ(side.scale, -1);
  out.clear();
  std::vector<double> x = m.x;
  // A circle's coordinates begin with its centre, x then y, so offset + 1 moves it vertically. The
  // equation was built with the centre at y = -4 and is not rebuilt, which shows that the side is
  // remembered and not chosen again.
  x[m.slot_of(below)->offset + 1] = -1;  // centre (3, -1), radius 1
  side.eval(m, x, out);
  EXPECT_DOUBLE_EQ(out[0], 0);
}

TEST(Residual, SplineTangencyPicksEnds) {
  Fixture f;
  const Handle s = f.add(geom::Spline::from_control({{0, 5}, {2, 6}, {4, 4}, {6, 1}}, 3));
  // Starts at (6, 1), exactly where the first spline ends, so the junction below has no gap.
  const Handle t = f.add(geom::Spline::from_control({{6, 1}, {8, -1}, {10, 0}, {12, 2}}, 3));
  const Handle l = f.line(0, 0, 10, 0);
  const Handle hs[] = {s, t, l};
  const Model m = Model::build(f.d, hs);
  auto make = [&](ConstraintKind k, std::vector<GeomRef> refs) {
    return Built::make(Constraint{1, k, std::move(refs), "", ""}, m, m.x, 0);
  };
  // A reference to the whole spline leaves the choice of end open; the ends are 5 and 1 away from
  // the line.
  const auto near = make(Tag::Tangent, {whole(s), whole(l)});
  ASSERT_TRUE(near);
  EXPECT_EQ(near->form.tag, FormTag::SplineEnd);
  EXPECT_TRUE(near->form.at_end);  // (6, 1) is nearer the line than (0, 5)
  EXPECT_EQ(near->rows, 2u);
  // Naming the start overrides the choice by distance, although the start is the farther end.
  const auto forced = make(Tag::Tangent, {start(s), whole(l)});
  ASSERT_TRUE(forced);
  EXPECT_FALSE(forced->form.at_end);
  const auto tangent = make(Tag::Tangent, {whole(s), whole(t)});
  const auto smooth = make(Tag::Smooth, {whole(s), whole(t)});
  ASSERT_TRUE(tangent && smooth);
  EXPECT_EQ(tangent->form.tag, FormTag::Junction);
  // Two rows bring the ends together and the third compares their directions. Smooth needs one row
  // more.
  EXPECT_EQ(tangent->rows, 3u);
  EXPECT_EQ(smooth->rows, 4u);
  // The pair of ends that lie closest is joined: the end of s with the start of t.
  EXPECT_TRUE(smooth->form.end_a);
  EXPECT_FALSE(smooth->form.end_b);
  std::vector<double> out;
  tangent->eval(m, m.x, out);
  EXPECT_NEAR(out[0], 0, 1e-12);  // the ends meet at (6, 1)
  EXPECT_NEAR(out[1], 0, 1e-12);
  // The end directions come from the outer control legs, (4, 4) to (6, 1) and (6, 1) to (8, -1).
  // Their unit vectors have a cross product of about 0.196, so the splines meet but are not yet
  // tangent.
  EXPECT_NEAR(out[2], Vec2(Vec2{2, -3}.unit()).cross(Vec2{2, -2}.unit()), 1e-12);
  // The point is added after the model was built, so the model does not hold it, and the
  // constraint must be refused with an error.
  const auto point = make(Tag::Tangent, {whole(s), whole(f.point(0, 0))});
  ASSERT_FALSE(point);
}

TEST(Residual, UnreadableReferencesGiveZeroRows) {
  const Scene s;
  const auto b = s.make(Tag::Symmetric, {whole(s.l1), whole(s.l3), whole(s.l2)});
  ASSERT_TRUE(b);
  // The existing 7 shows that eval appends and leaves earlier rows alone.
  std::vector<double> out{7};
  // Two coordinates are too few to read the lines. The equation still writes its four rows, as
  // zeros, so the rows of whatever follows would keep their places.
  b->eval(s.m, std::span<const double>(s.m.x).first(2), out);
  EXPECT_EQ(out, (std::vector<double>{7, 0, 0, 0, 0}));
}

TEST(Residual, Measure) {
  Fixture f;
  const Handle a = f.line(0, 0, 4, 0);
  const Handle b = f.line(1, -1, 1, 5);
  const Handle c = f.circle(0, 0, 2.5);
  const Handle p = f.point(7, 3);
  const Handle hs[] = {a, b, c, p};
  const Model m = Model::build(f.d, hs);
  auto measure = [&](ConstraintKind k, std::vector<GeomRef> refs, double target) {
    // The target is only there to pass the value checks when the equation is built. It differs
    // from the expected result in every call below, so a measurement that returned the target
    // would be noticed.
    return Built::make(Constraint{1, k, std::move(refs), "", ""}, m, m.x, target).value().measure(m, m.x);
  };
  EXPECT_NEAR(measure(Tag::Angular, {whole(a), whole(b)}, 10), 90, 1e-12);
  // Measured angles carry no sign: the swapped lines turn clockwise but still give 90.
  EXPECT_NEAR(measure(Tag::Angular, {whole(b), whole(a)}, 170), 90, 1e-12);
  EXPECT_DOUBLE_EQ(measure(Tag::Diameter, {whole(c)}, 1), 5);
  // The second point lies 7 to the left, and the distance is still reported as positive.
  EXPECT_DOUBLE_EQ(measure(dist(DistAxis::Horizontal), {whole(p), start(a)}, 1), 7);
  EXPECT_DOUBLE_EQ(measure(dist(), {whole(p), whole(a)}, 1), 3);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
