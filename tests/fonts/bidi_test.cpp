// Visual runs and embedding levels of bidirectional lines, and the
// right-to-left line test.
#include "fonts/bidi.hpp"

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

using bidi::Dir;
using bidi::VisualRun;
using Runs = std::vector<VisualRun>;

}  // namespace KAVREL_UNITY_ID
}  // namespace

namespace bidi {
void PrintTo(const VisualRun& r, std::ostream* os) {
  *os << "[" << r.start << ", " << r.end << (r.rtl ? ") rtl" : ") ltr");
}
}  // namespace bidi

namespace {
namespace KAVREL_UNITY_ID {

std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t pos = 0; pos < s.size();) out.push_back(*utf8_next(s, pos));
  return out;
}

TEST(Bidi, MixedLatinAndArabicInVisualOrder) {
  // "abc " + Arabic "مرحبا" + " def": the Arabic run sits between the Latin
  // runs and is flagged right-to-left.
  const std::u32string text = decode("abc \u0645\u0631\u062D\u0628\u0627 def");
  EXPECT_EQ(bidi::visual_runs(text, std::nullopt),
            (Runs{{0, 4, false}, {4, 9, true}, {9, 13, false}}));
  // In a right-to-left paragraph the Latin run that ends the line shows on
  // the left, and the spaces between the scripts take the paragraph's
  // direction.
  EXPECT_EQ(bidi::visual_runs(text, Dir::Rtl), (Runs{{10, 13, false}, {3, 10, true}, {0, 3, false}}));
}

// Lines longer than a thread keeps room for are analysed alike, and the
// lines after them as before.
TEST(Bidi, LongLinesAndTheLinesAfterThem) {
  const std::u32string shorter = decode("abc \u0645\u0631\u062D\u0628\u0627 def");
  const Runs runs = bidi::visual_runs(shorter, std::nullopt);
  for (const std::size_t n : {4'000u, 5'000u, 70'000u}) {
    const std::u32string text = U"abc " + std::u32string(n, U'\u0645') + U" def";
    EXPECT_EQ(bidi::visual_runs(text, std::nullopt), (Runs{{0, 4, false}, {4, 4 + n, true}, {4 + n, 8 + n, false}}))
        << n;
    EXPECT_EQ(bidi::visual_runs(shorter, std::nullopt), runs) << n;
    EXPECT_EQ(bidi::char_levels("\u05D0\u05D1  ", Dir::Ltr), (std::vector<std::uint8_t>{1, 1, 0, 0})) << n;
  }
}

TEST(Bidi, HebrewFollowedByDigits) {
  // Detected right-to-left: the digits keep their order as their own run,
  // shown left of the Hebrew word.
  const std::u32string text = decode("\u05E9\u05DC\u05D5\u05DD 123");
  EXPECT_EQ(bidi::visual_runs(text, std::nullopt), (Runs{{5, 8, false}, {0, 5, true}}));
  EXPECT_EQ(bidi::char_levels("\u05E9\u05DC\u05D5\u05DD 123", std::nullopt),
            (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 2, 2, 2}));
}

