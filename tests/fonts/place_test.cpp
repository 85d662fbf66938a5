// Single-line placement, control codes, widths, rules and the Shaped helpers.
#include "fonts/place.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kPi = 3.141592653589793;

std::u32string chars_of(const std::vector<DecodedChar>& d) {
  std::u32string s;
  for (const DecodedChar& c : d) s.push_back(c.ch);
  return s;
}

TEST(DecodeControls, Codes) {
  struct Case {
    const char* text;
    std::u32string chars;
  };
  const Case cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"%%d", U"\u00B0"},
      {"%%D", U"\u00B0"},
      {"%%176", U"\u00B0"},
      {"%%p", U"\u00B1"},
      {"%%c", U"\u2300"},
      {"%%%", U"%"},
      {"50%%", U"50%%"},
      {"%%q", U"%%q"},
      {"%%%%", U"%%"},
      {"%%065B", U"AB"},
      {"%%1234", U"{4"},
      {"%%9x", U"\tx"},
      {"100%", U"100%"},
      {"%%u%%o", U""},
      {"\xff" "a", U"\uFFFDa"},
  };
  for (const Case& c : cases) EXPECT_EQ(chars_of(decode_controls(c.text)), c.chars) << c.text;
}

// The shapers read characters as they decode them; they must see exactly
// what the decoded list holds, codes or not, invalid bytes included.
TEST(DecodeControls, ReadAsDecodedMatchesTheList) {
  const char* const texts[] = {"",          "abc",   "100%",         "% %",          "50%%",
                               "a%%ub%%Uc", "%%065B", "\xff" "a%",    "\xc3%\xe2\x82", "\xe2\x8c\x80 %x",
                               "%%",        "%\xff%"};
  for (const char* t : texts) {
    std::vector<DecodedChar> read;
    for_each_decoded(t, [&](const DecodedChar& dc) { read.push_back(dc); });
    EXPECT_EQ(read, decode_controls(t)) << t;
  }
}

TEST(DecodeControls, UnderlineAndOverlineToggle) {
  const std::vector<DecodedChar> d = decode_controls("a%%ub%%Uc%%Od");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], (DecodedChar{U'a', false, false}));
  EXPECT_EQ(d[1], (DecodedChar{U'b', true, false}));
  EXPECT_EQ(d[2], (DecodedChar{U'c', false, false}));
  EXPECT_EQ(d[3], (DecodedChar{U'd', false, true}));
}

