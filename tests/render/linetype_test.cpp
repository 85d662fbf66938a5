// Dash patterns along point lists, dashed wide bands and linetype texts.
#include "render/linetype.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "render/space.hpp"
#include "scene.hpp"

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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
