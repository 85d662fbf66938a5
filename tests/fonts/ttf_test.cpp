// Outline faces: glyph outlines and their cache, the pen, line shaping with a
// face, reference heights and GSUB features, and unreadable font data.
#include "fonts/ttf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "base/utf8.hpp"
#include "fonts/place.hpp"
#include "test_fonts.hpp"
#include "tiny_font.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

using ttf::GlyphKey;

ttf::Face dejavu() {
  EXPECT_NE(test::dejavu_sans(), nullptr) << "fonts-dejavu-core is not installed";
  return ttf::Face{test::dejavu_sans(), 0};
}

// A square glyph for 'x' and, optionally, an 'H' of the given height.
test::TinyFont tiny(std::optional<int> h_top = {}) {
  test::TinyFont f;
  f.glyphs.push_back({U'x', 600, {{{0, 0}, {500, 0}, {500, 500}, {0, 500}}}});
  if (h_top) f.glyphs.push_back({U'H', 700, {{{0, 0}, {600, 0}, {600, *h_top}, {0, *h_top}}}});
  return f;
}

// [SECTION] Pen

TEST(Pen, QuadraticSegmentsGiveSixPoints) {
  ttf::Pen pen;
  pen.move_to(0, 0);
  pen.quad_to(6, 6, 12, 0);
  ASSERT_EQ(pen.current.size(), 7u);
  const Vec2 expect[] = {{2, 5.0 / 3}, {4, 8.0 / 3}, {6, 3}, {8, 8.0 / 3}, {10, 5.0 / 3}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(pen.current[i + 1].x, expect[i].x, 1e-12);
    EXPECT_NEAR(pen.current[i + 1].y, expect[i].y, 1e-12);
  }
  EXPECT_EQ(pen.current.back(), (Vec2{12, 0}));  // the end point exactly
  pen.flush();
  ASSERT_EQ(pen.contours.size(), 1u);
  EXPECT_EQ(pen.contours[0].size(), 8u);  // closed by repeating the first point
  EXPECT_EQ(pen.contours[0].back(), (Vec2{0, 0}));
}

TEST(Pen, CubicsShortAndClosedContours) {
  ttf::Pen pen;
  pen.curve_to(0, 8, 8, 8, 8, 0);  // from the origin when nothing was moved to
  EXPECT_EQ(pen.current.size(), 8u);
  EXPECT_NEAR(pen.current[3].y, 6, 1e-12);  // t = 1/2: 3/8·8 + 3/8·8
  pen.move_to(1, 1);                        // flushes the cubic's contour
  pen.line_to(2, 2);
  pen.close();  // two points: dropped
  pen.move_to(0, 0);
  pen.line_to(1, 0);
  pen.line_to(1, 1);
  pen.line_to(0, 0);
  pen.flush();  // already closed: not closed again
  ASSERT_EQ(pen.contours.size(), 2u);
  EXPECT_EQ(pen.contours[0].size(), 9u);
  EXPECT_EQ(pen.contours[1].size(), 4u);
  EXPECT_TRUE(pen.current.empty());
}

// [SECTION] Outlines and the cache

TEST(Outline, DejaVuSansO) {
  const ttf::OutlineRef o = ttf::outline(dejavu(), GlyphKey::ch(U'O'));
  ASSERT_TRUE(o->found);
  ASSERT_TRUE(o->face.has_value());
  EXPECT_TRUE(*o->face == dejavu());
  ASSERT_EQ(o->contours.size(), 2u);  // outer ring and counter
  for (const Contour& c : o->contours) {
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c.front(), c.back());
  }
  // hmtx: 1612 of 2048 units per em; the reference height is the top of 'H'
  // (1493 units) as the OS/2 table carries no cap height.
  EXPECT_DOUBLE_EQ(o->advance, 1612.0 * 1000.0 / 2048.0);
  EXPECT_DOUBLE_EQ(o->ref_height, 1493.0 * 1000.0 / 2048.0);
  // The ring and its counter wind opposite ways; the ring's top is at 1520
  // units, scaled to 1000 units per em.
  double top = 0;
  double area[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    const Contour& c = o->contours[i];
    for (std::size_t j = 0; j + 1 < c.size(); ++j) {
      area[i] += c[j].cross(c[j + 1]);
      top = std::max(top, c[j].y);
    }
  }
  EXPECT_LT(area[0] * area[1], 0);
  EXPECT_NEAR(top, 1520.0 * 1000.0 / 2048.0, 1.0);
}

TEST(Outline, CacheReturnsTheSameSharedOutline) {
  const ttf::OutlineRef a = ttf::outline(dejavu(), GlyphKey::ch(U'g'));
  const ttf::OutlineRef b = ttf::outline(dejavu(), GlyphKey::ch(U'g'));
  EXPECT_EQ(a.get(), b.get());
  // The same glyph asked by id is a separate entry with the same drawing.
  const ttf::OutlineRef c = ttf::outline(dejavu(), GlyphKey::glyph(a->glyph));
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(c->contours, a->contours);
  EXPECT_TRUE(c->found);
}

