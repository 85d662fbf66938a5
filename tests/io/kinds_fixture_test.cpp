// A file written by python3-ezdxf (tests/data/io/make_kinds_fixture.py)
// reads back to the values that ezdxf wrote and reads itself: hatches of
// every path type, a helix, texts of every alignment, attributes, arrays,
// MTEXT columns, dimensions, a leader, a tolerance, a viewport, a wipeout.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "io/dxf_read/read.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;

// Converts degrees to radians. Entity angles such as a hatch's angle or a text's rotation are
// compared in radians, while the angles in pattern_lines are compared with plain degrees (45), so
// don't multiply those.
constexpr double kDeg = 0.017453292519943295;

// The fixture is read once, on the first call, and every test then shares that const drawing, so
// references into it stay valid to the end of the run. If the lambda throws, the static stays
// uninitialised and the next call tries again.
const doc::Drawing& drawing() {
  static const doc::Drawing d = [] {
    std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/kinds_2018.dxf", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    auto r = dxf_read::read(ss.str());
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
  }();
  return d;
}

// Gives the first entity in store order whose layer matches exactly, or nullptr. Layer names serve
// as the entities' identifiers here, so a second entity on a tested layer would go unseen.
const doc::Entity* on(const doc::EntityStore& s, std::string_view layer) {
  for (const auto& e : s.iter()) {
    if (e->common.layer == layer) return e.get();
  }
  return nullptr;
}

// Searches model space only; entities in blocks or layouts need a search of their own. It throws
// instead of returning null, so a test can bind a reference directly, and a missing layer or a
// wrong kind ends that test with a message naming it.
template <class K>
const K& kind(std::string_view layer) {
  const doc::Entity* e = on(*drawing().model, layer);
  if (!e) throw std::runtime_error("no entity on " + std::string(layer));
  const K* k = e->kind.get_if<K>();
  if (!k) throw std::runtime_error(std::string(layer) + " is " + std::string(e->kind.type_name()));
  return *k;
}