TEST(LineWidth, Cases) {
  struct Case {
    const char* text;
    double height;
    double w;
    double width;
  };
  const Case cases[] = {
      {"", 6, 1, 0},
      {" ", 6, 1, 2.4},
      {"A", 6, 1, 4},
      {"AB", 1, 1, 1.6},
      {"A\u200B\uFEFFB", 1, 1, 1.6},   // zero-width characters take no room
      {"%%uA%%uB", 1, 1, 1.6},         // codes are not measured
      {"\uE000", 6, 1, 4},             // the missing-glyph box: 5.6 - 1.6
      {"\u3000", 6, 1, 2.4},           // white space the font lacks: a space
      {"AB", 1, 0, 0},                 // the width factor is used as given
      {"i", 6, 2, 2},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(line_width(c.text, c.height, c.w), c.width, 1e-12) << c.text;
}

TEST(LineWidth, AgreesWithTheShaper) {
  for (const char* text : {"Hello, world!", "%%uAB%%u %%d", "ij\u00D8\uE000 x", "   "})
    for (double h : {0.35, 2.5, 7.0})
      for (double w : {0.8, 1.0, 1.7})
        EXPECT_EQ(line_width(text, h, w), shape_stroke(text, h, w, 0.3).advance) << text;
}

TEST(Decorations, RunsInOrder) {
  const Decoration items[] = {
      {0, 1, true, false}, {1, 2, true, true}, {2, 3, false, true}, {3, 4, true, false}};
  const std::vector<Polyline> rules = decorations(items, 10);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_TRUE(test::near(rules[0], Polyline{{0, -2}, {2, -2}}));
  EXPECT_TRUE(test::near(rules[1], Polyline{{3, -2}, {4, -2}}));
  EXPECT_TRUE(test::near(rules[2], Polyline{{1, 12}, {3, 12}}));
}

// The flat list keeps each polyline whole: appended lists land after the
// last point, and a polyline pushed from the list itself survives growth.
TEST(ShapedHelpers, PolylineListKeepsItsPolylinesApart) {
  PolylineList a;
  a.push_back({{0, 0}, {1, 0}, {1, 1}});
  a.add_point({5, 5});
  EXPECT_EQ(a.open_points(), 1u);
  a.close_polyline();
  for (int i = 0; i < 6; ++i) a.push_back(a[0]);  // grows while reading itself
  ASSERT_EQ(a.size(), 8u);
  EXPECT_TRUE(test::near(a[1], Polyline{{5, 5}}));
  EXPECT_TRUE(test::near(a.back(), Polyline{{0, 0}, {1, 0}, {1, 1}}));

  PolylineList b;
  b.push_back({{7, 7}, {8, 8}});
  b.append(a);
  b.append(b);
  ASSERT_EQ(b.size(), 18u);
  EXPECT_EQ(b.points().size(), 2 * (2 + 4 + 6 * 3u));
  EXPECT_TRUE(test::near(b[2], Polyline{{5, 5}}));
  EXPECT_TRUE(test::near(b[9], Polyline{{7, 7}, {8, 8}}));
  EXPECT_TRUE(test::near(b.back(), Polyline{{0, 0}, {1, 0}, {1, 1}}));
  std::size_t seen = 0;
  for (const std::span<const Vec2> pl : b) seen += pl.size();
  EXPECT_EQ(seen, b.points().size());
}

// Groups of contours end to end: an empty group keeps its place, appended
// groups keep their own contours.
TEST(ShapedHelpers, ContourGroupsKeepGroupsAndContoursApart) {
  const ContourGroup two{{{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}};
  ContourGroups a;
  a.push_back(two);
  a.push_back({});
  a.open_group().push_back({{9, 9}, {9, 8}});
  a.close_group();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].copy(), two);
  EXPECT_TRUE(a[1].empty());
  EXPECT_EQ(a[2].copy(), (ContourGroup{{{9, 9}, {9, 8}}}));

  ContourGroups b;
  b.push_back({{{7, 7}}});
  b.append(a);
  b.append(b);
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b[1].copy(), two);
  EXPECT_TRUE(b[2].empty());
  EXPECT_EQ(b[4].copy(), (ContourGroup{{{7, 7}}}));
  EXPECT_EQ(b[7].copy(), a[2].copy());
  std::size_t contours = 0;
  for (const ContourGroups::Group g : b) contours += g.size();
  EXPECT_EQ(contours, 8u);
  EXPECT_EQ(b.contours().size(), 8u);
}

