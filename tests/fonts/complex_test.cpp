// Right-to-left and complex-script lines: Arabic joining (by the face's own
// features and by presentation forms), display order of mixed lines, bracket
// mirroring, fallback faces per piece, rules and limits.
#include "fonts/complex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fonts/bidi.hpp"
#include "fonts/place.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "test_fonts.hpp"
#include "tiny_font.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

// Whether a placed group is the outline of a glyph moved along x (scale 1:
// the text height equals the face's reference height).
bool is_outline_of(const ContourGroups::Group& group, const ttf::GlyphOutline& g) {
  if (group.size() != g.contours.size() || group.empty() || group[0].empty()) return false;
  const double dx = group[0][0].x - g.contours[0][0].x;
  for (std::size_t c = 0; c < group.size(); ++c) {
    if (group[c].size() != g.contours[c].size()) return false;
    for (std::size_t i = 0; i < group[c].size(); ++i)
      if (std::abs(group[c][i].x - dx - g.contours[c][i].x) > 1e-6 ||
          std::abs(group[c][i].y - g.contours[c][i].y) > 1e-6)
        return false;
  }
  return true;
}

// The characters whose outlines the groups show, left to right; '?' for a
// group that matches none of the candidates.
std::u32string identify(const Shaped& s, const ttf::Face& face, std::u32string_view candidates) {
  std::vector<std::pair<double, char32_t>> found;
  for (const ContourGroups::Group group : s.contours) {
    char32_t which = U'?';
    for (const char32_t c : candidates)
      if (is_outline_of(group, *ttf::outline(face, ttf::GlyphKey::ch(c)))) which = c;
    double xmin = 1e300;
    for (const std::span<const Vec2> c : group)
      for (const Vec2& p : c) xmin = std::min(xmin, p.x);
    found.emplace_back(xmin, which);
  }
  std::sort(found.begin(), found.end());
  std::u32string out;
  for (const auto& [x, c] : found) out.push_back(c);
  return out;
}

double ref_height(const ttf::Face& face) { return ttf::outline(face, ttf::GlyphKey::ch('H'))->ref_height; }

TEST(Complex, ArabicJoinsThroughTheFacesOwnFeatures) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const ttf::Face face{dv, 0};
  ASSERT_TRUE(face.has_joining_features());
  const double h = ref_height(face);
  // Three behs: initial on the right, medial, final on the left.
  const std::optional<Shaped> s = complex::shape(face, "\u0628\u0628\u0628", h, 1.0, 0.0);
  ASSERT_TRUE(s);
  EXPECT_EQ(identify(*s, face, U"\u0628\uFE8F\uFE90\uFE91\uFE92"), U"\uFE90\uFE92\uFE91");
  EXPECT_TRUE(s->glyphs.empty());  // complex text is drawn as outlines only
  // A lam-alef pair becomes the ligature.
  const std::optional<Shaped> la = complex::shape(face, "\u0644\u0627", h, 1.0, 0.0);
  ASSERT_TRUE(la);
  EXPECT_EQ(identify(*la, face, U"\u0644\u0627\uFEFB\uFEFC"), U"\uFEFB");
}

// A face without joining features, whose presentation forms have telling
// advances: the system substitutes the forms itself.
std::vector<std::uint8_t> presentation_font() {
  test::TinyFont f;
  f.cap_height = 1000;
  const auto box = [](char32_t c, std::uint16_t adv) {
    return test::TinyGlyph{c, adv, {{{0, 0}, {50, 0}, {50, 500}, {0, 500}}}};
  };
  f.glyphs = {box(0x0628, 400), box(0xFE8F, 450), box(0xFE90, 300), box(0xFE91, 100),
              box(0xFE92, 200), box(0x0644, 600), box(0x0627, 650), box(0xFEFB, 700),
              box(0xFEFC, 750), box(0x0621, 900)};
  return test::build_font(f);
}

