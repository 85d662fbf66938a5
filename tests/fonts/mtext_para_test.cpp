// MTEXT paragraph properties: reading and writing paragraph codes, the
// paragraph scanner, list labels and list contents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fonts/mtext.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

// Takes the code's body without the leading "\p" and the closing ";". `p` is a copy, so cases can
// share one starting value.
ParaProps applied(std::string_view arg, ParaProps p = {}) {
  p.apply(arg);
  return p;
}

// Keeps the order given and does not sort, so expected stops must be listed in the order the
// reader stores them.
std::vector<TabStop> stops(std::initializer_list<std::pair<double, TabKind>> l) {
  std::vector<TabStop> out;
  for (const auto& [pos, kind] : l) out.push_back({pos, kind});
  return out;
}

// The same letter reads differently by position: "r1" before the "t" item sets the right indent,
// while "r10" after it adds a right tab stop.
TEST(ParaProps, ReadsEveryItem) {
  const ParaProps p = applied("xi-2,l4,r1,b0.5,a0.5,qc,t2,c6,r10");
  EXPECT_EQ(p.first, -2);
  EXPECT_EQ(p.left, 4);
  EXPECT_EQ(p.right, 1);
  EXPECT_EQ(p.before, 0.5);
  EXPECT_EQ(p.after, 0.5);
  EXPECT_EQ(p.align, 2);
  EXPECT_EQ(p.tabs, stops({{2, TabKind::Left}, {6, TabKind::Center}, {10, TabKind::Right}}));
  EXPECT_EQ(p.code(), "\\pxi-2,l4,r1,b0.5,a0.5,qc,t2,c6,r10;");
  // Dropping the first two characters and the last leaves the body that apply() takes: "\pxi0,l0;"
  // would become "xi0,l0".
  EXPECT_TRUE(applied(p.code().substr(2, p.code().size() - 3)).eq(p));  // reads back
}

