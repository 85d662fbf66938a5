// Feature control frames: symbol names, frame text reading and writing,
// layout and the text size taken from the styles.
#include "doc/gdt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using gdt::compose_frame;
using gdt::parse_frame;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// T makes a run of plain text and S a run of one symbol, which keeps the nested expectations below
// readable.
GdtRun T(std::string s) { return GdtRun{std::move(s)}; }
GdtRun S(GdtSymbol s) { return GdtRun{s}; }

// Case, hyphens and underscores do not matter and several aliases lead to one symbol, but the
// whole name has to match: "positions" and "(M)" give nothing.
TEST(GdtSymbol, ParseNames) {
  const std::pair<const char*, std::optional<GdtSymbol>> cases[] = {
      {"position", GdtSymbol::Position},
      {"true position", GdtSymbol::Position},
      {"PROFILE-OF-A-SURFACE", GdtSymbol::SurfaceProfile},
      {"profile_of_a_line", GdtSymbol::LineProfile},
      {"MMC", GdtSymbol::Mmc},
      {"m", GdtSymbol::Mmc},
      {"S", GdtSymbol::Rfs},
      {"%%C", GdtSymbol::Diameter},
      {"\u00d8", GdtSymbol::Diameter},  // capital: lower-cased first
      {"\u2300", GdtSymbol::Diameter},
      {"Roundness", GdtSymbol::Circularity},
      {"(M)", std::nullopt},
      {"", std::nullopt},
      {"positions", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(gdt::parse_symbol(name), want) << name;
}

// The cast relies on the enumerators running from 0 to kGdtSymbolCount - 1 without gaps. Both the
// letter and the name of a symbol have to lead back to it.
TEST(GdtSymbol, FontLettersRoundTrip) {
  for (std::size_t i = 0; i < kGdtSymbolCount; ++i) {
    const auto s = static_cast<GdtSymbol>(i);
    EXPECT_EQ(gdt::symbol_from_code(static_cast<char32_t>(gdt::symbol_letter(s))), s);
    EXPECT_EQ(gdt::parse_symbol(gdt::symbol_name(s)), s);
  }
  // Characters that stand for no symbol, so the parser keeps them as text even in the GDT font.
  for (char32_t c : {U'o', U'q', U'v', U'A', U'1'}) EXPECT_FALSE(gdt::symbol_from_code(c).has_value());
}

// The expected values nest as rows, cells and runs. While the GDT font is on, a mapped letter
// becomes a symbol run; anything else stays text. An opening brace saves the font state and its
// closing brace restores it, so in "\Fgdt;j{k}j" the last j is still a symbol. The font name is
// matched without regard to case, extension or options after the bar.
TEST(GdtFrame, Parse) {
  using Rows = std::vector<GdtRow>;
  // A new row starts at a newline, ^J or \P, and rows past the eighth are dropped; %%v in either
  // case starts a new cell. In "%%D%%p%%%%%U" the first two codes give the degree and plus-minus
  // signs, the next three percent signs give one, and the unknown %%U stays as "%%u". Formatting
  // codes vanish together with their argument, and one without its semicolon swallows the rest of
  // the text, as in "a\Farialx".
  const std::pair<std::string, Rows> cases[] = {
      {"", {{{}}}},
      {"j", {{{T("j")}}}},
      {"\\FGDT.shx|b0;j", {{{S(GdtSymbol::Position)}}}},
      {"\\Fgdt;j\\F Arial ;j", {{{S(GdtSymbol::Position), T("j")}}}},
      {"{\\Fgdt;j}x", {{{S(GdtSymbol::Position), T("x")}}}},
      {"\\Fgdt;j{k}j", {{{S(GdtSymbol::Position), S(GdtSymbol::LineProfile), S(GdtSymbol::Position)}}}},
      {"\\Fgdt;oqA1", {{{T("oqA1")}}}},
      {"a\nb^Jc\\Pd^je", {{{T("a")}}, {{T("b")}}, {{T("c")}}, {{T("d")}}, {{T("e")}}}},
      {"a\rb\r", {{{T("ab")}}}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10",
       {{{T("1")}}, {{T("2")}}, {{T("3")}}, {{T("4")}}, {{T("5")}}, {{T("6")}}, {{T("7")}}, {{T("8")}}}},
      {"a%%vb%%V", {{{T("a")}, {T("b")}, {}}}},
      {"%%D%%p%%%%%U", {{{T("\u00b0\u00b1%%%u")}}}},
      {"ab%%", {{{T("ab")}}}},
      {"%%c1", {{{S(GdtSymbol::Diameter), T("1")}}}},
      {"\\S1^2;x\\H2.5;y", {{{T("xy")}}}},
      {"\\Lx\\l", {{{T("x")}}}},
      {"a\\Farialx", {{{T("a")}}}},
      {"a\\H2", {{{T("a")}}}},
      {"\\\\\\{\\}\\~", {{{T("\\{} ")}}}},
      {"a\\", {{{T("a")}}}},
      {"\\q\\p", {{{T("\\q\\p")}}}},
      {"}\\Fgdt;}j", {{{T("j")}}}},  // a closing brace with nothing saved turns GDT off
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_frame(text), want) << text;
}

TEST(GdtFrame, CellAndCharacterLimits) {
  std::string line = "c0";
  for (int i = 1; i < 15; ++i) line += "%%vc" + std::to_string(i);
  const auto rows = parse_frame(line);
  ASSERT_EQ(rows.size(), 1u);
  // Fifteen cells go in and twelve come out: the last one takes the text of all that follow, with
  // the separators removed.
  ASSERT_EQ(rows[0].size(), 12u);
  EXPECT_EQ(rows[0][11], (GdtCell{T("c11c12c13c14")}));

  const auto long_rows = parse_frame(std::string(5000, 'x'));
  // The text of a frame is cut at 4096 characters.
  EXPECT_EQ(*long_rows[0][0][0].text(), std::string(4096, 'x'));
  // Braces nest 64 deep at most; extra closings fall back to off.
  const auto deep = parse_frame(std::string(100, '{') + "\\Fgdt;" + std::string(100, '}') + "j");
  EXPECT_EQ(deep, (std::vector<GdtRow>{{{T("j")}}}));
}

TEST(GdtFrame, Escape) {
  // Braces and the backslash get a backslash, and a percent sign becomes three. The caret and both
  // line breaks turn into spaces, because they could otherwise start a new row.
  EXPECT_EQ(gdt::escape("{a}^%\\\n\r"), "\\{a\\} %%%\\\\  ");
  // Escaped text is cut to 256 characters.
  EXPECT_EQ(gdt::escape(std::string(300, 'z')), std::string(256, 'z'));
  EXPECT_EQ(gdt::escape("\u00e9t\u00e9"), "\u00e9t\u00e9");
}

// One tolerance row with two datums. The modifiers "M" and "mmc" are spelled differently on
// purpose; both have to come out as the same symbol.
GdtFrame example() {
  GdtLine line;
  line.symbol = GdtSymbol::Position;
  line.tol1 = GdtTol{"0.1", true, "M"};
  line.datums = {GdtDatum{"A", std::nullopt}, GdtDatum{"B", "mmc"}};
  GdtFrame f;
  f.lines = {line};
  return f;
}

TEST(GdtFrame, Compose) {
  // The two separators in a row before A hold the place of the unused second tolerance. Nothing is
  // written for the third datum, since empty cells at the end are left off.
  EXPECT_EQ(compose_frame(example()),
            "{\\Fgdt;j}%%v{\\Fgdt;n}0.1{\\Fgdt;m}%%v%%vA%%vB{\\Fgdt;m}");
  EXPECT_EQ(compose_frame(GdtFrame{}), "");
  GdtFrame projected;
  projected.projected = true;
  projected.height = "  ";
  // A height of blanks counts as absent, so only the projected zone symbol remains.
  EXPECT_EQ(compose_frame(projected), "{\\Fgdt;p}");
  GdtFrame datum;
  datum.datum_id = " A ";
  EXPECT_EQ(compose_frame(datum), "A");

  GdtFrame f;
  GdtLine empty;  // no cells at all: no row
  GdtLine tol_only;
  tol_only.tol2 = GdtTol{" 0.02 ", false, "(M)"};  // not a modifier name: dropped
  GdtLine too_many;
  too_many.symbol = GdtSymbol::Flatness;
  too_many.datums = {{"A", {}}, {"B", {}}, {"C", {}}, {"D", {}}};
  f.lines = {empty, tol_only, too_many};
  f.height = "12";
  f.projected = true;
  f.datum_id = "X";
  // Tolerance rows come first, then height with the projected symbol, then the datum. The row with
  // only a second tolerance begins with two separators, so its value stays in the third cell. The
  // last row of datums stops at C: a fourth one is dropped.
  EXPECT_EQ(compose_frame(f), "%%v%%v0.02^J{\\Fgdt;c}%%v%%v%%vA%%vB%%vC^J12{\\Fgdt;p}^JX");
  f.lines.assign(10, too_many);
  const std::string text = compose_frame(f);
  std::size_t rows = 1;
  // Rows are joined by ^J, so their number is the count of separators plus one.
  for (std::size_t p = text.find("^J"); p != std::string::npos; p = text.find("^J", p + 1)) ++rows;
  EXPECT_EQ(rows, 10u);  // 8 tolerance rows, height, datum
}

TEST(GdtFrame, ComposeThenParseRoundTrips) {
  // The third cell is empty on purpose: the gap left by the missing second tolerance has to
  // survive, or the datums would move one column to the left.
  const std::vector<GdtRow> want{{
      {S(GdtSymbol::Position)},
      {S(GdtSymbol::Diameter), T("0.1"), S(GdtSymbol::Mmc)},
      {},
      {T("A")},
      {T("B"), S(GdtSymbol::Mmc)},
  }};
  EXPECT_EQ(parse_frame(compose_frame(example())), want);

  GdtFrame user;
  GdtLine line;
  line.tol1 = GdtTol{"a{b}\\c 5%", false, {}};
  user.lines = {line};
  // Braces, backslash and percent sign come back as typed, which holds only while escape and
  // parse_frame agree. The empty first cell is the missing symbol.
  EXPECT_EQ(parse_frame(compose_frame(user)), (std::vector<GdtRow>{{{}, {T("a{b}\\c 5%")}}}));
}

// Reports 3 for any text at any height, so the expected widths can be worked out by hand.
double width3(double, std::string_view) { return 3; }

TEST(GdtLayout, EmptyTextIsTheInsertionPoint) {
  // After the measuring function come the insertion point, the rotation, the text height and the
  // gap.
  const GdtLayout l = gdt::layout_frame("", width3, 4, 5, 0, 1, 0.5);
  EXPECT_TRUE(l.lines.empty());
  EXPECT_TRUE(l.symbols.empty());
  EXPECT_TRUE(l.texts.empty());
  EXPECT_EQ(l.bounds, (geom::Bounds2{{4, 5}, {4, 5}}));
  // Blank cells and rows are dropped.
  EXPECT_TRUE(gdt::layout_frame(" %%v \n\\~", width3, 4, 5, 0, 1, 0.5).lines.empty());
  // One NaN coordinate resets the whole insertion point, so the 5 is lost as well.
  EXPECT_EQ(gdt::layout_frame("", width3, kNaN, 5, 0, 1, 0.5).bounds, (geom::Bounds2{{0, 0}, {0, 0}}));
}

TEST(GdtLayout, SingleSymbolCell) {
  const GdtLayout l = gdt::layout_frame("{\\Fgdt;u}", width3, 0, 0, 0, 1, 0.5);
  const auto seg = [](Vec2 a, Vec2 b) { return GdtPrim{GdtPrim::Polyline{{a, b}}}; };
  // The vectors are compared element by element, so the order of the edges counts: left, right,
  // top, bottom. The cell is the symbol square of 1 plus a margin of 0.5 on each side, centred
  // vertically on the insertion point.
  EXPECT_EQ(l.lines, (std::vector<GdtPrim>{seg({0, 1}, {0, -1}), seg({2, 1}, {2, -1}), seg({0, 1}, {2, 1}),
                                            seg({0, -1}, {2, -1})}));
  EXPECT_EQ(l.bounds, (geom::Bounds2{{0, -1}, {2, 1}}));
  // Straightness: one stroke across the middle of the symbol square.
  EXPECT_EQ(l.symbols, (std::vector<GdtPrim>{seg({0.5, 0}, {1.5, 0})}));
  EXPECT_TRUE(l.texts.empty());
}

TEST(GdtLayout, MarginsAndMeasuring) {
  // One text cell measured 3 wide at height 1: cell width 2·margin + 3.
  const std::pair<double, double> gaps[] = {{0.5, 4}, {0, 3.5}, {-10, 7}, {kNaN, 4}, {1.5, 6}};
  // Taking off the text's 3 and halving gives the margin used: 0.5 as given, 0.25 for a gap of 0,
  // 2 for -10, 0.5 for NaN and 1.5 as given. Zero and negative gaps are therefore not used as they
  // stand.
  for (const auto& [gap, width] : gaps) {
    const GdtLayout l = gdt::layout_frame("x", width3, 0, 0, 0, 1, gap);
    EXPECT_DOUBLE_EQ(l.bounds.max.x, width) << gap;
  }
  const GdtLayout nan_h = gdt::layout_frame("{\\Fgdt;u}", width3, 0, 0, 0, kNaN, kNaN);
  // The height falls back to 0.18 and the margin to half of that, so the top edge lies at 0.09 +
  // 0.09.
  EXPECT_NEAR(nan_h.bounds.max.y, 0.18, 1e-15);

  const std::pair<double, double> widths[] = {{-5, 2}, {kNaN, 2}, {1e9, 4096 + 1}};
  // Negative and NaN widths count as 0, yet the cell stays 2 wide, as wide as the row is high. A
  // huge width is cut to 4096, to which the two margins add 1.
  for (const auto& [measured, cell] : widths) {
    const auto m = [v = measured](double, std::string_view) { return v; };
    const GdtLayout l = gdt::layout_frame("x", m, 0, 0, 0, 1, 0.5);
    EXPECT_DOUBLE_EQ(l.bounds.max.x, cell) << measured;
    ASSERT_EQ(l.texts.size(), 1u);
    // The text is centred in its cell: a width taken as 0 in a cell of 2 puts it at 1.
    EXPECT_DOUBLE_EQ(l.texts[0].position.x, (cell - std::min(std::max(std::isnan(measured) ? 0 : measured, 0.0), 4096.0)) / 2);
  }
}

TEST(GdtLayout, RunsRowsAndRotation) {
  // Row 0: symbol + text in one cell (W = 1 + 0.25 + 3), then a text cell.
  const GdtLayout l = gdt::layout_frame("{\\Fgdt;u}x%%vy\nz", width3, 0, 0, 0, 1, 0.5);
  ASSERT_EQ(l.texts.size(), 3u);
  // The text starts after the margin of 0.5, the symbol's 1 and the space of 0.25 between runs.
  // Its baseline is half the text height below the middle of the row.
  EXPECT_EQ(l.texts[0], (GdtText{"x", {0.5 + 1.25, -0.5}, 1, 0}));
  EXPECT_EQ(l.texts[1], (GdtText{"y", {5.25 + 0.5, -0.5}, 1, 0}));
  // Rows are 2 high, so the second baseline is 2 below the first.
  EXPECT_EQ(l.texts[2], (GdtText{"z", {0.5, -2.5}, 1, 0}));
  // Row 1 (width 4) is narrower than row 0 (width 9.25): no top edge of its own.
  // Lines: row 0 left, left, right, top, bottom; row 1 left, right, bottom.
  EXPECT_EQ(l.lines.size(), 8u);
  // The width is 5.25 for the first cell plus 4 for the second; two rows of 2 reach from 1 down to
  // -3.
  EXPECT_EQ(l.bounds, (geom::Bounds2{{0, -3}, {9.25, 1}}));

  const GdtLayout wide = gdt::layout_frame("a\nb%%vc", width3, 0, 0, 0, 1, 0.5);
  // Row 1 is wider: its top edge covers only the part beyond row 0.
  const GdtPrim partial{GdtPrim::Polyline{{{4, -1}, {8, -1}}}};
  EXPECT_NE(std::find(wide.lines.begin(), wide.lines.end(), partial), wide.lines.end());

  // Unturned, the text would lie at (0.5, -0.5) from the insertion point. A quarter turn makes
  // that (0.5, 0.5), which added to (10, 0) gives the position expected below.
  const GdtLayout turned = gdt::layout_frame("x", width3, 10, 0, geom::kPi / 2, 1, 0.5);
  EXPECT_NEAR(turned.texts[0].position.x, 10.5, 1e-12);
  EXPECT_NEAR(turned.texts[0].position.y, 0.5, 1e-12);
  EXPECT_EQ(turned.texts[0].rotation, geom::kPi / 2);
}

TEST(GdtSymbolStrokes, ArrowheadsAndMapping) {
  const auto runout = gdt::symbol_prims(GdtSymbol::CircularRunout);
  // One stroke for the shaft and one filled triangle for the head, whose first corner is the tip.
  ASSERT_EQ(runout.size(), 2u);
  const auto* tri = std::get_if<GdtPrim::Triangle>(&runout[1].v);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->corners[0], (Vec2{0.7, 0.95}));
  const Vec2 u = (Vec2{0.5, 0.9}).unit();
  // From the tip the corner goes back 0.3 along the arrow's direction u and 0.1 to the side.
  EXPECT_NEAR(tri->corners[1].x, 0.7 - 0.3 * u.x - 0.1 * u.y, 1e-15);
  EXPECT_EQ(gdt::symbol_prims(GdtSymbol::TotalRunout).size(), 5u);
  for (std::size_t i = 0; i < kGdtSymbolCount; ++i) EXPECT_FALSE(gdt::symbol_prims(static_cast<GdtSymbol>(i)).empty());

  const GdtPrim arc{GdtPrim::Arc{0.5, 0, 1, {1, 1}}};
  const GdtPrim mapped = gdt::map_prim(arc, 2, 0.5, [](Vec2 p) { return p * 3; });
  // Only the centre goes through the function. The radius is multiplied by the 2 passed in and
  // both angles grow by 0.5, so a caller has to pass a scale and a rotation that agree with its
  // function.
  EXPECT_EQ(mapped, (GdtPrim{GdtPrim::Arc{1, 0.5, 1.5, {3, 3}}}));
}

TEST(GdtTextSize, FromStylesAndHeader) {
  std::vector<DimStyle> dims(2);
  dims[0].name = "Mech";
  // A style scale of 0 hands the choice to the header's DIMSCALE, which the cases below vary.
  dims[0].scale = 0;
  dims[0].text_height = 2;
  dims[0].text_gap = 0.5;
  dims[0].text_style = "Fixed";
  dims[1].name = "mech";  // shadowed: first match wins
  dims[1].scale = 100;
  std::vector<TextStyle> texts(1);
  texts[0].name = "FIXED";
  texts[0].height = 0;
  Header header;
  Tolerance tol;
  // Differs in case from the style's name, as "Fixed" does from "FIXED": both lookups ignore case.
  tol.style = "MECH";
  // The view refers to these objects and does not copy them, so the edits made below are seen
  // through it. The vectors must not be resized while it is in use.
  const StyleView view{dims, texts, &header};

  struct Case {
    const char* name;
    std::optional<HVal> dimscale;
    double text_height;
    std::pair<double, double> want;
  };
  // The style's height 2 and gap 0.5 are multiplied by DIMSCALE: " 2.5 " gives 5 and 1.25. A
  // missing, negative or unreadable value, or a point, counts as 1. A fixed text height of 5
  // replaces the height without scaling, while the gap still becomes 0.5 * 4 = 2.
  const Case cases[] = {
      {"no DIMSCALE", std::nullopt, 0, {2, 0.5}},
      {"DIMSCALE text", HVal::from_str(" 2.5 "), 0, {5, 1.25}},
      {"DIMSCALE integer", HVal::from_int(3), 0, {6, 1.5}},
      {"DIMSCALE -1", HVal::from_real(-1), 0, {2, 0.5}},
      {"DIMSCALE unreadable", HVal::from_str("big"), 0, {2, 0.5}},
      {"DIMSCALE point", HVal::from_point({2, 2, 2}), 0, {2, 0.5}},
      {"fixed text height", HVal::from_real(4), 5, {5, 2}},
  };
  for (const Case& c : cases) {
    // Starts each case with a fresh header, so that a DIMSCALE set by the case before does not
    // carry over.
    header = Header{};
    if (c.dimscale) header.set("$DIMSCALE", *c.dimscale);
    texts[0].height = c.text_height;
    EXPECT_EQ(text_size(tol, view), c.want) << c.name;
  }

  // Unknown style: the built-in default (scale 1, height 0.18, gap 0.09).
  tol.style = "Nope";
  EXPECT_EQ(text_size(tol, view), (std::pair{0.18, 0.09}));
  // A view with no styles and no header gives the same defaults.
  EXPECT_EQ(text_size(tol, StyleView{}), (std::pair{0.18, 0.09}));
  // An unusable height falls back to 0.18; the gap is never checked.
  dims[0].text_height = -1;
  dims[0].text_gap = -2;
  tol.style = "Mech";
  texts[0].height = 0;
  header = Header{};
  EXPECT_EQ(text_size(tol, view), (std::pair{0.18, -2.0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
