/*
 * Checks the conversions between numbers and text in both directions. Most tests walk a table of
 * inputs and expected results, while the fixed-precision form is also compared with the C library
 * over generated values. Formatting and parsing meet in the round trip, where parsing the shortest
 * text must give back the same double. The parsers report bad input as an empty optional, so
 * results are dereferenced only for texts that must parse.
 */
#include "base/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Shortest means just enough digits to get the same double back: 0.1 needs one, while 0.1 + 0.2 is
// a different double from 0.3 and needs seventeen. Very large and very small values are written
// out in full instead of using an exponent.
TEST(Number, ShortestRoundTripWithoutExponent) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {2.0, "2"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-12.5, "-12.5"},
      {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
      {123456.789, "123456.789"},
      {5e-324, "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000005"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_real(c.in), c.want);
    // NaN compares unequal even to itself, so it could not pass the equality check below.
    if (std::isfinite(c.in)) {
      EXPECT_EQ(*parse_real(fmt_real(c.in)), c.in);
    }
  }
  // The float must keep its own shortest digits; widened to double first, it would print as
  // 0.10000000149011612.
  EXPECT_EQ(fmt_real(0.1f), "0.1");
}

// This form always shows a point or an exponent in these cases, so 2.0 does not read as an
// integer. 1e15 is still written out and 1e16 is not; on the small side 0.0001 stays plain and
// 1.5e-7 does not.
TEST(Number, DebugForm) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {2.0, "2.0"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {0.5, "0.5"}, {1e16, "1e16"},
      {1e15, "1000000000000000.0"}, {1.5e-7, "1.5e-7"}, {0.0001, "0.0001"}, {-2.5e300, "-2.5e300"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_real_debug(c.in), c.want) << c.want;
}

TEST(Number, FixedPrecisionRoundsExactValueTiesToEven) {
  struct Case {
    double in;
    int prec;
    const char* want;
  } cases[] = {
      {12.345, 2, "12.35"},  // 12.345 is stored slightly above the tie
      {0.125, 2, "0.12"},    // exact tie: to even
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.0, 2, "-0.00"},
      {1.0, 4, "1.0000"},
      {1e20, 1, "100000000000000000000.0"},
      {kInf, 3, "inf"},
      {std::nan(""), 3, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_fixed(c.in, c.prec), c.want);
}

// The fixed form is printf's "%.*f" in the C locale, character for
// character: ties, halves just above and below, subnormals, the largest
// double, powers of ten and random bit patterns, at every precision.
TEST(Number, FixedPrecisionIsTheCLibrarysText) {
  std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,     2.5,     -2.5,   0.125,   0.375,
                                1e-7,    9.995,   0.05,    1e15,    1e22,    1e23,   5e-324,  2.2250738585072014e-308,
                                1.7976931348623157e308, -1.7976931348623157e308, 123456.789, 0.1, 0.7};
  for (int e = -30; e <= 30; ++e) values.push_back(std::pow(10.0, e));
  // A fixed seed makes each run test the same values. It must not be zero, because the shifts and
  // xors would then yield zero forever.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 4000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double v = 0;
    std::uint64_t bits = state;
    // Even rounds keep the random sign and fraction but replace the exponent, giving magnitudes
    // from 2^-30 to just under 2^29. Odd rounds keep the random exponent, which usually lies far
    // outside that range.
    if (i % 2 == 0) bits = (bits & 0x800fffffffffffffull) | (static_cast<std::uint64_t>(1023 + (i % 60) - 30) << 52);
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  // The longest text is a sign, 309 integer digits, a point and 60 decimals, 371 characters in
  // all, so 400 leaves room for the terminator.
  std::vector<char> want(400);
  for (const double v : values) {
    // Steps through 0 to 12 one by one, then 28, 44 and 60.
    for (int prec = 0; prec <= 60; prec += (prec < 12 ? 1 : 16)) {
      const int n = std::snprintf(want.data(), want.size(), "%.*f", prec, v);
      ASSERT_GT(n, 0);
      ASSERT_LT(static_cast<std::size_t>(n), want.size());
      ASSERT_EQ(fmt_fixed(v, prec), std::string(want.data(), static_cast<std::size_t>(n))) << v << " " << prec;
    }
  }
}

// Too large an exponent gives infinity and too small a one gives zero; neither is a failure. The
// whole text must be used up, so a space on either side is rejected.
TEST(Number, ParseReal) {
  struct Case {
    const char* in;
    std::optional<double> want;
  } cases[] = {
      {"1.5", 1.5},       {"+1.5", 1.5},     {"-1.5", -1.5},    {".5", 0.5},
      {"5.", 5.0},        {"1e3", 1000.0},   {"1E+3", 1000.0},  {"+0", 0.0},
      {"1e400", kInf},    {"-1e400", -kInf}, {"1e-400", 0.0},   {"0.000e999", 0.0},
      {"inf", kInf},      {"-Infinity", -kInf},
      {"", std::nullopt}, {"+", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt},
      {"1e", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
      {"nan(1)", std::nullopt}, {"1,5", std::nullopt}, {"++1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_real(c.in), c.want) << '"' << c.in << '"';
  }
  EXPECT_TRUE(std::isnan(*parse_real("NaN")));
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(*parse_real("-0")));
}

// Out-of-range values fail instead of wrapping or clamping: 65535 fits 16 bits, 65536 does not.
// The lowest int64 is a case of its own, as its digits without the minus exceed the positive
// range.
TEST(Number, ParseInt) {
  EXPECT_EQ(parse_int<std::uint16_t>("+08080"), 8080);
  EXPECT_EQ(parse_int<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(parse_int<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(parse_int<std::uint16_t>("-1"), std::nullopt);
  EXPECT_EQ(parse_int<std::uint16_t>("+"), std::nullopt);
  EXPECT_EQ(parse_int<std::uint16_t>(""), std::nullopt);
  EXPECT_EQ(parse_int<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_int<std::int64_t>("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_int<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_int<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_int<int>("12a"), std::nullopt);
  EXPECT_EQ(parse_int<int>(" 12"), std::nullopt);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