TEST(Outline, UnmappedCharactersAndMissingAdvances) {
  const ttf::OutlineRef u = ttf::outline(dejavu(), GlyphKey::ch(U'\U0010FFFD'));
  EXPECT_FALSE(u->found);
  EXPECT_EQ(u->glyph, 0u);
  EXPECT_FALSE(u->contours.empty());  // the face's missing-glyph shape
  // A glyph id past the face's glyphs has no outline and no advance width.
  const ttf::OutlineRef g = ttf::outline(dejavu(), GlyphKey::glyph(65000));
  EXPECT_TRUE(g->contours.empty());
  EXPECT_EQ(g->advance, 500.0);
}

TEST(Outline, AFreedBufferNeverAnswersForANewFontAtTheSameAddress) {
  const std::size_t size = test::dejavu_sans()->size();
  for (int round = 0; round < 8; ++round) {
    // Junk of the font's length, looked up on a thread that then ends, so
    // that nothing but the cache could still hold the buffer.
    std::thread([size] {
      FontBytes junk = test::share(std::vector<std::uint8_t>(size, 0xAB));
      const ttf::OutlineRef bad = ttf::outline(ttf::Face{junk, 0}, GlyphKey::ch(U'A'));
      EXPECT_FALSE(bad->found);
      EXPECT_FALSE(bad->face.has_value());
    }).join();
    // The next thread's allocator may hand the freed address to a new buffer
    // of that size; the junk's entry must not answer for it.
    std::thread([round] {
      FontBytes real = test::share(*test::dejavu_sans());
      const ttf::OutlineRef good = ttf::outline(ttf::Face{real, 0}, GlyphKey::ch(U'A'));
      EXPECT_TRUE(good->found) << "round " << round;
      EXPECT_FALSE(good->contours.empty());
    }).join();
  }
}

TEST(Outline, ReferenceHeightFallbacks) {
  struct Case {
    const char* what;
    test::TinyFont font;
    double ref;
  };
  test::TinyFont cap = tiny(650);
  cap.cap_height = 700;
  test::TinyFont h_only = tiny(650);
  test::TinyFont ascent = tiny();
  test::TinyFont flat = tiny();
  flat.ascender = 0;
  flat.descender = 0;
  test::TinyFont em2048 = tiny();
  em2048.units_per_em = 2048;
  em2048.cap_height = 1024;
  const Case cases[] = {
      {"cap height", cap, 700},
      {"top of H", h_only, 650},
      {"0.72 ascent", ascent, 0.72 * 800},
      {"nothing", flat, 1},
      {"scaled to 1000 units", em2048, 500},
  };
  for (const Case& c : cases) {
    const ttf::Face face{test::share(test::build_font(c.font)), 0};
    const ttf::OutlineRef o = ttf::outline(face, GlyphKey::ch(U'x'));
    ASSERT_TRUE(o->found) << c.what;
    EXPECT_DOUBLE_EQ(o->ref_height, c.ref) << c.what;
  }
}

TEST(Face, JoiningFeatures) {
  EXPECT_TRUE(dejavu().has_joining_features());  // DejaVu Sans joins Arabic
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> gsub;
    bool joins;
  };
  const Case cases[] = {
      {"no GSUB", std::nullopt, false},
      {"fina", test::gsub_with_features({"liga", "fina"}), true},
      {"init", test::gsub_with_features({"init"}), true},
      {"other features", test::gsub_with_features({"liga", "ccmp"}), false},
      {"records past the end", test::gsub_with_features({"init"}, 50), false},
      {"too short", std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    test::TinyFont f = tiny();
    f.gsub = c.gsub;
    const ttf::Face face{test::share(test::build_font(f)), 0};
    EXPECT_EQ(face.has_joining_features(), c.joins) << c.what;
  }
}

TEST(Face, HasGlyph) {
  EXPECT_TRUE(dejavu().has_glyph(U'A'));
  EXPECT_TRUE(dejavu().has_glyph(U'\u0628'));
  EXPECT_FALSE(dejavu().has_glyph(U'\U0010FFFD'));
  EXPECT_FALSE((ttf::Face{test::share({1, 2, 3}), 0}.has_glyph(U'A')));
}

// [SECTION] Line shaping

