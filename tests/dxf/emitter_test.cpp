/*
 * Checks how tags are turned into the two DXF forms, text and binary. Real numbers come first:
 * format_real is compared with fixed tables and then, over many generated doubles, with a plain
 * std::to_chars version. Single tags then go through write_ascii_as and write_binary and are
 * compared byte for byte, with small helpers building the tags and the expected bytes. At the end
 * a list of tags is written in both forms and read back by the tokenizer, which ties writer and
 * reader together.
 */
#include "dxf/emitter.hpp"

#include <gtest/gtest.h>

#include "print.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dxf/tokenizer.hpp"

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

Tag text(std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; }

// Cuts off the sentinel by length alone, without looking at it; BinaryRows is the test that checks
// its content.
std::string body(const std::string& binary) { return binary.substr(kBinarySentinel.size()); }

// Takes ints so that values such as 0xFF can stand in the braces, where a list of char would
// reject them as narrowing. Zero bytes are kept, as the string is built by push_back.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// Copies the double as it lies in memory: on a little-endian host 1.5 is six zero bytes, then F8
// 3F.
std::string le_double(double x) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &x, 8);
  return s;
}

TEST(Emitter, FormatReal) {
  struct Case {
    double x;
    const char* want;
  };
  // Reals are written without an exponent, in the fewest digits that read back as the same double,
  // and with at least one decimal. Negative zero keeps its sign, while NaN and the infinities,
  // which have no digits to write, become "0.0".
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5e-7, "0.00000015"},
      {1e21, "1000000000000000000000.0"},
      {-2.25, "-2.25"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0"},
      {std::numeric_limits<double>::infinity(), "0.0"},
      {-std::numeric_limits<double>::infinity(), "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_real(c.x), c.want);
}

// A real's text as the general algorithm writes it: std::to_chars's
// shortest fixed text, with ".0" after a whole number.
std::string general(double x) {
  // Fixed notation can be long: 5e-324 takes 326 characters, "0." with 323 zeros and a 5. The
  // buffer has to hold that, since res.ec is not looked at.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  // std::to_chars writes no terminating NUL, so res.ptr marks the end of the text.
  std::string s(buf, res.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// Values with a few decimals take a shorter way to their text: it must be
// the text the general algorithm gives, for every number of decimals, sign
// and size, and for the neighbours of such values, which have no short text.
TEST(Emitter, ShortRealsAsTheGeneralAlgorithmWritesThem) {
  std::vector<double> xs = {0.1,  0.2,     0.3,  0.7,   1e-7, 1.5e-7,    9.9999999, 9.99999995, 0.05, 0.25,
                            0.125, 1.0e7,  1e8,  112589990.6842624, 112589990.68426241, 112589990.7, 123456.7654321,
                            -0.0, 2.5e-8, 5e-324, 4503599627370496.0, 0.3 - 0.1,
                            // Around the sizes where every double is whole.
                            4503599627370495.5, -4503599627370495.5, 9007199254740993.0, 0x1p63, -0x1p63,
                            0x1p64, 1e300, -1e300, 2147483647.5};
  // The constant seed repeats the same generator output on each run, so a failing value can be met
  // again.
  std::mt19937_64 rng(11);
  for (int digits = 0; digits <= 9; ++digits) {
    for (const double scale : {1.0, 1e3, 1e6, 1e9, 1e12}) {
      std::uniform_int_distribution<std::int64_t> whole(-static_cast<std::int64_t>(scale), static_cast<std::int64_t>(scale));
      for (int i = 0; i < 2000; ++i) {
        // Cuts the fraction to at most the wanted number of digits: -12 with 4567891234 and three
        // digits gives "-12.456". With none the text ends in the point, "-12.", which from_chars
        // accepts.
        const std::string text = std::to_string(whole(rng)) + "." + std::to_string(rng() % 10000000000ull).substr(0, digits);
        double x = 0;
        std::from_chars(text.data(), text.data() + text.size(), x);
        xs.push_back(x);
        // One step away from a short decimal the text usually needs up to 17 digits. A shortcut
        // that rounded too freely would print the short neighbour instead, and the value would not
        // read back the same.
        xs.push_back(std::nextafter(x, 1e300));
        xs.push_back(std::nextafter(x, -1e300));
      }
    }
  }
  std::uniform_real_distribution<double> any(-1e9, 1e9);
  for (int i = 0; i < 20000; ++i) xs.push_back(any(rng));
  // ASSERT stops at the first mismatch instead of reporting thousands, and hexfloat shows the
  // exact double, which a rounded decimal would hide.
  for (const double x : xs) ASSERT_EQ(format_real(x), general(x)) << std::hexfloat << x;
}

// Values that need most of their digits take a way of their own too: the
// text must be the general algorithm's for doubles of every binade of the
// sizes it covers and either side of them, at powers of two (whose lower
// neighbour is nearer), and next to short decimals and halfway cases.
TEST(Emitter, FullRealsAsTheGeneralAlgorithmWritesThem) {
  std::vector<double> xs = {1e-4, std::nextafter(1e-4, 0.0), 1e-3, 0.01, 0.1, std::nextafter(0.1, 0.0),
                            0.5000000000000001, 0.9999999999999999, 9.999999999999998, 0x1p52 - 0.5,
                            0x1p51 + 0.25, 5e-5, 97.26580838863738, -50679.627920839266};
  std::mt19937_64 rng(138);
  for (int binade = -16; binade <= 53; ++binade) {
    const double base = std::ldexp(1.0, binade);
    for (const double b : {base, -base}) {
      xs.push_back(b);
      xs.push_back(std::nextafter(b, 0.0));
      // Aiming at 2 * b leads away from zero for both signs; a fixed target such as 1e300 would
      // move negative values toward it.
      xs.push_back(std::nextafter(b, 2 * b));
      xs.push_back(std::nextafter(std::nextafter(b, 2 * b), 2 * b));
    }
    for (int i = 0; i < 4000; ++i) {
      // The shift leaves 52 random bits, the width of a double's fraction, so the sum is exact and
      // lies in [1, 2). ldexp then moves it into the wanted binade without rounding.
      const double x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, binade);
      xs.push_back(rng() & 1 ? x : -x);
    }
  }
  // Short decimals at many scales and their neighbours, with the halves of
  // the last digit that lie exactly between two.
  for (int i = 0; i < 20000; ++i) {
    // Up to eight digits with the point moved by 1 to 12 places: 12345678 with a remainder of 2 is
    // scaled by 10^-3 to about 12345.678.
    const double x = static_cast<double>(rng() % 100000000) * std::pow(10.0, -static_cast<int>(rng() % 12) - 1);
    for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300), x + 0.5, x / 1024}) xs.push_back(y);
  }
  for (const double x : xs) ASSERT_EQ(format_real(x), general(x)) << std::hexfloat << x;
}

