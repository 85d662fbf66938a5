// MTEXT layout: wrapping, line spacing, attachment, stacks, colour pieces,
// right-to-left lines and bounds on the simple path; indents, tabs,
// alignment and columns on the paragraph path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fonts/mtext.hpp"
#include "fonts/place.hpp"
#include "fonts/stroke.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

using mtext::layout_mtext_with;

Fmt fmt1() { return Fmt{}; }  // stroke font, height 1

double width_of(std::string_view text) { return mtext::seg_width(Seg::plain(std::string(text)), fmt1()); }

// A space between words: its advance plus the letter spacing the word before
// it leaves (a lone space measured as a line drops that spacing).
double space_width() { return width_of("x x") - 2 * width_of("x"); }

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

Box box_of(const Shaped& s) {
  Box b;
  const auto add = [&](const Vec2& p) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  };
  for (const std::span<const Vec2> pl : s.polylines)
    for (const Vec2& p : pl) add(p);
  for (const ContourGroups::Group g : s.contours)
    for (const std::span<const Vec2> c : g)
      for (const Vec2& p : c) add(p);
  return b;
}

// Where the text's drawing starts when its segment starts at x: the left
// edge of its ink.
double ink_left(std::string_view text, double x) {
  return box_of(mtext::seg_shape(Seg::plain(std::string(text)), fmt1(), x)).x0;
}

// The piece of a colour (each text under test gets its own colour).
const MTextPiece& piece(const MTextLayout& l, std::uint16_t aci) {
  for (const MTextPiece& p : l.pieces)
    if (p.color == TextColor::aci(aci)) return p;
  ADD_FAILURE() << "no piece of colour " << aci;
  static const MTextPiece none;
  return none;
}

// [SECTION] Simple path

TEST(MTextLayout, WrapsAtSpacesWithinTheWidth) {
  const double a = width_of("aaa");
  const double b = width_of("bbb");
  const double s = space_width();
  MTextParams p;
  p.width = a + s + b;  // fits exactly (within 1e-9)
  EXPECT_EQ(layout_mtext_with("aaa bbb", p).lines, (std::vector<std::string>{"aaa bbb"}));
  p.width = a + s + b - 1e-6;
  EXPECT_EQ(layout_mtext_with("aaa bbb", p).lines, (std::vector<std::string>{"aaa", "bbb"}));
  // A word wider than the width stands alone; spaces collapse and vanish at
  // the start of a line and at a wrap point.
  p.width = a / 2;
  EXPECT_EQ(layout_mtext_with("  aaa   bbb ", p).lines, (std::vector<std::string>{"aaa", "bbb"}));
  for (const double w : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    p.width = w;
    EXPECT_EQ(layout_mtext_with("aaa  bbb", p).lines, (std::vector<std::string>{"aaa bbb"})) << w;
  }
  EXPECT_EQ(layout_mtext_with("\\PA", p).lines, (std::vector<std::string>{"", "A"}));
  EXPECT_EQ(layout_mtext_with("a\\~b\\S1^2;", p).lines, (std::vector<std::string>{"a b1/2"}));
}

TEST(MTextLayout, PercentCodesAreDrawnAsTheirCharacters) {
  MTextParams p;
  const MTextLayout l = layout_mtext_with("%%c25", p);
  EXPECT_EQ(l.lines, (std::vector<std::string>{"%%c25"}));
  EXPECT_NEAR(l.bounds.max.x, line_width("\u230025", 1.0, 1.0), 1e-9);
}

TEST(MTextLayout, TwoSpacesTakeTheWidthOfTheSecond) {
  MTextParams p;
  const MTextLayout l = layout_mtext_with("\\C1;a {\\H3; }\\C2;b", p);
  EXPECT_NEAR(box_of(piece(l, 2).shaped).x0, ink_left("b", width_of("a") + 3 * space_width()), 1e-9);
}

TEST(MTextLayout, WordsAreSpacedAsInSingleLineText) {
  MTextParams p;
  for (const char* text : {"a b", "Bracket 2 mm", "x  y"}) {
    std::string single = text;
    if (single == "x  y") single = "x y";  // runs of spaces collapse in MTEXT
    EXPECT_NEAR(layout_mtext_with(text, p).bounds.max.x, line_width(single, 1.0, 1.0), 1e-9) << text;
  }
}

