// The record cursor finds the first group of a code the same way in short
// records (searched) and long ones (indexed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/dxf_read/cursor.hpp"
#include "dxf_test_util.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

TEST(Cursor, FirstGroupOfACodeInShortAndLongRecords) {
  for (const int filler : {3, 500}) {
    std::vector<Tag> tags = {S(-5, "neg"), S(2, "name"), R(40, 1.5)};
    for (int k = 0; k < filler; ++k) tags.push_back(R(10, k));
    tags.push_back(R(40, 9.0));
    tags.push_back(S(1071, "last std"));
    tags.push_back(S(1072, "beyond"));
    tags.push_back(S(2, "second"));
    tags.push_back(I(1070, 7));
    const T r(tags);
    SCOPED_TRACE(filler);
    EXPECT_EQ(r.str(2), "name");
    EXPECT_EQ(r.f64(40), 1.5);
    EXPECT_EQ(r.f64(10, -1), 0.0);
    EXPECT_EQ(r.i64(1070), 7);
    EXPECT_EQ(r.str(1071), "last std");
    EXPECT_EQ(r.str(1072), "beyond");
    EXPECT_EQ(r.str(-5), "neg");
    EXPECT_EQ(r.first(41), nullptr);
    EXPECT_EQ(r.first(-1), nullptr);
    EXPECT_EQ(r.first(5000), nullptr);
    EXPECT_EQ(r.all_f(40), (std::vector<double>{1.5, 9.0}));
  }
}

// A short record asked again and again answers from the codes it holds
// (absent ones without a walk): every code, present or not, gives the group
// a walk from the start finds.
TEST(Cursor, ManyLookupsInAShortRecordAnswerAsAWalk) {
  const std::vector<Tag> tags = {S(0, "TEXT"), S(5, "1F"),  S(-3, "x"),  R(10, 1),  R(20, 2),   R(30, 0),
                                 R(40, 2.5),   S(1, "a"),   R(50, 90),   S(7, "S"), I(72, 1),   R(11, 3),
                                 R(21, 4),     I(1071, 9),  R(10, 8),    I(-2, 4),  R(230, -1), S(1, "b")};
  const auto walk = [&](std::int32_t code) -> const Tag* {
    for (const Tag& t : tags) {
      if (t.code == code) return &t;
    }
    return nullptr;
  };
  const T r(tags);
  for (int round = 0; round < 2; ++round) {
    for (std::int32_t code = -20; code <= 1200; ++code) ASSERT_EQ(r.first(code), walk(code)) << code;
  }
  EXPECT_EQ(r.str(1), "a");
  EXPECT_EQ(r.p(10), (geom::Vec3{1, 2, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