TEST(ShapedHelpers, PushExtendAndMap) {
  Shaped a;
  a.push_glyph({{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, TextGlyph{});
  a.push_glyph({}, std::nullopt);
  Shaped b;
  b.push_glyph({}, std::nullopt);
  b.push_glyph({}, std::nullopt);
  b.push_glyph({}, TextGlyph{});
  b.polylines.push_back({{0, 0}, {1, 0}});
  b.advance = 5;
  ASSERT_EQ(b.glyphs[0].contour, 2u);

  Shaped c = a;  // two groups
  c.advance = 7;
  c.extend(std::move(b));
  ASSERT_EQ(c.contours.size(), 5u);
  ASSERT_EQ(c.glyphs.size(), 2u);
  EXPECT_EQ(c.glyphs[0].contour, 0u);
  EXPECT_EQ(c.glyphs[1].contour, 4u);  // renumbered past the two groups
  EXPECT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.advance, 7);

  TextGlyph g;
  g.origin = {1, 2};
  g.x_axis = {3, 0};
  g.y_axis = {0, 3};
  c.glyphs[0] = g;
  c.map([](Vec2 p) { return Vec2{-p.y, p.x}; });  // rotate by 90°
  EXPECT_EQ(c.glyphs[0].origin, (Vec2{-2, 1}));
  EXPECT_EQ(c.glyphs[0].x_axis, (Vec2{0, 3}));
  EXPECT_EQ(c.glyphs[0].y_axis, (Vec2{-3, 0}));
  EXPECT_EQ(c.polylines[0][1], (Vec2{0, 1}));
  EXPECT_EQ(c.contours[0][0][2], (Vec2{-1, 1}));
}

// [SECTION] place

TextPlacement at(Vec2 insert, std::optional<Vec2> align, HAlign h, VAlign v) {
  TextPlacement p;
  p.insert = insert;
  p.align = align;
  p.halign = h;
  p.valign = v;
  return p;
}

Vec2 first_point(const Shaped& s) {
  if (s.polylines.empty() || s.polylines[0].empty()) {
    ADD_FAILURE() << "nothing drawn";
    return {};
  }
  return s.polylines[0][0];
}

TEST(Place, BasePointAndOffsets) {
  const TextFont stroke;
  // "A" at height 1: its first point is the glyph origin; advance 4/6.
  const double a = 4.0 / 6.0;
  struct Case {
    HAlign halign;
    VAlign valign;
    Vec2 origin;
  };
  const Vec2 ins{10, 20};
  const Vec2 al{30, 40};
  const Case cases[] = {
      {HAlign::Left, VAlign::Baseline, ins},  // left/baseline ignores the alignment point
      {HAlign::Left, VAlign::Bottom, al + Vec2{0, 1.0 / 3.0}},  // left/bottom uses it; bottom moves up h/3
      {HAlign::Left, VAlign::Middle, al + Vec2{0, -0.5}},
      {HAlign::Left, VAlign::Top, al + Vec2{0, -1}},
      {HAlign::Center, VAlign::Baseline, al + Vec2{-a / 2, 0}},
      {HAlign::Right, VAlign::Baseline, al + Vec2{-a, 0}},
      {HAlign::Middle, VAlign::Baseline, al + Vec2{-a / 2, -0.5}},  // middle centres both ways
      {HAlign::Middle, VAlign::Top, al + Vec2{-a / 2, -0.5}},
  };
  for (const Case& c : cases) {
    const auto [shaped, box] = place(stroke, "A", at(ins, al, c.halign, c.valign));
    EXPECT_TRUE(test::near({first_point(shaped)}, {c.origin}))
        << int(c.halign) << "/" << int(c.valign);
  }
  // Without an alignment point every code falls back to the insertion point.
  const auto [centre, box] = place(stroke, "A", at(ins, std::nullopt, HAlign::Center, VAlign::Baseline));
  EXPECT_TRUE(test::near({first_point(centre)}, {ins + Vec2{-a / 2, 0}}));
}

// A fitted line far out, slanted and squeezed; a left-aligned one mirrored
// both ways and turned.
TextPlacement turned_line() {
  TextPlacement turned = at({1e5, -3}, Vec2{1e5 + 40, 7}, HAlign::Fit, VAlign::Baseline);
  turned.oblique = 0.3;
  turned.width_factor = 0.7;
  return turned;
}

TextPlacement mirrored_line() {
  TextPlacement mirrored = at({2, 3}, std::nullopt, HAlign::Left, VAlign::Baseline);
  mirrored.backward = true;
  mirrored.upside_down = true;
  mirrored.rotation = 2.5;
  return mirrored;
}

// A line placed with only its first few glyphs whole is the whole line's
// run to the bit but for the later glyphs' groups, each of which holds just
// the first point of its first contour: records, rules, advance and box
// alike, aligned, turned, mirrored, oblique and stretched, with "%%" codes;
// the stroke font and lines shaped right to left are placed whole.
TEST(Place, LinesWithOnlyTheirFirstGlyphsWhole) {
  const FontBytes bytes = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(bytes);
  const TextFont dejavu{bytes, 0};
  const auto bits_equal = [](std::span<const Vec2> a, std::span<const Vec2> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)) == 0);
  };
  struct Case {
    const char* text;
    bool stroke;
    TextPlacement spec;
    std::size_t whole;
  };
  const TextPlacement turned = turned_line();
  const TextPlacement mirrored = mirrored_line();
  const TextPlacement plain = at({10, 20}, Vec2{30, 40}, HAlign::Center, VAlign::Middle);
  const Case cases[] = {
      {"Room 12 Valve", false, plain, 4},
      {"%%uRoom%%u 12 %%oAg%%o", false, turned, 2},
      {"Valve Ag", false, mirrored, 0},
      {"Ag", false, plain, 4},
      {"Room 12", true, plain, 2},
      {"\u05e9\u05dc\u05d5\u05dd abc", false, plain, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextFont font = c.stroke ? TextFont{} : dejavu;
    const auto [all, all_box] = place(font, c.text, c.spec);
    const auto [part, part_box] = place(font, c.text, c.spec, c.whole);
    ASSERT_EQ(all.glyphs.size(), part.glyphs.size());
    for (std::size_t i = 0; i < all.glyphs.size(); ++i) {
      const TextGlyph &a = all.glyphs[i], &b = part.glyphs[i];
      EXPECT_TRUE(a.contour == b.contour && a.ch == b.ch && a.glyph_id == b.glyph_id && a.font == b.font &&
                  bits_equal(std::array{a.origin, a.x_axis, a.y_axis}, std::array{b.origin, b.x_axis, b.y_axis}))
          << "glyph " << i;
    }
    EXPECT_TRUE(all.polylines == part.polylines);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(all.advance), std::bit_cast<std::uint64_t>(part.advance));
    EXPECT_TRUE(bits_equal(std::array{all_box.min, all_box.max}, std::array{part_box.min, part_box.max}));
    ASSERT_EQ(all.contours.size(), part.contours.size());
    const bool rtl = c.text[0] != 0 && static_cast<unsigned char>(c.text[0]) >= 0x80;
    std::size_t sketched = 0;
    for (std::size_t i = 0; i < all.contours.size(); ++i) {
      const auto a = all.contours[i], b = part.contours[i];
      if (i < c.whole || rtl) {
        ASSERT_EQ(a.size(), b.size()) << "group " << i;
        for (std::size_t j = 0; j < a.size(); ++j) EXPECT_TRUE(bits_equal(a[j], b[j])) << "group " << i;
        continue;
      }
      ++sketched;
      ASSERT_EQ(b.size(), 1u) << "group " << i;
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(bits_equal(b.front(), a.front().first(std::min<std::size_t>(1, a.front().size())))) << "group " << i;
    }
    if (!c.stroke && !rtl) {
      EXPECT_EQ(sketched, all.contours.size() > c.whole ? all.contours.size() - c.whole : 0);
    }
  }
}

