// Grip order and snap/pick primitives per entity kind: the contracts that
// snaps, picking, extents and the grip editor read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "doc/dimension.hpp"
#include "doc/grips.hpp"
#include "doc/hatch.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mline.hpp"
#include "doc/mline_ops.hpp"
#include "doc/prims.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::kPi;
using geom::Vec2;
using geom::Vec3;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using Grips = std::vector<Vec2>;
using Prims = std::vector<Prim>;

// The z coordinate has no place here: primitives are plan-view, so the expected values below are
// given in x and y only.
Prim L(Vec2 a, Vec2 b) { return Prim{Prim::Seg{geom::Segment{geom::Line{a, b}}}}; }
Prim A(Vec2 c, double r, double s, double e, bool ccw = true) {
  return Prim{Prim::Seg{geom::Segment{geom::DirectedArc{geom::Arc{c, r, s, e}, ccw}}}};
}
Prim P(Vec2 p) { return Prim{Prim::Point{p}}; }

// Grips are matched by index, so order is part of the contract. ASSERT_EQ leaves only this helper
// on a size mismatch, which keeps the loop from indexing past the shorter list while the caller
// carries on.
void expect_near(const Grips& got, const Grips& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << what << " grip " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << what << " grip " << i;
  }
}

// Every vertex gets the same bulge; with the default 0 all edges are straight. The outer flag
// keeps its default, so a caller that needs it sets it afterwards.
HatchLoop loop_of(std::vector<Vec2> pts, double bulge = 0) {
  HatchLoop l;
  for (Vec2 p : pts) l.vertices.push_back({p, bulge, 0, 0});
  return l;
}

// One entity with the grips and primitives it must yield, both in order; the name only labels
// failures.
struct KindCase {
  std::string name;
  EntityKind kind;
  Grips grips;
  Prims prims;
};

