#include "dxf/tokenizer.hpp"

#include <gtest/gtest.h>

#include "corpus.hpp"
#include "print.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "base/log.hpp"
#include "dxf/emitter.hpp"
#include "dxf/version.hpp"
#include "support/paths.hpp"

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

Tag text(std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; }

std::string bin(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

std::string le_double(double x) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &x, 8);
  return s;
}

DxfError error_of(const std::expected<std::vector<Tag>, DxfError>& r) {
  EXPECT_FALSE(r.has_value());
  return r.has_value() ? DxfError{} : r.error();
}

const std::string kMinimal = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

TEST(AsciiTokenizer, MinimalFileWithCrLfOrLf) {
  const std::vector<Tag> want = {text(0, "SECTION"), text(2, "HEADER"), text(0, "ENDSEC"), text(0, "EOF")};
  EXPECT_EQ(parse_with_limit(kMinimal, kMaxGroups), want);
  std::string lf = kMinimal;
  std::erase(lf, '\r');
  EXPECT_EQ(parse_with_limit(lf, kMaxGroups), want);
}

TEST(AsciiTokenizer, CarriageReturnOnlyIsOneBadLine) {
  std::string cr = kMinimal;
  std::erase(cr, '\n');
  const DxfError e = error_of(parse_with_limit(cr, kMaxGroups));
  const auto* bad = std::get_if<DxfError::BadCode>(&e.v);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->line, 1u);
  // The message shows the line's carriage returns escaped, never as they are.
  EXPECT_EQ(bad->text, R"(0\rSECTION\r  2\rHEADER\r  0\rENDSEC\r  0\rEOF)");
  EXPECT_EQ(e.display(), R"(line 1: bad group code `0\rSECTION\r  2\rHEADER\r  0\rENDSEC\r  0\rEOF`)");
}

TEST(AsciiTokenizer, ValuesByKind) {
  const std::string in =
      "\n  1\n  two blanks  \n 40\n 2.5 \n 40\n2,5\n 70\n7.9\n290\n2\n290\n0.0\n 10\n\n 70\nabc\n"
      "310\n 0A1b \n+10\n1.0\n 90\n99999999999\n 40\n1e999\n  1\n\\U+00E9\\U+D83D\n  1\nx\r\r\n";
  const std::vector<Tag> want = {
      text(1, "  two blanks  "),
      Tag{40, Value::make_real(2.5)},
      Tag{40, Value::make_real(0.0)},
      Tag{70, Value::make_int(7)},
      Tag{290, Value::make_bool(true)},
      Tag{290, Value::make_bool(false)},
      Tag{10, Value::make_real(0.0)},
      Tag{70, Value::make_int(0)},
      Tag{310, Value::make_binary("0A1b")},
      Tag{10, Value::make_real(1.0)},
      Tag{90, Value::make_int(99999999999)},
      Tag{40, Value::make_real(0.0)},
      text(1, "\u00E9\\U+D83D"),
      text(1, "x"),
  };
  EXPECT_EQ(parse_with_limit(in, kMaxGroups), want);
}