// Each case starts from left 2, align 3 and one stop at 1, none of them a default. An ignored item
// therefore shows the starting value ("l20000" leaves 2) and a reset one shows the default ("l*"
// gives 0).
TEST(ParaProps, ItemCases) {
  ParaProps start;
  start.left = 2;
  start.align = 3;
  start.tabs = stops({{1, TabKind::Left}});
  struct Case {
    const char* arg;
    void (*check)(const ParaProps&);
  };
  const Case cases[] = {
      {"l-5", [](const ParaProps& p) { EXPECT_EQ(p.left, 0); }},
      {"i-5", [](const ParaProps& p) { EXPECT_EQ(p.first, -5); }},
      {"l20000", [](const ParaProps& p) { EXPECT_EQ(p.left, 2); }},
      {"l*", [](const ParaProps& p) { EXPECT_EQ(p.left, 0); }},
      {"lq", [](const ParaProps& p) { EXPECT_EQ(p.left, 2); }},
      {" x l 7 ", [](const ParaProps& p) { EXPECT_EQ(p.left, 7); }},
      {"t5,3,8", [](const ParaProps& p) {
         // A new tab list replaces the stop at 1 instead of adding to it, and is kept sorted by
         // position.
         EXPECT_EQ(p.tabs, stops({{3, TabKind::Left}, {5, TabKind::Left}, {8, TabKind::Left}}));
       }},
      {"t5,qc", [](const ParaProps& p) {
         // No tab kind is written "q", so that letter ends the tab list and is read as an
         // alignment.
         EXPECT_EQ(p.tabs, stops({{5, TabKind::Left}}));
         EXPECT_EQ(p.align, 2);
       }},
      {"t5,l1", [](const ParaProps& p) { EXPECT_EQ(p.left, 1); }},  // 'l' ends the tab list
      {"tr4,d4", [](const ParaProps& p) {  // a new stop goes before an equal one
         EXPECT_EQ(p.tabs, stops({{4, TabKind::Decimal}, {4, TabKind::Right}}));
       }},
      {"q r", [](const ParaProps& p) { EXPECT_EQ(p.align, 3); }},
      {"qx", [](const ParaProps& p) { EXPECT_EQ(p.align, 3); }},
      {"q", [](const ParaProps& p) { EXPECT_EQ(p.align, 0); }},
      {"qj", [](const ParaProps& p) { EXPECT_EQ(p.align, 4); }},
      {"t", [](const ParaProps& p) { EXPECT_TRUE(p.tabs.empty()); }},
      {"t*", [](const ParaProps& p) { EXPECT_TRUE(p.tabs.empty()); }},
      {"tz", [](const ParaProps& p) { EXPECT_TRUE(p.tabs.empty()); }},
      {"t-1", [](const ParaProps& p) { EXPECT_TRUE(p.tabs.empty()); }},
      {"t*,c*", [](const ParaProps& p) { EXPECT_EQ(p.tabs, stops({{0, TabKind::Center}})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    c.check(applied(c.arg, start));
  }
  // Builds 70 stops, 0 to 69. The first ones are kept and the rest dropped, so the last stop is at
  // 63.
  std::string many = "t0";
  for (int i = 1; i < 70; ++i) many += "," + std::to_string(i);
  const ParaProps p = applied(many);
  ASSERT_EQ(p.tabs.size(), mtext::para::kMaxTabs);
  EXPECT_EQ(p.tabs.back().pos, 63);
}

TEST(ParaProps, WrittenCodes) {
  // The first-line and left indents are written even when zero; other items appear only when set.
  EXPECT_EQ(ParaProps{}.code(), "\\pxi0,l0;");
  ParaProps p;
  // Numbers are rounded to four decimals, and a tiny negative one must come out as "0", not "-0".
  p.first = -0.00001;
  p.left = 1.23456;
  p.align = 9;
  p.tabs = stops({{3, TabKind::Left}, {4.5, TabKind::Decimal}});
  EXPECT_EQ(p.code(), "\\pxi0,l1.2346,qd,t3,d4.5;");
  EXPECT_EQ(mtext::para::list_contents({}, ListStyle::Number, 3), "\\pxi-3,l3,t3;");
}

TEST(Paragraphs, ScanAssignsPropertiesPerParagraph) {
  // The code stands in the middle of the first paragraph yet applies to all of it, and carries on
  // to the paragraphs after it. A column break is flagged on the paragraph that "\N" ends, here
  // the second.
  const Paragraphs ps = Paragraphs::scan("a\\pxqc;b\\Pc\\Nd");
  ASSERT_EQ(ps.para_props.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ps.of(i).align, 2) << i;
  EXPECT_EQ(ps.col_break, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(ps.of(99).align, 2);  // past the end: the last paragraph's

  // Stacks and escapes hide their contents from the scanner.
  const Paragraphs s = Paragraphs::scan("\\S1\\;\\P;x\\\\P\ny\\pxl2;");
  // The escaped ";" does not close the stack, so the "\P" inside it is text, and "\\P" is a
  // backslash followed by a P. Only the newline splits paragraphs, which leaves two.
  ASSERT_EQ(s.para_props.size(), 2u);
  EXPECT_EQ(s.of(0).left, 0);
  EXPECT_EQ(s.of(1).left, 2);

  // All these codes sit in one paragraph; the stored sets stop at the cap instead of growing with
  // the input.
  std::string many;
  for (int i = 0; i < 10'005; ++i) many += "\\pxl1;";
  EXPECT_EQ(Paragraphs::scan(many).props.size(), mtext::para::kMaxPropSets);
}

TEST(Lists, Labels) {
  // Item numbers count from 0. Letters run like spreadsheet columns, with no zero digit: 26
  // one-letter labels (0 to 25), then 676 two-letter ones (26 to 701), so 702 is the first with
  // three.
  const std::tuple<ListStyle, std::size_t, const char*> cases[] = {
      {ListStyle::Bullet, 7, "\u2022"},        {ListStyle::Number, 0, "1."},
      {ListStyle::Number, 41, "42."},          {ListStyle::LowerLetter, 0, "a."},
      {ListStyle::LowerLetter, 25, "z."},      {ListStyle::LowerLetter, 26, "aa."},
      {ListStyle::LowerLetter, 27, "ab."},     {ListStyle::LowerLetter, 702, "aaa."},
      {ListStyle::UpperLetter, 701, "ZZ."},
  };
  for (const auto& [style, n, want] : cases) EXPECT_EQ(list_label(style, n), want) << n;
  // The largest item number does not wrap around to an empty label.
  const std::string huge = list_label(ListStyle::UpperLetter, std::numeric_limits<std::size_t>::max());
  // Item 2^64-1 is labelled as number 2^64, which a 64-bit size_t cannot hold, so adding one first
  // would give 0. The expected letters assume that size.
  EXPECT_EQ(huge, "GKGWBYLWRXTLPP.");
}

TEST(Lists, Contents) {
  // One code at the start serves the whole list, because later paragraphs inherit it. First indent
  // -3 on left indent 3 puts the label at 0, and the tab then takes the text to the stop at 3.
  EXPECT_EQ(mtext::para::list_contents({"a", "b", "c"}, ListStyle::Number, 3),
            "\\pxi-3,l3,t3;1.\ta\\P2.\tb\\P3.\tc");
  // An indent that is not positive and finite falls back to 3.
  for (const double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(mtext::para::list_contents({"x"}, ListStyle::Bullet, bad), "\\pxi-3,l3,t3;\u2022\tx") << bad;
  // An oversized indent is clamped to 10000 here, whereas apply() ignores an oversized "l20000".
  EXPECT_EQ(mtext::para::list_contents({"x"}, ListStyle::LowerLetter, 20'000), "\\pxi-10000,l10000,t10000;a.\tx");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
