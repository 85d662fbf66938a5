// The store's flat index shard against a reference map: inserts, updates
// and backward-shift erasure over long probe runs, handle 0 included.
#include "doc/handle_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

TEST(HandleIndex, MatchesAReferenceMapUnderRandomEdits) {
  HandleIndex idx;
  std::unordered_map<std::uint64_t, std::uint32_t> ref;
  std::mt19937_64 rng(42);
  // Few distinct keys so erasures hit long runs of present entries.
  std::uniform_int_distribution<std::uint64_t> key(0, 3000);
  for (std::uint32_t step = 0; step < 200000; ++step) {
    const std::uint64_t k = key(rng);
    if (rng() % 3 == 0) {
      EXPECT_EQ(idx.erase(k), ref.erase(k) == 1);
    } else {
      idx.insert_or_assign(k, IndexEntry{step, step});
      ref[k] = step;
    }
    if (step % 20000 == 0) {
      for (std::uint64_t q = 0; q <= 3000; ++q) {
        const IndexEntry* got = idx.find(q);
        const auto it = ref.find(q);
        ASSERT_EQ(got != nullptr, it != ref.end()) << q;
        if (got != nullptr) {
          EXPECT_EQ(got->chunk_id, it->second);
        }
      }
    }
  }
  EXPECT_EQ(idx.size(), ref.size());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
