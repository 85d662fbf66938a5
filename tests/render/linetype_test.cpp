// Dash patterns along point lists, dashed wide bands and linetype texts.
#include "render/linetype.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/file_io.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "render/space.hpp"
#include "list_hash.hpp"
#include "scene.hpp"
#include "support/paths.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

doc::Linetype pattern(std::initializer_list<double> lengths) {
  doc::Linetype lt;
  lt.name = "T";
  for (double l : lengths) lt.elements.push_back(doc::DashElement::plain(l));
  return lt;
}

double length(const std::vector<Vec2>& piece) {
  double s = 0;
  for (std::size_t i = 1; i < piece.size(); ++i) s += piece[i - 1].dist(piece[i]);
  return s;
}

TEST(Linetype, SolidWhenThePatternDoesNotApply) {
  const std::vector<Vec2> line{{0, 0}, {10, 0}};
  const std::vector<Vec2> long_line{{0, 0}, {60'000, 0}};
  struct Case {
    const char* what;
    doc::Linetype lt;
    std::vector<Vec2> pts;
    double scale;
    double min;
  };
  const Case cases[] = {
      {"no elements", doc::Linetype{}, line, 1, 0},
      {"shorter than the minimum", pattern({0.5, -0.25}), line, 1, 1},
      {"more than 50,000 repetitions", pattern({0.5, -0.5}), long_line, 1, 0},
      {"one point", pattern({0.5, -0.25}), {{1, 1}}, 1, 0},
  };
  for (const Case& c : cases) {
    const auto pieces = linetype::apply(c.pts, c.lt, c.scale, c.min);
    ASSERT_EQ(pieces.size(), 1u) << c.what;
    EXPECT_EQ(pieces[0], c.pts) << c.what;
  }
}

TEST(Linetype, DashesAlongALineEndWhereTheLineEnds) {
  const std::vector<Vec2> line{{0, 0}, {10, 0}};
  const auto pieces = linetype::apply(line, pattern({0.5, -0.25}), 1, 0);
  ASSERT_EQ(pieces.size(), 14u);
  for (std::size_t i = 0; i < 13; ++i) {
    ASSERT_EQ(pieces[i].size(), 2u);
    EXPECT_NEAR(pieces[i][0].x, 0.75 * static_cast<double>(i), 1e-12);
    EXPECT_NEAR(length(pieces[i]), 0.5, 1e-12);
  }
  EXPECT_NEAR(pieces[13][0].x, 9.75, 1e-12);
  EXPECT_NEAR(pieces[13][1].x, 10, 1e-12);
}

TEST(Linetype, ZeroOrBadScalesDrawAtScaleOne) {
  const std::vector<Vec2> line{{0, 0}, {10, 0}};
  for (const double s : {0.0, -2.0, std::nan("")}) {
    EXPECT_EQ(linetype::apply(line, pattern({0.5, -0.25}), s, 0).size(), 14u) << s;
  }
  EXPECT_EQ(linetype::apply(line, pattern({0.5, -0.25}), 2, 0).size(), 7u);
}

TEST(Linetype, DotsComeFirstAndTwiceInARow) {
  const std::vector<Vec2> line{{0, 0}, {2, 0}};
  const auto pieces = linetype::apply(line, pattern({0, -1}), 1, 0);
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (std::vector<Vec2>{{0, 0}}));
  EXPECT_EQ(pieces[1], (std::vector<Vec2>{{1, 0}}));
  const auto twice = linetype::apply(line, pattern({1, 0, 0, -0.5}), 1, 0);
  ASSERT_GE(twice.size(), 3u);
  EXPECT_EQ(twice[1], (std::vector<Vec2>{{1, 0}}));
  EXPECT_EQ(twice[2], (std::vector<Vec2>{{1, 0}}));
}

TEST(Linetype, ADashGoesRoundAVertexAndCoincidentPointsDoNotShiftIt) {
  const std::vector<Vec2> corner{{0, 0}, {1, 0}, {1, 0}, {1, 1}};
  const auto pieces = linetype::apply(corner, pattern({1.5, -0.25}), 1, 0);
  ASSERT_GE(pieces.size(), 1u);
  ASSERT_GE(pieces[0].size(), 3u);
  EXPECT_EQ(pieces[0].front(), (Vec2{0, 0}));
  EXPECT_EQ(pieces[0][1], (Vec2{1, 0}));
  EXPECT_NEAR(pieces[0].back().y, 0.5, 1e-12);
  EXPECT_NEAR(length(pieces[0]), 1.5, 1e-12);
}

TEST(Linetype, StepsAreCappedAndTheLineDrawnSolid) {
  // 49,999 repetitions per segment pass the repetition guard, but forty
  // such segments need far more than two million steps.
  std::vector<Vec2> pts;
  for (int i = 0; i <= 40; ++i) pts.push_back({i % 2 == 0 ? 0.0 : 49'999.0, 0});
  const doc::Linetype lt = pattern({0.5, -0.5});
  // The curve is long: each segment alone stays under the repetition guard
  // only when measured against the whole list, so scale the pattern up.
  const auto pieces = linetype::apply(pts, lt, 40, 0);
  EXPECT_LE(pieces.size(), 2'000'001u);
  const std::vector<Vec2> zigzag(pts);
  const auto solid = linetype::apply(zigzag, pattern({0.02, -0.02}), 1, 0);
  ASSERT_EQ(solid.size(), 1u);  // 50,000,000 repetitions: solid
}

TEST(WideSamples, InterpolatedBetweenSamples) {
  const std::vector<wide::Sample> s{{{0, 0}, {1, 0}, 1, 0}, {{2, 0}, {1, 0}, 3, 2}, {{2, 0}, {0, 0}, 3, 2}};
  EXPECT_FALSE(wide::at({}, 1));
  const auto mid = wide::at(s, 1);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->point, (Vec2{1, 0}));
  EXPECT_DOUBLE_EQ(mid->half_width, 2);
  EXPECT_DOUBLE_EQ(mid->dist, 1);
  const auto before = wide::at(s, -1);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->point, (Vec2{0, 0}));
  const auto after = wide::at(s, 5);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->point, (Vec2{2, 0}));
}

