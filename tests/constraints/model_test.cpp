// The model of constrained entities: slots, readings, locks, end frames,
// named points and block key points.
#include "constraints/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

using namespace testing;
using geom::kPi;
using geom::kTau;

// Builds small documents through Fixture, turns lists of handles into a Model and checks what can
// be read back from it. The unknowns of the modelled entities lie end to end in one flat vector,
// m.x, where each slot claims a range by offset and length, so the order of the handles decides
// the indices. Readers such as point, line and end_frame take the vector as an argument and return
// an empty optional when a reference names nothing they can read. The ASSERT in this helper leaves
// just the helper, which keeps the empty optional from being dereferenced while the calling test
// goes on.
void expect_pt(std::optional<Vec2> p, double x, double y) {
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, x, 1e-12);
  EXPECT_NEAR(p->y, y, 1e-12);
}

TEST(Model, SlotsPerKind) {
  Fixture f;
  const Handle l = f.line(0, 0, 4, 0);
  const Handle c = f.circle(1, 2, 3);
  const Handle a = f.arc(0, 0, 2, 0, kPi);
  const Handle p = f.poly({{0, 0}, {1, 0}, {1, 1}}, true);
  const Handle pt = f.point(5, 6);
  const Handle full = f.ellipse(0, 0, 2, 0, 0.5, 0, kTau);
  // Equal start and end parameters count as a whole ellipse, so this one gets 5 unknowns like the
  // full turn, while the half ellipse carries 7.
  const Handle same = f.ellipse(0, 0, 2, 0, 0.5, 1, 1);
  const Handle half = f.ellipse(0, 0, 2, 0, 0.5, 0, kPi);
  const Handle text = f.add(doc::Text{});
  // Eleven handles give eight slots: the repeated line, the text and the handle that was never
  // added contribute nothing.
  const Handle handles[] = {l, c, l, a, p, pt, full, same, half, text, Handle{0xFFFF}};
  const Model m = Model::build(f.d, handles);
  struct Want {
    Handle h;
    SlotKind kind;
    std::size_t len;
    bool flag;
  };
  // The meaning of flag depends on the kind: here it marks the closed polyline and the partial
  // ellipse. The polyline's length is two per vertex, so three vertices give 6.
  const Want want[] = {{l, SlotKind::Line, 4, false},        {c, SlotKind::Circle, 3, false},
                       {a, SlotKind::Arc, 5, false},         {p, SlotKind::Polyline, 6, true},
                       {pt, SlotKind::Point, 2, false},      {full, SlotKind::Ellipse, 5, false},
                       {same, SlotKind::Ellipse, 5, false},  {half, SlotKind::Ellipse, 7, true}};
  ASSERT_EQ(m.slots.size(), std::size(want));
  // Offsets must be the running sum of the lengths, without gaps: 0, 4, 7, 12, 18, 20, 25, 30, for
  // a total of 37.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.slots[i].handle, want[i].h);
    EXPECT_EQ(m.slots[i].kind, want[i].kind);
    EXPECT_EQ(m.slots[i].len, want[i].len);
    EXPECT_EQ(m.slots[i].flag, want[i].flag);
    EXPECT_EQ(m.slots[i].offset, offset);
    offset += want[i].len;
  }
  EXPECT_EQ(m.x.size(), offset);
  EXPECT_EQ(m.slot_of(text), nullptr);
}

