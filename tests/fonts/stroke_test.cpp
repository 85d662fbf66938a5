// The stroke font: its glyph table over every code point, the stroke reader,
// glyph drawing and the one-line shaper.
#include "fonts/stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "fonts/place.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

using stroke::UnitPoint;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StrokeTable, EveryCodePointHasAGlyphOnlyWhenListedAndStaysOnTheGrid) {
  std::set<char32_t> expected;
  for (char32_t c = 0x20; c <= 0x7E; ++c) expected.insert(c);
  for (char32_t c : {U'\u00B0', U'\u00B1', U'\u00D8', U'\u00F8', U'\u2022', U'\u2205', U'\u2300'})
    expected.insert(c);

  std::size_t count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const stroke::Glyph* g = stroke::glyph(c);
    ASSERT_EQ(g != nullptr, expected.count(c) == 1) << std::hex << unsigned(c);
    if (!g) continue;
    ++count;
    ASSERT_TRUE(g->advance == 1 || g->advance == 2 || g->advance == 3 || g->advance == 4 ||
                (c == U' ' && g->advance == 2.4))
        << std::hex << unsigned(c);
    // Every piece is a whole number of pairs, and every pair is a grid point
    // no wider than the glyph's own advance.
    std::size_t pieces = 0;
    std::size_t start = 0;
    const std::string_view s = g->strokes;
    while (start < s.size()) {
      std::size_t end = s.find(' ', start);
      if (end == std::string_view::npos) end = s.size();
      ASSERT_GT(end, start) << "double blank in " << std::hex << unsigned(c);
      ASSERT_EQ((end - start) % 2, 0u) << std::hex << unsigned(c);
      for (std::size_t i = start; i < end; i += 2) {
        ASSERT_GE(s[i], '0');
        ASSERT_LE(s[i], '4');
        ASSERT_LE(s[i] - '0', g->advance) << std::hex << unsigned(c);
        ASSERT_GE(s[i + 1], 'a');
        ASSERT_LE(s[i + 1], 'i');
      }
      ++pieces;
      start = end + 1;
    }
    ASSERT_EQ(stroke::read(s).size(), pieces);
  }
  EXPECT_EQ(count, 102u);
  EXPECT_EQ(stroke::glyph(U' ')->strokes, "");
}

TEST(StrokeTable, SpotChecks) {
  EXPECT_EQ(stroke::glyph(U'A')->strokes, "0c2i4c 1f3f");
  EXPECT_EQ(stroke::glyph(U'g')->strokes, "4g4b3a1a0b 4f3g1g0f0d1c3c4d");
  EXPECT_EQ(stroke::glyph(U'~')->strokes, "0g1h3f4g");
  EXPECT_EQ(stroke::glyph(U'\u2022')->strokes, "1d0e1f2e1d 0e2e 1d1f");
  EXPECT_EQ(stroke::glyph(U'\u00F8')->strokes, stroke::glyph(U'\u00D8')->strokes);
  EXPECT_EQ(stroke::glyph(U'\u2300')->strokes, stroke::glyph(U'\u00D8')->strokes);
  // Dimension texts start with U+2205: drawn by the font itself, as its
  // diameter sign, never from another face.
  EXPECT_EQ(stroke::glyph(U'\u2205')->strokes, stroke::glyph(U'\u2300')->strokes);
  EXPECT_EQ(stroke::glyph(U'\u2205')->advance, stroke::glyph(U'0')->advance);
  EXPECT_EQ(stroke::glyph(U'f')->advance, 3);
  EXPECT_EQ(stroke::glyph(U'|')->advance, 1);
}

TEST(StrokeReader, Coding) {
  using V = std::vector<std::vector<UnitPoint>>;
  EXPECT_EQ(stroke::read("0c0g 0h0i"), (V{{{0, 0}, {0, 4}}, {{0, 5}, {0, 6}}}));
  EXPECT_EQ(stroke::read("  0a4i  "), (V{{{0, -2}, {4, 6}}}));
  // Pairs that are not points are skipped; a single trailing byte is ignored.
  EXPECT_EQ(stroke::read("0c#A1d2"), (V{{{0, 0}, {1, 1}}}));
  EXPECT_EQ(stroke::read(""), V{});
}

