// Huge-page blocks: aligned to a huge page, whole huge pages, all writable.
#include "base/memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Memory, HugeBlocksAreAlignedWholePagesAndWritable) {
  for (const std::size_t bytes : {std::size_t{1}, kHugePage - 1, kHugePage, kHugePage + 1, 3 * kHugePage}) {
    SCOPED_TRACE(bytes);
    void* block = map_huge_block(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u);
    // The block is rounded up to whole huge pages: the last byte of that is ours.
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<unsigned char*>(block);
    std::memset(p, 0xA5, whole);
    EXPECT_EQ(p[whole - 1], 0xA5);
    release_huge_block(block, bytes);
  }
  EXPECT_EQ(map_huge_block(0), nullptr);
  EXPECT_EQ(map_huge_block(SIZE_MAX), nullptr);
  release_huge_block(nullptr, 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
