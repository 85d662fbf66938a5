// Dimension geometry by kind: fitting of text and arrows between the
// extension lines, end marks, suppression, centre marks, jogs, breaks and
// where the text goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "render/dim.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

doc::Dimension linear_dim(double length) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{0};
  d.p13 = {0, 0, 0};
  d.p14 = {length, 0, 0};
  d.defpt = {0, 2, 0};
  return d;
}

DimGeometry geometry(const doc::Dimension& d, const doc::DimStyle& s = {}) {
  return dim::dimension_geometry_with(d, s, DimTextFont{}, 1);
}

std::size_t count(const DimGeometry& g, LineRole role) {
  return static_cast<std::size_t>(std::count(g.roles.begin(), g.roles.end(), role));
}

// The first end mark (at P1 = (0, 2)): inside arrows have their body to the
// right of the tip, outside arrows to the left.
bool first_arrow_inside(const DimGeometry& g) {
  if (g.fills.empty()) return false;
  double sum = 0;
  for (const Vec2 p : g.fills.front()) sum += p.x;
  return sum > 0;
}

TEST(DimGeometry, LinearFitting) {
  const struct {
    const char* name;
    double length;
    std::function<void(doc::DimStyle&)> set;
    bool arrows_inside;
    bool text_outside;  // beyond extension line 2
  } cases[] = {
      {"room for both", 10, [](doc::DimStyle&) {}, true, false},
      {"text out, arrows in", 0.6, [](doc::DimStyle&) {}, true, true},
      {"both out", 0.3, [](doc::DimStyle&) {}, false, true},
      {"DIMTIX keeps the text", 0.6, [](doc::DimStyle& s) { s.text_inside = true; }, false, false},
      {"DIMATFIT 0", 0.6, [](doc::DimStyle& s) { s.fit = 0; }, false, true},
      {"DIMATFIT 1, text fits", 1.5, [](doc::DimStyle& s) { s.fit = 1; s.arrow_size = 0.5; }, false, false},
      {"DIMATFIT 2", 0.6, [](doc::DimStyle& s) { s.fit = 2; }, true, true},
      {"best fit keeps text when only arrows do not fit", 1.5,
       [](doc::DimStyle& s) { s.arrow_size = 0.8; }, false, false},
  };
  for (const auto& c : cases) {
    doc::DimStyle s;
    c.set(s);
    const DimGeometry g = geometry(linear_dim(c.length), s);
    EXPECT_EQ(first_arrow_inside(g), c.arrows_inside) << c.name;
    EXPECT_EQ(g.text_pos.x > c.length, c.text_outside) << c.name;
    EXPECT_EQ(g.roles.size(), g.lines.size()) << c.name;
  }
}

TEST(DimGeometry, LineBrokenAroundCentredTextAndWholeWithTextAbove) {
  const DimGeometry centred = geometry(linear_dim(10));
  EXPECT_NEAR(centred.text_pos.x, 5, 1e-9);
  EXPECT_NEAR(centred.text_pos.y, 2, 1e-9);
  EXPECT_EQ(count(centred, LineRole::Dim), 2u);  // two halves about the text
  EXPECT_EQ(centred.text, "10.0000");
  EXPECT_FALSE(centred.text_lines.empty());

  doc::DimStyle above;
  above.text_above = 1;
  const DimGeometry g = geometry(linear_dim(10), above);
  EXPECT_EQ(count(g, LineRole::Dim), 1u);
  EXPECT_GT(g.text_pos.y, 2 + 0.09);
  // The line runs between the arrow tips (closed filled arrows: no inset).
  EXPECT_NEAR(g.lines[2].front().x, 0, 1e-9);
  EXPECT_NEAR(g.lines[2].back().x, 10, 1e-9);
}

TEST(DimGeometry, TicksStayInsideAndExtendTheLine) {
  doc::DimStyle s;
  s.tick_size = 0.18;
  s.dim_line_extend = 0.1;
  s.text_above = 1;
  const DimGeometry g = geometry(linear_dim(0.3), s);
  EXPECT_TRUE(g.fills.empty());
  // Two ticks, the line from -DIMDLE to L + DIMDLE, the leader to the text
  // that went outside.
  ASSERT_EQ(count(g, LineRole::Dim), 4u);
  const auto& line = g.lines[4];
  EXPECT_NEAR(line.front().x, -0.1, 1e-9);
  EXPECT_NEAR(line.back().x, 0.4, 1e-9);
}

