/*
 * Checks the text side of constraints: choosing a free name for a new dimension, printing a value
 * and listing constraint ids. The functions take plain containers and numbers, so no drawing is
 * built and the tests share no state.
 */
#include "constraints/names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavrel::constraints {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Names, NextNameSkipsParameterAndConstraintNames) {
  const std::vector<std::string> params{"d1"};
  // Names are compared with case: d1 and d2 are taken, but D3 does not block d3.
  const std::vector<std::string> cons{"d2", "D3"};
  EXPECT_EQ(next_name(params, cons, NameKind::Distance), "d3");
  EXPECT_EQ(next_name({}, {}, NameKind::Angular), "ang1");
  EXPECT_EQ(next_name({}, {}, NameKind::Radius), "rad1");
  EXPECT_EQ(next_name({}, {}, NameKind::Diameter), "dia1");
  EXPECT_EQ(next_name({}, {}, NameKind::Other), "d1");
}

TEST(Names, NextNameFallsBackWhenEveryNumberIsTaken) {
  std::vector<std::string> taken;
  for (int i = 1; i <= 100000; ++i) taken.push_back("rad" + std::to_string(i));
  EXPECT_EQ(next_name({}, taken, NameKind::Radius), "rad_x");
  // With the last number free again, rad100000 is still tried before the rad_x fallback.
  taken.pop_back();
  EXPECT_EQ(next_name(taken, {}, NameKind::Radius), "rad100000");
}

// Values round to six decimals and drop trailing zeros, and a tiny negative must not come out as
// -0.
TEST(Names, FormatValue) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {2.5, "2.5"},         {10.0, "10"},         {0.0000004, "0"},      {-0.0000004, "0"},
      {1.0 / 3.0, "0.333333"}, {12.3400001, "12.34"}, {-3.0, "-3"},         {0.0, "0"},
      {-0.0, "0"},          {100.0, "100"},
      {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_value(c.in), c.want) << c.in;
}

TEST(Names, IdsText) {
  const std::vector<std::uint32_t> two{4, 7};
  EXPECT_EQ(ids_text(two), "#4, #7");
  const std::vector<std::uint32_t> one{4294967295u};
  EXPECT_EQ(ids_text(one), "#4294967295");
  EXPECT_EQ(ids_text({}), "existing constraints");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints
