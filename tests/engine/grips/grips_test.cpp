// Grip geometry: actions offered and applied, dragging grips per kind, and
// the mode matrices.
#include "engine/grips/grips.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/grips.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::grips {
namespace {
namespace KAVREL_UNITY_ID {

using A = GripAction;

// Exercises grip editing on plain entity values: which actions a grip offers, what an action or a
// drag makes of the entity, and which matrix a grip mode yields. Entities go in unchanged and a
// new one comes back as an optional, where empty means that the edit was refused. Grips are
// addressed by index, and on an open polyline vertices and segment middles alternate, so the
// indices used below depend on that order. This helper builds polylines with straight segments;
// tests that need arcs set the bulge afterwards.
doc::LwPolyline poly(std::vector<Vec2> pts, bool closed = false) {
  doc::LwPolyline pl;
  for (Vec2 p : pts) pl.vertices.push_back({p, 0, 0, 0});
  pl.closed = closed;
  return pl;
}

// An empty result is recorded as a failure and replaced by a default `T`, so the test can go on
// without dereferencing nothing. A filled result must hold a `T`.
template <class T>
T as(const std::optional<doc::EntityKind>& k) {
  EXPECT_TRUE(k.has_value());
  return k ? *k->get_if<T>() : T{};
}

TEST(GripActions, OfferedPerGrip) {
  const doc::LwPolyline two = poly({{0, 0}, {10, 0}});
  // With two vertices removal is not offered, since it would leave a single point.
  EXPECT_EQ(grip_actions(two, 0), std::vector<A>{A::AddVertex});
  const doc::LwPolyline three = poly({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_EQ(grip_actions(three, 2), (std::vector<A>{A::AddVertex, A::RemoveVertex}));
  // Index 1 is the middle of the first segment. A middle grip offers the change to the other
  // shape, so the bulge set below turns `ToArc` into `ToLine`.
  EXPECT_EQ(grip_actions(three, 1), (std::vector<A>{A::AddVertex, A::ToArc}));
  doc::LwPolyline bent = three;
  bent.vertices[0].bulge = 0.5;
  EXPECT_EQ(grip_actions(bent, 1), (std::vector<A>{A::AddVertex, A::ToLine}));
  const doc::Arc arc{{0, 0, 0}, 5, 0, geom::kPi / 2};
  EXPECT_EQ(grip_actions(arc, 0), std::vector<A>{A::Lengthen});
  EXPECT_EQ(grip_actions(arc, 1), std::vector<A>{A::Radius});
  EXPECT_TRUE(grip_actions(arc, 3).empty());
  const doc::Line line{{0, 0, 0}, {10, 0, 0}};
  EXPECT_TRUE(grip_actions(line, 1).empty());
}

TEST(GripActions, PolylineVertexEdits) {
  const doc::LwPolyline three = poly({{0, 0}, {10, 0}, {10, 10}});
  // Index 2 is the second vertex, (10, 0), so (10, 10) moves up into its place.
  const auto removed = as<doc::LwPolyline>(grip_action(three, 2, A::RemoveVertex, {}, {}));
  ASSERT_EQ(removed.vertices.size(), 2u);
  EXPECT_EQ(removed.vertices[1].p, (Vec2{10, 10}));
  EXPECT_EQ(removed.vertices[0].bulge, 0);
  // Removing vertex 0: no bulge changes when open, the new last one when closed.
  doc::LwPolyline closed = poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (auto& v : closed.vertices) v.bulge = 0.25;
  const auto c = as<doc::LwPolyline>(grip_action(closed, 0, A::RemoveVertex, {}, {}));
  // The last vertex's arc used to end at the removed vertex. Its segment now runs from (0, 10) to
  // (10, 0), a different chord, and is made straight.
  EXPECT_EQ(c.vertices.back().bulge, 0);
  EXPECT_EQ(c.vertices.front().bulge, 0.25);
  doc::LwPolyline open = closed;
  open.closed = false;
  const auto o = as<doc::LwPolyline>(grip_action(open, 0, A::RemoveVertex, {}, {}));
  for (const auto& v : o.vertices) EXPECT_EQ(v.bulge, 0.25);
  // Adding at a segment middle splits the segment with straight halves.
  const auto added = as<doc::LwPolyline>(grip_action(three, 1, A::AddVertex, Vec2{5, -2}, {}));
  ASSERT_EQ(added.vertices.size(), 4u);
  EXPECT_EQ(added.vertices[1].p, (Vec2{5, -2}));
  // A point on the chord makes no arc.
  EXPECT_FALSE(grip_action(three, 1, A::ToArc, Vec2{5, 0}, {}));
  const auto arc = as<doc::LwPolyline>(grip_action(three, 1, A::ToArc, Vec2{5, -5}, {}));
  // The point lies 5 from a chord of 10, and the bulge is twice that height over the chord: 2 · 5
  // / 10 = 1. Only the size is checked, as the sign just tells the side.
  EXPECT_NEAR(std::abs(arc.vertices[0].bulge), 1, 1e-12);  // a half circle
  EXPECT_FALSE(grip_action(three, 1, A::ToLine, {}, {}));  // not offered on a straight segment
}

TEST(GripActions, PolylineGripListSkipsDegenerateSegments) {
  // The second and third points coincide, so the segment between them has no length and no middle
  // grip.
  const doc::LwPolyline pl = poly({{0, 0}, {10, 0}, {10, 0}, {10, 10}});
  EXPECT_EQ(poly_grip(pl, 0), (PolyGrip{PolyGrip::Kind::Vertex, 0}));
  EXPECT_EQ(poly_grip(pl, 1), (PolyGrip{PolyGrip::Kind::SegmentMiddle, 0}));
  EXPECT_EQ(poly_grip(pl, 3), (PolyGrip{PolyGrip::Kind::SegmentMiddle, 2}));  // segment 1 is degenerate
  EXPECT_EQ(poly_grip(pl, 4), (PolyGrip{PolyGrip::Kind::Vertex, 2}));
  EXPECT_EQ(poly_grip(pl, 5), (PolyGrip{PolyGrip::Kind::Vertex, 3}));
  // Four vertices and two usable middles fill indices 0 to 5, so 6 is past the end.
  EXPECT_EQ(poly_grip(pl, 6).kind, PolyGrip::Kind::None);
  // The list agrees with the grip points the display uses.
  EXPECT_EQ(doc::grips(pl).size(), 6u);
}

TEST(GripActions, Lengthen) {
  const doc::Line line{{0, 0, 7}, {10, 0, 7}};
  const auto l = as<doc::Line>(grip_action(line, 2, A::Lengthen, {}, 5.0));
  EXPECT_EQ(l.b, (doc::Vec3{15, 0, 7}));
  // Taking 11 off a length of 10 would leave less than nothing, so the edit is refused.
  EXPECT_FALSE(grip_action(line, 2, A::Lengthen, {}, -11.0));
  const auto p = as<doc::Line>(grip_action(line, 0, A::Lengthen, Vec2{-3, 4}, {}));
  // A point is first projected on the line's direction, so (-3, 4) gives x = -3 and y stays 0. The
  // height 7 is kept.
  EXPECT_EQ(p.a, (doc::Vec3{-3, 0, 7}));
  const doc::Arc arc{{0, 0, 0}, 2, 0, geom::kPi};
  // The amount is a length along the arc, not an angle: π divided by the radius 2 adds π/2 to the
  // end. Twice that amount would close the half circle to a full one.
  const auto a = as<doc::Arc>(grip_action(arc, 2, A::Lengthen, {}, geom::kPi / 2 * 2));  // a quarter turn more
  EXPECT_NEAR(a.end, 1.5 * geom::kPi, 1e-12);
  EXPECT_FALSE(grip_action(arc, 2, A::Lengthen, {}, geom::kPi * 2));  // a full turn
  const auto r = as<doc::Arc>(grip_action(arc, 1, A::Radius, Vec2{0, 3}, {}));
  EXPECT_EQ(r.radius, 3);
  EXPECT_FALSE(grip_action(arc, 1, A::Radius, {}, NAN));
}

TEST(StretchGrip, PerKind) {
  const doc::Line line{{0, 0, 0}, {10, 0, 0}};
  // Dragging the middle from (5, 0) to (5, 3) moves the whole line by (0, 3).
  EXPECT_EQ(as<doc::Line>(stretch_grip(line, 1, {5, 3})).a, (doc::Vec3{0, 3, 0}));
  // A line has grips 0 to 2, and a target that is not a number is refused as well.
  EXPECT_FALSE(stretch_grip(line, 3, {0, 0}));
  EXPECT_FALSE(stretch_grip(line, 0, {NAN, 0}));
  // Straight polyline segment: both vertices move; arc segment: it bends.
  doc::LwPolyline pl = poly({{0, 0}, {10, 0}, {10, 10}});
  const auto moved = as<doc::LwPolyline>(stretch_grip(pl, 1, {5, 2}));
  EXPECT_EQ(moved.vertices[0].p, (Vec2{0, 2}));
  EXPECT_EQ(moved.vertices[1].p, (Vec2{10, 2}));
  pl.vertices[0].bulge = 0.5;
  const auto bent = as<doc::LwPolyline>(stretch_grip(pl, 1, {5, -5}));
  EXPECT_EQ(bent.vertices[0].p, (Vec2{0, 0}));
  // With a bulge the end vertices stay put and the arc is bent to pass through the new point,
  // again a half circle.
  EXPECT_NEAR(std::abs(bent.vertices[0].bulge), 1, 1e-12);
  // Viewport corner onto the opposite corner's x: nothing.
  doc::Viewport vp;
  vp.center = {5, 5, 0};
  vp.width = 10;
  vp.height = 10;
  // The corner opposite grip 2 is (0, 0) and stays fixed, so a target with x = 0 would leave no
  // width. The target (20, 20) gives size 20 and centre (10, 10).
  EXPECT_FALSE(stretch_grip(vp, 2, {0, 20}));
  const auto grown = as<doc::Viewport>(stretch_grip(vp, 2, {20, 20}));
  EXPECT_EQ(grown.width, 20);
  EXPECT_EQ(grown.center, (doc::Vec3{10, 10, 0}));
  // Helix: top onto the centre is allowed, base is not.
  doc::Helix h;
  EXPECT_EQ(as<doc::Helix>(stretch_grip(h, 2, {0, 0})).top_radius, 0);
  EXPECT_FALSE(stretch_grip(h, 1, {0, 0}));
  // Dimension text: placed by hand, picture dropped.
  doc::Dimension d;
  d.block = "*D1";
  const auto dt = as<doc::Dimension>(stretch_grip(d, 3, {1, 2}));
  EXPECT_TRUE(dt.user_text_pos);
  EXPECT_FALSE(dt.block);
  EXPECT_FALSE(stretch_grip(doc::EntityKind(doc::Unknown{}), 0, {0, 0}));
}

TEST(StretchGrip, EllipseAxesSwap) {
  doc::Ellipse e;
  e.major = {10, 0, 0};
  e.ratio = 0.5;  // minor semi-axis 5
  e.start = 1;
  e.end = 2;
  // The dragged semi-axis shrinks to 3, below the other one at 5. The major axis has to be the
  // longer, so the axes trade places and the ratio becomes 3 / 5.
  const auto s = as<doc::Ellipse>(stretch_grip(e, 1, {3, 0}));
  EXPECT_NEAR(s.major.x, 0, 1e-12);
  EXPECT_NEAR(s.major.y, 5, 1e-12);
  EXPECT_NEAR(s.ratio, 0.6, 1e-12);
  // Parameters count from the major axis, which has moved a quarter turn ahead. So 1 - π/2 is
  // about -0.57, and a full turn brings it back into range at about 5.71.
  EXPECT_NEAR(s.start, 1 - geom::kPi / 2 + geom::kTau, 1e-12);
  doc::Ellipse full;
  full.major = {10, 0, 0};
  full.ratio = 0.5;
  const auto f = as<doc::Ellipse>(stretch_grip(full, 1, {3, 0}));
  // A full ellipse keeps its exact range; shifting it the same way would move its start away from
  // 0.
  EXPECT_EQ(f.start, 0);
  EXPECT_EQ(f.end, geom::kTau);
}

TEST(ModeMatrix, FixedPointsAndRefusals) {
  const Vec2 base{2, 3};
  // Stretching is not one transform of the whole entity, so it has no matrix. Scale and mirror
  // need a second point that differs from the base.
  EXPECT_FALSE(mode_matrix(GripMode::Stretch, base, {5, 5}));
  EXPECT_FALSE(mode_matrix(GripMode::Scale, base, base));
  EXPECT_FALSE(mode_matrix(GripMode::Mirror, base, base));
  for (GripMode m : {GripMode::Rotate, GripMode::Scale, GripMode::Mirror}) {
    const auto mat = mode_matrix(m, base, {4, 5});
    ASSERT_TRUE(mat);
    const Vec2 b = mat->apply(base);
    EXPECT_NEAR(b.x, 2, 1e-12);
    EXPECT_NEAR(b.y, 3, 1e-12);
  }
  // The target is straight above the base, so the angle is 90° and the offset (1, 0) becomes (0,
  // 1).
  const Vec2 r = mode_matrix(GripMode::Rotate, base, {2, 10})->apply({3, 3});  // a quarter turn
  EXPECT_NEAR(r.x, 2, 1e-12);
  EXPECT_NEAR(r.y, 4, 1e-12);
  // The mirror line runs through both points, here y = x, which swaps the coordinates.
  const Vec2 m = mode_matrix(GripMode::Mirror, {0, 0}, {1, 1})->apply({1, 0});
  EXPECT_NEAR(m.x, 0, 1e-12);
  EXPECT_NEAR(m.y, 1, 1e-12);
}

TEST(GripActionJson, NamesAndForms) {
  EXPECT_EQ(action_from_json(JsonValue(std::string("toArc"))), A::ToArc);
  EXPECT_FALSE(action_from_json(JsonValue(std::string("ToArc"))));
  EXPECT_EQ(action_from_json(JsonObject{{"radius", JsonValue(nullptr)}}), A::Radius);
  // In the object form the value must be null; anything else is refused, as is a bare number.
  EXPECT_FALSE(action_from_json(JsonObject{{"radius", JsonValue(1)}}));
  EXPECT_FALSE(action_from_json(JsonValue(2)));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::grips