TEST(DimGeometry, Suppression) {
  const struct {
    const char* name;
    std::function<void(doc::DimStyle&)> set;
    std::size_t ext;
    std::size_t fills;
  } cases[] = {
      {"none", [](doc::DimStyle&) {}, 2, 2},
      {"DIMSE1", [](doc::DimStyle& s) { s.suppress_ext1 = true; }, 1, 2},
      {"DIMSE1 and DIMSE2", [](doc::DimStyle& s) { s.suppress_ext1 = s.suppress_ext2 = true; }, 0, 2},
      {"DIMSD1", [](doc::DimStyle& s) { s.suppress_dim1 = true; }, 2, 1},
      {"DIMSD1 and DIMSD2", [](doc::DimStyle& s) { s.suppress_dim1 = s.suppress_dim2 = true; }, 2, 0},
  };
  for (const auto& c : cases) {
    doc::DimStyle s;
    c.set(s);
    const DimGeometry g = geometry(linear_dim(10), s);
    EXPECT_EQ(count(g, LineRole::Ext), c.ext) << c.name;
    EXPECT_EQ(g.fills.size(), c.fills) << c.name;
    if (c.fills == 0) {
      EXPECT_EQ(count(g, LineRole::Dim), 0u) << c.name;
    }
  }
  doc::DimStyle s;
  s.suppress_ext1 = true;
  const DimGeometry g = geometry(linear_dim(10), s);
  ASSERT_EQ(g.ext2.size(), 1u);
  EXPECT_EQ(g.roles[g.ext2[0]], LineRole::Ext);
  EXPECT_NEAR(g.lines[g.ext2[0]].front().x, 10, 1e-9);
}

TEST(DimGeometry, ExtensionLineOffsetsAndFixedLength) {
  doc::DimStyle s;
  const DimGeometry g = geometry(linear_dim(10), s);
  // From the origin plus DIMEXO to the line plus DIMEXE.
  EXPECT_NEAR(g.lines[0].front().y, 0.0625, 1e-12);
  EXPECT_NEAR(g.lines[0].back().y, 2.18, 1e-12);
  s.fixed_ext = true;
  s.fixed_ext_length = 0.5;
  EXPECT_NEAR(geometry(linear_dim(10), s).lines[0].front().y, 1.5, 1e-12);
  s.fixed_ext_length = 5;  // longer than the room: the normal start
  EXPECT_NEAR(geometry(linear_dim(10), s).lines[0].front().y, 0.0625, 1e-12);
}

TEST(DimGeometry, ObliqueNearlyParallelFallsBackToProjection) {
  doc::Dimension d = linear_dim(10);
  d.marks.oblique = 1e-9;
  const DimGeometry g = geometry(d);
  EXPECT_NEAR(g.lines[0].back().x, 0, 1e-12);
  d.marks.oblique = std::numbers::pi / 4;
  const DimGeometry o = geometry(d);
  EXPECT_NEAR(o.lines[0].back().x, 2 + 0.18 * std::sqrt(0.5), 1e-9);
}

TEST(DimGeometry, BreaksCutEveryLineAndKeepSecondExtensionLines) {
  doc::Dimension d = linear_dim(10);
  d.marks.breaks.push_back({{10, 1, 0}, 0.5, false});
  d.marks.breaks.push_back({{2, 2, 0}, 0.4, false});
  const DimGeometry g = geometry(d);
  EXPECT_EQ(g.ext2.size(), 2u);  // the second extension line in two pieces
  for (std::size_t i : g.ext2) EXPECT_EQ(g.roles[i], LineRole::Ext);
  EXPECT_EQ(count(g, LineRole::Dim), 3u);
  EXPECT_EQ(g.lines.size(), g.roles.size());

  doc::Dimension many = linear_dim(10);
  for (int i = 0; i < 1500; ++i) many.marks.breaks.push_back({{i < 1000 ? -50.0 : 5.0, 2, 0}, 0.4, false});
  EXPECT_EQ(count(geometry(many), LineRole::Dim), 2u);  // only the first 1000 count
}

