// The entity store's whole-store moves: every record taken out at once,
// many new records appended at once, against the same done one by one, and
// every record given a new handle where it lies.
#include "doc/store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

Entity line(std::uint64_t h) {
  Entity e;
  e.kind = Line{Vec3{static_cast<double>(h), 0, 0}, Vec3{static_cast<double>(h) + 1, 0, 0}};
  e.handle = Handle(h);
  return e;
}

EntityStore store_of(std::uint64_t n) {
  EntityStore s;
  for (std::uint64_t h = 1; h <= n; ++h) s.push(line(h));
  return s;
}

std::vector<const Entity*> records(const EntityStore& s) {
  std::vector<const Entity*> out;
  for (const auto& e : s.iter()) out.push_back(e.get());
  return out;
}

std::vector<std::size_t> chunk_sizes(const EntityStore& s) {
  std::vector<std::size_t> out;
  for (const auto& c : s.chunks()) out.push_back(c->size());
  return out;
}

void expect_consistent(const EntityStore& s) {
  std::uint64_t n = 0;
  for (const auto& c : s.chunks()) {
    for (const auto& e : c->entities()) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(s.chunk_id(e->handle), c->id());
      EXPECT_EQ(s.get(e->handle), e);
      ++n;
    }
  }
  EXPECT_EQ(s.size(), n);
}

// Empty, one chunk and several; alone, or with a copy sharing all chunks
// but the last (which a push after the copy made this store's own): the
// very records come out in draw order, the store is left empty, and the
// copy keeps every record it held.
TEST(EntityStoreBulk, TakeAllMovesEveryRecordOutInDrawOrder) {
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{2500}}) {
    for (const bool shared : {false, true}) {
      EntityStore s = store_of(n);
      std::optional<EntityStore> copy;
      if (shared) copy.emplace(s);
      s.push(line(n + 1));
      const std::vector<const Entity*> before = records(s);
      const std::vector<const Entity*> copied = copy ? records(*copy) : std::vector<const Entity*>{};

      const std::vector<EntityRef> out = s.take_all();
      std::vector<const Entity*> got;
      for (const EntityRef& e : out) got.push_back(e.get());
      EXPECT_EQ(got, before) << n << " " << shared;
      EXPECT_TRUE(s.empty());
      EXPECT_TRUE(s.chunks().empty());
      EXPECT_EQ(s.get(Handle(1)), nullptr);
      if (copy) {
        EXPECT_EQ(records(*copy), copied);
        expect_consistent(*copy);
      }
      // The emptied store takes records again.
      s.push(line(1));
      expect_consistent(s);
    }
  }
}

// Into an empty store and one holding a chunk and a half, one record, a
// chunk's worth and several chunks' worth: the same chunks, order and
// index as pushing them one by one, holding the very records given.
TEST(EntityStoreBulk, AppendedNewRecordsSitAsPushedOnes) {
  for (const std::uint64_t held : {std::uint64_t{0}, std::uint64_t{1500}}) {
    for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{1024}, std::uint64_t{5000}}) {
      EntityStore bulk = store_of(held);
      EntityStore pushed = bulk;
      const EntityStore before = bulk;
      std::vector<EntityRef> refs;
      for (std::uint64_t h = held + 1; h <= held + n; ++h) refs.push_back(make_cow<Entity>(line(h)));
      const std::vector<EntityRef> given = refs;
      for (const EntityRef& e : refs) pushed.push(e);
      bulk.append_new_records(std::move(refs));

      EXPECT_EQ(records(bulk), records(pushed)) << held << " " << n;
      EXPECT_EQ(chunk_sizes(bulk), chunk_sizes(pushed)) << held << " " << n;
      EXPECT_EQ(bulk.next_chunk_id(), pushed.next_chunk_id());
      for (const EntityRef& e : given) EXPECT_EQ(bulk.get(e->handle), e);
      expect_consistent(bulk);
      EXPECT_EQ(before.size(), held);
      EXPECT_EQ(before.get(Handle(held + 1)), nullptr);
    }
  }
}

// Empty, one chunk and several; alone, or with a copy sharing all chunks
// but the last: every record gets its new handle in draw order, in place
// where only this store holds it; chunks and order stay; the index finds the
// new handles only, and takes more records; the copy keeps its records and
// handles. A renewal that stops leaves the store empty.
TEST(EntityStoreBulk, RenewedHandlesAreIndexedWhereTheRecordsLie) {
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{2500}}) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (shared ? " shared" : ""));
      EntityStore s = store_of(n);
      std::optional<EntityStore> copy;
      if (shared) copy.emplace(s);
      s.push(line(n + 1));
      const std::vector<const Entity*> before = records(s);
      const std::vector<const Entity*> copied = copy ? records(*copy) : std::vector<const Entity*>{};
      const std::vector<std::size_t> sizes = chunk_sizes(s);

      // New handles far above the old ones, the first two swapped.
      std::uint64_t next = 100'000;
      ASSERT_TRUE(s.renew_handles([&next](Entity& e) {
        e.handle = Handle(next == 100'000 ? 100'001 : next == 100'001 ? 100'000 : next);
        ++next;
        return true;
      }));
      EXPECT_EQ(chunk_sizes(s), sizes);
      ASSERT_EQ(s.size(), n + 1);
      std::vector<std::uint64_t> handles;
      for (const auto& e : s.iter()) handles.push_back(e->handle.value);
      for (std::uint64_t i = 0; i <= n; ++i) {
        const std::uint64_t want = i == 0 ? 100'001 : i == 1 ? 100'000 : 100'000 + i;
        EXPECT_EQ(handles[i], want) << i;
        EXPECT_EQ(s.get(Handle(i + 1)), nullptr) << i;
      }
      expect_consistent(s);
      if (copy) {
        EXPECT_EQ(records(*copy), copied);
        expect_consistent(*copy);
        EXPECT_EQ(copy->get(Handle(100'005)), nullptr);
      } else {
        EXPECT_EQ(records(s), before);
      }
      s.push(line(7));
      s.push(line(200'000));
      expect_consistent(s);
      EXPECT_EQ(s.size(), n + 3);

      ASSERT_GE(s.size(), 3u);
      std::uint64_t renewed = 0;
      EXPECT_FALSE(s.renew_handles([&renewed](Entity& e) {
        e.handle = Handle(500'000 + renewed);
        return ++renewed < 2;
      }));
      EXPECT_EQ(renewed, 2u);
      EXPECT_TRUE(s.empty());
      EXPECT_TRUE(s.chunks().empty());
      s.push(line(1));
      expect_consistent(s);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