// A line's glyph frames and first points, placed without building its run,
// are its run's glyph records and each group's first point to the bit, and
// the first group's points in order: every alignment, turned, mirrored,
// oblique, stretched, tiny and huge, far from the origin, with "%%" codes
// that draw characters. Lines the run draws otherwise (the stroke font,
// rules, right to left, a character no face draws) are refused.
TEST(Place, FramesAreTheRunsRecordsAndFirstPoints) {
  const FontBytes bytes = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(bytes);
  const TextFont dejavu{bytes, 0};
  const auto same = [](Vec2 a, Vec2 b) { return std::memcmp(&a, &b, sizeof(Vec2)) == 0; };
  const TextPlacement turned = turned_line();
  const TextPlacement mirrored = mirrored_line();
  TextPlacement far = at({-3e7 + 0.1, 1e7}, std::nullopt, HAlign::Right, VAlign::Top);
  far.rotation = -0.9;
  far.oblique = -0.2;
  TextPlacement tiny = at({0.5, 0.25}, Vec2{0.5, 0.75}, HAlign::Aligned, VAlign::Baseline);
  tiny.height = 1e-9;
  TextPlacement huge = at({0, 0}, std::nullopt, HAlign::Middle, VAlign::Baseline);
  huge.height = 1e8;
  huge.width_factor = -1.3;
  const TextPlacement plain = at({10, 20}, Vec2{30, 40}, HAlign::Center, VAlign::Middle);
  struct Case {
    const char* text;
    bool stroke;
    TextPlacement spec;
    bool framed;
  };
  const Case cases[] = {
      {"Room 12 Valve", false, plain, true},
      {"Room 12 Valve", false, turned, true},
      {"Valve Ag", false, mirrored, true},
      {"45%%d x 7%%p", false, far, true},
      {"Ag", false, tiny, true},
      {"W", false, huge, true},
      {"  ", false, plain, true},
      {"Room 12", true, plain, false},
      {"%%uRoom%%u 12", false, plain, false},
      {"\u05e9\u05dc\u05d5\u05dd abc", false, plain, false},
      {"a\uE123b", false, plain, false},
  };
  ttf::LineGlyphs line;
  std::vector<PlacedFrame> frames;
  std::vector<Vec2> first;
  std::size_t glyphs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextFont font = c.stroke ? TextFont{} : dejavu;
    const bool framed = place_frames(font, c.text, c.spec, line, frames, &first);
    ASSERT_EQ(framed, c.framed);
    if (!framed) continue;
    const Shaped run = place(font, c.text, c.spec).first;
    ASSERT_EQ(frames.size(), run.glyphs.size());
    ASSERT_EQ(frames.size(), run.contours.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const PlacedFrame& f = frames[i];
      const TextGlyph& g = run.glyphs[i];
      ASSERT_EQ(g.contour, i);
      EXPECT_TRUE(f.outline->face->data == g.font && f.outline->face->face_index == g.face_index &&
                  f.outline->glyph == g.glyph_id)
          << "glyph " << i;
      EXPECT_TRUE(same(f.origin, g.origin) && same(f.x_axis, g.x_axis) && same(f.y_axis, g.y_axis)) << "glyph " << i;
      const auto group = run.contours[i];
      ASSERT_EQ(f.first.has_value(), !group.front().empty()) << "glyph " << i;
      if (f.first) {
        EXPECT_TRUE(same(*f.first, group.front().front())) << "glyph " << i;
      }
    }
    std::vector<Vec2> want;
    if (!run.contours.empty()) {
      for (const auto contour : run.contours[0]) want.insert(want.end(), contour.begin(), contour.end());
    }
    ASSERT_EQ(first.size(), want.size());
    if (!want.empty()) {
      EXPECT_EQ(std::memcmp(first.data(), want.data(), want.size() * sizeof(Vec2)), 0);
    }
    glyphs += frames.size();
  }
  EXPECT_GT(glyphs, 25u);
}