// One case per kind, in kind order.
std::vector<KindCase> kind_cases() {
  std::vector<KindCase> cs;
  cs.push_back({"line", Line{{0, 0, 5}, {4, 2, 7}}, {{0, 0}, {2, 1}, {4, 2}}, {L({0, 0}, {4, 2})}});
  cs.push_back({"point", Point{{1, 2, 3}, 0}, {{1, 2}}, {P({1, 2})}});
  // The radius is used signed for grips, so the first quadrant grip is 1 + (-2) = -1 in x. The
  // primitive takes the absolute radius, 2.
  cs.push_back({"circle", Circle{{1, 1, 0}, -2},
                {{1, 1}, {-1, 1}, {1, -1}, {3, 1}, {1, 3}},  // sign kept in grips
                {Prim{Prim::Circle{{1, 1}, 2}}}});
  // Grips run start, middle, end, centre. The start angle 7 wraps to 7 - 2 pi, about 0.717, and
  // the middle is halfway to pi/2, about 1.144. Unlike the circle, the arc's grips use the
  // absolute radius.
  cs.push_back({"arc", Arc{{0, 0, 0}, -2, 7, kPi / 2},
                {Vec2::polar(7 - 2 * kPi) * 2, Vec2::polar((7 - 2 * kPi + kPi / 2) / 2) * 2, {0, 2}, {0, 0}},
                {A({0, 0}, 2, 7 - 2 * kPi, kPi / 2)}});
  // The axis grips come from the full ellipse: the minor axis is 2 * 0.5 = 1 long. The parameter
  // range 1 to 2 reaches the primitive but moves no grip.
  cs.push_back({"ellipse", Ellipse{{1, 0, 0}, {2, 0, 0}, 0.5, 1, 2},
                {{1, 0}, {3, 0}, {1, 1}, {-1, 0}, {1, -1}},
                {Prim{Prim::Ellipse{geom::Ellipse{{1, 0}, {2, 0}, 0.5, 1, 2}}}}});
  {
    LwPolyline p;
    // A bulge is the tangent of a quarter of the included angle, so 1 means a half circle: the
    // chord of length 2 gives radius 1 about (2, 1).
    p.vertices = {{{0, 0}, 0, 0, 0}, {{2, 0}, 1, 0, 0}, {{2, 2}, 0, 0, 0}};
    // The arc span bulges to the right of (2,0)->(2,2): its middle is (3, 1).
    cs.push_back({"lwpolyline open", p, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2, 2}},
                  {L({0, 0}, {2, 0}), A({2, 1}, 1, 3 * kPi / 2, kPi / 2)}});
    // Closing adds the span back to the first vertex: one more primitive and its middle grip (1,
    // 1) at the end, with no repeated start grip.
    p.closed = true;
    cs.push_back({"lwpolyline closed", p, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2, 2}, {1, 1}},
                  {L({0, 0}, {2, 0}), A({2, 1}, 1, 3 * kPi / 2, kPi / 2), L({2, 2}, {0, 0})}});
  }
  // Only vertices have grips here; unlike the lightweight polyline, spans get no middle grip.
  cs.push_back({"polyline3d", Polyline3d{{{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}, true},
                {{0, 0}, {1, 0}, {1, 1}},
                {L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), L({1, 1}, {0, 0})}});
  {
    geom::Spline s = geom::Spline::from_control({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 3);
    cs.push_back({"spline without fit points", s, s.control, {Prim{Prim::Spline{s}}}});
    // Fit points take over as grips as soon as there are any. The control points stay as they
    // were, and the primitive carries the whole spline either way.
    s.fit = {{0, 0}, {3, 1}};
    cs.push_back({"spline with fit points", s, s.fit, {Prim{Prim::Spline{s}}}});
  }
  {
    // Grips are centre, start and end. A total of 1.25 turns ends a quarter turn round, so the end
    // lies at the top radius straight above the centre: (1, 1 + 2). The expected primitive comes
    // from spline3 itself, so this checks that prims uses that curve, not its shape.
    Helix h;
    h.center = {1, 1, 0};
    h.base_radius = 1;
    h.top_radius = 2;
    h.turns = 1.25;
    cs.push_back({"helix", h, {{1, 1}, {2, 1}, {1, 3}}, {Prim{Prim::Spline{spline3(h).spline}}}});
  }
  {
    // The second grip is base plus the stored direction, (1, 3), while the primitive holds the
    // unit direction (0, 1). The last flag tells a one-sided ray from an xline.
    Ray r;
    r.base = {1, 1, 0};
    r.dir = {0, 2, 0};
    cs.push_back({"ray", r, {{1, 1}, {1, 3}}, {Prim{Prim::Infinite{{1, 1}, {0, 1}, true}}}});
    XLine x;
    x.base = {1, 1, 0};
    // A zero direction has no unit vector; it must stay (0, 0) rather than turn into NaN through a
    // division by its length.
    x.dir = {0, 0, 0};
    cs.push_back({"xline, zero direction", x, {{1, 1}, {1, 1}}, {Prim{Prim::Infinite{{1, 1}, {0, 0}, false}}}});
  }
  {
    // The grip follows the alignment point, yet the primitive point stays at the insertion point.
    Text t;
    t.insert = {1, 2, 0};
    t.align_pt = Vec3{5, 6, 0};
    t.halign = HAlign::Right;
    cs.push_back({"text, right with alignment point", t, {{5, 6}}, {P({1, 2})}});
  }
  {
    MText m;
    m.insert = {3, 4, 0};
    cs.push_back({"mtext", m, {{3, 4}}, {P({3, 4})}});
  }
  {
    Attrib a;
    a.text.insert = {1, 1, 0};
    a.text.align_pt = Vec3{2, 2, 0};
    a.text.halign = HAlign::Fit;
    cs.push_back({"attdef, fit", a, {{1, 1}}, {P({1, 1})}});
  }
  {
    // The block's own grip comes first, then one per attribute by the text rule: a1 uses its
    // insertion point, a2 its alignment point because it is top aligned. Attributes add no
    // primitives.
    Insert ins;
    ins.insert = {10, 10, 0};
    Attrib a1;
    a1.text.insert = {11, 11, 0};
    Attrib a2;
    a2.text.insert = {12, 12, 0};
    a2.text.valign = VAlign::Top;
    a2.text.align_pt = Vec3{13, 13, 0};
    ins.attribs = {a1, a2};
    cs.push_back({"insert with two attributes", ins, {{10, 10}, {11, 11}, {13, 13}}, {P({10, 10})}});
  }
  {
    // The four grips have a fixed order, but only defpt becomes a primitive point.
    Dimension d;
    d.p13 = {1, 0, 0};
    d.p14 = {2, 0, 0};
    d.defpt = {3, 0, 0};
    d.text_mid = {4, 0, 0};
    cs.push_back({"dimension", d, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {P({3, 0})}});
  }
  {
    const Vec2 pts[] = {{0, 0}, {10, 0}};
    const MLine ml = new_mline(MLineStyle{}, pts, false, MLineJust::Zero, 1);
    Prims want;
    // The expected primitives are taken from segments, so this pins their order and completeness,
    // not the offsets of the mline's elements.
    for (const auto& s : segments(ml)) want.push_back(Prim{Prim::Seg{s}});
    cs.push_back({"mline", ml, {{0, 0}, {10, 0}}, want});
  }
  {
    Leader l;
    l.vertices = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    // The spline flag changes nothing here: the primitives remain straight segments between the
    // vertices.
    l.spline = true;
    cs.push_back({"leader", l, {{0, 0}, {1, 1}, {2, 1}}, {L({0, 0}, {1, 1}), L({1, 1}, {2, 1})}});
  }
  {
    MLeader ml;
    // Grips list each leader line's vertices in turn, then the landing point. No segment joins (2,
    // 1) to the landing, and text content adds no primitive.
    ml.leaders = {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {{0, 5, 0}, {1, 5, 0}, {2, 2, 0}}};
    ml.landing = {3, 1, 0};
    ml.text = MText{};
    cs.push_back({"multileader, text content", ml, {{0, 0}, {1, 0}, {2, 1}, {0, 5}, {1, 5}, {2, 2}, {3, 1}},
                  {L({0, 0}, {1, 0}), L({1, 0}, {2, 1}), L({0, 5}, {1, 5}), L({1, 5}, {2, 2})}});
    ml.text.reset();
    // Block content appends its insertion point after the line segments; the grips stay the same
    // as with text.
    ml.block = Insert{};
    ml.block->insert = {4, 4, 0};
    cs.push_back({"multileader, block content", ml, {{0, 0}, {1, 0}, {2, 1}, {0, 5}, {1, 5}, {2, 2}, {3, 1}},
                  {L({0, 0}, {1, 0}), L({1, 0}, {2, 1}), L({0, 5}, {1, 5}), L({1, 5}, {2, 2}), P({4, 4})}});
  }
  {
    Hatch h;
    // The single grip is the middle of the bounding box, (4/2, 2/2), not the mean of the vertices.
    // Both spans of the second loop touch the NaN vertex, so it yields no primitive.
    h.loops = {loop_of({{0, 0}, {4, 0}, {4, 2}}), loop_of({{kNaN, 1}, {1, 1}})};
    cs.push_back({"hatch", h, {{2, 1}},
                  // Spans with a non-finite end are left out by the polyline.
                  {L({0, 0}, {4, 0}), L({4, 0}, {4, 2}), L({4, 2}, {0, 0})}});
  }
  {
    Solid s;
    s.corners = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 1, 0}};  // a triangle
    cs.push_back({"solid", s, {{0, 0}, {1, 0}, {0, 1}, {0, 1}}, {Prim{Prim::Polygon{{{0, 0}, {1, 0}, {0, 1}, {0, 1}}}}}});
    Trace t;
    // Corners are stored in zigzag order. Grips keep that order, while the polygon swaps the last
    // two so that its outline does not cross itself.
    t.corners = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 1, 0}};
    cs.push_back({"trace", t, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {Prim{Prim::Polygon{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}}}});
  }
  {
    Face3d f;
    f.corners = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{1, 1, 0}};
    // Hidden edges are still returned, and so is the zero-length third edge: a face gives four
    // segments whatever its corners or flags here.
    f.hidden_edges = 15;
    cs.push_back({"3d face", f, {{0, 0}, {1, 0}, {1, 1}, {1, 1}},
                  {L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), L({1, 1}, {1, 1}), L({1, 1}, {0, 0})}});
  }
  {
    Region r;
    r.loops = {loop_of({{0, 0}, {4, 0}, {4, 2}, {0, 2}})};
    r.loops[0].outer = true;
    cs.push_back({"region", r, {{2, 1}},
                  {L({0, 0}, {4, 0}), L({4, 0}, {4, 2}), L({4, 2}, {0, 2}), L({0, 2}, {0, 0})}});
  }
  {
    Viewport v;
    // Half sizes 2 and 1 about (5, 5) give x from 3 to 7 and y from 4 to 6. Corners run
    // counterclockwise from the lower left.
    v.center = {5, 5, 0};
    v.width = -4;  // a negative size still gives an ordered rectangle
    v.height = 2;
    cs.push_back({"viewport", v, {{3, 4}, {7, 4}, {7, 6}, {3, 6}},
                  {L({3, 4}, {7, 4}), L({7, 4}, {7, 6}), L({7, 6}, {3, 6}), L({3, 6}, {3, 4})}});
  }
  {
    Image im;
    im.insert = {2, 3, 0};
    cs.push_back({"image", im, {{2, 3}}, {P({2, 3})}});
  }
  // The outline is closed implicitly, with a last segment from (1, 1) back to (0, 0).
  cs.push_back({"wipeout", Wipeout{{{0, 0}, {1, 0}, {1, 1}}}, {{0, 0}, {1, 0}, {1, 1}},
                {L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), L({1, 1}, {0, 0})}});
  {
    Table t;
    t.insert = {1, 9, 0};
    t.col_widths = {2};
    t.row_heights = {1, 1, 1};
    t.breaks = TableBreak{};
    t.breaks->enabled = true;
    // Two rows of height 1 fill the break height, so the third row starts a second part. Its grip
    // lies at 1 + 2 (column width) + 1 (spacing) = 4 in x, level with the first.
    t.breaks->height = 2;
    t.breaks->spacing = 1;
    cs.push_back({"table, broken", t, {{1, 9}, {4, 9}}, {P({1, 9})}});
  }
  {
    Tolerance t;
    t.insert = {7, 8, 9};
    cs.push_back({"tolerance", t, {{7, 8}}, {P({7, 8})}});
  }
  // An unknown entity yields nothing, but it needs a case because the kind mask below expects its
  // bit.
  cs.push_back({"unknown", Unknown{}, {}, {}});
  return cs;
}