TEST(Shape, OneGlyphPerCharacter) {
  const std::optional<Shaped> s = ttf::shape(dejavu(), "ABC", 10, 1, 0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->glyphs.size(), 3u);
  ASSERT_EQ(s->contours.size(), 3u);
  const char32_t chars[] = {U'A', U'B', U'C'};
  double pen = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const TextGlyph& g = s->glyphs[i];
    const ttf::OutlineRef o = ttf::outline(dejavu(), GlyphKey::ch(chars[i]));
    EXPECT_EQ(g.contour, i);
    EXPECT_EQ(g.ch, chars[i]);
    EXPECT_EQ(g.glyph_id, o->glyph);
    EXPECT_EQ(g.font.get(), test::dejavu_sans().get());
    EXPECT_NEAR(g.origin.x, pen, 1e-9);
    const double em = 10 * 1000 / o->ref_height;
    EXPECT_NEAR(g.x_axis.x, em, 1e-9);
    EXPECT_NEAR(g.y_axis.y, em, 1e-9);
    pen += 10 * o->advance / o->ref_height;
  }
  EXPECT_NEAR(s->advance, pen, 1e-9);
  EXPECT_NEAR(*ttf::width(dejavu(), "ABC", 10, 1), pen, 1e-9);
  // The cap of 'B' reaches the text height.
  double top = 0;
  for (const std::span<const Vec2> c : s->contours[1])
    for (Vec2 p : c) top = std::max(top, p.y);
  EXPECT_NEAR(top, 10, 1e-6);
}

// Characters that come again, in any order and among more distinct ones
// than a line has had room to remember (code points equal modulo 64 and
// modulo 256 too, below U+0100 and above it, mixed), each keep their own
// glyph, placed where the pen is.
TEST(Shape, RepeatedCharactersKeepTheirOwnGlyphs) {
  const std::u32string chars =
      U"a!a\u00E1!\u00A1aaZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponmlkjihgfedcb9876543210aZ0\u00E1"
      U"\u0141A\u0161\u03A9a\u0141\u0161\u0100\u0400A\u03A9\u0141";
  std::string text;
  for (const char32_t c : chars) utf8_append(text, c);
  // Drawn into the cache, then found there.
  for (const char* pass : {"uncached", "cached"}) {
    const std::optional<Shaped> s = ttf::shape(dejavu(), text, 10, 1, 0);
    ASSERT_TRUE(s) << pass;
    ASSERT_EQ(s->glyphs.size(), chars.size()) << pass;
    double pen = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const ttf::OutlineRef o = ttf::outline(dejavu(), GlyphKey::ch(chars[i]));
      EXPECT_EQ(s->glyphs[i].ch, chars[i]) << pass << i;
      EXPECT_EQ(s->glyphs[i].glyph_id, o->glyph) << pass << i;
      EXPECT_NEAR(s->glyphs[i].origin.x, pen, 1e-9) << pass << i;
      EXPECT_EQ(s->contours[i].copy(), ttf::place_glyph(*o, s->glyphs[i].origin.x, 10, 1, 0)) << pass << i;
      pen += 10 * o->advance / o->ref_height;
    }
    EXPECT_NEAR(s->advance, pen, 1e-9) << pass;
  }
}

TEST(Shape, ZeroWidthCharactersAreInvisible) {
  const Shaped plain = *ttf::shape(dejavu(), "AB", 3, 1, 0);
  for (const char* text : {"A\u200DB", "A\uFEFFB", "\u200BA\u2060B\u200E"}) {
    const Shaped s = *ttf::shape(dejavu(), text, 3, 1, 0);
    EXPECT_EQ(s.contours, plain.contours) << text;
    EXPECT_EQ(s.advance, plain.advance) << text;
  }
}

TEST(Shape, ParametersAndSpaces) {
  const Shaped one = *ttf::shape(dejavu(), "H", 1, 1, 0);
  EXPECT_EQ(ttf::shape(dejavu(), "H", 0, 1, 0)->contours, one.contours);
  EXPECT_EQ(ttf::shape(dejavu(), "H", NAN, 1, 0)->contours, one.contours);
  EXPECT_EQ(*ttf::width(dejavu(), "H", 0, 1), 0);
  // 89.9° shears by 10: the glyph record's y axis leans 10 em per em.
  const Shaped steep = *ttf::shape(dejavu(), "H", 1, 1, 89.9 * 3.141592653589793 / 180);
  EXPECT_NEAR(steep.glyphs[0].y_axis.x / steep.glyphs[0].y_axis.y, 10, 1e-12);
  // A space advances and draws nothing.
  const Shaped sp = *ttf::shape(dejavu(), " ", 1, 1, 0);
  EXPECT_TRUE(sp.contours.empty());
  EXPECT_GT(sp.advance, 0);
}

TEST(Shape, UnderlineRunSpansItsCharacters) {
  const Shaped s = *ttf::shape(dejavu(), "%%uAB%%uC", 2, 1, 0);
  ASSERT_EQ(s.polylines.size(), 1u);
  const double ab = *ttf::width(dejavu(), "AB", 2, 1);
  EXPECT_TRUE(test::near(s.polylines[0], Polyline{{0, -0.4}, {ab, -0.4}}));
}