TEST(MTextLayout, LineSpacingAndAttachment) {
  MTextParams p;
  const std::string text = "\\C1;A\\P\\C2;B\\P\\C3;C";
  const MTextLayout top = layout_mtext_with(text, p);
  // Baselines at -1, -8/3, -13/3: a stroke capital sits on its baseline.
  const double base[] = {-1.0, -8.0 / 3.0, -13.0 / 3.0};
  for (std::uint16_t i = 0; i < 3; ++i) EXPECT_NEAR(box_of(piece(top, i + 1).shaped).y0, base[i], 1e-9);
  EXPECT_NEAR(top.bounds.min.y, -13.0 / 3.0, 1e-9);
  EXPECT_NEAR(top.bounds.max.y, 0.0, 1e-9);

  p.attach = 7;  // bottom left: the last baseline on the insertion point
  const MTextLayout bottom = layout_mtext_with(text, p);
  EXPECT_NEAR(box_of(piece(bottom, 3).shaped).y0, 0.0, 1e-9);
  EXPECT_NEAR(bottom.bounds.max.y, 13.0 / 3.0, 1e-9);

  p.attach = 6;  // middle right: each line aligned by itself
  p.line_spacing = 2.0;
  const MTextLayout mr = layout_mtext_with("\\C1;A\\P\\C2;BBB", p);
  const double y_last = -1.0 - 2.0 * 5.0 / 3.0;
  EXPECT_NEAR(box_of(piece(mr, 2).shaped).y0, -1.0 - 10.0 / 3.0 - y_last / 2, 1e-9);
  EXPECT_NEAR(box_of(piece(mr, 1).shaped).x0, ink_left("A", -width_of("A")), 1e-9);
  EXPECT_NEAR(box_of(piece(mr, 2).shaped).x0, ink_left("BBB", -width_of("BBB")), 1e-9);
  EXPECT_NEAR(mr.bounds.min.x, -width_of("BBB"), 1e-9);
}

TEST(MTextLayout, UnusableParametersBehaveAsOne) {
  MTextParams good;
  MTextParams bad;
  bad.height = 0;
  bad.width_factor = 0;
  bad.line_spacing = -1;
  bad.attach = 0;
  bad.rotation = std::nan("");
  const MTextLayout a = layout_mtext_with("ab\\Pcd", good);
  const MTextLayout b = layout_mtext_with("ab\\Pcd", bad);
  const std::vector<Polyline> ao = a.outlines();
  const std::vector<Polyline> bo = b.outlines();
  ASSERT_EQ(ao.size(), bo.size());
  for (std::size_t i = 0; i < ao.size(); ++i) EXPECT_TRUE(test::near(ao[i], bo[i]));
  EXPECT_EQ(a.bounds, b.bounds);
  // Empty contents: one empty line, nothing drawn, the empty frame.
  const MTextLayout e = layout_mtext_with("", good);
  EXPECT_EQ(e.lines, (std::vector<std::string>{""}));
  EXPECT_TRUE(e.pieces.empty());
  EXPECT_EQ(e.bounds, (geom::Bounds2{{0, -1}, {0, 0}}));
}

TEST(MTextLayout, RotationTurnsTheFrame) {
  MTextParams p;
  p.insertion = {10, 0};
  p.rotation = std::numbers::pi / 2;
  const MTextLayout l = layout_mtext_with("A", p);
  const double w = width_of("A");
  EXPECT_NEAR(l.bounds.min.x, 10.0, 1e-9);
  EXPECT_NEAR(l.bounds.max.x, 11.0, 1e-9);
  EXPECT_NEAR(l.bounds.min.y, 0.0, 1e-9);
  EXPECT_NEAR(l.bounds.max.y, w, 1e-9);
  // Drawn upward from (10, 0): the cap height now runs along -x.
  const Box ink = box_of(l.pieces.at(0).shaped);
  EXPECT_NEAR(ink.x0, 10.0, 1e-9);
  EXPECT_NEAR(ink.x1, 11.0, 1e-9);
  EXPECT_GE(ink.y0, -1e-9);
  EXPECT_GT(ink.y1, 0.5);
}