TEST(Bidi, LevelsFollowTheLineRules) {
  EXPECT_TRUE(bidi::char_levels("", std::nullopt).empty());
  EXPECT_EQ(bidi::char_levels("ab \u05D0\u05D1", std::nullopt),
            (std::vector<std::uint8_t>{0, 0, 0, 1, 1}));
  // Trailing white space goes back to the paragraph level.
  EXPECT_EQ(bidi::char_levels("\u05D0\u05D1  ", Dir::Ltr),
            (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ(bidi::char_levels("ab", Dir::Rtl), (std::vector<std::uint8_t>{2, 2}));
  // One level per character, whatever its length in UTF-8 or UTF-16.
  EXPECT_EQ(bidi::char_levels("\U0001F600\u05D0\xFF", std::nullopt).size(), 3u);
}

// The runs as ICU's paragraph analysis gives them, character indices for
// code units.
Runs icu_runs(const std::u32string& chars, std::optional<Dir> dir) {
  std::u16string units;
  std::vector<std::size_t> char_of;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      units += static_cast<char16_t>(U16_LEAD(c));
      units += static_cast<char16_t>(U16_TRAIL(c));
      char_of.insert(char_of.end(), {i, i});
    } else {
      units += static_cast<char16_t>(c);
      char_of.push_back(i);
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* b = ubidi_open();
  const UBiDiLevel para = !dir ? UBIDI_DEFAULT_LTR : *dir == Dir::Rtl ? 1 : 0;
  ubidi_setPara(b, units.data(), static_cast<int32_t>(units.size()), para, nullptr, &err);
  const UBiDiLevel* levels = ubidi_getLevels(b, &err);
  Runs out;
  for (int32_t i = 0, n = ubidi_countRuns(b, &err); i < n; ++i) {
    int32_t start = 0, len = 0;
    ubidi_getVisualRun(b, i, &start, &len);
    out.push_back({char_of[static_cast<std::size_t>(start)], char_of[static_cast<std::size_t>(start + len - 1)] + 1,
                   (levels[start] & 1) != 0});
  }
  ubidi_close(b);
  EXPECT_TRUE(U_SUCCESS(err));
  return out;
}

// Lines of characters of every class, mostly of those a right-to-left line
// holds (letters, marks, spaces, punctuation, separators): in each
// direction the runs are ICU's, those of the lines answered without its
// analysis included.
TEST(Bidi, RunsOfRandomLinesAreTheAlgorithms) {
  std::map<UCharDirection, std::vector<char32_t>> by_class;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::vector<char32_t>& some = by_class[u_charDirection(static_cast<UChar32>(c))];
    if (some.size() < 24) some.push_back(c);
  }
  std::vector<char32_t> common, rare;
  for (const auto& [cls, chars] : by_class) {
    const bool in_rtl_lines = cls == U_RIGHT_TO_LEFT || cls == U_RIGHT_TO_LEFT_ARABIC || cls == U_DIR_NON_SPACING_MARK ||
                              cls == U_WHITE_SPACE_NEUTRAL || cls == U_OTHER_NEUTRAL || cls == U_SEGMENT_SEPARATOR ||
                              cls == U_COMMON_NUMBER_SEPARATOR || cls == U_EUROPEAN_NUMBER_SEPARATOR ||
                              cls == U_EUROPEAN_NUMBER_TERMINATOR;
    (in_rtl_lines ? common : rare).insert((in_rtl_lines ? common : rare).end(), chars.begin(), chars.end());
  }
  rare.insert(rare.end(), {U'\U0001D400', char32_t{0xD800}, char32_t{0x110000}});
  std::mt19937 random(7);
  std::size_t right_to_left = 0;
  for (int round = 0; round < 20'000; ++round) {
    std::u32string line;
    const std::size_t n = 1 + random() % 12;
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<char32_t>& from = random() % 16 == 0 ? rare : common;
      line += from[random() % from.size()];
    }
    for (const std::optional<Dir> dir : {std::optional<Dir>{}, std::optional<Dir>{Dir::Rtl}, std::optional<Dir>{Dir::Ltr}}) {
      const Runs want = icu_runs(line, dir);
      ASSERT_EQ(bidi::visual_runs(line, dir), want) << round;
      right_to_left += want.size() == 1 && want[0].rtl;
    }
  }
  EXPECT_GT(right_to_left, 10'000u);  // the lines are mostly such lines
}

TEST(Bidi, CharacterIndicesAcrossAstralCharacters) {
  const std::u32string text = decode("\U0001D400\U0001D401 \u05D0\u05D1");
  EXPECT_EQ(bidi::visual_runs(text, std::nullopt), (Runs{{0, 3, false}, {3, 5, true}}));
  const std::u32string invalid = {U'a', char32_t{0xD800}, char32_t{0x110000}, U'\u05D0'};
  EXPECT_EQ(bidi::visual_runs(invalid, std::nullopt), (Runs{{0, 3, false}, {3, 4, true}}));
  EXPECT_TRUE(bidi::visual_runs({}, std::nullopt).empty());
}

TEST(Chars, RightToLeftLines) {
  EXPECT_FALSE(is_rtl_line("Hello, world 123"));
  EXPECT_TRUE(is_rtl_line("abc \u05D0"));       // R
  EXPECT_TRUE(is_rtl_line("\u0628"));           // AL
  EXPECT_TRUE(is_rtl_line("x\u202Bx"));         // RLE
  EXPECT_TRUE(is_rtl_line("\u2067"));           // RLI
  EXPECT_TRUE(is_rtl_line("\u202E"));           // RLO
  EXPECT_TRUE(is_rtl_line("\u200F"));           // the right-to-left mark is R
  EXPECT_FALSE(is_rtl_line("\u0661\u064B"));    // AN and NSM are not
  EXPECT_FALSE(is_rtl_line("\xD7"));            // invalid UTF-8
}

// What the character database says of one character: its strong direction
// (none for a weak or neutral one) and whether it makes a line right to left.
struct DatabaseClass {
  std::optional<Dir> strong;
  bool rtl = false;
};

DatabaseClass database_class(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT:
      return {Dir::Ltr, false};
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
      return {Dir::Rtl, true};
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
      return {std::nullopt, true};
    default:
      return {};
  }
}

TEST(Chars, EveryCharacterClassedAsTheDatabaseClassesIt) {
  // Latin characters are answered without the database: every code point,
  // those answered and those asked, agrees with it.
  std::string one;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const DatabaseClass want = database_class(c);
    ASSERT_EQ(is_rtl_char(c), want.rtl) << std::hex << static_cast<std::uint32_t>(c);
    one.clear();
    utf8_append(one, c);
    ASSERT_EQ(bidi::first_strong(one), want.strong) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Bidi, FirstStrongCharacterOfLatinAndMixedLines) {
  struct Case {
    std::string_view text;
    std::optional<Dir> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"12.50\u00B0 %+-", std::nullopt},     // digits, signs and the degree sign are weak or neutral
      {"45\u00B0 x", Dir::Ltr},
      {"\u00B1 0.5 \u00B5m", Dir::Ltr},      // the micro sign is a letter
      {"3 \u00D7 4 \u00F7 2 \u00C9", Dir::Ltr},  // the signs between the letters are not
      {"12 \u05D0 b", Dir::Rtl},
      {"\u00B0\u0628", Dir::Rtl},
      {"\xFF\xFEz", Dir::Ltr},               // invalid UTF-8 is neutral
      {"\u0661\u0662", std::nullopt},         // Arabic digits are weak
  };
  for (const Case& c : cases) EXPECT_EQ(bidi::first_strong(c.text), c.want) << c.text;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