// Reals in the forms files write (plain decimals of every length around
// the 15 digits read without the general parser, signs, leading zeros, a
// bare point, exponents) read to the very double the standard parser gives,
// -0 included, in the tag list and through a text value's as_f64.
TEST(AsciiTokenizer, RealsReadToTheStandardParsersDouble) {
  std::vector<std::string> reals = {
      "0",      "-0",      "0.0",     "-0.0",     "3.",    "-3.",     "007.50",    "0.1",
      "0.3",    "2.675",   "1e5",     "-1.5E-3",  "1.",    "123456789012345",       "1234567890123456",
      "999999999999999",   "9999999999999999",    "0.000000000000001",  "0.0000000000000001",
      "9007199254740993",  "4503599627370497.5",  "1.7976931348623157e308", "0.1000000000000001",
      "12345678.9012345",  "12345678.90123456",   "-5000.0000000001",   "+1.25",
      // Midpoints between two doubles, and their neighbours, in 16 to 19 digits.
      "9007199254740995",  "18014398509481986",   "18014398509481990",  "2251799813685248.25",
      "2251799813685248.75", "-2251799813685248.25", "2251799813685248.2500", "2251799813685248.2501",
      "0.0000000000000000000000000001", "1234567890123456789", "9999999999999999999", "18446744073709551615",
      "1844674407370955161.5", "-4967.6316234567891",
      // Runs of eight digits on either side of the point, read eight at a time.
      "12345678", "99999999.99999999", "0.12345678", "-87654321.1", "1.00000000", "10000000.000000001"};
  std::mt19937_64 rng(40);
  for (int i = 0; i < 20000; ++i) {
    // Random digit strings of 1 to 20 digits with the point anywhere.
    const int digits = 1 + static_cast<int>(rng() % 20);
    std::string s = rng() % 2 ? "-" : "";
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    reals.push_back(std::move(s));
  }
  std::string in;
  for (const std::string& r : reals) in += " 40\n" + r + "\n";
  const auto tags = parse_with_limit(in, kMaxGroups);
  ASSERT_TRUE(tags.has_value());
  ASSERT_EQ(tags->size(), reals.size());
  for (std::size_t i = 0; i < reals.size(); ++i) {
    const std::string& r = reals[i];
    const char* first = r.data() + (r[0] == '+' ? 1 : 0);
    double want = 0;
    const auto res = std::from_chars(first, r.data() + r.size(), want, std::chars_format::general);
    ASSERT_EQ(res.ptr, r.data() + r.size()) << r;
    EXPECT_EQ(std::bit_cast<std::uint64_t>((*tags)[i].value.real()), std::bit_cast<std::uint64_t>(want)) << r;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Value::make_text(r).as_f64()), std::bit_cast<std::uint64_t>(want)) << r;
  }
}

// Reals at full precision (16 to 19 digits, the point anywhere: what most
// writers give a double) and the exact midpoints between two doubles that
// such digits can write, read to the standard parser's double, in the tag
// list and through the entity stretch reader.
TEST(AsciiTokenizer, LongRealsReadToTheStandardParsersDouble) {
  std::mt19937_64 rng(41);
  std::vector<std::string> reals;
  for (int i = 0; i < 200000; ++i) {
    const int digits = 16 + static_cast<int>(rng() % 4);
    std::string s = rng() % 2 ? "-" : "";
    const int point = static_cast<int>(rng() % digits);
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) s += '.';
      // Leading zeros now and then: fewer significant digits, small values.
      s += static_cast<char>('0' + (d < 3 && rng() % 4 == 0 ? 0 : rng() % 10));
    }
    reals.push_back(std::move(s));
  }
  // Between 2^(53-j) and 2^(54-j) doubles lie 2^(1-j) apart, so an odd
  // multiple of 2^-j there is exactly between two: 16 digits and j more
  // after the point.
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t units = ((std::uint64_t{1} << 52) + rng() % (std::uint64_t{1} << 52)) * 2 + 1;
      std::string text = std::to_string(units >> j);
      if (j > 0) {
        std::uint64_t frac = units & ((std::uint64_t{1} << j) - 1);
        for (int k = 0; k < j; ++k) frac *= 5;  // frac / 2^j = frac * 5^j / 10^j
        std::string f = std::to_string(frac);
        f.insert(0, static_cast<std::size_t>(j) - f.size(), '0');
        text += "." + f;
      }
      reals.push_back(rng() % 2 ? "-" + text : text);
    }
  }
  std::string in;
  for (const std::string& r : reals) in += " 40\n" + r + "\n";
  const auto tags = parse_with_limit(in, kMaxGroups);
  ASSERT_TRUE(tags.has_value());
  ASSERT_EQ(tags->size(), reals.size());
  std::vector<Tag> stretch;
  ASSERT_TRUE(append_plain_groups(in, 0, in.size(), stretch));
  ASSERT_EQ(stretch.size(), reals.size());
  for (std::size_t i = 0; i < reals.size(); ++i) {
    const std::string& r = reals[i];
    double want = 0;
    const auto res = std::from_chars(r.data(), r.data() + r.size(), want, std::chars_format::general);
    ASSERT_EQ(res.ptr, r.data() + r.size()) << r;
    ASSERT_EQ(std::bit_cast<std::uint64_t>((*tags)[i].value.real()), std::bit_cast<std::uint64_t>(want)) << r;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(stretch[i].value.real()), std::bit_cast<std::uint64_t>(want)) << r;
  }
}

