// Entity transformation: angle normalisation under the identity, mirrors
// about both axes, degenerate maps, ellipse parameters, the mirrored linear
// dimension, and the block-to-world matrix of a block reference.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Mat3;
constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-12;
const Mat3 kMirrorX{1, 0, 0, -1, 0, 0};  // about the x axis, θ = 0
const Mat3 kMirrorY{-1, 0, 0, 1, 0, 0};  // about the y axis, θ = π

// Takes the payload by value, so the caller's object stays as it was and can be used again. The
// payload goes through EntityKind's in-place transform and is then copied out. The dereference
// relies on the transform leaving the same alternative in place.
template <class T>
T transformed(T payload, const Mat3& m) {
  EntityKind k = std::move(payload);
  k.transform(m);
  return *k.template get_if<T>();
}

// The distance a linear dimension measures: along its rotation.
double linear_measure(const Dimension& d) {
  // std::get throws for any other kind, so d must hold a Linear one.
  const double r = std::get<DimKind::Linear>(d.kind.v).rotation;
  // The absolute value makes rotations r and r + π measure alike.
  return std::fabs((d.p14.xy() - d.p13.xy()).dot(Vec2::polar(r)));
}

TEST(Transform, IdentityNormalisesAngles) {
  const Mat3 id = Mat3::identity();
  Text t;
  t.rotation = 7;
  EXPECT_NEAR(transformed(t, id).rotation, 7 - geom::kTau, kEps);

  // Each end is wrapped into one turn by itself, so the end (about 0.717) may come out below the
  // start (about 4.712): the arc then runs through angle 0.
  const Arc a = transformed(Arc{Vec3{}, 1, -kPi / 2, 7}, id);
  EXPECT_NEAR(a.start, 1.5 * kPi, kEps);
  EXPECT_NEAR(a.end, 7 - geom::kTau, kEps);

  Tolerance tol;
  // The z part is dropped before the length is taken: (0, 2) has length 2 and gives (0, 1).
  tol.dir = Vec3{0, 2, 5};
  const Tolerance t2 = transformed(tol, id);
  EXPECT_NEAR(t2.dir.x, 0, kEps);
  EXPECT_NEAR(t2.dir.y, 1, kEps);
  EXPECT_EQ(t2.dir.z, 0);
  tol.dir = Vec3{1e-13, 0, 0};  // too short: rotation 0
  EXPECT_EQ(transformed(tol, id).dir, (Vec3{1, 0, 0}));

  const Ray r = transformed(Ray{{Vec3{1, 1, 4}, Vec3{3, 4, 5}}}, id);
  EXPECT_NEAR(r.dir.x, 0.6, kEps);
  EXPECT_NEAR(r.dir.y, 0.8, kEps);
  EXPECT_EQ(r.dir.z, 0);
  EXPECT_EQ(r.base.z, 4);  // z of points is kept

  Dimension d;
  // The block name goes even under the identity; a map that moves nothing gets no shortcut.
  d.block = "*D12";
  EXPECT_FALSE(transformed(d, id).block.has_value());

  EXPECT_EQ(transformed(Point{Vec3{}, 7}, id).angle, 7);  // a point's angle is not touched
}

TEST(Transform, MirrorAboutTheYAxis) {
  Text t;
  t.rotation = 0.3;
  EXPECT_NEAR(transformed(t, kMirrorY).rotation, 0.3, kEps);

  MText m;
  m.rotation = 0.3;
  EXPECT_NEAR(transformed(m, kMirrorY).rotation, 0.3 + kPi, kEps);

  Insert ins;
  ins.rotation = 0.3;
  ins.scale = Vec3{2, 3, 4};
  Attrib at;
  at.text.rotation = 0.1;
  ins.attribs.push_back(at);
  const Insert i2 = transformed(ins, kMirrorY);
  // The turn is reversed and the mirror moves into the y scale: rotation π - 0.3 with y scale -3
  // places the block as its mirror image. x and z scales stay.
  EXPECT_NEAR(i2.rotation, kPi - 0.3, kEps);
  EXPECT_EQ(i2.scale, (Vec3{2, -3, 4}));
  EXPECT_NEAR(i2.attribs[0].text.rotation, 0.1 + kPi, kEps);

  // A mirror reverses the sweep, so the ends trade places: the old end π/2 maps to π - π/2 and
  // becomes the start, the old start 0 maps to π and becomes the end.
  const Arc a = transformed(Arc{Vec3{}, 1, 0, kPi / 2}, kMirrorY);
  EXPECT_NEAR(a.start, kPi / 2, kEps);
  EXPECT_NEAR(a.end, kPi, kEps);
}