TEST(Emitter, AsciiRows) {
  struct Case {
    Tag tag;
    TextEncoding enc;
    std::string want;
  };
  // The group code is padded on the left to three characters, sign included, and longer codes are
  // written whole. CR and LF each become one space, so "\r\n" inside a text gives two; a raw break
  // would be read as the end of the value and shift the pairs after it.
  const Case cases[] = {
      {text(0, "SECTION"), TextEncoding::Utf8, "  0\r\nSECTION\r\n"},
      {text(1000, "x"), TextEncoding::Utf8, "1000\r\nx\r\n"},
      {text(-1, "x"), TextEncoding::Utf8, " -1\r\nx\r\n"},
      {text(-100, "x"), TextEncoding::Utf8, "-100\r\nx\r\n"},
      {Tag{40, Value::make_real(2.0)}, TextEncoding::Utf8, " 40\r\n2.0\r\n"},
      {Tag{70, Value::make_int(70)}, TextEncoding::Utf8, " 70\r\n70\r\n"},
      {Tag{70, Value::make_int(-3)}, TextEncoding::Utf8, " 70\r\n-3\r\n"},
      {Tag{290, Value::make_bool(true)}, TextEncoding::Utf8, "290\r\n1\r\n"},
      {Tag{290, Value::make_bool(false)}, TextEncoding::Utf8, "290\r\n0\r\n"},
      {Tag{310, Value::make_binary("0a1B")}, TextEncoding::Utf8, "310\r\n0a1B\r\n"},
      {text(1, "\u00C4"), TextEncoding::Escaped, "  1\r\n\\U+00C4\r\n"},
      {text(1, "\u00C4"), TextEncoding::Utf8, "  1\r\n\xC3\x84\r\n"},
      {text(1, "a\r\nb\nc"), TextEncoding::Utf8, "  1\r\na  b c\r\n"},
      {text(1, "a\nb"), TextEncoding::Escaped, "  1\r\na b\r\n"},
      {text(1, "\U0001F600"), TextEncoding::Escaped, "  1\r\n\\U+D83D\\U+DE00\r\n"},
      // A value is written by its own variant, whatever its code's kind.
      {text(40, "abc"), TextEncoding::Utf8, " 40\r\nabc\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_ascii_as(std::span(&c.tag, 1), c.enc), c.want) << c.tag.code;
  }
}

// A line break (and in binary files a NUL) in a text is found wherever it
// stands: the text is looked at eight bytes at a time, then its last bytes.
TEST(Emitter, LineBreaksAnywhereInText) {
  // Lengths 1 to 24 cover up to three full blocks of eight and each possible remainder, with the
  // odd character at each position in turn.
  for (std::size_t size = 1; size <= 24; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const char odd : {'\n', '\r', '\0'}) {
        std::string s(size, 'a');
        for (std::size_t i = 0; i < size; i += 3) s[i] = '\xC3';  // bytes above 0x7F beside it
        // Set after the high bytes, so that it wins when both fall on the same position.
        s[at] = odd;
        std::string want_ascii = s;
        std::string want_binary;
        // In the text form a NUL stays, but in the binary form it ends the string and has to be
        // dropped. For C3, NUL, "a" the text row keeps three bytes and the binary row keeps C3 and
        // "a" before its own terminator.
        for (char& c : want_ascii) {
          if (c == '\n' || c == '\r') c = ' ';
          if (c != '\0') want_binary.push_back(c);
        }
        const Tag t = text(1, s);
        EXPECT_EQ(write_ascii_as(std::span(&t, 1), TextEncoding::Utf8), "  1\r\n" + want_ascii + "\r\n")
            << size << " " << at << " " << int(odd);
        EXPECT_EQ(body(write_binary(std::span(&t, 1), TextEncoding::Utf8)), bytes({1, 0}) + want_binary + '\0')
            << size << " " << at << " " << int(odd);
      }
    }
  }
}