// The entity stretch reader takes a real's line as a number up to its line
// end without looking for the end first: every form around that (blanks,
// carriage returns, exponents, a bare sign or point, a last line without its
// line feed) reads to the groups the tokenizer gives.
TEST(AsciiTokenizer, PlainGroupsReadRealsAsTheTokenizer) {
  const char* const lines[] = {"12.5",   "-12.5",  "3.",      "-0",     " 12.5", "12.5 ",   "12.5\r",   "1e5",
                               "1.5x",   "-",      ".5",      "",       "1..2",  "12-3",    "0.1\t",    "+1",
                               "12345678.123456789", "99999999999999999999", "2251799813685248.25", "7\x80"};
  for (const char* line : lines) {
    for (const char* end : {"\n", "\r\n"}) {
      for (const bool last : {false, true}) {
        if (last && *line == '\0') continue;  // no value line at all
        const std::string file = " 10\n"s + line + end + " 8\nA\n" + (last ? " 20\n"s + line : " 20\n1\n"s);
        const auto want = parse_with_limit(file, kMaxGroups);
        ASSERT_TRUE(want.has_value()) << line << ": " << want.error().display();
        std::vector<Tag> got;
        const auto stop = append_plain_groups(file, 0, file.size(), got);
        ASSERT_TRUE(stop.has_value()) << line;
        EXPECT_EQ(*stop, file.size()) << line;
        ASSERT_EQ(got.size(), want->size()) << line;
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].code, (*want)[i].code) << line;
          EXPECT_EQ(got[i].value.kind(), (*want)[i].value.kind()) << line;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].value.as_f64()),
                    std::bit_cast<std::uint64_t>((*want)[i].value.as_f64()))
              << line << " group " << i;
        }
      }
    }
  }
}

// Texts on both sides of the size held in place in a group, and texts that
// grow past it as they are decoded, come back whole from both tokenizers.
TEST(Tokenizers, TextsAroundTheInPlaceSize) {
  const std::vector<Tag> tags = {
      text(1, ""),
      text(1, "ABCDEFGHIJKLMNO"),
      text(1, "ABCDEFGHIJKLMNOP"),
      text(1, "ABCDEFGHIJKLMNOPQ"),
      text(1, "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"),       // 16 bytes
      text(1, "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9x"),      // 17 bytes
      text(3, std::string(300, 'w')),
      Tag{310, Value::make_binary("00112233445566AA")},
      Tag{310, Value::make_binary("00112233445566AABB")},
      text(0, "EOF"),
  };
  for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Escaped}) {
    EXPECT_EQ(parse_with_limit(write_ascii_as(tags, enc), kMaxGroups), tags);
    EXPECT_EQ(parse_with_limit(write_binary(tags, enc), kMaxGroups), tags);
  }
  // A code line's text before decoding: "\U+00E9" times 3 is 21 bytes, 6
  // once decoded; a 16-byte line decodes to fewer bytes still.
  const std::string escaped = "  1\n\\U+00E9\\U+00E9\\U+00E9\n  1\n0123456789\\U+00E9\n  0\nEOF\n";
  const std::vector<Tag> decoded = {text(1, "\u00E9\u00E9\u00E9"), text(1, "0123456789\u00E9"), text(0, "EOF")};
  EXPECT_EQ(parse_with_limit(escaped, kMaxGroups), decoded);
}