TEST(Complex, PresentationFormsForFacesWithoutJoiningFeatures) {
  const FontBytes bytes = std::make_shared<const FontFile>(presentation_font());
  const ttf::Face face{bytes, 0};
  ASSERT_FALSE(face.has_joining_features());
  struct Case {
    const char* text;
    double advance;  // em
  };
  const Case cases[] = {
      {"\u0628\u0628\u0628", 0.1 + 0.2 + 0.3},  // initial, medial, final
      {"\u0628", 0.45},                         // isolated
      {"\u0644\u0627", 0.7},                    // lam-alef, isolated
      {"\u0628\u0644\u0627", 0.1 + 0.75},       // beh initial, then the final lam-alef
      {"\u0628\u0621\u0628", 0.45 + 0.9 + 0.45},  // hamza does not join
  };
  for (const Case& c : cases) {
    const std::optional<Shaped> s = complex::shape(face, c.text, 1.0, 1.0, 0.0);
    ASSERT_TRUE(s) << c.text;
    EXPECT_NEAR(s->advance, c.advance, 1e-9) << c.text;
  }
}

TEST(Complex, HebrewWithDigitsKeepsTheDigitsInOrder) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const ttf::Face face{dv, 0};
  const double h = ref_height(face);
  const std::optional<Shaped> s = complex::shape(face, "\u05E9\u05DC\u05D5\u05DD 123", h, 1.0, 0.0);
  ASSERT_TRUE(s);
  EXPECT_EQ(identify(*s, face, U"123\u05E9\u05DC\u05D5\u05DD"), U"123\u05DD\u05D5\u05DC\u05E9");
  // Mixed the other way: a left-to-right paragraph with a Hebrew word.
  const std::optional<Shaped> m = complex::shape(face, "ab \u05E9\u05DC\u05D5\u05DD", h, 1.0, 0.0);
  ASSERT_TRUE(m);
  EXPECT_EQ(identify(*m, face, U"ab\u05E9\u05DC\u05D5\u05DD"), U"ab\u05DD\u05D5\u05DC\u05E9");
}

TEST(Complex, StrokeFontLineTakesHebrewFromAFallbackFace) {
  const std::optional<Shaped> s = complex::shape(std::nullopt, "abc \u05D0\u05D1", 1.0, 1.0, 0.0);
  ASSERT_TRUE(s);
  ASSERT_FALSE(s->polylines.empty());
  ASSERT_EQ(s->contours.size(), 2u) << "no installed face draws Hebrew (fonts-dejavu-core)";
  double stroke_right = -1e300;
  for (const std::span<const Vec2> pl : s->polylines)
    for (const Vec2& p : pl) stroke_right = std::max(stroke_right, p.x);
  for (const ContourGroups::Group g : s->contours)
    for (const std::span<const Vec2> c : g)
      for (const Vec2& p : c) EXPECT_GT(p.x, stroke_right);
}

TEST(Complex, BracketsAreMirroredInRightToLeftStrokeRuns) {
  // Neither letter of the stroke font nor of any face: alef becomes a box
  // when nothing draws it, a glyph otherwise; the brackets are strokes.
  const std::optional<Shaped> s = complex::shape(std::nullopt, "(\u05D0)", 1.0, 1.0, 0.0);
  ASSERT_TRUE(s);
  // Drawn left to right on screen: the logical ')' comes first, as '('.
  PolylineList open;
  draw_stroke_glyph(open, stroke::glyph(U'(')->strokes, 0.0, 1.0 / 6.0, 1.0, 0.0);
  ASSERT_GE(s->polylines.size(), open.size());
  for (std::size_t i = 0; i < open.size(); ++i) EXPECT_TRUE(test::near(s->polylines[i], open[i]));
}

TEST(Complex, CombiningMarkStaysWithThePreviousFace) {
  // A face with the Hebrew letter but not the mark: the mark is shaped with
  // the letter's face (its missing glyph draws nothing), not taken from a
  // fallback face that has it.
  test::TinyFont f;
  f.cap_height = 1000;
  f.glyphs = {test::TinyGlyph{0x05E9, 600, {{{0, 0}, {500, 0}, {500, 500}, {0, 500}}}}};
  const ttf::Face face{test::share(test::build_font(f)), 0};
  ASSERT_FALSE(face.has_glyph(0x05B8));
  ASSERT_TRUE(ttf::fallback_for(0x05B8)) << "no installed face has U+05B8 (fonts-dejavu-core)";
  const std::optional<Shaped> s = complex::shape(face, "\u05E9\u05B8", 1.0, 1.0, 0.0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->contours.size(), 1u);
}

