// Multiline operations: style repair, directions, miters, offsets, and the
// geometry (element pieces, cuts, caps, joints, fills).
#include "doc/mline_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::kPi;
using geom::Vec2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance applies to x and y separately, not to the distance between the points.
void expect_near(Vec2 a, Vec2 b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// The default elements are cleared first, and the offsets go in unsorted and unchecked, so bad
// values reach the code under test.
MLineStyle with_offsets(std::vector<double> offs) {
  MLineStyle s;
  s.elements.clear();
  for (double o : offs) s.elements.push_back({o, {}, "ByLayer"});
  return s;
}

std::vector<double> offsets_of(const MLineStyle& s) {
  std::vector<double> out;
  for (const auto& e : s.elements) out.push_back(e.offset);
  return out;
}

// The segment runs along +x, so left is +y and an element's offset reads directly as the y of its
// line. The default style has offsets 0.5 and -0.5.
MLine two_point(MLineStyle style = {}, MLineJust j = MLineJust::Zero, double scale = 1) {
  const Vec2 pts[] = {{0, 0}, {10, 0}};
  return new_mline(style, pts, false, j, scale);
}

TEST(MLineStyle, Sanitized) {
  EXPECT_EQ(sanitized(MLineStyle{}), MLineStyle{});
  // NaN and the huge 1e12 are dropped, not clamped, and the rest come out in descending order.
  EXPECT_EQ(offsets_of(sanitized(with_offsets({kNaN, 3, 1e12, -2}))), (std::vector<double>{3, -2}));
  std::vector<double> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(i);
  // The first 16 elements are kept as given (0 to 15) and only then sorted. Sorting before the cut
  // would leave 19 down to 4.
  EXPECT_EQ(offsets_of(sanitized(with_offsets(twenty))),
            (std::vector<double>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // A style is never left without elements: when all are dropped, one at offset 0 takes their
  // place.
  const MLineStyle none = sanitized(with_offsets({kInf, -kInf}));
  ASSERT_EQ(none.elements.size(), 1u);
  EXPECT_EQ(none.elements[0], (MLineElement{0, {}, "ByLayer"}));
  // -0.0 sorts below +0.0.
  const auto zeros = offsets_of(sanitized(with_offsets({-0.0, 0.0})));
  // Equality treats both zeros as the same, so only the sign bit can show their order.
  EXPECT_FALSE(std::signbit(zeros[0]));
  EXPECT_TRUE(std::signbit(zeros[1]));

  // Finite cap angles are clamped to 10° to 170°: 0.05 rises to 0.1745 and 3.1 falls to 2.967.
  // Infinity is not clamped to the nearer limit but becomes 90°, as NaN does.
  for (const auto& [in, want] : {std::pair{0.05, 0.17453292519943295}, {3.1, 2.9670597283903604},
                                 {kInf, kPi / 2}, {kNaN, kPi / 2}, {1.0, 1.0}}) {
    MLineStyle s;
    s.start_caps.angle = in;
    s.end_caps.angle = in;
    const MLineStyle c = sanitized(s);
    EXPECT_EQ(c.start_caps.angle, want) << in;
    EXPECT_EQ(c.end_caps.angle, want) << in;
  }
}

TEST(MLine, NewCopiesTheStyle) {
  MLineStyle s = with_offsets({1, -1});
  s.name = "WALL";
  const MLine ml = two_point(s, MLineJust::Bottom, 2);
  EXPECT_EQ(ml.style, "WALL");
  EXPECT_EQ(ml.def, s);
  EXPECT_EQ(ml.justification, MLineJust::Bottom);
  EXPECT_EQ(ml.scale, 2);
  ASSERT_EQ(ml.vertices.size(), 2u);
  EXPECT_EQ(ml.vertices[1].p, (geom::Vec3{10, 0, 0}));
  EXPECT_FALSE(ml.no_start_caps);
}

// Top subtracts the largest offset, giving 0 and -1; Bottom subtracts the smallest, giving 1 and
// 0. Zero leaves them as they are.
TEST(MLine, OffsetsByJustificationAndScale) {
  EXPECT_EQ(offsets(two_point()), (std::vector<double>{0.5, -0.5}));
  EXPECT_EQ(offsets(two_point({}, MLineJust::Top)), (std::vector<double>{0, -1}));
  EXPECT_EQ(offsets(two_point({}, MLineJust::Bottom)), (std::vector<double>{1, 0}));
  EXPECT_EQ(offsets(two_point({}, MLineJust::Zero, 2)), (std::vector<double>{1, -1}));
  // A NaN scale counts as 1.
  EXPECT_EQ(offsets(two_point({}, MLineJust::Zero, kNaN)), (std::vector<double>{0.5, -0.5}));
  // Index 2 exists only because the NaN element keeps its place in the result. It is passed over
  // when the top is sought, so the third offset is 1 - 2 = -1.
  EXPECT_EQ(offsets(two_point(with_offsets({kNaN, 2, 1}), MLineJust::Top))[2], -1);
  EXPECT_TRUE(offsets(two_point(with_offsets({}))).empty());
}

TEST(MLine, StraightTwoPoint) {
  const MLine ml = two_point();
  // A miter is the vector that, multiplied by an element's offset, leads from the vertex to that
  // element's point. On a straight run it is the unit left normal.
  const auto m = miters(ml);
  ASSERT_EQ(m.size(), 2u);
  expect_near(m[0], {0, 1}, 1e-15);
  expect_near(m[1], {0, 1}, 1e-15);
  const MLineGeometry g = geometry(ml);
  ASSERT_EQ(g.lines.size(), 2u);
  EXPECT_EQ(g.lines[0].element, 0u);
  expect_near(g.lines[0].start, {0, 0.5});
  expect_near(g.lines[0].end, {10, 0.5});
  EXPECT_EQ(g.lines[1].element, 1u);
  expect_near(g.lines[1].start, {0, -0.5});
  EXPECT_TRUE(g.caps.empty());
  EXPECT_TRUE(g.fills.empty());
}

TEST(MLine, Miters) {
  const Vec2 turn[] = {{0, 0}, {10, 0}, {10, 10}};
  const MLine corner = new_mline({}, turn, false, MLineJust::Zero, 1);
  // The left normals (0, 1) and (-1, 0) meet in (-1, 1), longer than a unit so that both sides
  // keep their distance. Offset 0.5 then gives (10, 0) + 0.5 * (-1, 1) = (9.5, 0.5).
  expect_near(miters(corner)[1], {-1, 1});
  const MLineGeometry g = geometry(corner);
  expect_near(g.lines[0].end, {9.5, 0.5});
  expect_near(g.lines[1].end, {10.5, -0.5});

  const Vec2 back[] = {{0, 0}, {10, 0}, {0, 0}};
  // On a full reversal the two normals cancel out, so the incoming segment's normal is used.
  EXPECT_EQ(miters(new_mline({}, back, false, MLineJust::Zero, 1))[1], (Vec2{0, 1}));

  const Vec2 sharp[] = {{0, 0}, {10, 0}, {0, 0.001}};
  const Vec2 mv = miters(new_mline({}, sharp, false, MLineJust::Zero, 1))[1];
  // The lines meet at about 0.0001 radians, where an unlimited miter would be some 20000 long. The
  // length is capped at 20.
  EXPECT_LE(mv.length(), 20 + 1e-12);
  EXPECT_GT(mv.length(), 19);

  // A coincident vertex takes its neighbours' directions.
  const Vec2 dup[] = {{0, 0}, {5, 0}, {5, 0}, {10, 0}};
  const auto md = miters(new_mline({}, dup, false, MLineJust::Zero, 1));
  expect_near(md[1], {0, 1});
  expect_near(md[2], {0, 1});

  // One vertex: no directions.
  const Vec2 one[] = {{3, 3}};
  EXPECT_EQ(miters(new_mline({}, one, false, MLineJust::Zero, 1)), (std::vector<Vec2>{{0, 1}}));

  // A 45° start cap cuts the end obliquely, the element staying 0.5 away.
  MLineStyle s;
  s.start_caps.angle = kPi / 4;
  const Vec2 m0 = miters(two_point(s))[0];
  expect_near(m0, {1, 1}, 1e-15);
}

TEST(MLine, Cuts) {
  struct Case {
    std::vector<MLineCut> cuts;
    std::vector<std::pair<Vec2, Vec2>> element0;
  };
  // A cut names an element and two distances along the segment. Reversed ends (6, 2) still remove
  // 2 to 6, ends outside the segment are clamped to it, a cut on element 1 leaves element 0 whole,
  // and a NaN cut is ignored while the others apply in any order.
  const Case cases[] = {
      {{{0, 6, 2}}, {{{0, 0.5}, {2, 0.5}}, {{6, 0.5}, {10, 0.5}}}},
      {{{0, -5, 3}}, {{{3, 0.5}, {10, 0.5}}}},
      {{{0, -1, 11}}, {}},
      {{{1, 2, 4}}, {{{0, 0.5}, {10, 0.5}}}},
      {{{0, kNaN, 4}, {0, 7, 8}, {0, 1, 2}}, {{{0, 0.5}, {1, 0.5}}, {{2, 0.5}, {7, 0.5}}, {{8, 0.5}, {10, 0.5}}}},
  };
  for (const Case& c : cases) {
    MLine ml = two_point();
    // Cuts are stored on the vertex where their segment starts.
    ml.vertices[0].cuts = c.cuts;
    std::vector<std::pair<Vec2, Vec2>> got;
    for (const auto& p : geometry(ml).lines) {
      if (p.element == 0) got.emplace_back(p.start, p.end);
    }
    ASSERT_EQ(got.size(), c.element0.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      expect_near(got[i].first, c.element0[i].first);
      expect_near(got[i].second, c.element0[i].second);
    }
  }
}

TEST(MLine, CapArcs) {
  MLineStyle s;
  s.start_caps.outer_arc = true;
  s.end_caps.outer_arc = true;
  MLine ml = two_point(s);
  auto caps = geometry(ml).caps;
  ASSERT_EQ(caps.size(), 2u);
  const auto* a0 = caps[0].arc();
  ASSERT_NE(a0, nullptr);
  expect_near(a0->arc.center, {0, 0});
  EXPECT_NEAR(a0->arc.radius, 0.5, 1e-15);
  // Counter-clockwise from 90° to 270° passes through 180°, so the start arc bulges towards -x,
  // away from the line.
  EXPECT_NEAR(a0->arc.start, kPi / 2, 1e-12);
  EXPECT_NEAR(a0->arc.end, 3 * kPi / 2, 1e-12);
  EXPECT_TRUE(a0->ccw);
  const auto* a1 = caps[1].arc();
  ASSERT_NE(a1, nullptr);
  expect_near(a1->arc.center, {10, 0});
  // The end arc spans 270° through 0° to 90° and bulges towards +x. With ccw false it is travelled
  // backwards, so it starts at its 90° end, (10, 0.5).
  EXPECT_NEAR(a1->arc.start, 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(a1->arc.end, kPi / 2, 1e-12);
  EXPECT_FALSE(a1->ccw);
  expect_near(caps[1].start(), {10, 0.5});  // travelled from the F side

  // The multiline's own flag overrides the caps its style asks for.
  ml.no_start_caps = true;
  EXPECT_EQ(geometry(ml).caps.size(), 1u);

  // Mirrored: F is still the left-most element as drawn, the arc bulges out.
  MLine mirrored = two_point(s, MLineJust::Zero, -1);
  // Scale -1 turns the offsets into -0.5 and 0.5, so the two elements swap sides.
  const MLineGeometry gm = geometry(mirrored);
  const auto* am = gm.caps[0].arc();
  ASSERT_NE(am, nullptr);
  expect_near(am->arc.mid_point(), {-0.5, 0});

  // Lines, and caps at coincident vertices.
  s.start_caps.line = true;
  const Vec2 same[] = {{1, 1}, {1, 1}};
  const MLineGeometry g = geometry(new_mline(s, same, false, MLineJust::Zero, 1));
  // Zero-length segments give no pieces, yet the caps are still drawn.
  EXPECT_TRUE(g.lines.empty());
  ASSERT_EQ(g.caps.size(), 3u);  // start line, start arc, end arc
  ASSERT_NE(g.caps[0].line(), nullptr);
}

TEST(MLine, InnerArcsPairElementsFromOutside) {
  MLineStyle s3 = with_offsets({1, 0, -1});
  s3.start_caps.inner_arcs = true;
  // The outermost pair belongs to the outer arc, which is off here, and the middle element has no
  // partner. With four elements the pair at 0.5 and -0.5 remains and gives one arc of radius 0.5.
  EXPECT_TRUE(geometry(two_point(s3)).caps.empty());
  MLineStyle s4 = with_offsets({1.5, 0.5, -0.5, -1.5});
  s4.start_caps.inner_arcs = true;
  const auto caps = geometry(two_point(s4)).caps;  // a copy
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_NEAR(caps[0].arc()->arc.radius, 0.5, 1e-15);
}

TEST(MLine, ClosedSquareHasJointsAndTwoFillRingsButNoCaps) {
  MLineStyle s;
  s.start_caps = {true, true, true, kPi / 2};
  s.end_caps = s.start_caps;
  s.joints = true;
  s.fill = color::Color{};
  const Vec2 sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const MLineGeometry g = geometry(new_mline(s, sq, true, MLineJust::Zero, 1));
  // Four segments, the closing one included, times two elements.
  EXPECT_EQ(g.lines.size(), 8u);
  // These are the joints, one line per corner. The style asks for every kind of cap, but a closed
  // multiline has no ends to put them on.
  ASSERT_EQ(g.caps.size(), 4u);
  for (const auto& c : g.caps) EXPECT_NE(c.line(), nullptr);
  // At (0, 0) the normals (1, 0) and (0, 1) give the miter (1, 1), so the joint runs from the
  // inner corner to the outer one.
  expect_near(g.caps[0].start(), {0.5, 0.5});
  expect_near(g.caps[0].end(), {-0.5, -0.5});
  ASSERT_EQ(g.fills.size(), 2u);
  EXPECT_EQ(g.fills[0].size(), 4u);

  // Open with a fill: one ring, the far side reversed.
  const MLineGeometry o = geometry(two_point(s));
  ASSERT_EQ(o.fills.size(), 1u);
  ASSERT_EQ(o.fills[0].size(), 4u);
  expect_near(o.fills[0][1], {10, 0.5});
  // The far side runs back from x = 10; in forward order the ring would cross itself.
  expect_near(o.fills[0][2], {10, -0.5});
  // Joints of an open multiline only at inner vertices: none here.
  EXPECT_EQ(o.caps.size(), 2u + 2u);  // two cap lines, two outer arcs
}

TEST(MLine, DegenerateInputGivesNothing) {
  const Vec2 one[] = {{0, 0}};
  EXPECT_EQ(geometry(new_mline({}, one, false, MLineJust::Zero, 1)), MLineGeometry{});
  const Vec2 bad[] = {{0, 0}, {kInf, 0}};
  // One non-finite vertex empties the whole geometry, not just the segments touching it.
  EXPECT_EQ(geometry(new_mline({}, bad, false, MLineJust::Zero, 1)), MLineGeometry{});
  // Non-finite element offsets give no pieces rather than NaN points.
  const MLineGeometry g = geometry(two_point(with_offsets({kInf, 0.5})));
  ASSERT_EQ(g.lines.size(), 1u);
  // The surviving piece keeps its element's index in the style; it is not renumbered to 0.
  EXPECT_EQ(g.lines[0].element, 1u);
}

TEST(MLine, SegmentsArePiecesThenCaps) {
  MLineStyle s;
  s.end_caps.line = true;
  const auto segs = segments(two_point(s));
  ASSERT_EQ(segs.size(), 3u);
  expect_near(segs[0].start(), {0, 0.5});
  // Index 2 is the end cap line, after the two element pieces, drawn from the first element's side
  // to the last's.
  expect_near(segs[2].start(), {10, 0.5});
  expect_near(segs[2].end(), {10, -0.5});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
