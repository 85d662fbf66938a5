// Parts run on several threads: each exactly once, whatever the thread
// count, and the lowest-numbered failure reaches the caller after all ended.
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Parallel, EveryPartRunsOnceWhateverTheThreads) {
  struct Case {
    std::size_t parts, threads;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{5, 0}, Case{7, 3}, Case{3, 8}, Case{64, 8}}) {
    SCOPED_TRACE(testing::Message() << c.parts << " parts on " << c.threads << " threads");
    std::vector<std::atomic<int>> runs(c.parts);
    run_parts(c.parts, [&](std::size_t k) { ++runs[k]; }, c.threads);
    for (std::size_t k = 0; k < c.parts; ++k) EXPECT_EQ(runs[k].load(), 1) << "part " << k;
  }
}

TEST(Parallel, TheLowestFailedPartIsPassedOnAfterAllEnded) {
  std::atomic<int> ended{0};
  try {
    run_parts(16, [&](std::size_t k) {
      ++ended;
      if (k == 5 || k == 11) throw std::runtime_error("part " + std::to_string(k));
    }, 4);
    FAIL() << "no failure passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 5");
  }
  EXPECT_EQ(ended.load(), 16);
}

TEST(Parallel, UsableProcessorsStayWithinTheirBounds) {
  EXPECT_GE(usable_cpus(), 1u);
  EXPECT_LE(usable_cpus(), 8u);
  EXPECT_EQ(usable_cpus(1), 1u);
  EXPECT_EQ(usable_cpus(0), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