// Prims compared exactly, except arc angles and Infinite directions which
// come from trigonometry and division.
bool near(const Prim& a, const Prim& b) {
  const auto* sa = std::get_if<Prim::Seg>(&a.v);
  const auto* sb = std::get_if<Prim::Seg>(&b.v);
  // Angles are compared as plain numbers, so 0 and 2 pi count as different and the expected arcs
  // must use the normalised range.
  if (sa && sb && sa->seg.arc() && sb->seg.arc()) {
    const auto& x = *sa->seg.arc();
    const auto& y = *sb->seg.arc();
    return x.ccw == y.ccw && x.arc.center.dist(y.arc.center) < 1e-12 && std::abs(x.arc.radius - y.arc.radius) < 1e-12 &&
           std::abs(x.arc.start - y.arc.start) < 1e-12 && std::abs(x.arc.end - y.arc.end) < 1e-12;
  }
  // Lines need their own branch because NaN never equals NaN under the plain comparison.
  if (sa && sb && sa->seg.line() && sb->seg.line()) {
    const auto& x = *sa->seg.line();
    const auto& y = *sb->seg.line();
    // NaN points compare by their bits' meaning: both NaN in the same place.
    auto same = [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); };
    return same(x.start.x, y.start.x) && same(x.start.y, y.start.y) && same(x.end.x, y.end.x) && same(x.end.y, y.end.y);
  }
  // Other kinds, and an arc paired with a line, fall through to exact equality.
  return a == b;
}