TEST(StrokeDraw, PointsDotsAndShear) {
  PolylineList out;
  // s = 1, width factor 2, shear 0.5: (x, y) -> (pen + 2x + 0.5y, y).
  draw_stroke_glyph(out, "0c4i 2e", 10.0, 1.0, 2.0, 0.5);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(test::near(out[0], Polyline{{10, 0}, {21, 6}}));
  // A one-point stroke is a 0.2-unit dash, not stretched or sheared further.
  EXPECT_TRUE(test::near(out[1], Polyline{{15, 2}, {15.2, 2}}));
}

// Each glyph drawn from its strokes read once gives, bit for bit, what its
// stroke string gives, and the counts it announces.
TEST(StrokeDraw, GlyphsReadOnceDrawWhatTheirStringsDraw) {
  const struct {
    double pen, s, w, k;
  } frames[] = {{0, 1, 1, 0}, {12.75, 0.41666666666666669, 0.8, 0.2679491924311227}, {-3.1, 7.5, -1.3, -10}};
  std::size_t glyphs = 0;
  for (char32_t c = 0; c <= 0x2400; ++c) {
    const stroke::Glyph* g = stroke::glyph(c);
    if (!g) continue;
    ++glyphs;
    for (const auto& f : frames) {
      PolylineList from_string;
      PolylineList from_glyph;
      draw_stroke_glyph(from_string, g->strokes, f.pen, f.s, f.w, f.k);
      draw_stroke_glyph(from_glyph, *g, f.pen, f.s, f.w, f.k);
      EXPECT_EQ(from_glyph, from_string) << std::hex << unsigned(c);
      EXPECT_EQ(from_glyph.size(), g->polylines) << std::hex << unsigned(c);
      EXPECT_EQ(from_glyph.points().size(), g->points) << std::hex << unsigned(c);
    }
  }
  EXPECT_EQ(glyphs, 102u);
}

TEST(StrokeShape, Basics) {
  const Shaped empty = shape_stroke("", 6, 1, 0);
  EXPECT_TRUE(empty.polylines.empty());
  EXPECT_EQ(empty.advance, 0);

  const Shaped space = shape_stroke(" ", 6, 1, 0);
  EXPECT_TRUE(space.polylines.empty());
  EXPECT_DOUBLE_EQ(space.advance, 2.4);

  // "i": a stem from the baseline to the x-height and a dot from 5 to 6.
  const Shaped i = shape_stroke("i", 6, 1, 0);
  ASSERT_EQ(i.polylines.size(), 2u);
  EXPECT_TRUE(test::near(i.polylines[0], Polyline{{0, 0}, {0, 4}}));
  EXPECT_TRUE(test::near(i.polylines[1], Polyline{{0, 5}, {0, 6}}));

  // Width factor 2 at height 6: "H" is 8 wide and so is the line.
  const Shaped h = shape_stroke("H", 6, 2, 0);
  EXPECT_DOUBLE_EQ(h.advance, 8);
  double max_x = 0;
  for (const std::span<const Vec2> pl : h.polylines)
    for (Vec2 p : pl) max_x = std::max(max_x, p.x);
  EXPECT_DOUBLE_EQ(max_x, 8);
}