TEST(DimGeometry, RadiusAndDiameter) {
  doc::Dimension r;
  r.kind.v = doc::DimKind::Radius{};
  r.defpt = {0, 0, 0};
  r.p15 = {0.1, 0, 0};
  doc::DimStyle s;
  s.center_mark = -0.09;
  DimGeometry g = geometry(r, s);
  EXPECT_EQ(g.text, "R0.1000");
  EXPECT_EQ(count(g, LineRole::Ext), 2u);  // too small for centre lines
  r.p15 = {2, 0, 0};
  g = geometry(r, s);
  EXPECT_EQ(count(g, LineRole::Ext), 6u);
  // Leader from the circle outward by three arrow sizes, text one gap on.
  EXPECT_NEAR(g.lines[0][1].x, 2 + 3 * 0.18, 1e-12);
  EXPECT_GT(g.text_pos.x, 2 + 3 * 0.18 + 0.09);
  r.user_text_pos = true;
  r.text_mid = {1, 0, 0};
  EXPECT_EQ(count(geometry(r, s), LineRole::Ext), 0u);

  doc::Dimension dia;
  dia.kind.v = doc::DimKind::Diameter{};
  dia.defpt = {-2, 0, 0};
  dia.p15 = {2, 0, 0};
  s.force_line_inside = true;
  g = geometry(dia, s);
  // The diameter sign as other programs' pictures hold it (U+2205).
  EXPECT_EQ(g.text, "\u22054.0000");
  EXPECT_EQ(g.plain, "\u22054.0000");
  EXPECT_EQ(g.fills.size(), 2u);
  EXPECT_EQ(count(g, LineRole::Ext), 0u);  // no centre mark with DIMTOFL
  // The stroke font has no such sign: a fallback face draws it, so the text
  // holds more ink than the bare number.
  const auto ink = [](const DimGeometry& t) { return t.text_lines.points().size() + t.text_contours.points().size(); };
  doc::Dimension bare = dia;
  bare.text = "4.0000";
  EXPECT_GT(ink(g), ink(geometry(bare, s)));
}

// Level text outside a radius or diameter dimension sits on a level landing
// one arrow long at the end of a sloping leader, automatic or placed by
// hand; aligned text and a level leader need none.
TEST(DimGeometry, LevelTextOutsideARadialDimensionHasALanding) {
  const double a = 0.18, g = 0.09;
  for (const bool diameter : {false, true}) {
    SCOPED_TRACE(diameter ? "diameter" : "radius");
    doc::Dimension d;
    if (diameter) {
      d.kind.v = doc::DimKind::Diameter{};
      d.defpt = {-3, -4, 0};
    } else {
      d.kind.v = doc::DimKind::Radius{};
    }
    d.p15 = {3, 4, 0};  // on the circle, up and to the right
    doc::DimStyle s;
    DimGeometry g0 = geometry(d, s);
    const double w = 2 * (g0.text_pos.x - g0.lines[0].back().x) - 2 * g;
    ASSERT_GT(w, 0);
    const std::vector<Vec2>& leader = g0.lines[0];
    ASSERT_EQ(leader.size(), 3u);
    EXPECT_NEAR(leader[0].dist({3, 4}), 0, 1e-12);
    EXPECT_NEAR(leader[1].dist(Vec2{3, 4} + Vec2{0.6, 0.8} * (3 * a)), 0, 1e-12);
    EXPECT_NEAR(leader[2].x - leader[1].x, a, 1e-12);
    EXPECT_EQ(leader[2].y, leader[1].y);
    EXPECT_EQ(g0.text_pos.y, leader[2].y);
    EXPECT_EQ(g0.text_rotation, 0);

    // Placed by hand on the left: the landing ends one gap before the text.
    d.user_text_pos = true;
    d.text_mid = {-2, 9, 0};
    g0 = geometry(d, s);
    const std::vector<Vec2>& placed = g0.lines[0];
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_NEAR(placed[2].x, -2 + w / 2 + g, 1e-9);
    EXPECT_NEAR(placed[1].x, placed[2].x + a, 1e-9);
    EXPECT_EQ(placed[1].y, 9);
    EXPECT_EQ(placed[2].y, 9);
    EXPECT_EQ(g0.text_pos, Vec2(-2, 9));

    // Aligned text follows the leader with no landing.
    d.user_text_pos = false;
    s.text_outside_horizontal = false;
    EXPECT_EQ(geometry(d, s).lines[0].size(), 2u);
  }
}

TEST(DimGeometry, JoggedRadiusClampsTheJogAngle) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Radius{};
  d.defpt = {0, 0, 0};
  d.p15 = {10, 0, 0};
  d.marks.jogged = doc::JoggedRadius{{0, 1, 0}, {5, 0, 0}};
  for (const auto& [angle, used] : {std::pair{2.0, 5.0}, std::pair{std::nan(""), 45.0}, std::pair{60.0, 60.0}}) {
    doc::DimStyle s;
    s.jog_angle = angle;
    const DimGeometry g = geometry(d, s);
    ASSERT_GE(g.lines.size(), 1u);
    ASSERT_EQ(g.lines[0].size(), 4u);
    const double half = 1 / std::tan(used * std::numbers::pi / 180) / 2;
    EXPECT_NEAR(g.lines[0][1].x, 5 + half, 1e-9) << angle;
  }
}