// Failures are reported at these lines, not at the caller's, so calls inside a loop need a
// SCOPED_TRACE to tell which case failed.
void near(Vec3 a, Vec3 b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(KindsFixture, Hatches) {
  const auto& solid = kind<doc::Hatch>("H_SOLID");
  EXPECT_TRUE(solid.solid);
  ASSERT_EQ(solid.loops.size(), 2u);
  EXPECT_EQ(solid.loops[0].vertices.size(), 4u);
  EXPECT_TRUE(solid.loops[0].outer);
  EXPECT_EQ(solid.loops[1].vertices.size(), 3u);
  // Bulge is the tangent of a quarter of the arc's angle: 0.5 stands for an arc of about 106
  // degrees, starting at this vertex.
  EXPECT_EQ(solid.loops[1].vertices[0].bulge, 0.5);

  const auto& edges = kind<doc::Hatch>("H_EDGES");
  EXPECT_EQ(edges.pattern, "ANSI31");
  EXPECT_EQ(edges.scale, 2);
  EXPECT_NEAR(edges.angle, 15 * kDeg, 1e-12);
  // The writer stored its own (metric) ANSI31, 3.175 apart at scale 1: those
  // lines are kept, since they are not the built-in inch ones.
  ASSERT_EQ(edges.pattern_lines.size(), 1u);
  // The pattern line holds its own angle and spacing, without the hatch's: 45 and not 45 + 15, and
  // 3.175 and not twice that, although the hatch has angle 15 and scale 2.
  EXPECT_NEAR(edges.pattern_lines[0].angle, 45, 1e-9);
  EXPECT_NEAR(edges.pattern_lines[0].delta.y, 3.175, 1e-9);
  ASSERT_EQ(edges.loops.size(), 1u);
  const auto& v = edges.loops[0].vertices;
  // Line (0,0)-(10,0), half circle to (10,10) with bulge 1, an elliptic arc
  // back to (0,10), a spline down to the start.
  ASSERT_GT(v.size(), 10u);
  EXPECT_EQ(v[0].p, (Vec2{0, 0}));
  EXPECT_NEAR(v[1].p.x, 10, 1e-12);
  // A bulge belongs to the segment that starts at its vertex: v[1] at (10,0) with bulge 1 =
  // tan(180/4) is the half circle ending at v[2].
  EXPECT_NEAR(v[1].bulge, 1, 1e-12);
  EXPECT_NEAR(v[2].p.y, 10, 1e-12);
  // The half circle's chord is 10 long, so its radius is 5 and it reaches x = 15, yet as one bulge
  // segment it has no vertex there. The bounds are loose limits that catch stray points on the
  // sampled curves.
  for (const auto& x : v) {
    EXPECT_GE(x.p.x, -2 - 1e-9);
    EXPECT_LE(x.p.x, 15 + 1e-9);
    EXPECT_LE(x.p.y, 12.5 + 1e-9);
  }

  const auto& user = kind<doc::Hatch>("H_USER");
  EXPECT_EQ(user.pattern, "MYPAT");
  ASSERT_EQ(user.pattern_lines.size(), 1u);
  EXPECT_NEAR(user.pattern_lines[0].angle, 45, 1e-9);
  // The file's offset is in drawing terms; the pattern's own frame turns it
  // back by the line's angle.
  EXPECT_NEAR(user.pattern_lines[0].delta.x, 0.3535533905932738, 1e-12);
  // Worked: an offset of (0, 0.5) turned back by 45 degrees gives 0.5 * sin 45 = 0.35355 for x and
  // 0.5 * cos 45, the same number, for y.
  EXPECT_NEAR(user.pattern_lines[0].delta.y, 0.3535533905932738, 1e-12);
  // Positive lengths are drawn and negative ones are gaps, so the sign must survive reading.
  EXPECT_EQ(user.pattern_lines[0].dashes, (std::vector<double>{1, -0.5}));

  const auto& grad = kind<doc::Hatch>("H_GRAD");
  ASSERT_TRUE(grad.gradient);
  EXPECT_EQ(grad.gradient->name, "CYLINDER");
  EXPECT_EQ(grad.gradient->color1, doc::Color::from_rgb({255, 0, 0}));
  EXPECT_EQ(grad.gradient->color2, doc::Color::from_rgb({0, 0, 255}));
  EXPECT_NEAR(grad.gradient->angle, 30 * kDeg, 1e-9);
}

TEST(KindsFixture, Helix) {
  const auto& h = kind<doc::Helix>("HELIX");
  EXPECT_EQ(h.base_radius, 5);
  EXPECT_NEAR(h.top_radius, 5, 1e-9);
  EXPECT_EQ(h.turns, 3);
  EXPECT_EQ(h.height, 6);
  EXPECT_TRUE(h.ccw);
  EXPECT_EQ(h.constrain, doc::HelixConstrain::Turns);
}

TEST(KindsFixture, TextsOfEveryAlignment) {
  struct Case {
    const char* layer;
    doc::HAlign h;
    doc::VAlign v;
    Vec3 insert;
    // No value for plain left, baseline text. For the other one-point alignments it equals insert;
    // for ALIGNED and FIT it is the far end of the baseline, such as (3,1) to (6,1).
    std::optional<Vec3> align;
  };
  using H = doc::HAlign;
  using V = doc::VAlign;
  const Case cases[] = {
      {"T_LEFT", H::Left, V::Baseline, {0, 1, 0}, std::nullopt},
      {"T_CENTER", H::Center, V::Baseline, {1, 1, 0}, Vec3{1, 1, 0}},
      {"T_ALIGNED", H::Aligned, V::Baseline, {3, 1, 0}, Vec3{6, 1, 0}},
      {"T_FIT", H::Fit, V::Baseline, {5, 1, 0}, Vec3{8, 1, 0}},
      {"T_TOP_RIGHT", H::Right, V::Top, {8, 1, 0}, Vec3{8, 1, 0}},
      {"T_MIDDLE_LEFT", H::Left, V::Middle, {9, 1, 0}, Vec3{9, 1, 0}},
      {"T_BOTTOM_CENTER", H::Center, V::Bottom, {13, 1, 0}, Vec3{13, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const auto& t = kind<doc::Text>(c.layer);
    EXPECT_EQ(t.halign, c.h);
    EXPECT_EQ(t.valign, c.v);
    EXPECT_EQ(t.insert, c.insert);
    EXPECT_EQ(t.align_pt, c.align);
    EXPECT_EQ(t.height, 0.5);
    // This holds for ALIGNED and FIT too, whose two points lie level: the stored rotation is kept,
    // not worked out again from the points.
    EXPECT_NEAR(t.rotation, 10 * kDeg, 1e-15);
    // Each text's content is its layer name without the leading "T_", so T_TOP_RIGHT must read
    // TOP_RIGHT.
    EXPECT_EQ(t.value, std::string(c.layer).substr(2));
  }
}

TEST(KindsFixture, InsertsAttributesAndDefinitions) {
  const auto& ins = kind<doc::Insert>("INS_ATTR");
  EXPECT_EQ(ins.block, "TAGGED");
  ASSERT_EQ(ins.attribs.size(), 1u);
  EXPECT_EQ(ins.attribs[0].tag, "NAME");
  EXPECT_EQ(ins.attribs[0].text.value, "value one");
  EXPECT_EQ(ins.attribs[0].text.insert, (Vec3{5, 5, 0}));
  EXPECT_EQ(ins.attribs[0].props.color, doc::Color::from_index(3));
  const auto& arr = kind<doc::Insert>("INS_ARRAY");
  EXPECT_EQ(arr.cols, 4u);
  EXPECT_EQ(arr.rows, 3u);
  EXPECT_EQ(arr.col_spacing, 1.5);
  EXPECT_EQ(arr.row_spacing, 2);

  const doc::Attrib* def = nullptr;
  // The definition lives inside the block, out of reach of kind(), which looks in model space.
  for (const auto& [name, block] : *drawing().blocks) {
    if (name != "TAGGED") continue;
    for (const auto& e : block->entities.iter()) {
      // A definition is held in the same doc::Attrib type as an insert's attributes, so the kind's
      // id is what tells that this entity is an ATTDEF.
      if (e->kind.id() == doc::KindId::AttDef) def = e->kind.get_if<doc::Attrib>();
    }
  }
  ASSERT_TRUE(def);
  EXPECT_EQ(def->tag, "NAME");
  EXPECT_EQ(def->prompt, "Name?");
  EXPECT_TRUE(def->invisible);
  EXPECT_EQ(def->text.value, "dflt");
}

TEST(KindsFixture, MTextColumnsAndContents) {
  // This writer keeps columns in the embedded object after group 101.
  const auto& st = kind<doc::MText>("MT_STATIC");
  ASSERT_TRUE(st.columns);
  EXPECT_EQ(st.columns->type, doc::MTextColumnType::Static);
  EXPECT_EQ(st.columns->count, 3);
  EXPECT_EQ(st.columns->gutter, 0.5);
  EXPECT_EQ(st.columns->height, 6);
  // The entity's width is that of one column, not of all three with their gutters; its height,
  // 2.5, is the text height, whereas columns->height is the height of a column.
  EXPECT_EQ(st.width, 4);
  EXPECT_EQ(st.height, 2.5);
  EXPECT_EQ(st.contents, "first\\Nsecond\\Nthird");
  const auto& dy = kind<doc::MText>("MT_DYN");
  ASSERT_TRUE(dy.columns);
  EXPECT_EQ(dy.columns->type, doc::MTextColumnType::Dynamic);
  EXPECT_FALSE(dy.columns->auto_height);
  // With auto_height off each column has a height of its own: three heights for a count of 3, and
  // columns->height is the greatest of them, 5.
  EXPECT_EQ(dy.columns->heights, (std::vector<double>{2, 5, 3}));
  EXPECT_EQ(dy.columns->height, 5);
  EXPECT_EQ(dy.columns->count, 3);
  EXPECT_EQ(dy.width, 3);
  const auto& plain = kind<doc::MText>("MT_PLAIN");
  // The tab and the caret arrive as plain characters, while the paragraph code \P stays in the
  // contents as written.
  EXPECT_EQ(plain.contents, "tab\there^caret\\Pnext");
  EXPECT_EQ(plain.height, 0.3);
  EXPECT_EQ(plain.width, 12);
  EXPECT_EQ(plain.attach, 5);
  EXPECT_NEAR(plain.rotation, 30 * kDeg, 1e-12);
  EXPECT_FALSE(plain.columns);
}

TEST(KindsFixture, Dimensions) {
  struct Case {
    const char* layer;
    // Index of the alternative in the variant d.kind.v, so reordering that variant changes these
    // numbers. An aligned dimension has index 0 as well: it is read as a linear one with a
    // rotation.
    std::size_t kind;
    Vec3 defpt;
    Vec3 p13, p14;
  };
  // D_ALIGNED measures (0,0) to (4,3), a length of 5, with its line one unit off: the unit normal
  // (-3/5, 4/5) gives defpt (-0.6, 0.8). D_DIAMETER's defpt is 3 from the origin at 45 degrees.
  // Empty braces expect points that stayed zero.
  const Case cases[] = {
      {"D_LINEAR", 0, {0, 3, 0}, {0, 0, 0}, {6, 0, 0}},
      {"D_ALIGNED", 0, {-0.6, 0.8, 0}, {0, 0, 0}, {4, 3, 0}},
      {"D_ANGULAR", 2, {10, 10, 0}, {0, 0, 0}, {10, 0, 0}},
      {"D_ANG3P", 3, {5, 5, 0}, {10, 0, 0}, {0, 10, 0}},
      {"D_DIAMETER", 4, {2.121320343559643, 2.1213203435596424, 0}, {}, {}},
      {"D_RADIUS", 5, {0, 0, 0}, {}, {}},
      {"D_ORD_X", 6, {0, 0, 0}, {4, 2, 0}, {4, 5, 0}},
      {"D_ORD_Y", 6, {0, 0, 0}, {4, 2, 0}, {7, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const auto& d = kind<doc::Dimension>(c.layer);
    EXPECT_EQ(d.kind.v.index(), c.kind);
    near(d.defpt, c.defpt);
    near(d.p13, c.p13);
    near(d.p14, c.p14);
    EXPECT_TRUE(d.block.has_value());
    EXPECT_EQ(d.style, c.kind == 4 || c.kind == 5 ? "EZ_RADIUS" : (c.kind == 2 || c.kind == 3 ? "EZ_CURVED" : "EZDXF"));
  }
  // The rotation is the direction from p13 to p14: atan2(3, 4) is 36.87 degrees.
  EXPECT_NEAR(std::get<doc::DimKind::Linear>(kind<doc::Dimension>("D_ALIGNED").kind.v).rotation,
              36.86989764584402 * kDeg, 1e-12);
  // Both ordinate dimensions have variant index 6, so only x_type tells them apart.
  EXPECT_TRUE(std::get<doc::DimKind::Ordinate>(kind<doc::Dimension>("D_ORD_X").kind.v).x_type);
  EXPECT_FALSE(std::get<doc::DimKind::Ordinate>(kind<doc::Dimension>("D_ORD_Y").kind.v).x_type);
  // Radius 3 at 30 degrees: 3 * cos 30 = 2.598 and 3 * sin 30 = 1.5.
  near(kind<doc::Dimension>("D_RADIUS").p15, {2.598076211353316, 1.4999999999999998, 0});
}

TEST(KindsFixture, LeaderToleranceViewportWipeout) {
  const auto& l = kind<doc::Leader>("LEADER");
  EXPECT_EQ(l.vertices, (std::vector<Vec3>{{0, 0, 0}, {2, 2, 0}, {4, 2, 0}}));
  EXPECT_TRUE(l.arrow);
  const auto& t = kind<doc::Tolerance>("TOLERANCE");
  EXPECT_EQ(t.insert, (Vec3{1, 2, 0}));
  EXPECT_EQ(t.dir, (Vec3{0, 1, 0}));
  // The text keeps its raw codes: the font switch and the %%v that divides the frame's cells are
  // not decoded on reading.
  EXPECT_EQ(t.text, "{\\Fgdt;j}%%v0.1");

  const doc::Viewport* vp = nullptr;
  // Viewports belong to a layout's entities, not to model space, so every layout is searched.
  for (const auto& layout : *drawing().layouts) {
    if (const doc::Entity* e = on(layout.entities, "VIEWPORT")) vp = e->kind.get_if<doc::Viewport>();
  }
  ASSERT_TRUE(vp);
  EXPECT_EQ(vp->center, (Vec3{100, 80, 0}));
  EXPECT_EQ(vp->width, 120);
  EXPECT_EQ(vp->height, 90);
  EXPECT_EQ(vp->view_center, (Vec2{10, 20}));
  // 90 high on paper showing 40 of the drawing makes a scale of 90 / 40 = 2.25.
  EXPECT_EQ(vp->view_height, 40);
  EXPECT_EQ(vp->id, 2u);
  EXPECT_TRUE(vp->on);

  const doc::Wipeout* w = nullptr;
  // Found by its kind, not by layer; were there several, the last would be tested.
  for (const auto& e : drawing().model->iter()) {
    if (const auto* k = e->kind.get_if<doc::Wipeout>()) w = k;
  }
  ASSERT_TRUE(w);
  // The boundary is closed explicitly: a rectangle has five points, the last repeating the first.
  const std::vector<Vec2> want = {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
  ASSERT_EQ(w->boundary.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(w->boundary[i].x, want[i].x, 1e-12);
    EXPECT_NEAR(w->boundary[i].y, want[i].y, 1e-12);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