TEST(EntityGeometry, GripsAndPrimsPerKind) {
  const auto cases = kind_cases();
  std::size_t seen = 0;
  for (const KindCase& c : cases) {
    expect_near(grips(c.kind), c.grips, c.name);
    const Prims got = prims(c.kind);
    ASSERT_EQ(got.size(), c.prims.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(near(got[i], c.prims[i])) << c.name << " prim " << i;
    // Sets one bit per kind index; several cases of one kind set the same bit again without harm.
    seen |= std::size_t{1} << static_cast<unsigned>(c.kind.id());
  }
  // With three kinds the full mask would be 8 - 1 = 7, so one missing bit fails. The shift needs
  // fewer kinds than size_t has bits.
  EXPECT_EQ(seen, (std::size_t{1} << kKindCount) - 1) << "every kind has a case";
}

TEST(EntityGeometry, GripCounts) {
  LwPolyline p;
  p.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
  // Three vertices and two spans give 3 + 2 grips; closing adds a third span and so a sixth grip.
  EXPECT_EQ(grips(p).size(), 5u);
  p.closed = true;
  EXPECT_EQ(grips(p).size(), 6u);
  // A coincident vertex: one middle grip fewer, later middles move along.
  LwPolyline d;
  d.vertices = {{{0, 0}, 0, 0, 0}, {{0, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}};
  // The zero-length span has no middle, so the one at (1, 0) takes the first middle slot, right
  // after vertex 0, although it lies between vertices 1 and 2. Code that maps a grip index to a
  // vertex or span must allow for this.
  EXPECT_EQ(grips(d), (Grips{{0, 0}, {1, 0}, {0, 0}, {2, 0}}));
  // A closed polyline ending on its first vertex: one segment fewer.
  LwPolyline c;
  c.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}, {{0, 0}, 0, 0, 0}};
  c.closed = true;
  EXPECT_EQ(prims(c).size(), 3u);

  EXPECT_EQ(grips(Line{}).size(), 3u);
  EXPECT_EQ(grips(Circle{}).size(), 5u);
}

