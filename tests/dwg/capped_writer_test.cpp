// The capped sink of converted DXF text: the limit is exact and, once
// passed, holds for good.
#include "dwg/capped_writer.hpp"

#include <gtest/gtest.h>

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

TEST(CappedWriter, LimitIsExactAndTripsForGood) {
  CappedWriter w{.buf = {}, .limit = 5, .tripped = false};
  ASSERT_TRUE(w.write_all("abc"));
  ASSERT_TRUE(w.write_all("de"));  // exactly the limit
  EXPECT_EQ(w.buf, "abcde");
  EXPECT_FALSE(w.tripped);
  auto over = w.write_all("f");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "DXF size limit reached");
  EXPECT_TRUE(w.tripped);
  EXPECT_EQ(w.buf, "abcde");  // the refused write added nothing
  EXPECT_TRUE(w.write_all(""));  // an empty write always succeeds
}

TEST(CappedWriter, TrippedRefusesWritesThatWouldFit) {
  CappedWriter w{.buf = {}, .limit = 10, .tripped = false};
  ASSERT_FALSE(w.write_all("0123456789X"));
  EXPECT_TRUE(w.buf.empty());
  auto small = w.write_all("a");
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), "DXF size limit reached");
  EXPECT_TRUE(w.buf.empty());
}

TEST(CappedWriter, HugeLimitDoesNotOverflow) {
  CappedWriter w{.buf = "ab", .limit = UINT64_MAX, .tripped = false};
  EXPECT_TRUE(w.write_all("cd"));
  CappedWriter zero{.buf = {}, .limit = 0, .tripped = false};
  EXPECT_FALSE(zero.write_all("x"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