TEST(Transform, MirrorAboutTheXAxis) {
  Insert ins;
  ins.rotation = 0.5;
  EXPECT_NEAR(transformed(ins, kMirrorX).rotation, geom::kTau - 0.5, kEps);

  Dimension d;
  d.marks.oblique = 0.4;
  EXPECT_NEAR(*transformed(d, kMirrorX).marks.oblique, geom::kTau - 0.4, kEps);

  // Stored angles that a mirror about x leaves alone (normalised).
  Text t;
  t.rotation = 7;
  EXPECT_NEAR(transformed(t, kMirrorX).rotation, 7 - geom::kTau, kEps);
  MText m;
  m.rotation = 0.3;
  EXPECT_NEAR(transformed(m, kMirrorX).rotation, 0.3, kEps);
  Attrib att;
  att.text.rotation = 0.2;
  EXPECT_NEAR(transformed(att, kMirrorX).text.rotation, 0.2, kEps);
  Hatch h;
  h.angle = 0.7;
  Tolerance tol;
  // A plain reflection would give -sin(0.9); the text direction stays upright instead.
  tol.dir = Vec3{std::cos(0.9), std::sin(0.9), 0};
  EXPECT_NEAR(transformed(tol, kMirrorX).dir.y, std::sin(0.9), kEps);

  // Bulges flip so arcs keep their side.
  LwPolyline pl;
  pl.vertices = {{{0, 0}, 0.5, 1, 2}, {{1, 0}, -0.25, 0, 0}};
  const LwPolyline p2 = transformed(pl, kMirrorX);
  EXPECT_EQ(p2.vertices[0].bulge, -0.5);
  EXPECT_EQ(p2.vertices[1].bulge, 0.25);
  EXPECT_EQ(p2.vertices[0].end_width, 2);
  h.loops = {HatchLoop{{{{0, 0}, 0.5, 0, 0}}, true, {}}};
  const Hatch h2 = transformed(h, kMirrorX);
  EXPECT_NEAR(h2.angle, 0.7, kEps);
  EXPECT_EQ(h2.loops[0].vertices[0].bulge, -0.5);
  Region rg;
  // h still has its bulge of 0.5 here, since the call above changed only a copy.
  rg.loops = h.loops;
  EXPECT_EQ(transformed(rg, kMirrorX).loops[0].vertices[0].bulge, -0.5);

  MLine ml;
  ml.scale = 2;
  EXPECT_EQ(transformed(ml, kMirrorX).scale, -2);
}

TEST(Transform, MirroredRotatedLinearDimensionMeasuresTheSameDistance) {
  Dimension d;
  d.kind.v = DimKind::Linear{kPi / 4};
  d.p13 = Vec3{0, 0, 0};
  d.p14 = Vec3{1, 1, 0};
  ASSERT_NEAR(linear_measure(d), std::sqrt(2.0), kEps);
  // All four maps keep lengths, so the measure may not change. Under kMirrorX p14 becomes (1, -1);
  // with the rotation left at π/4 the measure would be 0, with -π/4, stored as 1.75π, it is √2
  // again.
  for (const Mat3& m : {kMirrorX, kMirrorY, Mat3::mirror(0, 0, 1, 2), Mat3::rotate_about(3, 4, 1.1)}) {
    const Dimension d2 = transformed(d, m);
    EXPECT_NEAR(linear_measure(d2), std::sqrt(2.0), 1e-9);
  }
  EXPECT_NEAR(std::get<DimKind::Linear>(transformed(d, kMirrorX).kind.v).rotation, 1.75 * kPi, kEps);
}

TEST(Transform, DegenerateMapIsNoMirror) {
  const Mat3 flat{1, 0, 1, 0, 0, 0};  // det = 0
  // Radii grow by the square root of |det|, here 0.
  EXPECT_EQ(transformed(Circle{Vec3{1, 1, 0}, 5}, flat).radius, 0);
  Text t;
  t.height = 2;
  EXPECT_EQ(transformed(t, flat).height, 0);
  Insert ins;
  ins.scale = Vec3{1, 1, 1};
  const Insert i2 = transformed(ins, flat);
  EXPECT_EQ(i2.scale.y, 0);
  // -0.0 compares equal to 0, so only the sign bit shows whether the scale was negated.
  EXPECT_FALSE(std::signbit(i2.scale.y));  // not negated: no mirror
  Helix hx;
  EXPECT_TRUE(transformed(hx, flat).ccw);
  MLine ml;
  EXPECT_EQ(transformed(ml, flat).scale, 0);
}

