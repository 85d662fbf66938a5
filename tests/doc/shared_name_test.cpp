// Shared record names: every spelling reads back byte for byte and equals
// exactly the names spelled the same; a spelling's text goes when its last
// name goes, whichever thread made or dropped it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "doc/common.hpp"
#include "doc/shared_name.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

TEST(SharedName, SpellingsStayApart) {
  // Names the process always holds, names differing only in case or in one
  // byte at either end, an inner zero byte, names past the short-string size,
  // and more spellings than a thread keeps at hand.
  std::vector<std::string> texts = {"",        "0",        "ByLayer",    "BYLAYER", "bylayer", "ByBlock",
                                    "Continuous", "continuous", "0 ",      " 0",      "a\0b"s,   "a\0c"s,
                                    "L1",      "L2",       "l1",         std::string(15, 'x'), std::string(16, 'x'),
                                    std::string(40, 'y') + "1", std::string(40, 'y') + "2"};
  for (int i = 0; i < 20; ++i) texts.push_back("Layer " + std::to_string(i));
  std::vector<SharedName> names;
  for (const std::string& t : texts) names.emplace_back(t);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(names[i].str(), texts[i]);
    EXPECT_EQ(std::string_view(names[i]), texts[i]);
    EXPECT_EQ(names[i].size(), texts[i].size());
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const SharedName again(std::string_view(texts[j]));
      EXPECT_EQ(names[i] == again, texts[i] == texts[j]) << i << " " << j;
      EXPECT_EQ(names[i] == texts[j], texts[i] == texts[j]) << i << " " << j;
      EXPECT_EQ(names[i] < again, texts[i] < texts[j]) << i << " " << j;
    }
  }
  // Assigning, copying and moving keep the text.
  SharedName n = "L1";
  n = std::string_view(n);  // its own text
  EXPECT_EQ(n, "L1");
  SharedName moved = std::move(n);
  EXPECT_EQ(moved, "L1");
  n = moved;
  n = n + "!";
  EXPECT_EQ(n, "L1!");
  EXPECT_EQ(moved, "L1");
  Common c;
  EXPECT_EQ(c.layer, "0");
  EXPECT_EQ(c.linetype, "ByLayer");
}

TEST(SharedName, TextsGoWithTheirLastNameOnAnyThread) {
  const std::size_t before = SharedName::held_count();
  std::vector<SharedName> kept;
  // Several threads make, copy and drop names of shared and own spellings
  // at once; each hands one name of each spelling back.
  constexpr int kThreads = 8;
  std::vector<std::vector<SharedName>> handed(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &handed] {
        for (int round = 0; round < 2000; ++round) {
          std::vector<SharedName> made;
          for (int k = 0; k < 12; ++k) {
            made.emplace_back("shared name " + std::to_string(k));
            made.emplace_back("thread " + std::to_string(t) + " name " + std::to_string((round + k) % 20));
          }
          std::vector<SharedName> copies = made;
          for (SharedName& m : made) m = "shared name " + std::to_string(round % 30);
          if (round == 1999) handed[t] = std::move(copies);
        }
      });
    }
    for (std::thread& th : threads) th.join();
  }
  // The threads are gone: only the handed names hold spellings now.
  std::vector<std::string> spellings;
  for (const auto& names : handed) {
    for (const SharedName& n : names) spellings.push_back(n.str());
  }
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  EXPECT_EQ(SharedName::held_count(), before + spellings.size());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(handed[t].size(), 24u);
    EXPECT_EQ(handed[t][0], "shared name 0");
    EXPECT_EQ(handed[t][1], "thread " + std::to_string(t) + " name " + std::to_string(1999 % 20));
  }
  handed.clear();
  EXPECT_EQ(SharedName::held_count(), before);
}

// Thousands of spellings, dropped in a scattered order: each one still
// held is found again as the same name (not made anew beside it) after every
// drop, and the count falls back to where it was.
TEST(SharedName, SpellingsLeftAfterScatteredDropsAreFoundAgain) {
  const std::size_t before = SharedName::held_count();
  // On a thread of its own, so the spellings its thread keeps at hand go
  // with it.
  std::thread([] {
    constexpr int kCount = 5000;
    std::vector<std::optional<SharedName>> names;
    for (int i = 0; i < kCount; ++i) names.emplace_back("scattered " + std::to_string(i * 7919 % 100'003));
    for (const int step : {3, 2, 1}) {
      for (int i = 0; i < kCount; i += step) names[static_cast<std::size_t>(i)].reset();
      for (const auto& n : names) {
        if (!n) continue;
        const SharedName again(n->str());
        ASSERT_TRUE(again == *n) << n->str();
      }
    }
  }).join();
  EXPECT_EQ(SharedName::held_count(), before);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