TEST(Model, UnmodellableEntitiesLeaveNoTrace) {
  Fixture f;
  // Four entities that must be refused for different reasons: a single vertex, too many control
  // points, a knot count that does not fit the control points, and a coordinate that is not a
  // number.
  const Handle one = f.poly({{0, 0}});
  geom::Spline big = geom::Spline::from_control(std::vector<Vec2>(501, Vec2{1, 1}), 3);
  const Handle too_many = f.add(big);
  geom::Spline bad = geom::Spline::from_control({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 3);
  bad.knots.pop_back();
  const Handle bad_knots = f.add(bad);
  const Handle nan = f.line(0, 0, std::numeric_limits<double>::quiet_NaN(), 1);
  const Handle ok = f.point(1, 2);
  const Handle handles[] = {one, too_many, bad_knots, nan, ok};
  const Model m = Model::build(f.d, handles);
  ASSERT_EQ(m.slots.size(), 1u);
  EXPECT_EQ(m.slots[0].handle, ok);
  // The valid point comes last on purpose of the check: values left behind by a refused entity
  // would stand before 1 and 2 or shift the slot.
  EXPECT_EQ(m.x, (std::vector<double>{1, 2}));
  EXPECT_TRUE(m.splines.empty());
}

TEST(Model, UnknownCapIsPerEntity) {
  Fixture f;
  std::vector<Vec2> pts(1999, Vec2{1, 1});
  const Handle p = f.poly(pts);   // 3998 unknowns
  const Handle c = f.circle(0, 0, 1);  // would reach 4001
  const Handle q = f.point(3, 4);      // reaches exactly 4000
  const Handle handles[] = {p, c, q};
  const Model m = Model::build(f.d, handles);
  // The point is still accepted after the circle was refused, so running into the cap skips one
  // entity and does not end the build. The cap itself is inclusive: 3998 + 2 = 4000 passes, 3998 +
  // 3 = 4001 does not.
  ASSERT_EQ(m.slots.size(), 2u);
  EXPECT_EQ(m.slots[1].handle, q);
  EXPECT_EQ(m.x.size(), 4000u);
}

TEST(Model, SplineThroughFitOrControlPoints) {
  Fixture f;
  geom::FitOptions loose;
  // The two splines share their fit points and differ in their tolerance alone, which decides
  // whether the slot holds control points (flag false) or fit points (flag true, count 4).
  loose.tolerance = 0.5;
  const std::vector<Vec2> fit{{0, 0}, {2, 1}, {4, 0}, {6, 1}};
  const Handle a = f.add(geom::Spline::fit_with(fit, false, loose));
  const Handle b = f.add(geom::Spline::fit_with(fit, false, geom::FitOptions{}));
  const Handle handles[] = {a, b};
  const Model m = Model::build(f.d, handles);
  ASSERT_EQ(m.slots.size(), 2u);
  EXPECT_FALSE(m.slots[0].flag);
  EXPECT_TRUE(m.slots[1].flag);
  EXPECT_EQ(m.slots[1].count, 4u);
  EXPECT_TRUE(m.slots[1].ends);
  expect_pt(m.point(m.x, start(b)), 0, 0);
  expect_pt(m.point(m.x, end(b)), 6, 1);
  // The model's own vector rebuilds the same curve.
  const auto s = m.spline(m.x, m.slots[1]);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fit, fit);
}

TEST(Model, PointTable) {
  Fixture f;
  const Handle l = f.line(0, 0, 4, 2);
  const Handle c = f.circle(1, 1, 2);
  const Handle a = f.arc(0, 0, 2, 0, kPi / 2);
  const Handle full = f.arc(0, 0, 2, 1, 1);
  const Handle p = f.poly({{0, 0}, {3, 0}, {3, 3}});
  const Handle pt = f.point(7, 8);
  const Handle e = f.ellipse(0, 0, 2, 0, 0.5, 0, kPi);
  const Handle handles[] = {l, c, a, full, p, pt, e};
  const Model m = Model::build(f.d, handles);
  const auto& x = m.x;
  expect_pt(m.point(x, start(l)), 0, 0);
  expect_pt(m.point(x, end(l)), 4, 2);
  expect_pt(m.point(x, mid(l)), 2, 1);
  // A whole line or circle names no single point, unlike a whole point entity further down.
  EXPECT_FALSE(m.point(x, whole(l)));
  EXPECT_FALSE(m.point(x, whole(c)));
  expect_pt(m.point(x, center(c)), 1, 1);
  expect_pt(m.point(x, start(a)), 2, 0);
  expect_pt(m.point(x, end(a)), 0, 2);
  expect_pt(m.point(x, mid(a)), std::sqrt(2.0), std::sqrt(2.0));
  // Equal angles: the middle lies opposite the start.
  expect_pt(m.point(x, mid(full)), -2 * std::cos(1.0), -2 * std::sin(1.0));
  expect_pt(m.point(x, start(p)), 0, 0);
  expect_pt(m.point(x, end(p)), 3, 3);
  expect_pt(m.point(x, vertex(p, 1)), 3, 0);
  // Vertex indices start at 0, so 3 is one past the end of a three-vertex polyline.
  EXPECT_FALSE(m.point(x, vertex(p, 3)));
  EXPECT_FALSE(m.point(x, segment(p, 0)));
  expect_pt(m.point(x, whole(pt)), 7, 8);
  expect_pt(m.point(x, center(pt)), 7, 8);
  EXPECT_FALSE(m.point(x, end(pt)));
  expect_pt(m.point(x, start(e)), 2, 0);
  expect_pt(m.point(x, end(e)), -2, 0);
  // The middle is taken in the ellipse parameter: halfway from 0 to pi is pi / 2, which lies on
  // the minor axis at 2 * 0.5 = 1.
  expect_pt(m.point(x, mid(e)), 0, 1);
  // On an ellipse the vertex index counts quarter turns of the parameter from the major axis, so 1
  // is (0, 1), 2 is (-2, 0) and 4 is out of range.
  expect_pt(m.point(x, vertex(e, 1)), 0, 1);
  expect_pt(m.point(x, vertex(e, 2)), -2, 0);
  EXPECT_FALSE(m.point(x, vertex(e, 4)));
  // A vector too short for the slot reads nothing.
  EXPECT_FALSE(m.point(std::span<const double>(x).first(3), end(l)));
}