TEST(MTextLayout, Stacks) {
  const Fmt f = fmt1();
  const double a = width_of("1") * 0.7;  // widths scale with the height
  const double b = width_of("22") * 0.7;
  EXPECT_NEAR(mtext::seg_width(Seg::stack("1", "22", '/'), f), b + 0.2, 1e-9);
  EXPECT_NEAR(mtext::seg_width(Seg::stack("1", "22", '#'), f), a + b + 0.5, 1e-9);
  EXPECT_NEAR(mtext::seg_width(Seg::stack("1", "22", '^'), f), b, 1e-9);

  // A fraction: the bar across the width at 0.45 h, the top centred above.
  const Shaped frac = mtext::seg_shape(Seg::stack("1", "22", '/'), f, 2.0);
  EXPECT_TRUE(test::near(frac.polylines.back(), {{2.0, 0.45}, {2.0 + b + 0.2, 0.45}}));
  Shaped top = shape_stroke("1", 0.7, 1.0, 0.0);
  top.map([&](Vec2 q) { return Vec2{q.x + 2.0 + (b + 0.2 - a) / 2, q.y + 0.57}; });
  EXPECT_TRUE(test::near(frac.polylines.front(), top.polylines.front()));

  // A tolerance with the default alignment: +0.1 at 0.55 h, -0.1 at -0.25 h.
  const Shaped tol = mtext::seg_shape(Seg::stack("+0.1", "-0.1", '^'), f, 0.0);
  Shaped plus = shape_stroke("+0.1", 0.7, 1.0, 0.0);
  plus.map([](Vec2 q) { return Vec2{q.x, q.y + 0.55}; });
  EXPECT_TRUE(test::near(tol.polylines.front(), plus.polylines.front()));
  Fmt bottom_aligned = f;
  bottom_aligned.stack_align = 0;
  EXPECT_NEAR(box_of(mtext::seg_shape(Seg::stack("", "-", '^'), bottom_aligned, 0)).y0,
              box_of(shape_stroke("-", 0.7, 1, 0)).y0, 1e-9);

  // Underline and overline span the whole segment.
  Fmt lined = f;
  lined.underline = true;
  lined.overline = true;
  const Shaped d = mtext::seg_shape(Seg::stack("1", "22", '#'), lined, 1.0);
  const double w = a + b + 0.5;
  ASSERT_GE(d.polylines.size(), 2u);
  EXPECT_TRUE(test::near(d.polylines[d.polylines.size() - 2], {{1, -0.2}, {1 + w, -0.2}}));
  EXPECT_TRUE(test::near(d.polylines.back(), {{1, 1.2}, {1 + w, 1.2}}));
}

TEST(MTextLayout, PiecesFollowColourChanges) {
  MTextParams p;
  EXPECT_EQ(layout_mtext_with("\\C1;red\\C1;red", p).pieces.size(), 1u);
  const MTextLayout two = layout_mtext_with("\\C1;a\\C2;b", p);
  ASSERT_EQ(two.pieces.size(), 2u);
  EXPECT_EQ(two.lines, (std::vector<std::string>{"ab"}));  // one word
  EXPECT_EQ(two.pieces[0].color, TextColor::aci(1));
  EXPECT_EQ(layout_mtext_with("x\\c255;y\\C0;z", p).pieces.size(), 3u);
  // Outlines gather every piece's polylines and contours in order.
  std::size_t n = 0;
  for (const MTextPiece& pc : two.pieces) {
    n += pc.shaped.polylines.size();
    for (const ContourGroups::Group g : pc.shaped.contours) n += g.size();
  }
  EXPECT_EQ(two.outlines().size(), n);
}

TEST(MTextLayout, RightToLeftLinesAreReordered) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  MTextParams p;
  p.font = TextFont{dv, 0};
  const MTextLayout l = layout_mtext_with("\\C1;\u05D0\u05D1 \\C2;\u05D2\u05D3 \\C3;\u05D4\u05D5", p);
  EXPECT_EQ(l.lines, (std::vector<std::string>{"\u05D0\u05D1 \u05D2\u05D3 \u05D4\u05D5"}));
  const Box first = box_of(piece(l, 1).shaped);
  const Box second = box_of(piece(l, 2).shaped);
  const Box third = box_of(piece(l, 3).shaped);
  EXPECT_GT(first.x0, second.x1);  // the first word is rightmost
  EXPECT_GT(second.x0, third.x1);
  EXPECT_GE(third.x0, -1e-9);      // x values rebuilt from 0

  // A Latin line keeps its order, also in a paragraph whose first strong
  // letter is Arabic.
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627\u0645\u0631\u062D\u0628\u0627";
  Fmt f;
  f.font = p.font;
  p.width = mtext::seg_width(Seg::plain(arabic), f);
  ASSERT_GE(p.width, mtext::seg_width(Seg::plain("ab cd"), f));
  const MTextLayout mixed = layout_mtext_with("\\C1;" + arabic + " \\C2;ab \\C3;cd", p);
  ASSERT_EQ(mixed.lines.size(), 2u);
  EXPECT_LT(box_of(piece(mixed, 2).shaped).x1, box_of(piece(mixed, 3).shaped).x0);
}

