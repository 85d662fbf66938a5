// .lin and .pat readers: fixtures with their exact warnings, element and
// option parsing, limits, and byte-order marks and CRLF line ends.
#include "doc/lin_pat.hpp"
#include "support/paths.hpp"

#include "base/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

namespace kavrel::doc::files {
namespace {
namespace KAVREL_UNITY_ID {

// Opened in binary so that line ends arrive untouched on every platform; the CRLF test below adds
// its own carriage returns and relies on that. A file that can't be opened gives an empty string,
// which then fails the comparisons of warnings and items.
std::string fixture(const char* name) {
  std::ifstream in(std::string(KAVREL_TEST_DATA_DIR) + "/doc/tables/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reduces a linetype to its lengths so that a test can compare the sequence in one step. Texts are
// left out and have to be checked separately.
std::vector<double> lengths(const Linetype& t) {
  std::vector<double> out;
  for (const auto& e : t.elements) out.push_back(e.length);
  return out;
}

TEST(LinFile, FixtureItemsAndWarnings) {
  const auto parsed = parse_lin(fixture("sample.lin"));
  // The whole list is compared, so wording, line numbers and order are all part of the contract.
  // SHAPED is the one entry where only an element is dropped: the linetype itself stays among the
  // items below, while a "skipped" linetype is gone.
  const std::vector<std::string> warnings = {
      "line 9: linetype SHAPED: shape CIRC1 needs an SHX shape file, which Kavrel can't read; left out",
      "line 11: linetype Dashed is defined twice; the first definition is kept",
      "line 12: pattern line without a *NAME line before it; skipped",
      "line 14: linetype ZERO: every element has zero length; skipped",
      "line 16: linetype NODASH: no dashes; skipped",
      "line 18: linetype BADALIGN: unknown alignment `B` (expected A); skipped",
      "line 21: a definition without a name; skipped",
      "line 22: linetype NOPATTERN has no pattern line; skipped",
      "line 26: linetype BADROT: text element: bad rotation `100001`; skipped",
      "line 30: linetype NOSTYLE: text element: the text style is missing; skipped",
      "line 32: linetype UNCLOSED: an unclosed [ or \"; skipped",
      "line 34: linetype STRAY: a ] without its [; skipped",
      "line 36: linetype NOTKV: text element: `S` is not key=value; skipped",
      "line 38: linetype UNKNOWNOPT: text element: unknown option `Q`; skipped",
      "line 40: linetype NOTCOMPLETE: `[ \"x\",Standard ]x` is not a complete [ ] element; skipped",
      "line 42: linetype NODASHLEN: `abc` is not a dash length; skipped",
      "line 44: linetype NOCOMMA: text element: expected a comma after the text; skipped",
      "line 46: linetype BADSCALE: text element: bad scale `-1`; skipped",
      "line 49: linetype LAST has no pattern line; skipped",
  };
  EXPECT_EQ(parsed.warnings, warnings);

  std::vector<std::string> names;
  for (const auto& t : parsed.items) names.push_back(t.name);
  // ASSERT, because the checks that follow index items by position. DASHED is here in its first
  // spelling: the later Dashed counts as the same name, so names are compared without regard to
  // case.
  ASSERT_EQ(names, (std::vector<std::string>{"DASHED", "TEXTY", "LEAD", "SHAPED", "NUMFIRST", "ANGLES", "EMPTYTEXT",
                                             "TWOTEXTS"}));
  const auto& items = parsed.items;
  EXPECT_EQ(items[0].description, "Dashed __ __ __ __");
  EXPECT_EQ(lengths(items[0]), (std::vector<double>{0.5, -0.25}));

  // Three lengths and not four: the text sits on the first gap of -0.25 instead of adding an
  // element of its own.
  ASSERT_EQ(lengths(items[1]), (std::vector<double>{0.5, -0.25, -0.25}));
  const DashElement& x = items[1].elements[1];
  EXPECT_EQ(x.text, "X");
  EXPECT_EQ(x.style, "Standard");
  EXPECT_EQ(x.scale, 0.1);
  EXPECT_EQ(x.rotation, 0);
  EXPECT_FALSE(x.absolute);
  EXPECT_EQ(x.x_offset, -0.1);
  EXPECT_EQ(x.y_offset, -0.05);
  EXPECT_FALSE(x.shape);

  // A text that comes before the first length has nothing to sit on, so it gets a leading element
  // of length 0, and the 0.5 after it stays plain.
  ASSERT_EQ(lengths(items[2]), (std::vector<double>{0, 0.5, -0.25}));
  EXPECT_EQ(items[2].elements[0].text, "T");
  EXPECT_FALSE(items[2].elements[1].text);

  // The shape that can't be read is left out, but the lengths around it remain, so the spacing of
  // the linetype is unchanged.
  EXPECT_EQ(lengths(items[3]), (std::vector<double>{0.5, -0.1, 1.0}));
  EXPECT_EQ(lengths(items[4]), (std::vector<double>{0.5, -0.25}));

  const auto& a = items[5].elements;
  ASSERT_EQ(a.size(), 4u);
  // Rotations are stored in radians whatever unit the file used, so a quarter turn is pi / 2.
  // Converted values are compared with a small tolerance, the 1.5 exactly.
  EXPECT_DOUBLE_EQ(a[0].rotation, std::numbers::pi / 2);
  EXPECT_TRUE(a[0].absolute);
  EXPECT_EQ(a[1].rotation, 1.5);
  EXPECT_FALSE(a[1].absolute);
  EXPECT_DOUBLE_EQ(a[2].rotation, -std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(a[3].rotation, std::numbers::pi / 2);
  EXPECT_FALSE(a[3].absolute);
  EXPECT_EQ(a[0].style, "S");

  // An empty text is still a text: the optional holds "" and is not unset.
  EXPECT_EQ(items[6].elements[0].text, "");
  // The second text in a row can't share the 0.5 that already holds "x", so it becomes an element
  // of length 0 between the dash and the gap.
  ASSERT_EQ(lengths(items[7]), (std::vector<double>{0.5, 0, -0.2}));
  EXPECT_EQ(items[7].elements[0].text, "x");
  EXPECT_EQ(items[7].elements[1].text, "y");
  EXPECT_EQ(items[7].elements[1].x_offset, 2);
}

// A message quotes a field of the file as a short printable excerpt: its
// control characters escaped, a long field cut to 40 characters.
TEST(LinFile, MessagesQuoteAShortPrintableExcerpt) {
  // The first bad field mixes two control characters with printable ones; the second is 200 nines
  // and an x. The valid .5 and -.25 before the long field show that the message quotes only the
  // field at fault, not the line.
  const std::string text = "*CTRL,c\nA,1\x1bx\x07,-1\n*LONG,l\nA,.5,-.25," + std::string(200, '9') + "x\n";
  const auto parsed = parse_lin(text);
  const std::vector<std::string> warnings = {
      "line 2: linetype CTRL: `1\\x1Bx\\x07` is not a dash length; skipped",
      "line 4: linetype LONG: `" + std::string(40, '9') + "` is not a dash length; skipped",
  };
  EXPECT_EQ(parsed.warnings, warnings);
}

TEST(PatFile, FixtureItemsAndWarnings) {
  const auto parsed = parse_pat(fixture("sample.pat"));
  const std::vector<std::string> warnings = {
      "line 1: line family without a *NAME line before it; skipped",
      "line 10: pattern ZEROSP: a line family with zero spacing (delta-y); skipped",
      "line 12: pattern FOUR: a line family needs angle, x, y, delta-x and delta-y; skipped",
      "line 16: pattern EMPTYFIRST: `` is not a number; skipped",
      "line 17: pattern NOFAMILIES has no line families; skipped",
      "line 18: pattern LINE45 is defined twice; the first definition is kept",
      "line 21: pattern BADNUM: `x` is not a number; skipped",
      "line 23: a definition without a name; skipped",
      "line 24: line family without a *NAME line before it; skipped",
  };
  EXPECT_EQ(parsed.warnings, warnings);
  ASSERT_EQ(parsed.items.size(), 3u);
  const UserPattern& brick = parsed.items[0];
  EXPECT_EQ(brick.name, "BRICK2");
  EXPECT_EQ(brick.description, "Lower-case name");
  ASSERT_EQ(brick.lines.size(), 2u);
  // The values stand in the order angle, origin, delta, dashes, the same as in a line of the file.
  EXPECT_EQ(brick.lines[1], (PatternLine{90, {0, 0}, {0.25, 0.25}, {0.25, -0.25}}));
  // A family with only its five leading numbers has no dashes and stands for an unbroken line.
  EXPECT_EQ(parsed.items[1].lines, (std::vector<PatternLine>{{45, {0, 0}, {0, 0.125}, {}}}));
  EXPECT_EQ(parsed.items[2].name, "GAPS");
  EXPECT_EQ(parsed.items[2].lines[0].dashes, (std::vector<double>{0.1, -0.1}));
}

TEST(LinPatFiles, ByteOrderMarksAndCrlfReadTheSame) {
  for (const char* name : {"sample.lin", "sample.pat"}) {
    const std::string plain = fixture(name);
    std::string crlf;
    for (char c : plain) {
      // Puts a carriage return before each line feed, which turns the plain fixture into its CRLF
      // form without a second file to keep in step.
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // Two marks in a row, so the reader must drop more than one, as can happen when files that
    // each start with a mark are joined.
    const std::string bom = "\xEF\xBB\xBF\xEF\xBB\xBF" + crlf;
    // The two parsers return different item types, so the branches can't share one variable. Equal
    // warnings matter as much as equal items: they show that line numbers don't shift and that no
    // carriage return ends up in a quoted field.
    if (std::string_view(name).ends_with(".lin")) {
      const auto want = parse_lin(plain);
      for (const std::string& text : {crlf, bom}) {
        const auto got = parse_lin(text);
        EXPECT_EQ(got.items, want.items) << name;
        EXPECT_EQ(got.warnings, want.warnings) << name;
      }
    } else {
      const auto want = parse_pat(plain);
      for (const std::string& text : {crlf, bom}) {
        const auto got = parse_pat(text);
        EXPECT_EQ(got.items, want.items) << name;
        EXPECT_EQ(got.warnings, want.warnings) << name;
      }
    }
  }
}

TEST(LinPatFiles, WarningsStopAtOneHundredAndOne) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "A,.5\n";
  const auto lin = parse_lin(text);
  ASSERT_EQ(lin.warnings.size(), 101u);
  EXPECT_EQ(lin.warnings[0], "line 1: pattern line without a *NAME line before it; skipped");
  EXPECT_EQ(lin.warnings[99], "line 100: pattern line without a *NAME line before it; skipped");
  EXPECT_EQ(lin.warnings[100], "more problems not listed");
  const auto pat = parse_pat(text);
  ASSERT_EQ(pat.warnings.size(), 101u);
  EXPECT_EQ(pat.warnings[100], "more problems not listed");
}

TEST(LinPatFiles, LimitsOfLinesNamesAndCounts) {
  // A line of 4097 characters is skipped; one of 4096 is read.
  const std::string long_desc = "*LONG," + std::string(4091, 'd');  // 4097 in all
  auto lin = parse_lin(long_desc + "\nA,.5\n");
  // The second warning comes from the pattern line: its header was skipped, so it has no name to
  // belong to.
  ASSERT_EQ(lin.warnings.size(), 2u);
  EXPECT_EQ(lin.warnings[0], "line 1: line too long; skipped");
  lin = parse_lin(long_desc.substr(0, 4096) + "\nA,.5\n");
  ASSERT_EQ(lin.items.size(), 1u);
  EXPECT_EQ(lin.items[0].description.size(), 255u);  // descriptions are cut

  // Names may have 255 characters, so 256 are refused, and so is a control character. Only OK
  // survives between the two.
  lin = parse_lin("*" + std::string(256, 'N') + "\nA,.5\n*OK\nA,.5\n*BAD\x01,x\nA,.5\n");
  ASSERT_EQ(lin.items.size(), 1u);
  EXPECT_EQ(lin.warnings[0], "line 1: a definition name that is too long or has control characters; skipped");
  EXPECT_EQ(lin.warnings[2], "line 5: a definition name that is too long or has control characters; skipped");

  std::string many;
  for (int i = 0; i <= 4096; ++i) many += "*L" + std::to_string(i) + "\nA,.5\n";
  many += "*AFTER\n";
  lin = parse_lin(many);
  EXPECT_EQ(lin.items.size(), 4096u);
  EXPECT_EQ(lin.warnings, (std::vector<std::string>{"line 8194: more than 4096 linetypes; the rest are skipped"}));

  // 257 lengths are one more than allowed. The text also ends without a line feed, so the last
  // line must be read without one.
  std::string elements = "*E\nA";
  for (int i = 0; i < 257; ++i) elements += ",.5";
  lin = parse_lin(elements);
  EXPECT_EQ(lin.warnings, (std::vector<std::string>{"line 2: linetype E: more than 256 elements; skipped"}));

  // The five leading numbers don't count as dashes, so 256 more are just accepted; adding one to
  // the same string below loses the pattern.
  std::string dashes = "*P\n0,0,0,0,1";
  for (int i = 0; i < 256; ++i) dashes += ",.5";
  auto pat = parse_pat(dashes);
  ASSERT_EQ(pat.items.size(), 1u);
  EXPECT_EQ(pat.items[0].lines[0].dashes.size(), 256u);
  pat = parse_pat(dashes + ",.5");
  EXPECT_EQ(pat.warnings, (std::vector<std::string>{"line 2: pattern P: more than 256 dashes in a line family; skipped"}));

  std::string families = "*F\n";
  for (int i = 0; i < 1025; ++i) families += "0,0,0,0,1\n";
  pat = parse_pat(families);
  EXPECT_TRUE(pat.items.empty());
  EXPECT_EQ(pat.warnings, (std::vector<std::string>{"line 1026: pattern F: more than 1024 line families; skipped"}));
}

// Checks the small readers directly. number trims blanks and accepts magnitudes up to 1000000
// inclusive; infinities, NaN, an empty field and a decimal comma are refused, so later code gets
// only finite values of bounded size.
TEST(LinPatFiles, FieldReaders) {
  EXPECT_EQ(number(" -1e3 "), -1000.0);
  EXPECT_EQ(number("1000000"), 1e6);
  EXPECT_FALSE(number("1000000.5"));
  EXPECT_FALSE(number("inf"));
  EXPECT_FALSE(number("nan"));
  EXPECT_FALSE(number(""));
  EXPECT_FALSE(number("1,5"));
  // A full turn is 400 gradians, so 100G is a quarter turn. The unit may be in either case and may
  // have a blank before it.
  EXPECT_DOUBLE_EQ(*angle("100G"), std::numbers::pi / 2);
  EXPECT_EQ(angle(" 2 r "), 2.0);
  // The limit of 100000 applies to the number as written and includes the limit itself, as the
  // next check shows.
  EXPECT_FALSE(angle("100001"));
  EXPECT_TRUE(angle("100000"));
  EXPECT_FALSE(angle("r"));
  // The leading blank of the description survives because the \x02 stands before it when the field
  // is trimmed; dropping that character afterwards uncovers the blank. Doing the two steps in the
  // other order would give "desc".
  auto h = header(" Name , \x02 desc\x7f ");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->first, "Name");
  EXPECT_EQ(h->second, " desc");  // trimmed first, then control characters dropped
  EXPECT_EQ(header("  ,x").error(), "a definition without a name");
  // The literal is split because a hex escape takes as many hex digits as follow, and B is one.
  // The two bytes are U+0085, a control character above the ASCII range.
  EXPECT_EQ(header("A\xC2\x85" "B").error(), "a definition name that is too long or has control characters");
}

// Plain decimals (the files' usual form) are read to the same double as the
// general number reader gives, bit for bit, at every count of digits and
// decimals and on both sides of each rounding; other forms read as before.
TEST(LinPatFiles, PlainDecimalsReadAsTheGeneralReaderReadsThem) {
  // Forms chosen by hand: signs, a point at either end, leading zeros, exponents, and counts of 15
  // and 16 digits, around which not every decimal integer fits a double exactly.
  std::vector<std::string> cases = {"0",  "-0", "+0.0", ".5",    "-.25",   "5.",   "0.1",  "0.3",
                                    "1e-3", "-1E2", "12.5e1", "007.50", "999999.999999999", "123456789012345",
                                    "1234567890123456", "0.000000000000001", "-000000000000000.1"};
  // A fixed seed gives the same 20000 strings on every run, so a failure can be repeated.
  std::uint64_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned overflow wraps by definition, which this generator relies on. Its low bits repeat
    // in short cycles, so the lines below take their values from higher ones.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int digits = 1 + static_cast<int>((seed >> 33) % 17);
    // The point may fall from before the first digit to after the last. When it equals digits the
    // loop never reaches it, and the string is a plain integer.
    const int point = static_cast<int>((seed >> 40) % (digits + 1));
    std::string s = (seed >> 50) % 3 == 0 ? "-" : "";
    std::uint64_t r = seed;
    for (int d = 0; d < digits; ++d) {
      if (d == point) s += '.';
      // The digits come from their own sequence, started from seed, so the length of one string
      // doesn't change the strings after it.
      r = r * 6364136223846793005ull + 1;
      s += static_cast<char>('0' + (r >> 60) % 10);
    }
    cases.push_back(s);
  }
  for (const std::string& s : cases) {
    const auto general = parse_real(s);
    const auto got = number(s);
    // The general reader has no limit of 1000000, so for larger values the two are meant to differ
    // and number must refuse.
    if (!general || std::abs(*general) > 1e6) {
      EXPECT_FALSE(got) << s;
      continue;
    }
    ASSERT_TRUE(got) << s;
    // Comparing bits is stricter than ==: it tells -0 from 0 and shows a result that is off by the
    // last bit.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*general)) << s;
  }
  EXPECT_DOUBLE_EQ(*angle("-.5R"), -0.5);
  EXPECT_DOUBLE_EQ(*angle("90D"), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(*angle("1E2g"), std::numbers::pi / 2);
}

// Fields, names and descriptions outside plain ASCII: Unicode white space
// is trimmed, control characters of either range are found or dropped, and
// limits count characters, not bytes.
TEST(LinPatFiles, WhiteSpaceControlsAndLengthsBeyondAscii) {
  // The sequences are named so that no letter after them can be read as part of a hex escape. They
  // are the no-break space, the ideographic space, the control character U+0085 and an accented
  // letter.
  const std::string nbsp = "\xC2\xA0", ideo = "\xE3\x80\x80", nel = "\xC2\x85", e_acute = "\xC3\xA9";
  EXPECT_EQ(number(nbsp + "2.5" + ideo), 2.5);
  EXPECT_EQ(number("\t2.5 "), 2.5);
  EXPECT_DOUBLE_EQ(*angle(ideo + "90d" + nbsp), std::numbers::pi / 2);
  // Blanks of both kinds go from the ends, then DEL, U+0085 and \x01 are dropped from the
  // description, while the accented letter between them must come through whole.
  auto h = header(nbsp + "Name" + ideo + "," + nbsp + "d\x7f" + nel + e_acute + "x\x01");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->first, "Name");
  EXPECT_EQ(h->second, "d" + e_acute + "x");
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += e_acute;  // 510 bytes, 255 characters
  EXPECT_TRUE(header(wide));
  // One more letter makes 256 characters. A limit on bytes would already have refused the string
  // before it, with its 510.
  EXPECT_FALSE(header(wide + e_acute));
  // In a name the same control character is an error, while in a description it is just dropped.
  EXPECT_FALSE(header("A" + nel + "B"));

  // The first definition has wide blanks around its fields, and even around the A and the style
  // name, and must read as if they were ASCII ones. The second has a control character inside its
  // text, which refuses the linetype.
  const auto lin = parse_lin("*W\n" + nbsp + "A" + nbsp + "," + ideo + ".5" + nbsp + ",-.25,[\"" + e_acute + "\"," + nbsp +
                             "Standard" + ideo + "]\n*C\nA,.5,[\"a" + nel + "\",Standard]\n");
  ASSERT_EQ(lin.items.size(), 1u);
  ASSERT_EQ(lin.items[0].elements.size(), 2u);
  EXPECT_EQ(lin.items[0].elements[0].length, 0.5);
  EXPECT_EQ(lin.items[0].elements[1].text, e_acute);
  EXPECT_EQ(lin.items[0].elements[1].style, "Standard");
  ASSERT_EQ(lin.warnings.size(), 1u);
  EXPECT_EQ(lin.warnings[0],
            "line 4: linetype C: embedded text that is too long or has control characters; skipped");
}

TEST(LinPatFiles, InvalidUtf8IsRepairedNotRead) {
  const auto lin = parse_lin("*D\xFF\xFE,x\xC0\nA,.5\n");
  ASSERT_EQ(lin.items.size(), 1u);
  // Each bad byte becomes a replacement character of its own, U+FFFD in three bytes, so two bad
  // bytes give two. The linetype is kept under the repaired name.
  EXPECT_EQ(lin.items[0].name, "D\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A bad byte is found wherever it stands in a long text, not only near its
// start: the description after it is repaired, the one before it kept.
TEST(LinPatFiles, InvalidUtf8IsFoundAnywhereInTheText) {
  // 71 bytes: eight words of eight and seven after them.
  for (const std::size_t at : {0u, 4u, 5u, 12u, 13u, 60u, 61u}) {
    std::string text = "*A,";
    text += std::string(62, 'a');
    text += "\nA,.5\n";
    text[3 + at] = '\xFF';
    const auto lin = parse_lin(text);
    ASSERT_EQ(lin.items.size(), 1u) << at;
    std::string want(62, 'a');
    // One bad byte is replaced by three, so the repaired text is two bytes longer and what follows
    // it moves along.
    want.replace(at, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(lin.items[0].description, want) << at;
  }
}

// Option keys are single letters in either case; a longer key is unknown,
// named upper-cased. A name whose line was refused may be defined again.
TEST(LinFile, OptionKeysAndNamesAfterARefusedLine) {
  const auto lin = parse_lin(
      "*K1\nA,.5,[\"x\",S,ss=2],-.2\n"
      "*K2\nA,.5,[\"x\",S, s = 2 ,y=1],-.2\n"
      "*AGAIN\nA,.5,abc\n"
      "*again\nA,.25,-.5\n"
      "*AGAIN\nA,1\n");
  ASSERT_EQ(lin.items.size(), 2u);
  EXPECT_EQ(lin.items[0].name, "K2");
  EXPECT_EQ(lin.items[0].elements[0].scale, 2.0);
  EXPECT_EQ(lin.items[0].elements[0].y_offset, 1.0);
  EXPECT_EQ(lin.items[1].name, "again");
  EXPECT_EQ(lengths(lin.items[1]), (std::vector<double>{0.25, -0.5}));
  EXPECT_EQ(lin.warnings, (std::vector<std::string>{
                              "line 2: linetype K1: text element: unknown option `SS`; skipped",
                              "line 6: linetype AGAIN: `abc` is not a dash length; skipped",
                              "line 10: linetype AGAIN is defined twice; the first definition is kept",
                          }));
}

// A text goes onto the length before it while that has none, else becomes an
// element of length 0; each definition holds exactly the room its elements
// take.
TEST(LinFile, TextPlacesAndExactRoom) {
  using Texts = std::vector<std::optional<std::string>>;
  // In the expected texts {} means no text and "" an empty one. The row with CIRC1 shows that a
  // shape left out doesn't take the place on .5, so "t" still goes there; the next row shows empty
  // fields being passed over, and the last that the leading A may be missing.
  const struct {
    std::string line;
    std::vector<double> lengths;
    Texts texts;
  } cases[] = {
      {"A,.5,[\"X\",S],-.25", {0.5, -0.25}, {"X", {}}},
      {"A,[\"T\",S],.5", {0, 0.5}, {"T", {}}},
      {"A,.5,[\"x\",S],[\"y\",S],-.2", {0.5, 0, -0.2}, {"x", "y", {}}},
      {"A,.5,[CIRC1,shp.shx],[\"t\",S],-.1", {0.5, -0.1}, {"t", {}}},
      {"A,.5,,-.25,", {0.5, -0.25}, {{}, {}}},
      {".5,[\"a\",S],[\"\",S]", {0.5, 0}, {"a", ""}},
  };
  for (const auto& c : cases) {
    const auto lin = parse_lin("*L\n" + c.line + "\n");
    ASSERT_EQ(lin.items.size(), 1u) << c.line;
    const auto& elements = lin.items[0].elements;
    EXPECT_EQ(lengths(lin.items[0]), c.lengths) << c.line;
    Texts texts;
    for (const auto& e : elements) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts) << c.line;
    // A vector grown by push_back alone often holds spare room. Files may define thousands of
    // linetypes, so the reader is held to exact allocations.
    EXPECT_EQ(elements.capacity(), elements.size()) << c.line;
  }
}

// Descriptions are cut to 255 characters, plain or not.
TEST(LinFile, DescriptionsAreCutAt255Characters) {
  const std::string e_acute = "\xC3\xA9";
  // The third row keeps 255 characters in 256 bytes, so the cut must not split the accented
  // letter. In the last row the control character is dropped before counting: 250 + 5 letters
  // remain, not 250 + 4.
  const struct {
    std::string description;
    std::string kept;
  } cases[] = {
      {std::string(255, 'd'), std::string(255, 'd')},
      {std::string(256, 'd'), std::string(255, 'd')},
      {std::string(254, 'd') + e_acute + "d", std::string(254, 'd') + e_acute},
      {std::string(250, 'd') + "\x01" + std::string(10, 'e'), std::string(250, 'd') + std::string(5, 'e')},
  };
  for (const auto& c : cases) {
    const auto lin = parse_lin("*D," + c.description + "\nA,.5\n");
    ASSERT_EQ(lin.items.size(), 1u);
    EXPECT_EQ(lin.items[0].description, c.kept) << c.description.size();
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc::files
