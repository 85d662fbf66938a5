// The layers objects use, found over a drawing large enough to be read by
// several threads: a layer used only at either end of a thread's run, or by
// one object alone, must never pass for unused (it could then be purged).
#include <gtest/gtest.h>

#include <string>

#include "commands/layer/layer.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

TEST(UsedLayers, EveryRunOfALargeDrawingIsRead) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // Enough objects for three runs of the scan; every 500th object has a
  // layer of its own, so a chunk of the store (about a thousand objects)
  // left out of every run, or a run's first or last object, shows.
  constexpr std::size_t kLines = 800'000;
  constexpr std::size_t kEvery = 500;
  for (std::size_t i = 0; i < kLines; ++i) {
    doc::Common c;
    if (i % kEvery == 0 || i + 1 == kLines) c.layer = "L" + std::to_string(i);
    const double x = static_cast<double>(i % 1000);
    ASSERT_TRUE(d.add(doc::Space::model(), c, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
  }
  const auto used = layer::used_layers(d);
  for (std::size_t i = 0; i < kLines; i += kEvery) EXPECT_TRUE(used.contains("l" + std::to_string(i))) << i;
  EXPECT_TRUE(used.contains("l" + std::to_string(kLines - 1)));
  EXPECT_TRUE(used.contains("0"));
  EXPECT_EQ(used.size(), kLines / kEvery + 2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