TEST(StrokeShape, UnusableParametersAreReplaced) {
  const Shaped ref = shape_stroke("A", 1, 1, 0);
  for (double height : {0.0, -2.0, kNaN, kInf})
    EXPECT_EQ(shape_stroke("A", height, 1, 0).polylines, ref.polylines) << height;
  for (double w : {0.0, 1e-7, kNaN})
    EXPECT_EQ(shape_stroke("A", 1, w, 0).polylines, ref.polylines) << w;
  // A non-finite oblique angle draws upright rather than with NaN points.
  EXPECT_EQ(shape_stroke("A", 1, 1, kNaN).polylines, ref.polylines);
  EXPECT_EQ(shape_stroke("A", 1, 1, kInf).polylines, ref.polylines);
  // At 90° the shear is limited to 10: the apex of "A" (2, 6) at height 6.
  const Shaped steep = shape_stroke("A", 6, 1, 3.141592653589793 / 2);
  EXPECT_DOUBLE_EQ(steep.polylines[0][1].x, 2 + 10 * 6);
}

TEST(StrokeShape, UnderlineRuns) {
  // Underlined to the end: the rule stops at the advance (no trailing space).
  const Shaped all = shape_stroke("%%uAB", 6, 1, 0);
  ASSERT_FALSE(all.polylines.empty());
  EXPECT_TRUE(test::near(all.polylines.back(), Polyline{{0, -1.2}, {all.advance, -1.2}}));
  EXPECT_DOUBLE_EQ(all.advance, 9.6);

  // Interrupted: the rule runs to the start of the next, plain character.
  const Shaped mid = shape_stroke("%%uA%%uB", 6, 1, 0);
  EXPECT_TRUE(test::near(mid.polylines.back(), Polyline{{0, -1.2}, {5.6, -1.2}}));

  // A zero-width joiner does not break the run, and takes no room.
  const Shaped zwj = shape_stroke("%%uA\u200D%%uB", 6, 1, 0);
  EXPECT_TRUE(test::near(zwj.polylines.back(), Polyline{{0, -1.2}, {5.6, -1.2}}));
  EXPECT_DOUBLE_EQ(zwj.advance, 9.6);

  const Shaped over = shape_stroke("%%oA", 6, 1, 0);
  EXPECT_TRUE(test::near(over.polylines.back(), Polyline{{0, 7.2}, {4, 7.2}}));
}

TEST(StrokeShape, CharactersTheFontLacks) {
  // A private-use character: a 4-unit box, 6 units tall, advancing 5.6 units.
  const Shaped pua = shape_stroke("\uE000A", 6, 1, 0);
  ASSERT_GE(pua.polylines.size(), 1u);
  EXPECT_TRUE(test::near(pua.polylines[0], Polyline{{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}}));
  EXPECT_DOUBLE_EQ(pua.polylines[1][0].x, 5.6);  // "A" starts after the box
  EXPECT_TRUE(pua.contours.empty());
  // The box is not sheared; it follows the width factor.
  const Shaped wide = shape_stroke("\uE000", 6, 2, 0.5);
  EXPECT_TRUE(test::near(wide.polylines[0], Polyline{{0, 0}, {8, 0}, {8, 6}, {0, 6}, {0, 0}}));
  // White space the font lacks takes the room of a space and draws nothing.
  const Shaped nbsp = shape_stroke("\u3000A", 6, 1, 0);
  EXPECT_DOUBLE_EQ(nbsp.polylines[0][0].x, 4);
}

// %%127, %%128 and %%129 decode to U+007F, U+0080 and U+0081; the classic
// text fonts draw degree, plus-minus and diameter there, never a box.
TEST(StrokeShape, ClassicCodesDrawTheirSigns) {
  const struct {
    const char* code;
    const char* sign;
  } cases[] = {{"%%127", "%%d"}, {"%%128", "%%p"}, {"%%129", "%%c"}};
  for (const auto& c : cases) {
    const Shaped got = shape_stroke(c.code, 6, 1, 0);
    const Shaped want = shape_stroke(c.sign, 6, 1, 0);
    ASSERT_EQ(got.polylines.size(), want.polylines.size()) << c.code;
    for (std::size_t i = 0; i < got.polylines.size(); ++i) {
      EXPECT_TRUE(test::near(got.polylines[i], want.polylines[i])) << c.code;
    }
    EXPECT_DOUBLE_EQ(line_width(c.code, 6, 1), line_width(c.sign, 6, 1)) << c.code;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