TEST(Model, LinesCirclesSweeps) {
  Fixture f;
  const Handle closed3 = f.poly({{0, 0}, {1, 0}, {1, 1}}, true);
  const Handle closed2 = f.poly({{0, 0}, {1, 0}}, true);
  const Handle open2 = f.poly({{0, 0}, {2, 0}});
  const Handle a = f.arc(1, 1, 2, 0, 0);
  const Handle handles[] = {closed3, closed2, open2, a};
  const Model m = Model::build(f.d, handles);
  // Segment 2 of the closed triangle is the closing one, from the last vertex back to the first.
  const auto s = m.line(m.x, segment(closed3, 2));
  ASSERT_TRUE(s);
  expect_pt(s->first, 1, 1);
  expect_pt(s->second, 0, 0);
  // A closed polyline of two vertices has no closing segment, as it would merely retrace segment
  // 0.
  EXPECT_FALSE(m.line(m.x, segment(closed2, 1)));
  EXPECT_FALSE(m.line(m.x, whole(closed3)));
  // A whole polyline reads as a line when it is open with two vertices; the triangle above does
  // not.
  EXPECT_TRUE(m.line(m.x, whole(open2)));
  // Equal start and end angles mean a full turn, not an empty sweep.
  EXPECT_DOUBLE_EQ(*m.arc_sweep(m.x, whole(a)), kTau);
  EXPECT_DOUBLE_EQ(m.circle(m.x, whole(a))->radius, 2);
  // A reference to the centre names a point, so it does not yield the circle around it.
  EXPECT_FALSE(m.circle(m.x, center(a)));
}

TEST(Model, LockIndices) {
  Fixture f;
  const Handle l = f.line(0, 0, 1, 0);
  const Handle p = f.poly({{0, 0}, {1, 0}, {1, 1}}, true);
  const Handle c = f.circle(0, 0, 1);
  const Handle handles[] = {l, p, c};
  const Model m = Model::build(f.d, handles);
  using V = std::vector<std::size_t>;
  // The slots follow one another: the line has indices 0 to 3, the polyline 4 to 9 and the circle
  // 10 to 12.
  EXPECT_EQ(*m.lock_indices(whole(l)), (V{0, 1, 2, 3}));
  EXPECT_EQ(*m.lock_indices(end(l)), (V{2, 3}));
  // The midpoint is computed from both ends and has no unknowns of its own that could be held.
  EXPECT_FALSE(m.lock_indices(mid(l)));
  EXPECT_EQ(*m.lock_indices(end(p)), (V{8, 9}));
  EXPECT_EQ(*m.lock_indices(vertex(p, 1)), (V{6, 7}));
  // The closing segment lists its start first: vertex 2 at 8 and 9, then vertex 0 at 4 and 5.
  EXPECT_EQ(*m.lock_indices(segment(p, 2)), (V{8, 9, 4, 5}));
  EXPECT_EQ(*m.lock_indices(center(c)), (V{10, 11}));
  EXPECT_FALSE(m.lock_indices(start(c)));
}

