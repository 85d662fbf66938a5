/*
 * Checks conversions to integers that clamp to the target type's range where a plain cast from
 * floating point would be undefined. Values beyond a bound give that bound and NaN gives 0. The
 * cast drops the fraction, the rounding variant rounds first, and the addition clamps at the top.
 */
#include "base/saturate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Saturate, SignedBoundsAndSpecialValues) {
  struct Case {
    double in;
    std::int32_t want;
  } cases[] = {
      {0.0, 0},          {-0.0, 0},          {2.9, 2},
      {-2.9, -2},        {kNaN, 0},          {kInf, INT32_MAX},
      {-kInf, INT32_MIN}, {2147483647.0, INT32_MAX}, {2147483648.0, INT32_MAX},
      {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e300, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::int32_t>(c.in), c.want) << c.in;
}

TEST(Saturate, SixtyFourBitEdges) {
  // 2^63 is not representable as int64: it must saturate, not wrap.
  EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(saturating_cast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
  // This is 2^63 - 1024, the largest double below 2^63, so it must pass through unclamped.
  EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854774784.0), 9223372036854774784LL);
  EXPECT_EQ(saturating_cast<std::uint64_t>(18446744073709551616.0), UINT64_MAX);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-0.5), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(kNaN), 0u);
  // 255.9 exceeds 255 but truncates into range; 256.0 is the first value that needs the clamp.
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.9), 255);
  EXPECT_EQ(saturating_cast<std::uint8_t>(256.0), 255);
  EXPECT_EQ(saturating_cast<std::int8_t>(-200.0f), -128);
}

TEST(Saturate, RoundHalfAwayFromZero) {
  EXPECT_EQ(saturating_round<int>(2.5), 3);
  EXPECT_EQ(saturating_round<int>(-2.5), -3);
  EXPECT_EQ(saturating_round<int>(kNaN), 0);
  EXPECT_EQ(saturating_round<std::uint16_t>(70000.2), 65535);
}

// Plain 32-bit addition would wrap 4294967290 + 10 around to 4.
TEST(Saturate, AddStopsAtMaximum) {
  EXPECT_EQ(saturating_add<std::uint32_t>(4294967290u, 10u), 4294967295u);
  EXPECT_EQ(saturating_add<std::uint32_t>(1u, 2u), 3u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