// [SECTION] Paragraph and column path

TEST(MTextPara, NeededFor) {
  MTextParams p;
  EXPECT_FALSE(mtext::para::needed("a\\Pb\\PXQ", p));
  EXPECT_TRUE(mtext::para::needed("a\tb", p));
  EXPECT_TRUE(mtext::para::needed("\\pxi1;", p));
  p.columns = ColumnParams{};
  EXPECT_TRUE(mtext::para::needed("a", p));
}

TEST(MTextPara, HangingIndentList) {
  MTextParams p;
  p.width = 10;
  const MTextLayout l = layout_mtext_with(
      "\\pxi-3,l3,t3;\\C1;1.\t\\C2;Item text that wraps around and \\C3;around", p);
  ASSERT_GE(l.lines.size(), 2u);
  EXPECT_TRUE(l.lines[0].starts_with("1. Item"));
  EXPECT_NEAR(box_of(piece(l, 1).shaped).x0, ink_left("1.", 0), 1e-9);
  // The item text starts at the left indent on the first line and on every
  // wrapped line.
  const Box item = box_of(piece(l, 2).shaped);
  EXPECT_NEAR(item.x0, ink_left("I", 3), 1e-9);
  EXPECT_NEAR(box_of(piece(l, 3).shaped).x0, ink_left("around", 3), 1e-9);
  EXPECT_LT(box_of(piece(l, 3).shaped).y0, -1.0 - 5.0 / 3.0 + 1e-9);  // not on the first line
}

TEST(MTextPara, TabStops) {
  MTextParams p;
  const double w3 = width_of("123");
  struct Case {
    const char* contents;
    double x;  // where the coloured text starts
  };
  const Case cases[] = {
      {"\\pxi5;\t\\C1;X", 8.0},                   // default stops every 4 heights
      {"\\pxi8;\t\\C1;X", 12.0},                  // exactly on a stop: the next one
      {"\\pxtr20;\t\\C1;123", 20.0 - w3},         // right stop
      {"\\pxtd20;\t\\C1;123", 20.0 - w3},         // decimal stop aligns like right
      {"\\pxtc20;\t\\C1;123", 20.0 - w3 / 2},     // centre stop
      {"\\pxi19.9,tr20;\t\\C1;123", 19.9},        // no room: stays where the tab began
      {"\\pxt2,7;\t\t\\C1;X", 7.0},               // two tabs, two stops
      {"\\pxi-5,l6,t3,9;\t\\C1;X", 3.0},          // before the left indent: a stop before it
      {"\\pxi-5,l6,t7;\t\\C1;X", 6.0},            // ... else the left indent itself
  };
  for (const Case& c : cases) {
    const MTextLayout l = layout_mtext_with(c.contents, p);
    const MTextPiece& pc = piece(l, 1);
    const std::string text = pc.shaped.polylines.size() > 3 ? "123" : "X";
    EXPECT_NEAR(box_of(pc.shaped).x0, ink_left(text, c.x), 1e-9) << c.contents;
  }
}

TEST(MTextPara, TabPastTheWrapLimitStartsANewLine) {
  MTextParams p;
  p.width = 10;
  const MTextLayout l = layout_mtext_with("\\pxi9;aaaa\t\\C1;b", p);
  EXPECT_EQ(l.lines, (std::vector<std::string>{"aaaa", "b"}));
  EXPECT_NEAR(box_of(piece(l, 1).shaped).x0, ink_left("b", 0), 1e-9);
}

