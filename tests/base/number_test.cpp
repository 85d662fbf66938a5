#include "base/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();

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
    if (std::isfinite(c.in)) {
      EXPECT_EQ(*parse_real(fmt_real(c.in)), c.in);
    }
  }
  EXPECT_EQ(fmt_real(0.1f), "0.1");
}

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
  EXPECT_TRUE(std::signbit(*parse_real("-0")));
}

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