TEST(Transform, EllipseParameters) {
  const Mat3 turn = Mat3::rotate_about(0, 0, 0.5);
  // Full ellipses keep their parameters.
  for (const auto& [s, e] : {std::pair{0.0, geom::kTau}, std::pair{1.0, 1.0}, std::pair{1.0, 1.0 + geom::kTau}}) {
    // The exact comparison matters: wrapping would turn 2π into 0. Equal ends count as a full
    // ellipse too.
    const Ellipse el = transformed(Ellipse{Vec3{}, Vec3{2, 0, 0}, 0.5, s, e}, turn);
    EXPECT_EQ(el.start, s);
    EXPECT_EQ(el.end, e);
    EXPECT_NEAR(el.major.x, 2 * std::cos(0.5), kEps);
  }
  // An arc is measured on the new ellipse; a mirror swaps the ends.
  const Ellipse arc{Vec3{}, Vec3{2, 0, 0}, 0.5, 0, kPi / 2};
  const Ellipse turned = transformed(arc, turn);
  EXPECT_NEAR(turned.start, 0, 1e-9);
  EXPECT_NEAR(turned.end, kPi / 2, 1e-9);
  const Ellipse mirrored = transformed(arc, kMirrorX);
  // The arc from (2, 0) to (0, 1) becomes one between (0, -1) and (2, 0). Run counterclockwise it
  // starts at 1.5π and ends at 0.
  EXPECT_NEAR(mirrored.start, 1.5 * kPi, 1e-9);
  EXPECT_NEAR(mirrored.end, 0, 1e-9);
  // A non-uniform scale keeps the ratio; circles stay circular.
  const Mat3 stretch{2, 0, 0, 8, 0, 0};
  // The true semi-axes would be 4 and 8, yet the ratio stays 0.5.
  EXPECT_EQ(transformed(arc, stretch).ratio, 0.5);
  // One radius must stand for both scales: √(2 · 8) = 4.
  EXPECT_EQ(transformed(Circle{Vec3{}, 1}, stretch).radius, 4);
  EXPECT_EQ(transformed(Arc{Vec3{}, 1, 0, 1}, stretch).radius, 4);
}

TEST(Transform, PointsRaysHelicesAndCommonProperties) {
  const Mat3 turn = Mat3::rotate_about(0, 0, kPi / 2);
  const Point p = transformed(Point{Vec3{1, 0, 2}, 0.25}, turn);
  EXPECT_EQ(p.angle, 0.25);
  EXPECT_NEAR(p.p.y, 1, kEps);
  EXPECT_EQ(p.p.z, 2);

  // A zero direction is passed through, not divided by its length.
  EXPECT_EQ(transformed(XLine{{Vec3{}, Vec3{0, 0, 0}}}, turn).dir, (Vec3{0, 0, 0}));

  Helix hx;
  hx.center = Vec3{1, 1, 0};
  hx.start_angle = 0.2;
  const Helix h2 = transformed(hx, kMirrorY);
  EXPECT_FALSE(h2.ccw);
  EXPECT_NEAR(h2.start_angle, kPi - 0.2, kEps);
  EXPECT_EQ(h2.center, (Vec3{-1, 1, 0}));

  Entity e;
  e.kind = Line{Vec3{1, 2, 3}, Vec3{4, 5, 6}};
  e.common.set_extrusion(Vec3{0, 1, 0});
  e.common.set_thickness(3);
  const Common before = e.common;
  // Only the kind is transformed; the common properties, extrusion included, stay as set.
  e.kind.transform(kMirrorX);
  EXPECT_EQ(e.common, before);
  EXPECT_EQ(e.kind.get_if<Line>()->b, (Vec3{4, -5, 6}));
}

TEST(Transform, InsertMatrixMapsBasePointToInsertionPoint) {
  Insert ins;
  ins.insert = Vec3{10, 20, 7};
  ins.scale = Vec3{2, 3, 9};
  ins.rotation = kPi / 2;
  // The base point is subtracted first, then come scale, rotation and the move to the insertion
  // point. Unequal scales expose a wrong order: (2, 1) gives (1, 0), (2, 0), (0, 2), then (10,
  // 22); rotating before scaling would end at (10, 23).
  const Mat3 m = ins.transform(Vec2{1, 1});
  const Vec2 at_base = m.apply(Vec2{1, 1});
  EXPECT_NEAR(at_base.x, 10, kEps);
  EXPECT_NEAR(at_base.y, 20, kEps);
  const Vec2 along_x = m.apply(Vec2{2, 1});  // one block unit along x: 2 up
  EXPECT_NEAR(along_x.x, 10, kEps);
  EXPECT_NEAR(along_x.y, 22, kEps);
  const Vec2 along_y = m.apply(Vec2{1, 2});  // one block unit along y: 3 left
  EXPECT_NEAR(along_y.x, 7, kEps);
  EXPECT_NEAR(along_y.y, 20, kEps);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