TEST(MTextPara, JustifiedAndDistributed) {
  const double a = width_of("aaa");
  const double s = space_width();
  MTextParams p;
  p.width = 2 * a + s + 0.5;  // two words per line, 0.5 to spare
  const std::string words = "\\C1;aaa \\C2;aaa \\C3;aaa \\C4;aaa";
  const MTextLayout j = layout_mtext_with("\\pxqj;" + words, p);
  ASSERT_EQ(j.lines.size(), 2u);
  EXPECT_NEAR(box_of(piece(j, 2).shaped).x0, ink_left("aaa", a + s + 0.5), 1e-9);  // stretched
  EXPECT_NEAR(box_of(piece(j, 4).shaped).x0, ink_left("aaa", a + s), 1e-9);        // last line: left
  const MTextLayout d = layout_mtext_with("\\pxqd;" + words, p);
  EXPECT_NEAR(box_of(piece(d, 4).shaped).x0, ink_left("aaa", a + s + 0.5), 1e-9);
  // Right indent narrows the line; centre and right alignment move it.
  const MTextLayout r = layout_mtext_with("\\pxqr,r1;\\C1;aaa", p);
  EXPECT_NEAR(box_of(piece(r, 1).shaped).x0, ink_left("aaa", p.width - 1 - a), 1e-9);
  const MTextLayout c = layout_mtext_with("\\pxqc;\\C1;aaa", p);
  EXPECT_NEAR(box_of(piece(c, 1).shaped).x0, ink_left("aaa", (p.width - a) / 2), 1e-9);
}

TEST(MTextPara, SpaceBeforeAndAfter) {
  MTextParams p;
  const MTextLayout l = layout_mtext_with("\\pxb1,a2;\\C1;A\\P\\C2;B", p);
  EXPECT_NEAR(box_of(piece(l, 1).shaped).y0, -1.0, 1e-9);  // no space before the first line
  EXPECT_NEAR(box_of(piece(l, 2).shaped).y0, -(1.0 + 2.0 + 5.0 / 3.0 + 1.0), 1e-9);
  EXPECT_NEAR(l.bounds.min.y, -(1.0 + 2.0 + 5.0 / 3.0 + 1.0), 1e-9);
}

TEST(MTextPara, Columns) {
  MTextParams p;
  p.width = 10;
  ColumnParams cols;
  cols.count = 3;
  cols.gutter = 1;
  p.columns = cols;
  EXPECT_NEAR(layout_mtext_with("short", p).bounds.max.x, 32.0, 1e-9);  // static: all three
  p.columns->dynamic = 1;
  EXPECT_NEAR(layout_mtext_with("short", p).bounds.max.x, 10.0, 1e-9);  // dynamic: the one used

  // A column break moves the next paragraph to the next column.
  p.columns->dynamic = 0;
  p.columns->count = 2;
  const MTextLayout nb = layout_mtext_with("\\C1;a\\N\\C2;b", p);
  EXPECT_NEAR(box_of(piece(nb, 2).shaped).x0, ink_left("b", 11), 1e-9);
  EXPECT_NEAR(box_of(piece(nb, 2).shaped).y0, box_of(piece(nb, 1).shaped).y0, 1e-9);
  MTextParams plain;
  const MTextLayout no_cols = layout_mtext_with("\\C1;a\\N\\C2;b", plain);
  EXPECT_NEAR(box_of(piece(no_cols, 2).shaped).x0, ink_left("b", 0), 1e-9);

  // Column height 5: depths 1, 8/3, 13/3 fit; the fourth line moves over.
  p.columns->dynamic = 1;
  p.columns->height = 5;
  const MTextLayout h5 = layout_mtext_with("\\C1;A\\PA\\PA\\P\\C2;D", p);
  EXPECT_NEAR(box_of(piece(h5, 2).shaped).x0, ink_left("D", 11), 1e-9);
  EXPECT_NEAR(box_of(piece(h5, 2).shaped).y0, -1.0, 1e-9);
  EXPECT_NEAR(h5.bounds.min.y, -5.0, 1e-9);  // the frame is the column height

  // Reversed flow: the first column on the right.
  p.columns->flow_reversed = true;
  const MTextLayout rev = layout_mtext_with("\\C1;A\\PA\\PA\\P\\C2;D", p);
  EXPECT_NEAR(box_of(piece(rev, 2).shaped).x0, ink_left("D", 0), 1e-9);
  EXPECT_GT(box_of(piece(rev, 1).shaped).x0, 10.0);
}

TEST(MTextPara, ColumnsAreCapped) {
  MTextParams p;
  p.width = 1;
  ColumnParams cols;
  cols.count = 5000;
  p.columns = cols;
  EXPECT_NEAR(layout_mtext_with("x", p).bounds.max.x, 1000.0, 1e-6);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
