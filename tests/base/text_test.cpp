#include "base/ascii.hpp"
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Ascii, CaseInsensitiveCompareIgnoresOnlyAsciiLetters) {
  EXPECT_TRUE(ascii_iequals("Layer-0", "LAYER-0"));
  EXPECT_FALSE(ascii_iequals("Ä", "ä"));  // non-ASCII letters stay distinct
  EXPECT_FALSE(ascii_iequals("ab", "abc"));
  EXPECT_EQ(ascii_icompare("abc", "ABD"), -1);
  EXPECT_EQ(ascii_icompare("B", "a"), 1);
  EXPECT_EQ(ascii_icompare("ab", "AB"), 0);
  EXPECT_EQ(ascii_icompare("ab", "abc"), -1);
  EXPECT_EQ(ascii_ihash("Center"), ascii_ihash("CENTER"));
  std::unordered_set<std::string, AsciiIHash, AsciiIEqual> names{"Continuous"};
  EXPECT_TRUE(names.contains("CONTINUOUS"));
}

TEST(Utf8, LossyRepairReplacesEachMaximalSubpart) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                           // truncated 3-byte form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three subparts
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.want);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.want);
  }
}

TEST(Utf8, AppendAndLength) {
  std::string s;
  utf8_append(s, U'\U0001F600');
  utf8_append(s, 0xD800);  // a lone surrogate cannot be encoded
  EXPECT_EQ(s, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(utf8_length(s), 2u);
}

// An excerpt of outside bytes for a message: printable text as it is,
// controls, direction marks and invalid bytes escaped, at most the given
// number of characters.
TEST(Utf8, PrintableExcerpt) {
  const struct {
    std::string in;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"plain text \u00E9\u4E2D", 40, "plain text \u00E9\u4E2D"},
      {"a\nb\rc\td", 40, "a\\nb\\rc\\td"},
      {std::string("\x00\x1b[31m\x7f", 7), 40, "\\x00\\x1B[31m\\x7F"},
      {"\xC2\x85|\xE2\x80\xAE|\xE2\x81\xA6", 40, "\\u{0085}|\\u{202E}|\\u{2066}"},
      {"\xFF\xC3(\xE2\x82", 40, "\\xFF\\xC3(\\xE2\\x82"},
      {"abcdef", 3, "abc"},
      {"\u00E9\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9"},
      {"\x01\x02\x03\x04", 2, "\\x01\\x02"},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_excerpt(c.in, c.max), c.want) << c.in;
  EXPECT_EQ(printable_excerpt(std::string(100'000, 'x'), 40).size(), 40u);
}

TEST(Utf8, TrimUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space("  a b\t\n"), "a b");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xC2\xA0"), "x");  // U+3000, U+00A0
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not White_Space
  EXPECT_EQ(trim_white_space(" \xC2\x85 "), "");
  EXPECT_EQ(trim_white_space_start(" x "), "x ");
  EXPECT_EQ(trim_white_space_end(" x \xE2\x80\xA8"), " x");
  EXPECT_EQ(trim_white_space("\xFF "), "\xFF");  // invalid bytes are not trimmed
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel

#include "base/unicode.hpp"

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Unicode, LowercaseIsFullAndLocaleFree) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"ABC", "abc"},
      {"\xC4\xB0", "i\xCC\x87"},                    // İ expands to i + combining dot
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},    // ΟΣ: final sigma
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},    // ΣΟ: medial sigma
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD1\x80\xD0\xB8"},
      {"a\xFF", "a\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lowercase(c.in), c.want) << c.in;
}

TEST(Unicode, Alphanumeric) {
  EXPECT_TRUE(is_alphanumeric(U'a'));
  EXPECT_TRUE(is_alphanumeric(U'7'));
  EXPECT_TRUE(is_alphanumeric(U'\u00BD'));  // ½ is a number (No)
  EXPECT_TRUE(is_alphanumeric(U'\u4E2D'));
  EXPECT_FALSE(is_alphanumeric(U'-'));
  EXPECT_FALSE(is_alphanumeric(U' '));
  EXPECT_FALSE(is_alphanumeric(U'\u2028'));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