// The spans without width are dashed as lines, and those lines count
// toward the bound the bands' triangles keep: a polyline of many long spans
// with fine dashes stops there.
TEST(WideDashes, SpansWithoutWidthAreLinesWithinTheBound) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 1, 1}, {{1, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}};
  const auto [tris, lines] = wide::dashed(pl, pattern({0.25, -0.25}), 0.01, 1, 0);
  // Two dashes on each span: the first span's as bands, the second's as lines.
  EXPECT_EQ(tris.size(), 2u * 6u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<Vec2>{{1, 0}, {1.25, 0}}));
  EXPECT_EQ(lines[1], (std::vector<Vec2>{{1.5, 0}, {1.75, 0}}));

  doc::LwPolyline many;
  many.vertices.push_back({{0, 0}, 0, 1, 1});
  for (int i = 1; i <= 400; ++i) many.vertices.push_back({{900.0 * i, i % 2 == 0 ? 0.0 : 1.0}});
  const auto [band, strokes] = wide::dashed(many, pattern({0.01, -0.01}), 0.01, 1, 0);
  std::size_t points = band.size();
  for (const auto& l : strokes) points += l.size();
  EXPECT_LE(points, 6'100'000u);
}

TEST(WideDashes, DotsCrossTheBandAndDashesRestartPerSegmentWithoutPlinegen) {
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 2, 2}, {{10, 0}, 0, 0, 0}};
  const auto [tris, dots] = wide::dashed(pl, pattern({1, -1, 0, -1}), 0.01, 1, 0);
  ASSERT_FALSE(dots.empty());
  ASSERT_EQ(dots[0].size(), 2u);
  EXPECT_NEAR(dots[0][0].dist(dots[0][1]), 2, 1e-12);
  EXPECT_EQ(tris.size() % 3, 0u);

  doc::LwPolyline corner;
  corner.const_width = 1;
  corner.vertices = {{{0, 0}}, {{3, 0}}, {{3, 3}}};
  const doc::Linetype lt = pattern({2, -0.5});
  const auto restart = wide::dashed(corner, lt, 0.01, 1, 0).first;
  corner.plinegen = true;
  const auto through = wide::dashed(corner, lt, 0.01, 1, 0).first;
  // Each segment of 3 makes a dash of 2 and one of 0.5 when restarting; run
  // through, the second dash crosses the vertex and follows both sides.
  auto max_y_below_x3 = [](const std::vector<Vec2>& t) {
    double m = -1;
    for (const Vec2 p : t) m = std::max(m, p.y);
    return m;
  };
  EXPECT_NEAR(max_y_below_x3(restart), 3, 1e-9);
  EXPECT_NE(restart.size(), through.size());
  EXPECT_NEAR(max_y_below_x3(through), 3, 1e-9);
}