TEST(AsciiTokenizer, BadCodes) {
  struct Case {
    std::string in;
    std::string text;
    std::uint64_t line;
  };
  const std::string long_code = "1" + std::string(60, 'x');
  const Case cases[] = {
      {"10a\n1\n", "10a", 1},
      {"-\nx\n", "-", 1},
      {"  0\nA\n99999999999\n1\n", "99999999999", 3},
      {"\n\n  x1 \nv\n", "x1", 3},
      {long_code + "\nv\n", long_code.substr(0, 40), 1},
      {"\xC3\xA9" + std::string(50, 'z') + "\n", "\u00E9" + std::string(39, 'z'), 1},
      {"\xEF\xBB\xBF  0\nSECTION\n", "\xEF\xBB\xBF  0", 1},  // a byte-order mark is no blank
      // Control characters and invalid bytes of the file are escaped.
      {"\x1b[2J\x07\xFF" "1\nv\n", "\\x1B[2J\\x07\u00FF" "1", 1},  // a byte of the file's code page
      {std::string("1\x00\r2\nv\n", 7), "1\\x00\\r2", 1},
      {"\xE2\x80\xAE" "01\nv\n", "\\u{202E}01", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(parse_with_limit(c.in, kMaxGroups)), (DxfError{DxfError::BadCode{c.text, c.line}})) << c.in;
  }
}

TEST(AsciiTokenizer, EndsAndEmptyInputs) {
  EXPECT_EQ(error_of(parse_with_limit("  0\nSECTION\n  2\n", kMaxGroups)), DxfError{DxfError::UnexpectedEof{}});
  EXPECT_EQ(error_of(parse_with_limit("", kMaxGroups)), DxfError{DxfError::NotDxf{}});
  EXPECT_EQ(error_of(parse_with_limit("\n \n\t\n", kMaxGroups)), DxfError{DxfError::NotDxf{}});
  // No EOF group: accepted. Anything after EOF: ignored.
  EXPECT_EQ(parse_with_limit("  0\nLINE\n", kMaxGroups), std::vector<Tag>{text(0, "LINE")});
  EXPECT_EQ(parse_with_limit("  0\nEOF\ngarbage\n\xFF\xFE", kMaxGroups), std::vector<Tag>{text(0, "EOF")});
}

TEST(AsciiTokenizer, LimitIsCheckedBeforeDecoding) {
  // Eight line feeds estimate four groups.
  EXPECT_EQ(error_of(parse_with_limit(kMinimal, 3)), (DxfError{DxfError::TooLarge{4, 3}}));
  EXPECT_TRUE(parse_with_limit(kMinimal, 4).has_value());
  // Blank lines pass the estimate; the real count still stops the walk.
  EXPECT_EQ(error_of(parse_ascii_with_limit("0\na\n0\nb\n", 1)), (DxfError{DxfError::TooLarge{2, 1}}));
  // The estimate fails before any byte is decoded: a body that is not even
  // text is refused for its size, not its content.
  std::string hostile(1000, '\n');
  hostile += "\xFF\xFE\x00garbage"s;
  EXPECT_EQ(error_of(parse_with_limit(hostile, 10)), (DxfError{DxfError::TooLarge{500, 10}}));
  EXPECT_EQ(count_line_feeds(std::string(1001, '\n') + "abc\nabcdefgh"), 1002u);
  std::string mixed;
  for (int i = 0; i < 5000; ++i) mixed += (i % 3 == 0) ? "\n\n\n\n\n\n\n\n" : "ab\ncdef\x8A";
  EXPECT_EQ(count_line_feeds(mixed), static_cast<std::uint64_t>(std::count(mixed.begin(), mixed.end(), '\n')));
  // No limit at all.
  EXPECT_TRUE(parse_ascii_with_limit(kMinimal, std::numeric_limits<std::uint64_t>::max()).has_value());
}

