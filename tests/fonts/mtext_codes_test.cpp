// MTEXT formatting codes: atoms and format records for each code, stacks,
// braces and their limits, plain text, and hostile contents that must stay
// bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "fonts/mtext.hpp"
#include "fonts/ttf.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

// The format a parse starts from. It becomes record 0 of the result, so contents without any
// effective code give exactly one record.
Fmt base_fmt(double height = 1.0) {
  Fmt f;
  f.height = height;
  return f;
}

// A compact picture of the atoms: words as <text@fmt> and S(top|sep|bottom)@fmt
// segments, spaces as '_' and breaks as '/'.
std::string describe(const Parsed& p) {
  std::string out;
  for (const Atom& a : p.atoms) {
    switch (a.kind) {
      case Atom::Kind::Space: out += "_"; break;
      case Atom::Kind::Break: out += "/"; break;
      case Atom::Kind::Word:
        out += "<";
        for (std::size_t i = 0; i < a.segs.size(); ++i) {
          // Each segment is paired with an index into the format records, printed after '@'. Tests
          // can thus see which record a run of text uses, and that adjacent text with the same
          // index was merged.
          const auto& [seg, fi] = a.segs[i];
          if (i) out += " ";
          if (seg.kind == Seg::Kind::Text) {
            out += seg.text;
          } else {
            out += "S(" + seg.text + "|" + seg.sep + "|" + seg.bottom + ")";
          }
          out += "@" + std::to_string(fi);
        }
        out += ">";
        break;
    }
  }
  return out;
}

TEST(MTextParse, AtomsOfCodesAndText) {
  struct Case {
    const char* contents;
    const char* atoms;
    std::size_t formats;
  };
  // Switching a code off adds a record instead of going back to an equal one: "x\Ly\lz" gives
  // records 0, 1 and 2. A closing brace does go back, so "{\H2;a}b" needs two and b is at 0 again.
  // An argument without its ';' runs to the end, which is why "\Xabc" leaves no atoms. Values out
  // of range, as in the last case, add no record.
  const Case cases[] = {
      {"a b", "<a@0>_<b@0>", 1},
      {"a  b", "<a@0>__<b@0>", 1},
      {"a\\~b", "<a\u00A0b@0>", 1},
      {"a\tb\u00A0c", "<a\tb\u00A0c@0>", 1},  // only the ASCII space separates words
      {"a\\Pb\\Nc\nd\r", "<a@0>/<b@0>/<c@0>/<d@0>", 1},
      {"\\\\\\{\\}", "<\\{}@0>", 1},
      {"\\T2;abc", "<abc@0>", 1},
      {"\\X;abc", "<abc@0>", 1},
      {"\\Xabc", "", 1},
      {"\\pxqc;abc", "<abc@0>", 1},
      {"abc\\", "<abc@0>", 1},
      {"\\Kab\\kc", "<abc@0>", 1},
      {"%%c25 %%d %%p1%%%", "<%%c25@0>_<%%d@0>_<%%p1%%%@0>", 1},  // left to the shapers
      {"x\\Ly\\lz", "<x@0 y@1 z@2>", 3},
      {"{\\H2;a}b", "<a@1 b@0>", 2},
      {"a}b", "<ab@0>", 1},
      {"\\S1/2;", "<S(1|/|2)@0>", 1},
      {"\\S1^2;", "<S(1|^|2)@0>", 1},
      {"\\S1#2;", "<S(1|#|2)@0>", 1},
      {"\\S1/2/3;", "<S(1|/|2/3)@0>", 1},
      {"\\S12;", "<S(12|/|)@0>", 1},
      {"\\S1\\;2/3;", "<S(1;2|/|3)@0>", 1},
      {"\\S1\\/2", "<S(1/2|/|)@0>", 1},
      {"1\\S1/2;x", "<1@0 S(1|/|2)@0 x@0>", 1},  // never merged with its neighbours
      {"\\H0;\\H-1;\\H1e6;\\Habc;\\W0.01;\\W100;\\Q85;\\A3;\\C70000;\\c-1;x", "<x@0>", 1},
  };
  for (const Case& c : cases) {
    const Parsed p = mtext::parse(c.contents, base_fmt());
    EXPECT_EQ(describe(p), c.atoms) << c.contents;
    EXPECT_EQ(p.formats.size(), c.formats) << c.contents;
  }
}