TEST(Place, AlignedTextSpansItsTwoPoints) {
  const TextFont stroke;
  TextPlacement p = at({0, 0}, Vec2{0, 10}, HAlign::Aligned, VAlign::Baseline);
  p.height = 1;
  p.rotation = 1.0;  // replaced by the direction of the two points
  const auto [shaped, box] = place(stroke, "AB", p);
  // Natural width 1.6 -> height 6.25; "B" ends on the alignment point.
  EXPECT_NEAR(shaped.advance, 10, 1e-12);
  double top = -1e300;
  double far = -1e300;
  for (const std::span<const Vec2> pl : shaped.polylines)
    for (Vec2 q : pl) {
      top = std::max(top, -q.x);  // rotated by 90°: height runs along -x
      far = std::max(far, q.y);
    }
  EXPECT_NEAR(top, 6.25, 1e-12);
  EXPECT_NEAR(far, 10, 1e-12);
}

TEST(Place, FitStretchesOnlyTheWidth) {
  const TextFont stroke;
  TextPlacement p = at({0, 0}, Vec2{8, 0}, HAlign::Fit, VAlign::Baseline);
  p.height = 1;
  const auto [shaped, box] = place(stroke, "AB", p);
  EXPECT_NEAR(shaped.advance, 8, 1e-12);
  EXPECT_NEAR(box.max.y, 1, 1e-12);  // cap height unchanged
}

TEST(Place, CoincidentAlignedPointsLeaveTheTextUnscaled) {
  const TextFont stroke;
  for (HAlign h : {HAlign::Aligned, HAlign::Fit}) {
    TextPlacement p = at({5, 5}, Vec2{5, 5}, h, VAlign::Baseline);
    p.height = 2;
    p.rotation = 0.7;
    const auto [shaped, box] = place(stroke, "AB", p);
    EXPECT_NEAR(shaped.advance, line_width("AB", 2, 1), 1e-12);
    EXPECT_TRUE(test::near({first_point(shaped)}, {{5, 5}}));
    EXPECT_NEAR(box.min.y, 5 - 2.0 / 3.0, 1e-12);  // rotation 0
  }
}

TEST(Place, BoxIsTheNominalCell) {
  const TextFont stroke;
  TextPlacement p = at({1, 1}, std::nullopt, HAlign::Left, VAlign::Baseline);
  p.height = 3;
  const auto [shaped, box] = place(stroke, "xx", p);
  EXPECT_NEAR(box.min.x, 1, 1e-12);
  EXPECT_NEAR(box.min.y, 0, 1e-12);  // h/3 below the baseline without descenders
  EXPECT_NEAR(box.max.x, 1 + shaped.advance, 1e-12);
  EXPECT_NEAR(box.max.y, 4, 1e-12);
}