TEST(EntityGeometry, ArcEdgeCases) {
  // start == end: a whole circle, the middle grip opposite the start.
  const Grips g = grips(Arc{{0, 0, 0}, 1, 0, 0});
  // The end grip repeats the start, so a whole arc still has four grips and their indices keep
  // their meaning.
  expect_near(g, {{1, 0}, {-1, 0}, {1, 0}, {0, 0}}, "whole arc");
}

TEST(EntityGeometry, TextGripRule) {
  struct Case {
    HAlign h;
    VAlign v;
    bool with_align;
    Vec2 want;
  };
  // The alignment point wins only if it exists and the text is neither left-baseline nor Aligned
  // or Fit. Aligned with Top still uses the insertion point, so the horizontal mode is decisive
  // there; Center without an alignment point falls back to it.
  const Case cases[] = {
      {HAlign::Left, VAlign::Baseline, true, {1, 1}},   {HAlign::Aligned, VAlign::Top, true, {1, 1}},
      {HAlign::Fit, VAlign::Baseline, true, {1, 1}},    {HAlign::Right, VAlign::Baseline, true, {2, 2}},
      {HAlign::Left, VAlign::Middle, true, {2, 2}},     {HAlign::Center, VAlign::Bottom, false, {1, 1}},
  };
  for (const Case& c : cases) {
    Text t;
    t.insert = {1, 1, 0};
    if (c.with_align) t.align_pt = Vec3{2, 2, 0};
    t.halign = c.h;
    t.valign = c.v;
    EXPECT_EQ(grips(t), (Grips{c.want}));
  }
}

TEST(EntityGeometry, DegenerateBoxesGripAtTheOrigin) {
  Hatch h;
  // Both vertices have a non-finite x, so neither can give the box an extent.
  h.loops = {loop_of({{kNaN, 1}, {kInf, 2}})};
  EXPECT_EQ(grips(h), (Grips{{0, 0}}));
  EXPECT_EQ(grips(Region{}), (Grips{{0, 0}}));
}

TEST(EntityGeometry, OpenAndSingleChains) {
  EXPECT_TRUE(prims(Polyline3d{{{1, 1, 1}}, false}).empty());
  // A closed chain of one vertex keeps its span from the vertex to itself, while an open one has
  // no span. A wipeout behaves like the closed chain, and an empty one gives nothing.
  EXPECT_EQ(prims(Polyline3d{{{1, 1, 1}}, true}), (Prims{L({1, 1}, {1, 1})}));
  EXPECT_TRUE(prims(Wipeout{}).empty());
  EXPECT_EQ(prims(Wipeout{{{2, 2}}}), (Prims{L({2, 2}, {2, 2})}));
}

TEST(EntityGeometry, HelixPrimsRepeatTheSameCurve) {
  Helix h;
  h.turns = 10'000;
  const Prims a = prims(h);
  const Prims b = prims(h);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a, b);
  // 10,000 turns reach the cap of 4,000 steps, which makes 4,001 points with both ends counted.
  EXPECT_EQ(std::get<Prim::Spline>(a[0].v).spline.fit.size(), 4'001u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