TEST(MTextParse, FormatValues) {
  struct Case {
    const char* contents;
    void (*check)(const Fmt&);
  };
  // A height with an x multiplies the height in force: 0.5 times 2 is 1, and 3 times 2 is 6.
  // Colour indexes 0 and 256 both clear the colour. True colours keep their low 24 bits, so
  // 4294967295 becomes 0xFFFFFF.
  const Case cases[] = {
      {"\\H2.5;", [](const Fmt& f) { EXPECT_EQ(f.height, 2.5); }},
      {"\\H0.5x;", [](const Fmt& f) { EXPECT_EQ(f.height, 1.0); }},  // base 2
      {"\\H 3X ;", [](const Fmt& f) { EXPECT_EQ(f.height, 6.0); }},
      {"\\W0.5x;", [](const Fmt& f) { EXPECT_EQ(f.width_factor, 0.5); }},
      {"\\W2x;", [](const Fmt& f) { EXPECT_EQ(f.width_factor, 2.0); }},
      {"\\Q84.9;", [](const Fmt& f) { EXPECT_DOUBLE_EQ(f.oblique, 84.9 * std::numbers::pi / 180); }},
      {"\\Q-30;", [](const Fmt& f) { EXPECT_DOUBLE_EQ(f.oblique, -30 * std::numbers::pi / 180); }},
      {"\\C1;", [](const Fmt& f) { EXPECT_EQ(f.color, TextColor::aci(1)); }},
      {"\\C1;\\C0;", [](const Fmt& f) { EXPECT_FALSE(f.color); }},
      {"\\C1;\\C256;", [](const Fmt& f) { EXPECT_FALSE(f.color); }},
      {"\\c255;", [](const Fmt& f) { EXPECT_EQ(f.color, TextColor::rgb(0x0000FF)); }},
      {"\\c16711680;", [](const Fmt& f) { EXPECT_EQ(f.color, TextColor::rgb(0xFF0000)); }},
      {"\\c4294967295;", [](const Fmt& f) { EXPECT_EQ(f.color, TextColor::rgb(0xFFFFFF)); }},
      {"\\A+2;", [](const Fmt& f) { EXPECT_EQ(f.stack_align, 2); }},
      {"\\A0;", [](const Fmt& f) { EXPECT_EQ(f.stack_align, 0); }},
      {"\\L\\O", [](const Fmt& f) { EXPECT_TRUE(f.underline && f.overline); }},
      {"\\L\\O\\l\\o", [](const Fmt& f) { EXPECT_FALSE(f.underline || f.overline); }},
  };
  for (const Case& c : cases) {
    // Codes alone make no atom, so a letter is added to carry the resulting format. The base
    // height of 2 tells a relative height from an absolute one.
    const Parsed p = mtext::parse(std::string(c.contents) + "x", base_fmt(2.0));
    ASSERT_EQ(p.atoms.size(), 1u) << c.contents;
    ASSERT_EQ(p.atoms[0].kind, Atom::Kind::Word) << c.contents;
    SCOPED_TRACE(c.contents);
    c.check(p.formats[p.atoms[0].segs.back().second]);
  }
}

TEST(MTextParse, FontCodes) {
  const FontBytes regular = test::require_font(test::kDejaVuSans);
  const FontBytes bold = test::require_font(test::kDejaVuSansBold);
  ASSERT_TRUE(regular && bold);
  // Gives the font in force at the end of the first word; at() throws if the contents made no
  // atom, where an index would read out of bounds.
  const auto font_of = [](const char* contents) {
    const Parsed p = mtext::parse(contents, base_fmt());
    return p.formats[p.atoms.at(0).segs.back().second].font;
  };
  // b1 picks the bold file of the family, and the c and p fields after it do not disturb the
  // match.
  const TextFont b = font_of("\\fDejaVu Sans|b1|c0|p34;x");
  ASSERT_FALSE(b.is_stroke());
  EXPECT_TRUE(std::ranges::equal(*b.data, *bold));
  const TextFont r = font_of("\\FDejaVu Sans|b0;x");
  ASSERT_FALSE(r.is_stroke());
  EXPECT_TRUE(std::ranges::equal(*r.data, *regular));
  // With an empty font name the code is ignored, b1 included, so only the base record exists.
  EXPECT_EQ(mtext::parse("\\F|b1;x", base_fmt()).formats.size(), 1u);
  EXPECT_TRUE(font_of("\\FNo Such Face|i1;x").is_stroke());
}

TEST(MTextParse, FontMatchingPerContentsIsBounded) {
  // Each distinct font argument costs a search of the font folders' names:
  // only the first 256 distinct ones are matched, repeats cost nothing.
  std::string s;
  for (int i = 0; i < 300; ++i) s += "\\fZq" + std::to_string(i) + ";a";
  // Zq7 was matched among the first 256 names, so it still takes effect here although the limit
  // has been reached since.
  s += "\\fZq7;b";
  const Parsed p = mtext::parse(s, base_fmt());
  // The base record, one for each of the 256 matched names, and one for the repeat of Zq7. The 44
  // names past the limit add none.
  EXPECT_EQ(p.formats.size(), 1 + mtext::kMaxFontNames + 1);
  EXPECT_EQ(describe(p).substr(0, 12), "<a@1 a@2 a@3");
}