// The cell's corners to the bit, zeros' signs included (a mirrored line at
// a zero insertion point meets both signs on one side of its box).
TEST(Place, BoxCornersToTheBit) {
  const TextFont stroke;
  struct Case {
    const char* text;
    Vec2 insert;
    double rotation;
    double height;
    double width;
    HAlign halign;
    VAlign valign;
    bool backward;
    bool upside_down;
    Vec2 min;
    Vec2 max;
  };
  const Case cases[] = {
      {"AB", {0, 0}, 0, 3, 1, HAlign::Left, VAlign::Baseline, false, false, {0x0p+0, -0x1p+0},
       {0x1.3333333333333p+2, 0x1.8p+1}},
      {"AB", {-0.0, -0.0}, 0, 3, 1, HAlign::Left, VAlign::Baseline, true, false, {-0x1.3333333333333p+2, -0x1p+0},
       {-0x0p+0, 0x1.8p+1}},
      {"xy", {0, 0}, kPi, 2.5, 1, HAlign::Center, VAlign::Baseline, false, true,
       {-0x1.ffffffffffffep+0, -0x1.aaaaaaaaaaaadp-1}, {0x1.fffffffffffffp+0, 0x1.4000000000001p+1}},
      {"Room 12", {0, 0}, -0.0, 3, -1, HAlign::Right, VAlign::Top, true, true, {0x0p+0, 0x0p+0}, {0x0p+0, 0x1p+2}},
      {"Room 1234 - A=12.5m2", {10, 10}, 0.3, 2.5, 1, HAlign::Center, VAlign::Baseline, false, false,
       {-0x1.65177e9296d8cp+3, 0x1.718ddd26749ccp+1}, {0x1.eaaa544ae8497p+4, 0x1.2b4807e1589f3p+4}},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Case& c : cases) {
    TextPlacement p = at(c.insert, std::nullopt, c.halign, c.valign);
    if (c.halign != HAlign::Left || c.valign != VAlign::Baseline) p.align = c.insert;
    p.rotation = c.rotation;
    p.height = c.height;
    p.width_factor = c.width;
    p.backward = c.backward;
    p.upside_down = c.upside_down;
    const geom::Bounds2 box = place(stroke, c.text, p).second;
    const std::string what = std::string(c.text) + " case " + std::to_string(&c - cases);
    EXPECT_EQ(bits(box.min.x), bits(c.min.x)) << what;
    EXPECT_EQ(bits(box.min.y), bits(c.min.y)) << what;
    EXPECT_EQ(bits(box.max.x), bits(c.max.x)) << what;
    EXPECT_EQ(bits(box.max.y), bits(c.max.y)) << what;
  }
}

TEST(Place, MirroringAndRotation) {
  const TextFont stroke;
  // Right-aligned backward text runs to the right of its point.
  TextPlacement p = at({0, 0}, Vec2{10, 0}, HAlign::Right, VAlign::Baseline);
  p.backward = true;
  const auto [back, box] = place(stroke, "AB", p);
  EXPECT_NEAR(box.min.x, 10, 1e-12);
  EXPECT_NEAR(box.max.x, 10 + back.advance, 1e-12);

  TextPlacement q = at({0, 0}, std::nullopt, HAlign::Left, VAlign::Baseline);
  q.upside_down = true;
  const auto [down, dbox] = place(stroke, "A", q);
  EXPECT_NEAR(dbox.min.y, -1, 1e-12);
  EXPECT_NEAR(dbox.max.y, 1.0 / 3.0, 1e-12);

  TextPlacement r = at({0, 0}, std::nullopt, HAlign::Left, VAlign::Baseline);
  r.rotation = kPi / 2;
  r.height = std::numeric_limits<double>::quiet_NaN();  // drawn at height 1
  const auto [rot, rbox] = place(stroke, "A", r);
  EXPECT_NEAR(rbox.min.x, -1, 1e-12);
  EXPECT_NEAR(rbox.max.y, 4.0 / 6.0, 1e-12);
}