TEST(Complex, UnderlinedRightToLeftWordHasOneRule) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const std::optional<Shaped> s =
      complex::shape(ttf::Face{dv, 0}, "%%u\u05E9\u05DC\u05D5\u05DD", 2.0, 1.0, 0.0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->polylines.size(), 1u);
  EXPECT_TRUE(test::near(s->polylines[0], {{0, -0.4}, {s->advance, -0.4}}));
  EXPECT_GT(s->advance, 0.0);
}

TEST(Complex, LimitsAndEmptyRuns) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const ttf::Face face{dv, 0};
  const std::optional<Shaped> rle = complex::shape(face, "\u202B", 1.0, 1.0, 0.0);
  ASSERT_TRUE(rle);
  EXPECT_EQ(rle->advance, 0.0);
  EXPECT_TRUE(rle->contours.empty() && rle->polylines.empty());
  EXPECT_FALSE(complex::shape(face, "", 1.0, 1.0, 0.0));
  std::string long_line;
  for (int i = 0; i < 10'001; ++i) long_line += "\u05D0";
  EXPECT_FALSE(complex::shape(face, long_line, 1.0, 1.0, 0.0));
  long_line.resize(long_line.size() - 2);
  EXPECT_TRUE(complex::shape(face, long_line, 1.0, 1.0, 0.0));
}

TEST(Complex, OutlineShaperAndWidthHandRightToLeftLinesOver) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const ttf::Face face{dv, 0};
  const std::string text = "\u0645\u0631\u062D\u0628\u0627";
  const std::optional<Shaped> direct = complex::shape(face, text, 2.5, 0.8, 0.0);
  const std::optional<Shaped> via = ttf::shape(face, text, 2.5, 0.8, 0.0);
  const std::optional<double> width = ttf::width(face, text, 2.5, 0.8);
  ASSERT_TRUE(direct && via && width);
  EXPECT_EQ(via->contours.size(), direct->contours.size());
  EXPECT_DOUBLE_EQ(via->advance, direct->advance);
  EXPECT_DOUBLE_EQ(*width, direct->advance);
}

// [SECTION] Joining tables

TEST(Joining, Types) {
  using bidi::Jt;
  const std::pair<char32_t, Jt> cases[] = {
      {0x0628, Jt::D}, {0x0627, Jt::R}, {0x0621, Jt::U}, {0x0640, Jt::C}, {0x200D, Jt::C},
      {0x064E, Jt::T}, {0x0041, Jt::U}, {0x06D4, Jt::U}, {0x077F, Jt::D}, {0x0779, Jt::R},
  };
  for (const auto& [c, t] : cases) EXPECT_EQ(bidi::joining_type(c), t) << std::hex << int(c);
}

TEST(Joining, FormsLookPastTransparentMarks) {
  using F = std::optional<std::uint8_t>;
  const std::u32string text = U"\u0628\u064E\u0628\u0627\u0628 \u0628\u0640";
  const std::vector<F> want = {2, std::nullopt, 3, 1, 0, std::nullopt, 2, std::nullopt};
  EXPECT_EQ(bidi::joining_forms(text), want);
}

TEST(Joining, PresentationForms) {
  struct Case {
    char32_t c;
    std::uint8_t form;
    std::optional<char32_t> want;
  };
  const Case cases[] = {
      {0x0628, 0, 0xFE8F}, {0x0628, 1, 0xFE90}, {0x0628, 2, 0xFE91}, {0x0628, 3, 0xFE92},
      {0x0627, 2, 0xFE8D},  // two forms: initial shows isolated
      {0x0627, 3, 0xFE8E},  // medial shows final
      {0x0621, 1, std::nullopt}, {0x0621, 0, 0xFE80}, {0x06D2, 1, 0xFBAF},
      {0x0041, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bidi::presentation_form(c.c, c.form), c.want) << std::hex << int(c.c);
}

}  // namespace
}  // namespace KAVREL_UNITY_ID
}  // namespace kavrel::fonts