TEST(DimGeometry, Angular) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Angular3P{};
  d.p15 = {0, 0, 0};
  d.p13 = {1, 0, 0};
  d.p14 = {0, 1, 0};
  d.defpt = {1, 1, 0};
  EXPECT_EQ(geometry(d).text, "90\u00b0");
  d.defpt = {-1, -1, 0};  // the arc on the other side measures the rest
  EXPECT_EQ(geometry(d).text, "270\u00b0");
  d.p14 = {2, 0, 0};  // both legs on one ray: a full turn
  EXPECT_EQ(geometry(d).text, "360\u00b0");

  doc::DimStyle horizontal;
  horizontal.text_inside_horizontal = true;
  d.p14 = {0, 1, 0};
  d.defpt = {1, 1, 0};
  const DimGeometry g = geometry(d, horizontal);
  EXPECT_EQ(g.text_rotation, 0);
  EXPECT_GT(std::hypot(g.text_pos.x, g.text_pos.y), std::sqrt(2.0));  // outside the arc
  EXPECT_NEAR(g.text_pos.x, g.text_pos.y, 1e-9);                      // at the arc's middle

  doc::Dimension two;
  two.kind.v = doc::DimKind::Angular{};
  two.p13 = {-1, 0, 0};
  two.p14 = {1, 0, 0};
  two.defpt = {0, -1, 0};
  two.p15 = {0, 1, 0};
  two.p16 = {1, 1, 0};
  EXPECT_EQ(geometry(two).text, "90\u00b0");
}

TEST(DimGeometry, ArcLengthSymbol) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::ArcLength{};
  d.p15 = {0, 0, 0};
  d.p13 = {2, 0, 0};
  d.p14 = {0, 2, 0};
  d.defpt = {3, 3, 0};
  const DimGeometry before = geometry(d);
  EXPECT_EQ(before.text, "\u23123.1416");
  doc::DimStyle above;
  above.arc_symbol = 1;
  const DimGeometry g = geometry(d, above);
  EXPECT_EQ(g.text, "3.1416");
  EXPECT_EQ(g.lines.size(), before.lines.size() + 1);
  EXPECT_EQ(g.lines.back().size(), 13u);
}

TEST(DimGeometry, OrdinateX) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Ordinate{true};
  d.defpt = {0, 0, 0};
  d.p13 = {3, 1, 0};
  d.p14 = {3, 1, 0};  // zero-length leader
  const DimGeometry g = geometry(d);
  EXPECT_EQ(g.text, "3.0000");
  ASSERT_EQ(g.lines.size(), 1u);
  EXPECT_NEAR(g.text_rotation, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(g.text_pos.x, 3, 1e-12);
  EXPECT_GT(g.text_pos.y, 1);
  d.text_rotation = 0.5;
  EXPECT_EQ(geometry(d).text_rotation, 0.5);
}

TEST(DimGeometry, NonFiniteInputDrawsWithoutFailing) {
  doc::Dimension d = linear_dim(std::nan(""));
  d.kind.v = doc::DimKind::Linear{std::nan("")};
  const DimGeometry g = geometry(d);
  EXPECT_EQ(g.lines.size(), g.roles.size());
  for (const auto& l : g.lines) EXPECT_GE(l.size(), 2u);

  // Every kind with a style of non-finite sizes and points at infinity.
  doc::DimStyle bad;
  const double nan = std::nan("");
  bad.arrow_size = bad.text_height = bad.text_gap = bad.tick_size = bad.ext_offset = bad.ext_extend = nan;
  bad.center_mark = bad.dim_line_extend = bad.text_vertical_pos = bad.linear_factor = nan;
  bad.round = bad.alt_factor = bad.tol_scale = nan;
  bad.alt = bad.tolerance = true;
  const doc::DimKind kinds[] = {{doc::DimKind::Linear{0}}, {doc::DimKind::Aligned{}}, {doc::DimKind::Angular{}},
                                {doc::DimKind::Angular3P{}}, {doc::DimKind::Diameter{}}, {doc::DimKind::Radius{}},
                                {doc::DimKind::Ordinate{true}}, {doc::DimKind::ArcLength{}}};
  for (const doc::DimKind& k : kinds) {
    doc::Dimension e;
    e.kind = k;
    e.p14 = {INFINITY, 1, 0};
    e.p15 = {1, nan, 0};
    e.marks.jogged = doc::JoggedRadius{{nan, 0, 0}, {0, 0, 0}};
    e.marks.breaks.push_back({{0, 0, 0}, nan, false});
    for (const doc::DimStyle& st : {bad, doc::DimStyle{}}) {
      const DimGeometry h = geometry(e, st);
      EXPECT_EQ(h.lines.size(), h.roles.size());
      for (const auto& l : h.lines) EXPECT_GE(l.size(), 2u);
      for (std::size_t i : h.ext2) EXPECT_LT(i, h.lines.size());
    }
  }
}