TEST(Emitter, BinaryRows) {
  struct Case {
    Tag tag;
    std::string want;
  };
  // The code is written first, as two little-endian bytes, and decides the form of the value,
  // converting if the variant differs. Integers are clamped and not wrapped: 70000 under code 70
  // becomes 32767, FF 7F. Text under a real code is parsed, with 0.0 if that fails. In hex data
  // other characters are skipped and an odd last digit is dropped, so "a-b c" leaves the one byte
  // AB. A code that does not fit in 16 bits writes nothing at all.
  const Case cases[] = {
      {Tag{10, Value::make_real(1.5)}, bytes({0x0A, 0x00}) + le_double(1.5)},
      {Tag{70, Value::make_int(70000)}, bytes({0x46, 0x00, 0xFF, 0x7F})},
      {Tag{70, Value::make_int(-70000)}, bytes({0x46, 0x00, 0x00, 0x80})},
      {Tag{290, Value::make_int(5)}, bytes({0x22, 0x01, 0x01})},
      {Tag{290, Value::make_bool(false)}, bytes({0x22, 0x01, 0x00})},
      {Tag{90, Value::make_int(std::int64_t{1} << 40)}, bytes({0x5A, 0x00, 0xFF, 0xFF, 0xFF, 0x7F})},
      {Tag{160, Value::make_int(-2)}, bytes({0xA0, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {text(1, "a\0b"s), bytes({0x01, 0x00}) + "ab"s + bytes({0})},
      {Tag{1, Value::make_real(2.5)}, bytes({0x01, 0x00}) + "2.5"s + bytes({0})},
      {Tag{1, Value::make_int(-4)}, bytes({0x01, 0x00}) + "-4"s + bytes({0})},
      {text(10, "2.5"), bytes({0x0A, 0x00}) + le_double(2.5)},
      {text(10, "nope"), bytes({0x0A, 0x00}) + le_double(0.0)},
      {Tag{10, Value::make_real(std::numeric_limits<double>::infinity())}, bytes({0x0A, 0x00}) + le_double(0.0)},
      {Tag{310, Value::make_binary("ABC")}, bytes({0x36, 0x01, 0x01, 0xAB})},
      {Tag{310, Value::make_binary("a-b c")}, bytes({0x36, 0x01, 0x01, 0xAB})},
      {Tag{310, Value::make_binary("")}, bytes({0x36, 0x01, 0x00})},
      {Tag{70000, Value::make_int(1)}, ""},
      {Tag{-40000, Value::make_int(1)}, ""},
      {text(-1, "x"), bytes({0xFF, 0xFF}) + "x"s + bytes({0})},
  };
  for (const Case& c : cases) {
    const std::string out = write_binary(std::span(&c.tag, 1), TextEncoding::Utf8);
    ASSERT_TRUE(out.starts_with(kBinarySentinel));
    EXPECT_EQ(body(out), c.want) << c.tag.code;
  }
  EXPECT_EQ(write_binary({}, TextEncoding::Utf8), std::string(kBinarySentinel));
}

TEST(Emitter, BinaryTextEscapesBelow2007) {
  const Tag t = text(1, "\u00E9\nx");
  EXPECT_EQ(body(write_binary(std::span(&t, 1), TextEncoding::Escaped)),
            bytes({0x01, 0x00}) + "\\U+00E9 x"s + bytes({0}));
  EXPECT_EQ(body(write_binary(std::span(&t, 1), TextEncoding::Utf8)),
            bytes({0x01, 0x00}) + "\u00E9 x"s + bytes({0}));
}

TEST(Emitter, BinaryChunksLongData) {
  std::string hex;
  for (int i = 0; i < 300; ++i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The high digit wraps at 256 like the byte itself: 299 is 0x12B and gives "2B".
    hex.push_back(kHex[(i >> 4) & 0xF]);
    hex.push_back(kHex[i & 0xF]);
  }
  const Tag t{310, Value::make_binary(hex)};
  const std::string out = body(write_binary(std::span(&t, 1), TextEncoding::Utf8));
  // The length is one byte, so 300 bytes are split into 255 and 45, each chunk with its own
  // two-byte code and length. The second chunk's header thus starts at 3 + 255 = 258 and its data
  // at 261.
  ASSERT_EQ(out.size(), 2 + 1 + 255 + 2 + 1 + 45u);
  EXPECT_EQ(out.substr(0, 3), bytes({0x36, 0x01, 0xFF}));
  EXPECT_EQ(out.substr(258, 3), bytes({0x36, 0x01, 45}));
  EXPECT_EQ(static_cast<unsigned char>(out[3]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(out[257]), 254);
  EXPECT_EQ(static_cast<unsigned char>(out[261]), 255 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(out.back()), 299 & 0xFF);
}

std::vector<Tag> sample_tags() {
  return {
      text(0, "SECTION"),
      text(2, "ENTITIES"),
      text(0, "TEXT"),
      text(5, "1A"),
      text(8, "Layer \u00E9"),
      Tag{10, Value::make_real(0.1)},
      Tag{20, Value::make_real(-1e-300)},
      Tag{40, Value::make_real(12345678.875)},
      Tag{62, Value::make_int(-7)},
      Tag{90, Value::make_int(2147483647)},
      Tag{160, Value::make_int(-9000000000)},
      Tag{290, Value::make_bool(true)},
      Tag{310, Value::make_binary("00ABFF")},
      text(1, "  spaced  "),
      text(1, "\u65E5\u672C \U0001F600"),
      text(999, ""),
      text(1071, "x"),  // kept as text though the code is an integer code: not read back alike
      text(0, "ENDSEC"),
      text(0, "EOF"),
  };
}

TEST(Emitter, RoundTripThroughTheTokenizers) {
  std::vector<Tag> tags = sample_tags();
  // Removed by position, so a tag added before it in sample_tags means changing this index too.
  tags.erase(tags.begin() + 16);  // the mismatched 1071 text
  for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Escaped}) {
    const auto ascii = parse_with_limit(write_ascii_as(tags, enc), kMaxGroups);
    ASSERT_TRUE(ascii.has_value()) << ascii.error().display();
    // Holds for the escaped form as well, because the reader turns the escapes back into
    // characters, joining the surrogate pair of U+1F600.
    EXPECT_EQ(*ascii, tags);
    const auto binary = parse_with_limit(write_binary(tags, enc), kMaxGroups);
    ASSERT_TRUE(binary.has_value()) << binary.error().display();
    EXPECT_EQ(*binary, tags);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