TEST(Model, EndFrames) {
  Fixture f;
  const Handle l = f.line(0, 0, 3, 4);
  const Handle a = f.arc(0, 0, 2, 0, kPi / 2);
  const Handle p = f.poly({{0, 0}, {1, 0}, {1, 1}});
  const Handle handles[] = {l, a, p};
  const Model m = Model::build(f.d, handles);
  const auto fl = m.end_frame(m.x, end(l), true);
  ASSERT_TRUE(fl);
  expect_pt(fl->point, 3, 4);
  // The tangent has unit length: (3, 4) / 5 gives x = 0.6.
  EXPECT_DOUBLE_EQ(fl->tangent.x, 0.6);
  // A whole arc is accepted too, and here the frame is the one at its end angle, pi / 2. The
  // tangent points the way of increasing angle, and the curvature is 1 / radius = 0.5.
  const auto fa = m.end_frame(m.x, whole(a), true);
  ASSERT_TRUE(fa);
  expect_pt(fa->point, 0, 2);
  expect_pt(fa->tangent, -1, 0);
  EXPECT_DOUBLE_EQ(fa->curvature, 0.5);
  const auto fp = m.end_frame(m.x, end(p), true);
  ASSERT_TRUE(fp);
  expect_pt(fp->point, 1, 1);
  // The tangent follows the last segment, from (1, 0) to (1, 1).
  expect_pt(fp->tangent, 0, 1);
}

TEST(Model, RefPoints) {
  Fixture f;
  const Handle l = f.line(0, 0, 2, 0);
  const Handle c = f.circle(1, 1, 1);
  const Handle e = f.ellipse(0, 0, 2, 0, 0.5);
  // The named points come straight from the document, without a Model, and their order is part of
  // what is checked.
  const auto lp = model::ref_points(f.d, l);
  ASSERT_EQ(lp.size(), 3u);
  EXPECT_EQ(lp[0].first, Sub(SK::Start));
  EXPECT_EQ(lp[1].first, Sub(SK::End));
  EXPECT_EQ(lp[2].first, Sub(SK::Mid));
  const auto cp = model::ref_points(f.d, c);
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_EQ(cp[0].first, Sub(SK::Center));
  const auto ep = model::ref_points(f.d, e);
  // The centre comes first, followed by the four quarter points as vertices 0 to 3.
  ASSERT_EQ(ep.size(), 5u);
  EXPECT_EQ(ep[0].first, Sub(SK::Center));
  EXPECT_EQ(ep[4].first, Sub::vertex(3));
}

TEST(Model, BlockReferenceIsRigid) {
  Fixture f;
  doc::Block b = doc::Block::named("B");
  b.base = {1, 0, 0};
  doc::LwPolyline pl;
  // Together with the line below, these vertices exceed the 256 points a block reference may
  // contribute, so the list must be cut.
  for (int i = 0; i < 300; ++i) pl.vertices.push_back({{static_cast<double>(i), 0}, 0, 0, 0});
  b.entities.push({doc::Line{{1, 0, 0}, {2, 0, 0}}, doc::Common{}, Handle{0x10}});
  b.entities.push({pl, doc::Common{}, Handle{0x11}});
  f.d.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  doc::Insert ins;
  ins.block = "B";
  ins.insert = {10, 10, 0};
  ins.scale = {2, 2, 1};
  ins.rotation = kPi / 2;
  const Handle h = f.add(ins);
  const auto pts = model::rigid_points(f.d, f.get(h));
  ASSERT_EQ(pts.size(), 256u);
  expect_pt(pts[0], 10, 10);  // the base point lands on the insertion point
  // Traced for block point (2, 0): minus the base (1, 0) is (1, 0), scaled (2, 0), turned (0, 2),
  // and moved by the insertion (10, 12).
  expect_pt(pts[1], 10, 12);  // one unit along x, doubled, turned a quarter
  const Handle handles[] = {h};
  const Model m = Model::build(f.d, handles);
  ASSERT_EQ(m.slots.size(), 1u);
  EXPECT_EQ(m.slots[0].kind, SlotKind::Rigid);
  EXPECT_EQ(m.slots[0].count, 256u);
  // The model must place the points where rigid_points did: the whole reference reads as the
  // insertion point, and vertex 1 matches pts[1].
  expect_pt(m.point(m.x, whole(h)), 10, 10);
  expect_pt(m.point(m.x, vertex(h, 1)), 10, 12);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