TEST(Shape, MissingCharactersUseTheFacesMissingGlyphWithoutRecord) {
  const Shaped s = *ttf::shape(dejavu(), "A\U0010FFFD", 1, 1, 0);
  EXPECT_EQ(s.contours.size(), 2u);
  EXPECT_EQ(s.glyphs.size(), 1u);
}

TEST(Shape, PlaceUsesTheFaceAndMeasuresAlignedTextWithIt) {
  const TextFont font{test::dejavu_sans(), 0};
  TextPlacement p;
  p.insert = {0, 0};
  p.align = Vec2{20, 0};
  p.halign = HAlign::Aligned;
  p.height = 1;
  const auto [s, box] = place(font, "Hello", p);
  EXPECT_EQ(s.glyphs.size(), 5u);
  EXPECT_NEAR(s.advance, 20, 1e-9);
}

// [SECTION] Unreadable data

TEST(Unreadable, GivesNothingAndPlaceFallsBackToTheStrokeFont) {
  const FontBytes junk = test::share(std::vector<std::uint8_t>(300, 0x5A));
  const ttf::Face face{junk, 0};
  EXPECT_FALSE(ttf::shape(face, "AB", 1, 1, 0));
  EXPECT_FALSE(ttf::width(face, "AB", 1, 1));
  const ttf::OutlineRef o = ttf::outline(face, GlyphKey::ch(U'A'));
  EXPECT_TRUE(o->contours.empty());
  EXPECT_EQ(o->advance, 0);
  EXPECT_EQ(o->ref_height, 1);
  EXPECT_FALSE(o->face);
  EXPECT_TRUE(ttf::faces(junk).empty());
  EXPECT_TRUE(face.names().empty());

  TextPlacement p;
  p.height = 6;
  const auto [s, box] = place(TextFont{junk, 0}, "A", p);
  EXPECT_TRUE(s.contours.empty());
  EXPECT_DOUBLE_EQ(s.advance, 4);  // the stroke font's "A"
}

// Every prefix of a real font file is read without a fault (run it under the
// sanitizer build); a prefix is either a font or nothing at all.
TEST(Unreadable, TruncatedFontFiles) {
  const FontFile& full = *test::dejavu_sans();
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n < 300; ++n) lengths.push_back(n);
  for (std::size_t n = 300; n < full.size(); n += full.size() / 97) lengths.push_back(n);
  lengths.push_back(full.size() - 1);
  for (const std::size_t n : lengths) {
    const FontBytes part = test::share({full.begin(), full.begin() + static_cast<long>(n)});
    const ttf::Face face{part, 0};
    for (const ttf::Face& f : ttf::faces(part)) {
      (void)f.names();
      (void)f.has_joining_features();
    }
    for (char32_t c : {U'A', U'O', U'g', U'\u00E9', U'\u0628'}) {
      const ttf::OutlineRef o = ttf::outline(face, GlyphKey::ch(c));
      for (const Contour& ct : o->contours)
        for (Vec2 p : ct) ASSERT_TRUE(p.is_finite()) << n;
    }
    if (std::optional<Shaped> s = ttf::shape(face, "Ag\u00E9", 1, 1, 0)) {
      ASSERT_TRUE(std::isfinite(s->advance)) << n;
    }
  }
}

TEST(Unreadable, TruncatedTinyFonts) {
  test::TinyFont f = tiny(650);
  f.cap_height = 700;
  f.gsub = test::gsub_with_features({"init", "medi"});
  f.family = "Tiny";
  const std::vector<std::uint8_t> full = test::build_font(f);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const FontBytes part = test::share({full.begin(), full.begin() + static_cast<long>(n)});
    const ttf::Face face{part, 0};
    (void)face.names();
    (void)face.has_joining_features();
    (void)ttf::outline(face, GlyphKey::ch(U'x'));
    (void)ttf::shape(face, "xH", 1, 1, 0);
  }
}

// [SECTION] Threads

TEST(Threads, ConcurrentShapingAgrees) {
  const Shaped ref = *ttf::shape(dejavu(), "The quick brown fox 0123456789", 2.5, 1, 0.2);
  std::vector<std::thread> threads;
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      // A private copy of the bytes: each thread also draws uncached glyphs.
      const ttf::Face own{test::share(*test::dejavu_sans()), 0};
      bool same = true;
      for (int i = 0; i < 20; ++i) {
        const Shaped a = *ttf::shape(dejavu(), "The quick brown fox 0123456789", 2.5, 1, 0.2);
        const Shaped b = *ttf::shape(own, "The quick brown fox 0123456789", 2.5, 1, 0.2);
        same = same && a.contours == ref.contours && b.contours == ref.contours;
      }
      ok[t] = same;
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 6; ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