TEST(LinetypeText, AnchoredAtTheEndOfItsElementWithOffsetsAndRotation) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Linetype lt = pattern({1, -1});
  lt.elements[1].text = "A";
  lt.elements[1].y_offset = 0.1;
  lt.elements[1].scale = 0.5;
  const std::vector<Vec2> right{{0, 0}, {4.5, 0}};
  const auto texts = linetype_text::texts(d, right, lt, 1, 0);
  ASSERT_EQ(texts.size(), 2u);  // anchors at 2 and 4
  auto min_pt = [](const fonts::Shaped& s) {
    Vec2 m{1e300, 1e300};
    for (const auto& pl : s.polylines)
      for (const Vec2 p : pl) m = {std::min(m.x, p.x), std::min(m.y, p.y)};
    return m;
  };
  EXPECT_NEAR(min_pt(texts[0]).x, 2, 0.1);
  EXPECT_NEAR(min_pt(texts[0]).y, 0.1, 1e-9);

  // A vertical line: relative rotation turns the text, absolute keeps it level.
  const std::vector<Vec2> up{{0, 0}, {0, 2.5}};
  const auto relative = linetype_text::texts(d, up, lt, 1, 0);
  lt.elements[1].absolute = true;
  const auto absolute = linetype_text::texts(d, up, lt, 1, 0);
  ASSERT_EQ(relative.size(), 1u);
  ASSERT_EQ(absolute.size(), 1u);
  auto extent = [](const fonts::Shaped& s) {
    Vec2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    for (const auto& pl : s.polylines)
      for (const Vec2 p : pl) lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)}, hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    return hi - lo;
  };
  // Lying along the line the 0.5 high letter spans 0.5 across it (in x);
  // kept level it spans 0.5 in y.
  EXPECT_NEAR(extent(relative[0]).x, 0.5, 1e-9);
  EXPECT_NEAR(extent(absolute[0]).y, 0.5, 1e-9);
  // Right to left the text is upside down: below the line though offset left.
  const std::vector<Vec2> left{{4.5, 0}, {0, 0}};
  lt.elements[1].absolute = false;
  const auto flipped = linetype_text::texts(d, left, lt, 1, 0);
  ASSERT_FALSE(flipped.empty());
  for (const auto& pl : flipped[0].polylines)
    for (const Vec2 p : pl) EXPECT_LE(p.y, -0.1 + 1e-9);
}