// An unknown code page named in a file that is too large is never looked at.
TEST(AsciiTokenizer, NothingIsDecodedPastTheLimit) {
  const std::string file = "  9\n$DWGCODEPAGE\n  3\nfoo\n  1\n\xE9\n"s;
  std::vector<std::string> warnings;
  EXPECT_EQ(error_of(parse_with_limit(file, 2, warnings)), (DxfError{DxfError::TooLarge{3, 2}}));
  EXPECT_TRUE(warnings.empty());
  const auto ok = parse_with_limit(file, 3, warnings);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->back(), text(1, "\u00E9"));
  EXPECT_EQ(warnings, std::vector<std::string>{"DXF: unknown code page `foo`; reading the text as ANSI_1252"});
}

struct CapturingLogger : Logger {
  std::vector<std::string> lines;
  bool enabled(LogLevel, std::string_view) const override { return true; }
  void log(const LogRecord& r) override {
    lines.push_back(std::string(log_level_name(r.level)) + " " + std::string(r.target) + " " +
                    std::string(r.message));
  }
};

TEST(AsciiTokenizer, UnknownCodePageIsLoggedAsAWarning) {
  CapturingLogger logger;
  Logger* previous = exchange_logger_for_testing(&logger);
  const auto tags = parse_with_limit("  9\n$DWGCODEPAGE\n  3\nfoo\n  1\n\xE9\n"s, kMaxGroups);
  exchange_logger_for_testing(previous);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(logger.lines, std::vector<std::string>{
                              "WARN kavrel::dxf DXF: unknown code page `foo`; reading the text as ANSI_1252"});
}

TEST(BinaryTokenizer, CodesAndValues) {
  const std::string body = bin({0xFF, 0x00, 0x0A, 0x00}) + le_double(1.5) +  // code 255 escape: code 10
                           bin({0x10, 0x27}) + "t"s + bin({0}) +            // 10000: text
                           bin({0xFF, 0xFF}) + "neg"s + bin({0}) +          // -1: text
                           bin({0x36, 0x01, 0x03, 0x00, 0xAB, 0xFF}) +      // 310: binary chunk
                           bin({0x36, 0x01, 0x00}) +                        // empty chunk
                           bin({0x46, 0x00, 0xFE, 0xFF}) +                  // 70: int16
                           bin({0x5A, 0x00, 0x01, 0x00, 0x00, 0x80}) +      // 90: int32
                           bin({0x22, 0x01, 0x07}) +                        // 290: true
                           bin({0x00, 0x00}) + "EOF"s + bin({0}) + "junk"s;
  const std::vector<Tag> want = {
      Tag{10, Value::make_real(1.5)},
      text(10000, "t"),
      text(-1, "neg"),
      Tag{310, Value::make_binary("00ABFF")},
      Tag{310, Value::make_binary("")},
      Tag{70, Value::make_int(-2)},
      Tag{90, Value::make_int(-2147483647)},
      Tag{290, Value::make_bool(true)},
      text(0, "EOF"),
  };
  EXPECT_EQ(parse_binary_with_limit(body, kMaxGroups), want);
  EXPECT_EQ(parse_with_limit(std::string(kBinarySentinel) + body, kMaxGroups), want);
}