// Most stroke-font lines are drawn straight into place. A face that cannot
// be read falls back to the stroke font the long way (the line shaped, then
// every point moved): both must give the same run and box, to the bit, NaN
// included.
TEST(Place, StrokeLinesDrawnInPlaceAreThoseShapedThenMoved) {
  const TextFont stroke;
  const TextFont unreadable{std::make_shared<const FontFile>(std::vector<std::uint8_t>{0, 1, 0, 0, 9}), 0};
  const char* const texts[] = {
      "",           " ",       "Room 1234 - A=12.5m2", "i:;.,'!|", "%%uAB%%u C%%o%%uD", "a\u200D%%ub\u200D",
      "%%c12%%p%%d\u00D8\u2022\x7f", "\u3000x ", "\xff bad",  "\uE000A"};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    HAlign halign;
    VAlign valign;
    std::optional<Vec2> align;
    double rotation = 0.0;
    double height = 2.5;
    double width = 1.0;
    double oblique = 0.0;
    bool backward = false;
    bool upside_down = false;
  };
  const Case cases[] = {
      {HAlign::Left, VAlign::Baseline, std::nullopt},
      {HAlign::Center, VAlign::Baseline, Vec2{10, 10}, 0.3},
      {HAlign::Right, VAlign::Top, Vec2{-4, 7}, -2.5, 1.0, 1.0, 0.0, /*backward=*/true},
      {HAlign::Middle, VAlign::Bottom, Vec2{3, 3}, kPi / 2, 7.0, 0.7, 0.3, false, /*upside_down=*/true},
      {HAlign::Left, VAlign::Middle, Vec2{1e6, -1e6}, 1e300, 0.0, 0.0, -0.4},
      {HAlign::Aligned, VAlign::Middle, Vec2{40, 25}},
      {HAlign::Fit, VAlign::Baseline, Vec2{-12, 30}, 0.0, 3.0, -1.0, 0.2, true, true},
      // Stretched without end: the frame's height is infinite and its
      // offsets meet a zero sine (NaN points).
      {HAlign::Aligned, VAlign::Top, Vec2{kInf, 0}},
  };
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  const auto same_point = [&](Vec2 a, Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); };
  std::size_t nan_points = 0;
  for (const char* text : texts) {
    for (const Case& c : cases) {
      TextPlacement p = at({3.25, -7.5}, c.align, c.halign, c.valign);
      p.rotation = c.rotation;
      p.height = c.height;
      p.width_factor = c.width;
      p.oblique = c.oblique;
      p.backward = c.backward;
      p.upside_down = c.upside_down;
      const auto [got, got_box] = place(stroke, text, p);
      const auto [want, want_box] = place(unreadable, text, p);
      const std::string what = std::string(text) + " case " + std::to_string(&c - cases);
      ASSERT_FALSE(std::string_view(text).size() > 1 && want.polylines.empty()) << what;  // the stroke font drew it
      EXPECT_TRUE(same(got.advance, want.advance)) << what;
      EXPECT_TRUE(same_point(got_box.min, want_box.min) && same_point(got_box.max, want_box.max)) << what;
      ASSERT_EQ(got.polylines.size(), want.polylines.size()) << what;
      for (std::size_t i = 0; i < got.polylines.size(); ++i) {
        const std::span<const Vec2> a = got.polylines[i], b = want.polylines[i];
        ASSERT_EQ(a.size(), b.size()) << what << " polyline " << i;
        for (std::size_t j = 0; j < a.size(); ++j) {
          EXPECT_TRUE(same_point(a[j], b[j]))
              << what << " polyline " << i << " point " << j << ": (" << a[j].x << ", " << a[j].y << ") vs ("
              << b[j].x << ", " << b[j].y << ")";
          nan_points += std::isnan(b[j].x) || std::isnan(b[j].y);
        }
      }
      // Characters from a fallback face (U+FFFD here) keep their outlines.
      ASSERT_EQ(got.contours.size(), want.contours.size()) << what;
      ASSERT_EQ(got.contours.points().size(), want.contours.points().size()) << what;
      for (std::size_t j = 0; j < got.contours.points().size(); ++j)
        EXPECT_TRUE(same_point(got.contours.points()[j], want.contours.points()[j])) << what << " outline point " << j;
      ASSERT_EQ(got.glyphs.size(), want.glyphs.size()) << what;
      for (std::size_t j = 0; j < got.glyphs.size(); ++j)
        EXPECT_TRUE(same_point(got.glyphs[j].origin, want.glyphs[j].origin)) << what << " glyph " << j;
    }
  }
  EXPECT_GT(nan_points, 0u);
}

