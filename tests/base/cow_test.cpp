/*
 * Checks that make_mut writes in place for a sole holder, gives a sharing holder its own copy
 * first, and turns a null Cow into a default value. Comparing get() around a write tells copying
 * from writing in place.
 */
#include "base/cow.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Cow, WriteInPlaceWhenUnshared) {
  Cow<std::vector<int>> a = make_cow<std::vector<int>>(3, 1);
  const auto* before = a.get();
  make_mut(a).push_back(2);
  EXPECT_EQ(a.get(), before);
  EXPECT_EQ(a->size(), 4u);
}

TEST(Cow, CopyWhenSharedLeavesOtherHolderUntouched) {
  Cow<std::vector<int>> a = make_cow<std::vector<int>>(3, 1);
  Cow<std::vector<int>> b = a;
  make_mut(b)[0] = 7;
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ((*a)[0], 1);
  EXPECT_EQ((*b)[0], 7);
  // b is now the only holder of its copy: the next write stays in place.
  const auto* copy = b.get();
  make_mut(b)[1] = 8;
  EXPECT_EQ(b.get(), copy);
}

TEST(Cow, NullBecomesDefault) {
  Cow<std::vector<int>> a;
  make_mut(a).push_back(5);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 1u);
}

TEST(Cow, ReaderThreadSeesItsSnapshotWhileOwnerWrites) {
  Cow<std::vector<int>> owner = make_cow<std::vector<int>>(1000, 1);
  Cow<std::vector<int>> snapshot = owner;
  std::thread reader([snap = std::move(snapshot)] {
    long sum = 0;
    for (int round = 0; round < 100; ++round) {
      for (int v : *snap) sum += v;
    }
    EXPECT_EQ(sum, 100 * 1000);
  });
  // The first write copies if the reader still holds its snapshot, and later ones stay in place.
  // Either way the reader sums 1000 ones 100 times, giving 100000.
  for (int i = 0; i < 1000; ++i) make_mut(owner)[static_cast<std::size_t>(i)] = 2;
  reader.join();
  EXPECT_EQ((*owner)[999], 2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