TEST(LinetypeText, AtMostTenThousandTextsPerCurve) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Linetype lt = pattern({1, -1});
  lt.elements[0].text = ".";
  const std::vector<Vec2> line{{0, 0}, {40'000, 0}};
  EXPECT_EQ(linetype_text::texts(d, line, lt, 1, 0).size(), linetype_text::kMaxTexts);
}

TEST(Linetype, ViewportScaleWithAndWithoutPsltscale) {
  for (const int ps : {1, 0}) {
    const std::string text = "header PSLTSCALE int " + std::to_string(ps) +
                             "\nlinetype D 0.5 -0.5\nline 0,0 8,0 lt=D\nlayout L paper=100,100\n"
                             "viewport 50,50 20,20 4,0 40\nend\nbuild L\n";
    const auto s = test::parse_scene(text);
    ASSERT_TRUE(s) << s.error();
    DisplayList l;
    build_space(l, s->drawing, doc::Space::paper("L"), BuildOptions{}, false);
    std::size_t dashes = 0;
    for (const DPrim& p : l.prims) {
      if (p.kind == PrimKind::Polyline && l.vertices(p).size() == 2) ++dashes;
    }
    // Scale 0.5: a pattern of 1 measures 2 model units with PSLTSCALE on.
    EXPECT_EQ(dashes, ps == 1 ? 4u + 4u : 8u + 4u) << ps;
  }
}

// The scenes with linetypes (dashes, dots, texts, wide bands, multilines,
// dimension lines, blocks and plot styles) draw the lists they drew before,
// to the bit: a reordering of the cutting arithmetic shows here where the
// golden dumps' rounding would hide it.
TEST(Linetype, DashedScenesDrawTheirListsToTheBit) {
  struct Case {
    const char* scene;
    std::vector<std::uint64_t> hashes;  // one per build line
  };
  const Case cases[] = {
      {"dashed_curves", {0xe36e846d19226126, 0x47f0ddbbf486e4fe}},
      {"dashed_polylines", {0x6d54aa98de270594, 0xdac304dee410fd50, 0xd457fbfca0b895c2}},
      {"dim_styles", {0x3a4135df4430c2a9, 0x429db48346b9c027}},
      {"multiline", {0x451a6c1fee718611, 0xc629c99ff32a7187}},
      {"nested_blocks", {0x6b803e1d68177097}},
      {"plot_styles", {0x6a1abd4643821b4f, 0x9832af24a84b056a}},
      {"wide_polylines", {0xc2bb2729543987fd, 0xf4c52fef18b3f66f}},
  };
  for (const Case& c : cases) {
    const auto dir = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "render" / c.scene;
    const auto text = read_text_file_limited(dir / "scene.txt", 1 << 20);
    ASSERT_TRUE(text) << c.scene;
    const auto scene = test::parse_scene(*text);
    ASSERT_TRUE(scene) << c.scene << ": " << scene.error();
    std::vector<std::uint64_t> got;
    for (const test::BuildRequest& r : scene->builds) {
      DisplayList list;
      build_space(list, r.drawing ? *r.drawing : scene->drawing, r.space, r.options, r.plot);
      got.push_back(test::list_hash(list));
    }
    std::string printed;
    for (const std::uint64_t h : got) {
      char buf[17];
      const auto end = std::to_chars(buf, buf + sizeof(buf), h, 16).ptr;
      printed += "0x" + std::string(buf, end) + ", ";
    }
    EXPECT_EQ(got, c.hashes) << c.scene << ": " << printed;
  }
}

// Many short polylines at uneven places, sizes and scales, the pattern run
// on through the vertices or restarted at each, with dots: the dashes land
// between the stored points, where every rounding step counts.
TEST(Linetype, ManyDashedPolylinesToTheBit) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Linetype lt = pattern({0.125, -0.0625, 0, -0.0625});
  lt.name = "Dashed";
  d.linetypes.mut().push_back(lt);
  auto& store = d.model.mut();
  for (std::uint64_t i = 0; i < 300; ++i) {
    doc::LwPolyline pl;
    const double x = static_cast<double>(i % 17) * 1.37 - 3.1, y = static_cast<double>(i / 17) * 0.93 + 0.3;
    const double k = 0.7 + static_cast<double>(i % 5) * 0.29;
    pl.vertices = {{{x, y}}, {{x + k, y + 0.1 * k}}, {{x + 1.1 * k, y + k}}, {{x - 0.3, y + 0.7 * k}}};
    pl.plinegen = i % 3 != 0;
    pl.closed = i % 7 == 0;
    doc::Entity e;
    e.handle = doc::Handle{0x100 + i};
    e.common.linetype = "Dashed";
    e.common.ltscale = 0.5 + static_cast<double>(i % 4) * 0.35;
    e.kind = pl;
    store.push(std::move(e));
  }
  DisplayList l;
  build_space(l, d, doc::Space::model(), BuildOptions{}, false);
  EXPECT_EQ(l.prims.size(), 12203u);
  EXPECT_EQ(l.points.size(), 18726u);
  EXPECT_EQ(test::list_hash(l), 0xf727967e0f3a4701u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