// A renderer places line after line into one kept run. Each line drawn so
// must be place()'s run to the bit, whatever the kept run held before (an
// outline line's contours and records included); a line that is not drawn
// in place must leave the kept run as it was.
TEST(Place, PlainStrokeRunWrittenOverAKeptOneIsPlacesRun) {
  const TextFont stroke;
  const TextFont outline{test::require_font(test::kDejaVuSans), 0};
  ASSERT_TRUE(outline.data);
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  const auto same_points = [&](std::span<const Vec2> a, std::span<const Vec2> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t j = 0; j < a.size(); ++j) {
      if (!same(a[j].x, b[j].x) || !same(a[j].y, b[j].y)) return false;
    }
    return true;
  };
  const auto same_run = [&](const Shaped& a, const Shaped& b) {
    if (!same(a.advance, b.advance) || a.polylines.size() != b.polylines.size() ||
        a.contours.size() != b.contours.size() || a.glyphs.size() != b.glyphs.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.polylines.size(); ++i) {
      if (!same_points(a.polylines[i], b.polylines[i])) return false;
    }
    return same_points(a.contours.points(), b.contours.points());
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Line {
    const TextFont* font;
    const char* text;
    bool in_place;  // drawn straight into place, as place() draws it
    std::optional<Vec2> align;
    HAlign halign = HAlign::Left;
    double rotation = 0.0;
    double height = 2.5;
    double oblique = 0.0;
  };
  // Long and short lines in turn, so a kept run shrinks and grows; lines in
  // the stroke font that place() shapes the long way (right to left, a
  // character from a fallback face, a private-use box) and outline lines
  // between them.
  const Line lines[] = {
      {&outline, "Outline ABC", false, std::nullopt},
      {&stroke, "Room 1234 - A=12.5m2", true, Vec2{10, 10}, HAlign::Center, 0.3},
      {&stroke, "i", true, std::nullopt},
      {&stroke, "%%uAB%%u C%%o%%uD", true, Vec2{-4, 7}, HAlign::Right, -2.5, 7.0, 0.3},
      {&stroke, "\u05E9\u05DC\u05D5\u05DD", false, std::nullopt},
      {&stroke, "", true, std::nullopt},
      {&stroke, "Valve 77", true, Vec2{kInf, 0}, HAlign::Aligned},
      {&stroke, "\xff bad", false, std::nullopt},
      {&stroke, "\uE000A", false, std::nullopt},
      {&outline, "xy", false, std::nullopt},
      {&stroke, "%%c12%%p%%d\u00D8", true, Vec2{40, 25}, HAlign::Fit, 1e300, 0.0, -0.4},
      {&stroke, "NO 12", true, std::nullopt},
  };
  Shaped kept = place(outline, "Outline kept", at({1, 2}, std::nullopt, HAlign::Left, VAlign::Baseline)).first;
  ASSERT_FALSE(kept.contours.empty());
  for (const Line& l : lines) {
    TextPlacement p = at({3.25, -7.5}, l.align, l.halign, VAlign::Baseline);
    p.rotation = l.rotation;
    p.height = l.height;
    p.oblique = l.oblique;
    const Shaped before = kept;
    const Shaped want = place(*l.font, l.text, p).first;
    ASSERT_EQ(place_plain_stroke(kept, *l.font, l.text, p), l.in_place) << l.text;
    EXPECT_TRUE(same_run(kept, l.in_place ? want : before)) << l.text;
  }
}

TEST(Place, PrivateUseCharacterIsTheBox) {
  const TextFont stroke;
  TextPlacement p = at({2, 3}, std::nullopt, HAlign::Left, VAlign::Baseline);
  p.height = 6;
  const auto [shaped, box] = place(stroke, "\uF8FF", p);
  ASSERT_EQ(shaped.polylines.size(), 1u);
  EXPECT_TRUE(test::near(shaped.polylines[0], Polyline{{2, 3}, {6, 3}, {6, 9}, {2, 9}, {2, 3}}));
}

TEST(Place, NonFiniteInputsGiveAnEmptyBoxNotNaN) {
  const TextFont stroke;
  TextPlacement p =
      at({std::numeric_limits<double>::infinity(), 0}, std::nullopt, HAlign::Left, VAlign::Baseline);
  const auto [shaped, box] = place(stroke, "A", p);
  EXPECT_FALSE(box.is_valid());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
