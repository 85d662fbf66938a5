// Lists reserved on huge pages: at least the room asked for, and a block of
// whole huge pages as the allocator lays it out (a byte more and it maps one
// 4 KiB page more, which moves the block off a 2 MiB boundary).
#include "base/huge_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// glibc's own allocator lays the blocks out; sanitizers allocate in their own way.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KAVREL_GLIBC_BLOCKS 1
#include <malloc.h>
#endif

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

struct Item24 {
  double a, b, c;
};

#if defined(KAVREL_GLIBC_BLOCKS)
// The bytes of the allocator's block that holds `data`, its size words
// included (for a block of its own mapping, the mapping's size).
std::size_t block_bytes(const void* data) { return malloc_usable_size(const_cast<void*>(data)) + 16; }

template <class List>
void expect_whole_huge_pages(std::size_t n) {
  SCOPED_TRACE(n);
  List list;
  reserve_on_huge_pages(list, n);
  ASSERT_GE(list.capacity(), n);
  EXPECT_EQ(block_bytes(list.data()) % kHugePage, 0u);
  // Not more than a huge page beyond what was asked for.
  EXPECT_LT(list.capacity() * sizeof(typename List::value_type), n * sizeof(typename List::value_type) + kHugePage);
}

TEST(HugeList, LargeListsTakeWholeHugePages) {
  // As in a fresh process, the heap's top holds less than the lists: glibc
  // takes a block from there, whatever its size, before it maps one, and an
  // earlier test's large block freed raises the threshold below which that
  // room stays.
  malloc_trim(0);
  // Sizes past any threshold at which glibc maps a block of its own.
  for (const std::size_t n : {std::size_t{40} << 20, (std::size_t{40} << 20) + 1, (std::size_t{64} << 20) - 24}) {
    expect_whole_huge_pages<std::string>(n);
    expect_whole_huge_pages<std::vector<char>>(n);
    expect_whole_huge_pages<std::vector<Item24>>(n / sizeof(Item24));
  }
}
#endif

TEST(HugeList, SmallListsKeepTheCapacityAskedFor) {
  EXPECT_EQ(huge_capacity<std::vector<Item24>>(1000), 1000u);
  EXPECT_EQ(huge_capacity<std::string>((std::size_t{4} << 20) - 1), (std::size_t{4} << 20) - 1);
  EXPECT_EQ(huge_capacity<std::vector<Item24>>(SIZE_MAX / 8), SIZE_MAX / 8);
  std::vector<int> small;
  reserve_on_huge_pages(small, 10);
  EXPECT_GE(small.capacity(), 10u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