TEST(BinaryTokenizer, Ends) {
  const std::string one = bin({0x46, 0x00, 0x05, 0x00});
  const std::string eof = bin({0x00, 0x00}) + "EOF"s + bin({0});
  EXPECT_EQ(parse_binary_with_limit(one + eof, kMaxGroups),
            (std::vector<Tag>{Tag{70, Value::make_int(5)}, text(0, "EOF")}));
  // Data that ends right after a complete value reads without its EOF group.
  EXPECT_EQ(parse_binary_with_limit(one, kMaxGroups), (std::vector<Tag>{Tag{70, Value::make_int(5)}}));
  EXPECT_EQ(parse_binary_with_limit(one + bin({0x01, 0x00}) + "x"s + bin({0}), kMaxGroups),
            (std::vector<Tag>{Tag{70, Value::make_int(5)}, text(1, "x")}));
  struct Case {
    std::string body;
    DxfError want;
  };
  const Case cases[] = {
      {"", DxfError{DxfError::NotDxf{}}},
      {bin({0x01}), DxfError{DxfError::UnexpectedEof{}}},
      {one + bin({0x00}), DxfError{DxfError::UnexpectedEof{}}},
      {bin({0x01, 0x00}) + "no end", DxfError{DxfError::UnexpectedEof{}}},
      {bin({0x0A, 0x00, 0x01, 0x02}), DxfError{DxfError::UnexpectedEof{}}},
      {bin({0xFF, 0x00, 0x0A}), DxfError{DxfError::UnexpectedEof{}}},
      {bin({0x36, 0x01, 0x05, 0x00}), DxfError{DxfError::UnexpectedEof{}}},
      {bin({0x36, 0x01}), DxfError{DxfError::UnexpectedEof{}}},
      {one + one + one, DxfError{DxfError::TooLarge{3, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(parse_binary_with_limit(c.body, 2)), c.want);
  EXPECT_EQ(error_of(parse_with_limit(kBinarySentinel, kMaxGroups)), DxfError{DxfError::NotDxf{}});
}

// Texts are scanned a word at a time: every length around a word's size,
// with a byte outside ASCII or an escape at every place, ends where its zero
// byte is and decodes as the named code page says.
TEST(BinaryTokenizer, TextsOfEveryLengthAroundAWord) {
  const std::string head = bin({0x09, 0x00}) + "$ACADVER"s + bin({0, 0x01, 0x00}) + "AC1015"s + bin({0}) +
                           bin({0x09, 0x00}) + "$DWGCODEPAGE"s + bin({0, 0x03, 0x00}) + "ANSI_1252"s + bin({0});
  std::string body = head;
  std::vector<Tag> want = {text(9, "$ACADVER"), text(1, "AC1015"), text(9, "$DWGCODEPAGE"), text(3, "ANSI_1252")};
  const auto add = [&](const std::string& bytes, const std::string& read, int length) {
    body += bin({0x01, 0x00}) + bytes + bin({0}) + bin({0x46, 0x00, length, 0x00});
    want.push_back(text(1, read));
    want.push_back(Tag{70, Value::make_int(length)});
  };
  for (int length = 0; length <= 40; ++length) {
    const std::string plain(static_cast<std::size_t>(length), 'a');
    add(plain, plain, length);
    for (int at = 0; at < length; ++at) {
      const auto k = static_cast<std::size_t>(at);
      std::string high = plain;
      high[k] = static_cast<char>(0xE9);
      add(high, plain.substr(0, k) + "\u00E9" + plain.substr(k + 1), length);
      add(plain.substr(0, k) + "\\U+00E9" + plain.substr(k + 1), plain.substr(0, k) + "\u00E9" + plain.substr(k + 1),
          length);
    }
    // Cut before its zero byte, the text ends the data.
    EXPECT_EQ(error_of(parse_binary_with_limit(head + bin({0x01, 0x00}) + plain, kMaxGroups)),
              DxfError{DxfError::UnexpectedEof{}})
        << length;
  }
  body += bin({0x00, 0x00}) + "EOF"s + bin({0});
  want.push_back(text(0, "EOF"));
  EXPECT_EQ(parse_binary_with_limit(body, kMaxGroups), want);
}

// The sentinel is defined once, by its bytes: its readable words, the line
// end, the end-of-file mark and the zero; no source or test spells it again.
TEST(BinaryTokenizer, SentinelIsDefinedOnce) {
  ASSERT_EQ(kBinarySentinel.size(), 22u);
  EXPECT_EQ(kBinarySentinel.substr(18), bin({0x0D, 0x0A, 0x1A, 0x00}));
  EXPECT_TRUE(std::all_of(kBinarySentinel.begin(), kBinarySentinel.begin() + 18,
                          [](char c) { return c >= 0x20 && c < 0x7F; }));
  const std::string words(kBinarySentinel.substr(0, 18));
  std::vector<std::string> spelled;
  const std::filesystem::path root(KAVREL_SOURCE_DIR);
  for (const char* top : {"src", "tests", "apps", "bench"}) {
    if (!std::filesystem::is_directory(root / top)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
      std::ifstream f(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      if (ss.str().find(words) != std::string::npos) spelled.push_back(entry.path().string());
    }
  }
  EXPECT_TRUE(spelled.empty()) << ::testing::PrintToString(spelled);
}

TEST(BinaryTokenizer, TextFollowsTheHeader) {
  const std::vector<Tag> header = {
      text(9, "$ACADVER"), text(1, "AC1032"), text(9, "$DWGCODEPAGE"), text(3, "ANSI_1252"),
      text(1, "\u00E9\u0439"), text(0, "EOF"),
  };
  const auto r = parse_with_limit(write_binary(header, TextEncoding::Utf8), kMaxGroups);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->at(r->size() - 2), text(1, "\u00E9\u0439"));

  // An older file: its bytes are read in the named page.
  const std::string body = bin({0x09, 0x00}) + "$DWGCODEPAGE"s + bin({0, 0x03, 0x00}) + "ANSI_1251"s +
                           bin({0, 0x01, 0x00, 0xE9, 0, 0x00, 0x00}) + "EOF"s + bin({0});
  const auto old = parse_binary_with_limit(body, kMaxGroups);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->at(old->size() - 2), text(1, "\u0439"));
}

// The release-12 binary layout has one-byte group codes; read as two-byte
// codes its bytes once gave thousands of garbage groups.
TEST(BinaryTokenizer, RefusesTheOneByteLayout) {
  const std::string r12 = bin({0x00}) + "SECTION"s + bin({0, 0x02}) + "HEADER"s + bin({0, 0x09}) + "$ACADVER"s +
                          bin({0, 0x01}) + "AC1009"s + bin({0, 0x00}) + "ENDSEC"s + bin({0, 0x00}) + "EOF"s + bin({0});
  const auto want = DxfError{DxfError::BinaryR12{}};
  EXPECT_EQ(error_of(parse_with_limit(std::string(kBinarySentinel) + r12, kMaxGroups)), want);
  EXPECT_EQ(error_of(parse_binary_with_limit(bin({0xE7}) + "made by hand"s + bin({0}) + r12, kMaxGroups)), want);
  EXPECT_EQ(want.display(), "binary DXF of release 12 or older (one-byte group codes) is not read; save it as ASCII DXF");
  // The two-byte layout of the same start reads.
  const std::string r13 = bin({0x00, 0x00}) + "SECTION"s + bin({0, 0x00, 0x00}) + "EOF"s + bin({0});
  EXPECT_EQ(parse_binary_with_limit(r13, kMaxGroups), (std::vector<Tag>{text(0, "SECTION"), text(0, "EOF")}));
}

// Every prefix of a file, and the file with any one byte changed, either
// reads or fails with a message; nothing is read outside the input.
TEST(Tokenizers, DamagedInputFailsCleanly) {
  const std::vector<Tag> tags = {
      text(0, "SECTION"), text(2, "HEADER"), text(9, "$ACADVER"), text(1, "AC1015"),
      Tag{10, Value::make_real(1.5)}, Tag{70, Value::make_int(3)}, Tag{90, Value::make_int(-9)},
      Tag{160, Value::make_int(1)}, Tag{290, Value::make_bool(true)}, Tag{310, Value::make_binary("0102FF")},
      text(1, "\\U+00E9 \\M+18140 x"), text(0, "ENDSEC"), text(0, "EOF"),
  };
  for (const std::string& file : {write_binary(tags, TextEncoding::Escaped), write_ascii_as(tags, TextEncoding::Escaped)}) {
    for (std::size_t n = 0; n <= file.size(); ++n) {
      // A copy of exactly n bytes, so that the sanitizer sees any overread.
      const std::unique_ptr<char[]> prefix(new char[n]);
      std::memcpy(prefix.get(), file.data(), n);
      (void)parse_with_limit(std::string_view(prefix.get(), n), kMaxGroups);
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
      for (const int b : {0x00, 0x0A, 0x0D, 0xFF, 0x5C, 0x80}) {
        std::string changed = file;
        changed[i] = static_cast<char>(b);
        (void)parse_with_limit(changed, kMaxGroups);
      }
    }
  }
  const std::string body = write_binary(tags, TextEncoding::Escaped).substr(kBinarySentinel.size());
  EXPECT_EQ(error_of(parse_binary_with_limit(body.substr(0, body.size() - 1), kMaxGroups)),
            DxfError{DxfError::UnexpectedEof{}});
}

// [SECTION] Real files written by other programs

// The emitters write line breaks inside texts as blanks.
Tag without_line_breaks(Tag t) {
  if (t.value.kind() != Value::Kind::Text) return t;
  std::string s(t.value.text());
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return Tag{t.code, Value::make_text(std::move(s))};
}

TEST(Corpus, EveryFileTokenizes) {
  const auto dir = test::corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string bytes = test::read_file(entry.path());
    const bool binary = bytes.starts_with(kBinarySentinel);
    const bool r12_binary = binary && entry.path().filename().string().find("AC1009") != std::string::npos;
    std::vector<std::string> warnings;
    const auto tags = parse_with_limit(bytes, kMaxGroups, warnings);
    ++files;
    if (r12_binary) {
      // One-byte group codes: refused with a message that says so.
      ASSERT_FALSE(tags.has_value()) << entry.path();
      EXPECT_EQ(tags.error(), DxfError{DxfError::BinaryR12{}}) << entry.path();
      continue;
    }
    ASSERT_TRUE(tags.has_value()) << entry.path() << ": " << tags.error().display();
    EXPECT_TRUE(warnings.empty()) << entry.path();
    const auto secs = sections(*tags);
    EXPECT_FALSE(secs.empty()) << entry.path();
    EXPECT_EQ(tags->back(), text(0, "EOF")) << entry.path();

    // Written back in the same form, the file tokenizes to the same tags.
    // Text is UTF-8 from 2007 on, escaped before (as the writer does it).
    TextEncoding enc = TextEncoding::Escaped;
    for (std::size_t i = 0; i + 1 < tags->size(); ++i) {
      if ((*tags)[i] == text(9, "$ACADVER")) {
        const auto v = version::for_acadver((*tags)[i + 1].str());
        if (v && *v >= Version::R2007) enc = TextEncoding::Utf8;
      }
    }
    const std::string again = binary ? write_binary(*tags, enc) : write_ascii_as(*tags, enc);
    const auto reread = parse_with_limit(again, kMaxGroups);
    ASSERT_TRUE(reread.has_value()) << entry.path();
    if (!binary) {
      // ASCII text loses only trailing carriage returns and line breaks.
      EXPECT_EQ(reread->size(), tags->size()) << entry.path();
    } else {
      ASSERT_EQ(reread->size(), tags->size()) << entry.path();
      for (std::size_t i = 0; i < tags->size(); ++i) {
        ASSERT_EQ((*reread)[i], without_line_breaks((*tags)[i])) << entry.path() << " tag " << i;
      }
    }
  }
  EXPECT_GT(files, 40);
}

TEST(Corpus, BinaryAndAsciiSavesAgree) {
  const auto dir = test::corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  for (const char* v : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
    const std::string stem = std::string("a-sample_") + v;
    const auto ascii = parse_with_limit(test::read_file(dir / (stem + "_ascii.dxf")), kMaxGroups);
    const auto binary = parse_with_limit(test::read_file(dir / (stem + "_binary.dxf")), kMaxGroups);
    ASSERT_TRUE(ascii.has_value() && binary.has_value()) << v;
    EXPECT_EQ(sections(*ascii).size(), sections(*binary).size()) << v;
    // (The binary saves hold a few more DICTIONARYVAR records than the
    // ASCII ones, so records are not compared.)
    EXPECT_EQ(ascii->back(), binary->back()) << v;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