TEST(DimGeometry, LinearJogCutsTheLineAndAddsAZigzag) {
  doc::Dimension d = linear_dim(10);
  d.marks.jog_line = geom::Vec3{2, 5, 0};
  const DimGeometry g = geometry(d);
  const double c = 1.5 * 0.18 / 2;
  // The first half of the line is cut about x = 2, then the zigzag follows.
  ASSERT_GE(g.lines.size(), 1u);
  const auto& zig = g.lines.back();
  ASSERT_EQ(zig.size(), 4u);
  EXPECT_NEAR(zig.front().x, 2 - c, 1e-12);
  EXPECT_NEAR(zig.back().x, 2 + c, 1e-12);
  EXPECT_NEAR(zig[1].y, 2 + c, 1e-12);
  for (std::size_t i = 0; i + 1 < g.lines.size(); ++i) {
    if (g.roles[i] != LineRole::Dim || g.lines[i].front().y != 2 || g.lines[i].back().y != 2) continue;
    const double lo = std::min(g.lines[i].front().x, g.lines[i].back().x);
    const double hi = std::max(g.lines[i].front().x, g.lines[i].back().x);
    EXPECT_FALSE(lo < 2 && hi > 2) << "line " << i << " crosses the jog";
  }
}

TEST(DimGeometry, InspectionFrame) {
  doc::Dimension d = linear_dim(10);
  const std::size_t plain = geometry(d).lines.size();
  d.marks.inspect = doc::Inspection{0, "A", "100%"};
  DimGeometry g = geometry(d);
  EXPECT_EQ(g.text, "A  10.0000  100%");
  EXPECT_EQ(g.lines.size(), plain + 6);  // two dividers, two edges, two round ends
  EXPECT_EQ(g.lines.back().size(), 13u);
  d.marks.inspect = doc::Inspection{1, "", ""};
  g = geometry(d);
  EXPECT_EQ(g.lines.size(), plain + 4);  // no dividers, angular ends
  d.marks.inspect = doc::Inspection{2, "A", ""};
  EXPECT_EQ(geometry(d).lines.size(), plain);
}

TEST(DimGeometry, MovedTextGetsALeaderWithTextMove1) {
  doc::Dimension d = linear_dim(10);
  d.user_text_pos = true;
  d.text_mid = {15, 6, 0};
  doc::DimStyle s;
  const std::size_t without = geometry(d, s).lines.size();
  s.text_move = 1;
  const DimGeometry g = geometry(d, s);
  ASSERT_EQ(g.lines.size(), without + 1);
  // From the middle of the dimension line to one arrow size (0.18) short of
  // the text, then level to the gap (0.09) before it: the text's point is
  // its near side, as files give it.
  const std::vector<Vec2>& leader = g.lines.back();
  ASSERT_EQ(leader.size(), 3u);
  EXPECT_NEAR(leader[0].x, 5, 1e-12);
  EXPECT_NEAR(leader[0].y, 2, 1e-12);
  EXPECT_LT(leader[1].dist({15 - 0.09 - 0.18, 6}), 1e-12);
  EXPECT_LT(leader[2].dist({15 - 0.09, 6}), 1e-12);
  EXPECT_GT(g.text_pos.x, 15);
  EXPECT_EQ(g.text_pos.y, 6);
}

TEST(DimGeometry, TextJustification) {
  const struct {
    std::uint8_t just;
    bool near_first;   // text centre left of the middle
    bool along_ext;    // turned to run along an extension line
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, true, true}, {4, false, true}};
  for (const auto& c : cases) {
    doc::DimStyle s;
    s.text_just = c.just;
    const DimGeometry g = geometry(linear_dim(10), s);
    if (c.just == 0) {
      EXPECT_NEAR(g.text_pos.x, 5, 1e-12);
    } else {
      EXPECT_EQ(g.text_pos.x < 5, c.near_first) << int(c.just);
    }
    EXPECT_EQ(std::fabs(g.text_rotation - std::numbers::pi / 2) < 1e-12, c.along_ext) << int(c.just);
    if (c.along_ext) {
      EXPECT_GT(g.text_pos.y, 2 + 0.18);  // beyond the dimension line and DIMEXE
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