TEST(MTextParse, BraceNestingIsBounded) {
  // 257 levels, each changing the height: the 257th brace is not saved, so
  // the first '}' returns to the height set inside the 255th level.
  std::string s;
  // Brace number k saves the height k-1 set before it, so the last one saved, number 256, holds
  // 255.
  for (int i = 0; i < 257; ++i) s += "{\\H" + std::to_string(i + 1) + ";";
  s += "}x";
  const Parsed p = mtext::parse(s, base_fmt());
  ASSERT_EQ(p.atoms.size(), 1u);
  EXPECT_EQ(p.formats[p.atoms[0].segs[0].second].height, 255.0);
  // A million unmatched braces cost nothing.
  const Parsed deep = mtext::parse(std::string(1'000'000, '{') + "x" + std::string(1'000'000, '}') + "y",
                                   base_fmt());
  // No code stands between the braces, so x and y share record 0 and join into one word.
  EXPECT_EQ(describe(deep), "<xy@0>");
}

TEST(MTextParse, RecordAndAtomLimits) {
  std::string codes;
  // Repeating a switch that is already on still adds a record, which is how these codes reach the
  // limit.
  for (int i = 0; i < 100'010; ++i) codes += "\\L";
  codes += "\\H3;x";
  const Parsed p = mtext::parse(codes, base_fmt());
  EXPECT_EQ(p.formats.size(), mtext::kMaxFormats);
  EXPECT_EQ(p.formats[p.atoms[0].segs[0].second].height, 1.0);  // read, but changes nothing

  std::string words;
  // Each round adds a word and a space, so unlimited parsing would give 300,000 atoms.
  for (int i = 0; i < 150'000; ++i) words += "ab ";
  const Parsed w = mtext::parse(words, base_fmt());
  // The count is looked at before each character: the space that brings it
  // to 200,000 is followed by one more word and space.
  EXPECT_EQ(w.atoms.size(), mtext::kMaxAtoms + 2);
}

TEST(MTextParse, TenMegabytesOfHostileContentsStayBounded) {
  // The fixed seed gives the same sequence in every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  // Several pieces lack their ';', so their arguments swallow whatever follows up to the next one,
  // and braces open and close at random.
  const char* const pieces[] = {"{", "}", "\\H2x;", "\\S1/2;", "\\C3;", " ", "ab", "\\P", "\\p", "\\fX|b1;",
                                "\\", ";", "\\Wx", "\\Q1"};
  std::string s;
  s.reserve(10'500'000);
  while (s.size() < 10'000'000) s += pieces[rng() % std::size(pieces)];
  const Parsed p = mtext::parse(s, base_fmt());
  // The exact counts depend on the random mix, so just the upper bounds are checked; the 2 is the
  // overshoot explained in the atom limit test.
  EXPECT_LE(p.formats.size(), mtext::kMaxFormats);
  EXPECT_LE(p.atoms.size(), mtext::kMaxAtoms + 2);
  EXPECT_FALSE(mtext::plain_mtext(s).empty());
  EXPECT_GE(Paragraphs::scan(s).props.size(), 1u);
}

TEST(MTextPlain, Cases) {
  // A stack after a digit gets a space, so that 1 and 1/2 do not read as 11/2; after the letter x
  // it gets none. An empty lower part drops the separator, and '#' is written as '/'. A hard space
  // becomes a plain one here, while the parser keeps it as U+00A0.
  const std::pair<const char*, const char*> cases[] = {
      {"x\\S2^;", "x2"},          {"\\S/2;", "/2"},          {"\\S1#2;", "1/2"},
      {"1\\S1/2;", "1 1/2"},      {"a\\Pb", "a\nb"},         {"\\fArial;abc", "abc"},
      {"\\S1\\;2;", "1\\2;"},     {"a\\~b", "a b"},          {"{\\Lx\\l}\\\\\\{", "x\\{"},
      {"\\H2;\\C1;\\pxqc;\\T1;\\Xq", ""}, {"a\r\n\tb\\", "a\n\tb"}, {"\\A1;\\Nz", "\nz"},
      {"%%c25", "%%c25"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(mtext::plain_mtext(in), want) << in;
}

TEST(MTextParse, ArgumentAndNumber) {
  const std::u32string s = U"ab;cd";
  // The second value is the position after the ';', where reading goes on.
  EXPECT_EQ(mtext::arg(s, 0), (std::pair<std::u32string_view, std::size_t>{U"ab", 3}));
  // Without a ';' the argument takes the rest of the text and the position is its end.
  EXPECT_EQ(mtext::arg(s, 3), (std::pair<std::u32string_view, std::size_t>{U"cd", 5}));
  EXPECT_EQ(mtext::arg(s, 5), (std::pair<std::u32string_view, std::size_t>{U"", 5}));
  // A start past the end comes back unchanged instead of being pulled back to the length.
  EXPECT_EQ(mtext::arg(s, 9).second, 9u);
  EXPECT_EQ(mtext::num(" 2.5 "), 2.5);
  EXPECT_EQ(mtext::num("-1e2"), -100.0);
  EXPECT_EQ(mtext::num("+.5"), 0.5);
  // The whole text must be one finite number: 1e999 overflows a double, and "2x" fails on its
  // tail, so the x of a relative height has to be removed before this call.
  for (const char* bad : {"", "abc", "1e999", "nan", "inf", "1,5", "2x"}) EXPECT_FALSE(mtext::num(bad)) << bad;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
