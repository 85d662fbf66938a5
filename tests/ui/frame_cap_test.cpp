// The frame-rate cap's deadlines.
#include "ui/app/frame_cap.hpp"

#include <gtest/gtest.h>

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::chrono_literals;

TEST(FrameCap, DeadlinesMoveOnByOneInterval) {
  FrameCap cap{std::nullopt, 4ms};
  const FrameCap::Clock::time_point t0{1s};
  EXPECT_EQ(cap.advance(t0), 0ns);  // no deadline yet
  EXPECT_EQ(cap.deadline, t0 + 4ms);
  EXPECT_EQ(cap.advance(t0 + 1ms), 3ms);  // early: wait for the deadline
  EXPECT_EQ(cap.deadline, t0 + 8ms);
  EXPECT_EQ(cap.advance(t0 + 20ms), 0ns);  // late: no sleep, next one from now
  EXPECT_EQ(cap.deadline, t0 + 24ms);
  FrameCap far{std::nullopt, 4ms};
  EXPECT_EQ(far.advance(FrameCap::Clock::time_point::max() - 1ms), 0ns);
  EXPECT_FALSE(far.deadline);  // would overflow
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
