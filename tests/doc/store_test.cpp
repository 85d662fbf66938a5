// The entity store: append and insert rules, chunk splitting, lookups,
// copy-on-write isolation with pointer identity, reordering and a reader on
// another thread.
#include "doc/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

Entity line(std::uint64_t h, double x = 0) {
  Entity e;
  e.kind = Line{Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}};
  e.handle = Handle(h);
  return e;
}

EntityStore store_of(std::uint64_t n, std::uint64_t first = 1) {
  EntityStore s;
  for (std::uint64_t i = 0; i < n; ++i) s.push(line(first + i, static_cast<double>(i)));
  return s;
}

std::vector<std::size_t> chunk_sizes(const EntityStore& s) {
  std::vector<std::size_t> out;
  for (const auto& c : s.chunks()) out.push_back(c->size());
  return out;
}

std::vector<std::uint64_t> handle_values(const EntityStore& s) {
  std::vector<std::uint64_t> out;
  for (const Handle h : s.handles()) out.push_back(h.value);
  return out;
}

// Every stored handle is indexed to the chunk that holds it, and found;
// every chunk's kinds include the kind of each entity it holds.
void expect_consistent(const EntityStore& s) {
  std::uint64_t n = 0;
  for (const auto& c : s.chunks()) {
    EXPECT_FALSE(c->entities().empty());
    for (const auto& e : c->entities()) {
      EXPECT_EQ(s.chunk_id(e->handle), c->id());
      EXPECT_EQ(s.get(e->handle), e);
      EXPECT_NE(c->kinds() & kind_bit(e->kind.id()), 0u) << "handle " << e->handle.value << " kind "
                                                          << static_cast<int>(e->kind.id());
      ++n;
    }
  }
  EXPECT_EQ(s.size(), n);
}

Entity circle(std::uint64_t h) {
  Entity e;
  e.kind = Circle{Vec3{0, 0, 0}, 1};
  e.handle = Handle(h);
  return e;
}

TEST(EntityStore, ShardIsTheTopSixBitsOfTheFibonacciHash) {
  EXPECT_EQ(EntityStore::shard_of(Handle(0)), 0u);
  EXPECT_EQ(EntityStore::shard_of(Handle(1)), 0x9E3779B97F4A7C15ull >> 58);
  EXPECT_EQ(EntityStore::shard_of(Handle(2)), (0x9E3779B97F4A7C15ull * 2) >> 58);
}

TEST(EntityStore, PushFillsChunksOf1024) {
  EntityStore s = store_of(1025);
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 1}));
  EXPECT_EQ(s.size(), 1025u);
  EXPECT_EQ(s.next_chunk_id(), 2u);
  expect_consistent(s);

  // The first chunk is full: push_front starts a new first chunk.
  s.push_front(line(5000));
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1, 1024, 1}));
  EXPECT_EQ(s.handles().front(), Handle(5000));
  // Now the first chunk has room.
  s.push_front(line(5001));
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{2, 1024, 1}));
  EXPECT_EQ(s.handles().front(), Handle(5001));
  expect_consistent(s);
}

TEST(EntityStore, PushOfAPresentHandleReplacesInPlace) {
  EntityStore s = store_of(3);
  s.push(line(2, 99));
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(handle_values(s), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(s.get(Handle(2))->kind.get_if<Line>()->a.x, 99.0);
  s.push_front(line(3, 42));
  EXPECT_EQ(handle_values(s), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(s.get(Handle(3))->kind.get_if<Line>()->a.x, 42.0);
  // A shared record in the slot of its handle, and one of a new handle after the others.
  s.push(make_cow<Entity>(line(1, 5)));
  s.push(make_cow<Entity>(line(4, 6)));
  EXPECT_EQ(handle_values(s), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(s.get(Handle(1))->kind.get_if<Line>()->a.x, 5.0);
  EXPECT_EQ(s.get(Handle(4))->kind.get_if<Line>()->a.x, 6.0);
  (void)s.remove(Handle(4));

  EXPECT_TRUE(s.replace(line(1, 7)));
  EXPECT_EQ(s.get(Handle(1))->kind.get_if<Line>()->a.x, 7.0);
  EXPECT_FALSE(s.replace(line(77)));
  EXPECT_EQ(s.size(), 3u);
}

TEST(EntityStore, AReservedIndexHoldsTheSameAsOneGrownOnTheWay) {
  // Sized up front (empty, already holding some, shared with a copy), for
  // fewer, as many and more than come: every handle is found as in a store
  // that grew, removals work, and the copy made before is untouched.
  for (const std::uint64_t held : {std::uint64_t{0}, std::uint64_t{3000}}) {
    for (const std::uint64_t total : {std::uint64_t{100}, std::uint64_t{5000}, std::uint64_t{20000}}) {
      EntityStore s = store_of(held);
      const EntityStore before = s;
      s.reserve_index(total);
      for (std::uint64_t h = held + 1; h <= 12000; ++h) s.push(line(h, static_cast<double>(h)));
      const EntityStore grown = store_of(12000);
      EXPECT_EQ(handle_values(s), handle_values(grown)) << held << " " << total;
      expect_consistent(s);
      EXPECT_NE(s.remove(Handle(7)), nullptr);
      EXPECT_EQ(s.get(Handle(7)), nullptr);
      expect_consistent(s);
      EXPECT_EQ(before.size(), held);
      expect_consistent(before);
      if (held > 0) {
        EXPECT_NE(before.get(Handle(7)), nullptr);
      }
    }
  }
}

TEST(EntityStore, RemoveDropsEmptyChunksAndNeverUnderflows) {
  EntityStore s = store_of(1025);
  const auto last = s.remove(Handle(1025));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->handle, Handle(1025));
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024}));
  EXPECT_EQ(s.remove(Handle(1025)), nullptr);
  EXPECT_EQ(s.get(Handle(1025)), nullptr);
  EXPECT_EQ(s.chunk_id(Handle(1025)), std::nullopt);
  EXPECT_EQ(s.size(), 1024u);

  EntityStore empty;
  EXPECT_EQ(empty.remove(Handle(1)), nullptr);
  EXPECT_EQ(empty.size(), 0u);
  expect_consistent(s);
}

// Removing many at once leaves what removing them one by one leaves: the
// same order, chunks emptied and dropped, the index consistent, and a copy
// taken before still whole. Repeated and absent handles count nothing.
TEST(EntityStore, RemoveManyMatchesRemovingOneByOne) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> gone;
  };
  std::vector<std::uint64_t> every_third;
  for (std::uint64_t h = 1; h <= 3000; h += 3) every_third.push_back(h);
  std::vector<std::uint64_t> second_chunk;
  for (std::uint64_t h = 1025; h <= 2048; ++h) second_chunk.push_back(h);
  second_chunk.push_back(2048);  // repeated
  second_chunk.push_back(9999);  // absent
  const std::vector<Case> cases = {
      {"none", {}},
      {"every third", every_third},
      {"a whole middle chunk", second_chunk},
      {"first and last", {1, 3000}},
      {"absent only", {0, 5000}},
      {"out of draw order, repeated", {2048, 5, 1500, 5, 1, 3000, 1024, 1025}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntityStore before = store_of(3000);
    EntityStore one_by_one = before;
    std::size_t expected = 0;
    for (const std::uint64_t h : c.gone) expected += one_by_one.remove(Handle(h)) ? 1 : 0;
    EntityStore many = before;
    std::vector<Handle> gone;
    for (const std::uint64_t h : c.gone) gone.emplace_back(h);
    EXPECT_EQ(many.remove_many(gone), expected);
    EXPECT_EQ(handle_values(many), handle_values(one_by_one));
    EXPECT_EQ(chunk_sizes(many), chunk_sizes(one_by_one));
    expect_consistent(many);
    for (const std::uint64_t h : c.gone) EXPECT_FALSE(many.chunk_id(Handle(h)));
    EXPECT_EQ(before.size(), 3000u);
    expect_consistent(before);
    // The store keeps working: an append lands last and is found.
    many.push(line(7000));
    EXPECT_EQ(many.handles().back(), Handle(7000));
    expect_consistent(many);
  }
}

// A large store's shards shared with a kept version are not copied to take
// handles out: the handles taken out are absent however they are asked
// for, come back when set again, and, once many, are erased for good; the
// version kept stays whole throughout.
TEST(EntityStore, RemoveManyFromLargeSharedShards) {
  constexpr std::uint64_t kCount = 100'000;
  const EntityStore before = store_of(kCount);
  EntityStore after = before;
  std::vector<Handle> gone;
  for (std::uint64_t h = 1; h <= kCount; h += 50) gone.emplace_back(h);
  ASSERT_EQ(after.remove_many(gone), gone.size());
  EXPECT_EQ(after.size(), kCount - gone.size());
  expect_consistent(after);
  for (const Handle h : gone) {
    EXPECT_FALSE(after.chunk_id(h));
    EXPECT_EQ(after.get(h), nullptr);
    EXPECT_EQ(after.remove(h), nullptr);
    EXPECT_FALSE(after.modify(h, [](Entity&) {}));
  }
  EXPECT_EQ(after.remove_many(gone), 0u);
  EXPECT_EQ(after.size(), kCount - gone.size());
  // One comes back (appended last), one is replaced in place by nothing.
  after.push(line(gone[10].value));
  EXPECT_EQ(after.handles().back(), gone[10]);
  EXPECT_TRUE(after.chunk_id(gone[10]));
  EXPECT_FALSE(after.replace(line(gone[11].value)));
  expect_consistent(after);
  EXPECT_EQ(after.size(), kCount - gone.size() + 1);
  // A copy of the copy takes more out, past an eighth of the store.
  EntityStore third = after;
  std::vector<Handle> more;
  for (std::uint64_t h = 2; h <= kCount; h += 5) more.emplace_back(h);
  ASSERT_EQ(third.remove_many(more), more.size());
  expect_consistent(third);
  for (const Handle h : gone) EXPECT_EQ(third.chunk_id(h).has_value(), h == gone[10]);
  for (const Handle h : more) EXPECT_FALSE(third.chunk_id(h));
  expect_consistent(after);
  EXPECT_EQ(after.size(), kCount - gone.size() + 1);
  // One more out of a copy holding many marks: its shard is copied instead.
  EntityStore fourth = after;
  ASSERT_EQ(fourth.remove_many(std::vector<Handle>{Handle(3)}), 1u);
  EXPECT_FALSE(fourth.chunk_id(Handle(3)));
  EXPECT_TRUE(after.chunk_id(Handle(3)));
  for (const Handle h : gone) EXPECT_EQ(fourth.chunk_id(h).has_value(), h == gone[10]);
  expect_consistent(fourth);
  EXPECT_EQ(before.size(), kCount);
  expect_consistent(before);
  for (const Handle h : gone) EXPECT_TRUE(before.chunk_id(h));
}

// The bulk edits leave exactly what editing one by one leaves, and the
// version copied before stays as it was, entity for entity.
TEST(EntityStore, BulkEditsMatchEditingOneByOne) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> targets;  // in the order given to modify_many
    bool shared;                          // a copy of the store is kept
  };
  std::vector<std::uint64_t> every_tenth;
  for (std::uint64_t h = 3; h <= 3000; h += 10) every_tenth.push_back(h);
  std::vector<std::uint64_t> all;
  for (std::uint64_t h = 1; h <= 3000; ++h) all.push_back(h);
  std::vector<std::uint64_t> reversed(every_tenth.rbegin(), every_tenth.rend());
  std::vector<std::uint64_t> repeated_and_absent = {1024, 1025, 1024, 9999, 0, 2048, 1025};
  const std::vector<Case> cases = {
      {"none", {}, true},
      {"every tenth", every_tenth, true},
      {"every tenth, store not shared", every_tenth, false},
      {"all", all, true},
      {"reversed", reversed, true},
      {"repeated and absent", repeated_and_absent, true},
      {"last only", {3000}, true},
  };
  const auto edit = [](Entity& e) {
    e.common.layer = "Moved";
    e.kind.get_if<Line>()->b.y = 7;
  };
  const auto edited = [&](const EntityStore& s) {
    std::vector<std::uint64_t> out;
    for (const auto& e : s.iter()) {
      if (e->common.layer == "Moved") out.push_back(e->handle.value);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unordered_set<std::uint64_t> wanted(c.targets.begin(), c.targets.end());
    std::vector<Handle> handles;
    for (const std::uint64_t h : c.targets) handles.emplace_back(h);
    std::size_t expected = 0;
    for (const std::uint64_t h : wanted) expected += h >= 1 && h <= 3000 ? 1 : 0;

    EntityStore one_by_one = store_of(3000);
    for (const Handle h : handles) (void)one_by_one.modify(h, edit);

    for (const bool by_list : {false, true}) {
      SCOPED_TRACE(by_list ? "modify_many" : "modify_if");
      EntityStore bulk = store_of(3000);
      std::optional<EntityStore> kept;
      std::vector<const Entity*> kept_records;
      if (c.shared) {
        kept = bulk;
        for (const auto& e : kept->iter()) kept_records.push_back(e.get());
      }
      const auto change = [&](Entity& e) {
        edit(e);
        return true;
      };
      const std::size_t n =
          by_list ? bulk.modify_many(handles, change)
                  : bulk.modify_if([&](const Entity& e) { return wanted.contains(e.handle.value); }, change);
      EXPECT_EQ(n, expected);
      ASSERT_EQ(handle_values(bulk), handle_values(one_by_one));
      EXPECT_EQ(chunk_sizes(bulk), chunk_sizes(one_by_one));
      auto a = bulk.iter().begin();
      for (const auto& e : one_by_one.iter()) {
        EXPECT_EQ(**a, *e);
        ++a;
      }
      expect_consistent(bulk);
      if (!c.shared) continue;
      // The earlier version: the same records, none changed; chunks without
      // an edit and entities not edited are shared with it.
      EXPECT_TRUE(edited(*kept).empty());
      std::size_t i = 0;
      for (const auto& e : kept->iter()) EXPECT_EQ(e.get(), kept_records[i++]);
      expect_consistent(*kept);
      for (std::size_t k = 0; k < bulk.chunks().size(); ++k) {
        const bool touched = std::ranges::any_of(bulk.chunks()[k]->entities(),
                                                 [&](const EntityRef& e) { return wanted.contains(e->handle.value); });
        EXPECT_EQ(bulk.chunks()[k].get() == kept->chunks()[k].get(), !touched);
        EXPECT_EQ(bulk.chunks()[k]->id(), kept->chunks()[k]->id());
      }
      for (const auto& e : bulk.iter()) {
        EXPECT_EQ(e.get() == kept->get(e->handle).get(), !wanted.contains(e->handle.value));
      }
    }
  }
}

TEST(EntityStore, BulkEditThatChangesNothingKeepsTheRecords) {
  EntityStore s = store_of(2000);
  const EntityStore kept = s;
  std::size_t calls = 0;
  const auto same = [&](Entity& e, const Entity& was) {
    ++calls;
    return !(e == was);
  };
  EXPECT_EQ(s.modify_if([](const Entity&) { return true; }, same), 0u);
  EXPECT_EQ(calls, 2000u);
  for (std::size_t k = 0; k < s.chunks().size(); ++k) EXPECT_EQ(s.chunks()[k].get(), kept.chunks()[k].get());
  // Only the records the change reports are replaced.
  const auto odd = [](Entity& e) {
    if (e.handle.value % 2 == 0) return false;
    e.common.ltscale = 2;
    return true;
  };
  EXPECT_EQ(s.modify_many(s.handles(), odd), 1000u);
  for (const auto& e : s.iter()) {
    EXPECT_EQ(e.get() == kept.get(e->handle).get(), e->handle.value % 2 == 0);
    EXPECT_EQ(e->common.ltscale, e->handle.value % 2 == 0 ? 1.0 : 2.0);
  }
  expect_consistent(s);
}

TEST(EntityStore, AbsentListsThePositionsOfMissingHandles) {
  const EntityStore s = store_of(3000);
  const std::vector<Handle> list = {Handle(5), Handle(6), Handle(0), Handle(1024), Handle(1025),
                                    Handle(9000), Handle(2), Handle(2)};
  EXPECT_EQ(s.absent(list), (std::vector<std::size_t>{2, 5}));
  EXPECT_TRUE(s.absent(s.handles()).empty());
  EXPECT_EQ(EntityStore().absent(list).size(), list.size());
}

TEST(EntityStore, MoveNextToTable) {
  struct Case {
    std::uint64_t h, r;
    Place where;
    bool ok;
    std::vector<std::uint64_t> order;
  };
  const Case cases[] = {
      {1, 3, Place::After, true, {2, 3, 1, 4}},
      {4, 1, Place::Before, true, {4, 1, 2, 3}},
      {4, 2, Place::After, true, {1, 2, 4, 3}},
      {2, 2, Place::After, false, {1, 2, 3, 4}},   // next to itself
      {2, 99, Place::After, false, {1, 2, 3, 4}},  // absent reference: h stays
      {99, 2, Place::After, false, {1, 2, 3, 4}},  // absent h
  };
  for (const auto& c : cases) {
    EntityStore s = store_of(4);
    EXPECT_EQ(s.move_next_to(Handle(c.h), Handle(c.r), c.where), c.ok) << c.h << " next to " << c.r;
    EXPECT_EQ(handle_values(s), c.order) << c.h << " next to " << c.r;
    EXPECT_EQ(s.size(), 4u);
    expect_consistent(s);
  }
}

TEST(EntityStore, MoveAfterTheLastOfAChunkStaysInThatChunk) {
  EntityStore s = store_of(1030);
  ASSERT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 6}));
  ASSERT_TRUE(s.move_next_to(Handle(1030), Handle(1024), Place::After));
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1025, 5}));
  EXPECT_EQ(s.chunk_id(Handle(1030)), s.chunks()[0]->id());
  EXPECT_EQ(s.handles()[1024], Handle(1030));
  expect_consistent(s);
}

TEST(EntityStore, MoveNextToSplitsAFullChunk) {
  // Grow the first chunk to 2048 by moving entities next to its members.
  EntityStore s = store_of(1024 + 1025);
  ASSERT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 1024, 1}));
  for (std::uint64_t h = 1025; h <= 2048; ++h) ASSERT_TRUE(s.move_next_to(Handle(h), Handle(h - 1), Place::After));
  ASSERT_EQ(chunk_sizes(s), (std::vector<std::size_t>{2048, 1}));
  auto want = handle_values(s);
  ASSERT_EQ(want.back(), 2049u);
  want.pop_back();
  want.insert(want.begin(), 2049);
  const std::uint32_t next = s.next_chunk_id();

  ASSERT_TRUE(s.move_next_to(Handle(2049), Handle(1), Place::Before));
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 1025}));
  EXPECT_EQ(s.chunks()[1]->id(), next);
  EXPECT_EQ(handle_values(s), want);
  expect_consistent(s);
}

TEST(EntityStore, SplitChunkAtABadPositionUsesAnIdOnly) {
  EntityStore s = store_of(5);
  s.split_chunk(7);
  EXPECT_EQ(s.next_chunk_id(), 2u);
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{5}));
  s.split_chunk(0);
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(s.chunks()[1]->id(), 2u);
  EXPECT_EQ(handle_values(s), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  expect_consistent(s);
}

// Splitting a one-entity chunk would leave an empty chunk behind, which the
// walk cannot step over; it uses up an id and changes nothing else.
TEST(EntityStore, SplitChunkOfOneEntityLeavesNoEmptyChunk) {
  EntityStore s = store_of(1025);  // chunks of 1024 and 1
  s.split_chunk(1);
  EXPECT_EQ(s.next_chunk_id(), 3u);
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 1}));
  std::uint64_t walked = 0;
  for (const EntityRef& e : s.iter()) walked += e != nullptr;
  EXPECT_EQ(walked, 1025u);
  EXPECT_EQ(s.handles().back(), Handle(1025));
  expect_consistent(s);
}

// A reader after a few kinds passes over chunks whose kinds lack them, so
// every write that brings a kind into a chunk, or gives an entity another
// kind, sets its bit, whether the chunk is shared with a copy or not.
TEST(EntityStore, ChunkKindsCoverEveryKindHeld) {
  using Write = void (*)(EntityStore&);
  struct Case {
    const char* name;
    Write write;
  };
  const Case cases[] = {
      {"push of a new handle", [](EntityStore& s) { s.push(circle(9000)); }},
      {"push over a present handle", [](EntityStore& s) { s.push(circle(1500)); }},
      {"push of a record over a present handle", [](EntityStore& s) { s.push(make_cow<Entity>(circle(1500))); }},
      {"push_front of a new handle", [](EntityStore& s) { s.push_front(circle(9000)); }},
      {"push_front over a present handle", [](EntityStore& s) { s.push_front(circle(1500)); }},
      {"push_front of a record over a present handle",
       [](EntityStore& s) { s.push_front(make_cow<Entity>(circle(1500))); }},
      {"replace", [](EntityStore& s) { (void)s.replace(circle(1500)); }},
      {"modify", [](EntityStore& s) { (void)s.modify(Handle(1500), [](Entity& e) { e.kind = Circle{}; }); }},
      {"modify_if",
       [](EntityStore& s) {
         (void)s.modify_if([](const Entity& e) { return e.handle.value % 700 == 0; },
                           [](Entity& e) {
                             e.kind = Circle{};
                             return true;
                           });
       }},
      {"modify_many",
       [](EntityStore& s) {
         const Handle hs[] = {Handle(10), Handle(2999)};
         (void)s.modify_many(hs, [](Entity& e) {
           e.kind = Circle{};
           return true;
         });
       }},
      {"move_next_to",
       [](EntityStore& s) {
         s.push(circle(9000));
         (void)s.move_next_to(Handle(9000), Handle(5), Place::After);
       }},
      {"split_chunk",
       [](EntityStore& s) {
         (void)s.modify(Handle(1000), [](Entity& e) { e.kind = Circle{}; });
         s.split_chunk(0);
       }},
      {"send_to_back",
       [](EntityStore& s) {
         s.push(circle(9000));
         (void)s.send_to_back(Handle(9000));
       }},
      {"sort_by_key",
       [](EntityStore& s) {
         (void)s.modify(Handle(3000), [](Entity& e) { e.kind = Circle{}; });
         s.sort_by_key([](const Entity& e) { return e.kind.id() == KindId::Circle ? 0u : 1u; });
       }},
  };
  for (const Case& c : cases) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", not shared"));
      EntityStore s = store_of(3000);
      for (const auto& chunk : s.chunks()) ASSERT_EQ(chunk->kinds(), kind_bit(KindId::Line));
      std::optional<EntityStore> kept;
      if (shared) kept = s;
      c.write(s);
      ASSERT_TRUE(std::ranges::any_of(s.iter(), [](const EntityRef& e) { return e->kind.id() == KindId::Circle; }));
      expect_consistent(s);
      if (kept) {
        expect_consistent(*kept);
        for (const auto& chunk : kept->chunks()) EXPECT_EQ(chunk->kinds(), kind_bit(KindId::Line));
      }
    }
  }
}

TEST(EntityStore, SendToBack) {
  EntityStore s = store_of(4);
  const EntityRef third = s.get(Handle(3));
  EXPECT_FALSE(s.send_to_back(Handle(9)));
  EXPECT_TRUE(s.send_to_back(Handle(3)));
  EXPECT_EQ(handle_values(s), (std::vector<std::uint64_t>{3, 1, 2, 4}));
  EXPECT_EQ(s.get(Handle(3)), third);  // moved, not copied
  expect_consistent(s);
}

TEST(EntityStore, CopiesAreIsolatedAndShareUntouchedChunks) {
  const EntityStore original = store_of(3000);
  const auto chunk_ptrs = [](const EntityStore& s) {
    std::vector<const Chunk*> out;
    for (const auto& c : s.chunks()) out.push_back(c.get());
    return out;
  };
  const auto before = chunk_ptrs(original);
  const EntityRef e1500 = original.get(Handle(1500));

  {  // modify: one chunk and one entity copied
    EntityStore copy = original;
    EXPECT_TRUE(copy.modify(Handle(1500), [](Entity& e) { e.kind.get_if<Line>()->a.x = -1; }));
    EXPECT_EQ(original.get(Handle(1500))->kind.get_if<Line>()->a.x, 1499.0);
    EXPECT_EQ(copy.get(Handle(1500))->kind.get_if<Line>()->a.x, -1.0);
    const auto after = chunk_ptrs(copy);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(copy.get(Handle(1499)), original.get(Handle(1499)));  // neighbours stay shared
    EXPECT_NE(copy.get(Handle(1500)), e1500);
  }
  {  // push: only the last chunk
    EntityStore copy = original;
    copy.push(line(9000));
    EXPECT_EQ(original.get(Handle(9000)), nullptr);
    EXPECT_EQ(original.size(), 3000u);
    const auto after = chunk_ptrs(copy);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(after[2], before[2]);
  }
  {  // remove: only the chunk that held it
    EntityStore copy = original;
    EXPECT_NE(copy.remove(Handle(10)), nullptr);
    EXPECT_NE(original.get(Handle(10)), nullptr);
    const auto after = chunk_ptrs(copy);
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
  }
  EXPECT_EQ(chunk_ptrs(original), before);
  expect_consistent(original);
}

// Appended records are built together in arenas: a record must outlive the
// store it was built in, and a copy appending next to the original must not
// build into the original's arena. 6,000 entities reach the huge-page
// arenas large stores use.
TEST(EntityStore, AppendedRecordsOutliveTheirStoreAndCopiesAppendApart) {
  for (const std::uint64_t n : {std::uint64_t{5}, std::uint64_t{6000}}) {
    SCOPED_TRACE(n);
    EntityRef kept;
    std::vector<EntityRef> originals;
    const std::uint64_t first_new = n + 100;
    {
      EntityStore s = store_of(n);
      kept = s.get(Handle(3));
      EntityStore copy = s;
      for (std::uint64_t h = first_new; h < first_new + 40; ++h) {
        s.push(line(h, 1.0));
        copy.push(line(h, 2.0));
      }
      for (std::uint64_t h = first_new; h < first_new + 40; ++h) {
        EXPECT_EQ(s.get(Handle(h))->kind.get_if<Line>()->a.x, 1.0);
        EXPECT_EQ(copy.get(Handle(h))->kind.get_if<Line>()->a.x, 2.0);
      }
      for (const auto& e : s.iter()) originals.push_back(e);
      const Entity* in_place = copy.get(Handle(first_new + 20)).get();
      EXPECT_TRUE(copy.modify(Handle(first_new + 20), [](Entity& e) { e.common.layer = "copy"; }));
      EXPECT_EQ(copy.get(Handle(first_new + 20)).get(), in_place);
      EXPECT_EQ(s.get(Handle(first_new + 20))->common.layer, "0");
      // A record shared by both versions is copied by the write, not changed.
      const Entity* shared = s.get(Handle(n)).get();
      EXPECT_TRUE(copy.modify(Handle(n), [](Entity& e) { e.common.layer = "copy"; }));
      EXPECT_NE(copy.get(Handle(n)).get(), shared);
      EXPECT_EQ(s.get(Handle(n)).get(), shared);
      EXPECT_EQ(s.get(Handle(n))->common.layer, "0");
      expect_consistent(s);
      expect_consistent(copy);
    }
    EXPECT_EQ(kept->handle, Handle(3));
    EXPECT_EQ(kept->kind.get_if<Line>()->a.x, 2.0);
    ASSERT_EQ(originals.size(), n + 40);
    EXPECT_EQ(originals[n - 1]->handle, Handle(n));
    EXPECT_EQ(originals.back()->handle, Handle(first_new + 39));
  }
}

// A large store's records are built so that what a walk reads of each (the
// kind's tag, the common properties, the handle) is one line of memory, and
// they live on after their store, however many stores built beside them
// are gone and on whichever thread the last holder lets go.
TEST(EntityStore, LargeStoreRecordsKeepWhatWalksReadOnOneLine) {
  constexpr std::uint64_t n = 60'000;
  const auto line_of = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) / 64; };
  std::vector<EntityRef> kept;
  {
    EntityStore s = store_of(n);
    EntityStore other = store_of(n, n + 1);
    std::size_t split = 0;
    for (const EntityRef& e : s.iter()) {
      const auto* tag_end = reinterpret_cast<const char*>(&e->common) - 1;
      const auto* handle_end = reinterpret_cast<const char*>(&e->handle + 1) - 1;
      if (line_of(tag_end) != line_of(handle_end)) ++split;
    }
    // The first ten thousand or so records are in the small arenas a store
    // starts with.
    EXPECT_LT(split, n / 4);
    for (std::uint64_t h = n / 2; h <= n; h += 7) kept.push_back(s.get(Handle(h)));
    for (std::uint64_t h = n + 1; h <= 2 * n; h += 5) kept.push_back(other.get(Handle(h)));
  }
  std::thread([&] {
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_NE(kept[i], nullptr);
      const double x = static_cast<double>((kept[i]->handle.value - 1) % n);
      EXPECT_EQ(kept[i]->kind.get_if<Line>()->a.x, x);
    }
    kept.clear();
  }).join();
}

// Past about 100,000 entities the index tables and the chunk lists are built
// in arenas too: a large store and its copy stay consistent and apart
// through edits, and what a store built outlives it.
TEST(EntityStore, LargeStoreEditsAfterCopyStayApart) {
  constexpr std::uint64_t n = 150'000;
  EntityStore s = store_of(n);
  expect_consistent(s);
  EntityStore copy = s;
  for (std::uint64_t h = 1; h <= n; h += 997) {
    EXPECT_TRUE(copy.remove(Handle(h)));
    copy.push(line(n + h, 5.0));
    EXPECT_TRUE(copy.move_next_to(Handle(n + h), Handle(h + 1), Place::Before));
  }
  EXPECT_EQ(s.size(), n);
  EXPECT_EQ(copy.size(), n);
  EXPECT_EQ(s.get(Handle(n + 1)), nullptr);
  EXPECT_NE(s.get(Handle(1)), nullptr);
  EXPECT_EQ(copy.get(Handle(1)), nullptr);
  expect_consistent(s);
  expect_consistent(copy);

  std::vector<EntityRef> refs;
  for (const auto& e : copy.iter()) refs.push_back(e);
  copy = EntityStore();
  s = EntityStore();
  ASSERT_EQ(refs.size(), n);
  EXPECT_EQ(refs.front()->handle, Handle(n + 1));
  EXPECT_EQ(refs.back()->handle, Handle(n));
  EXPECT_EQ(refs.back()->kind.get_if<Line>()->a.x, static_cast<double>(n - 1));
}

// The index remembers where each record was when its entry was set, and
// the edits that put a new record in the same slot leave that entry as it
// is: a look-up must still return the record the chunk holds, from a store
// small enough for the heap and one whose records are in arenas, also when
// the record the entry remembers is gone, and nothing once the handle is
// removed.
TEST(EntityStore, ALookUpReturnsTheLiveRecordAfterItsRecordWasReplaced) {
  using Replace = void (*)(EntityStore&, Handle);
  const std::vector<std::pair<const char*, Replace>> cases = {
      {"modify after a copy", [](EntityStore& s, Handle h) {
         EXPECT_TRUE(s.modify(h, [](Entity& e) { e.kind.get_if<Line>()->a.x = -7; }));
       }},
      {"replace", [](EntityStore& s, Handle h) { EXPECT_TRUE(s.replace(line(h.value, -7))); }},
      {"push of a stored handle", [](EntityStore& s, Handle h) { s.push(line(h.value, -7)); }},
      {"push_front of a stored record", [](EntityStore& s, Handle h) {
         s.push_front(make_cow<Entity>(line(h.value, -7)));
       }},
      {"modify_many after a copy", [](EntityStore& s, Handle h) {
         const Handle one[] = {h};
         EXPECT_EQ(s.modify_many(std::span<const Handle>(one), [](Entity& e) {
           e.kind.get_if<Line>()->a.x = -7;
           return true;
         }), 1u);
       }},
      {"modify_if after a copy", [](EntityStore& s, Handle h) {
         EXPECT_EQ(s.modify_if([h](const Entity& e) { return e.handle == h; }, [](Entity& e) {
           e.kind.get_if<Line>()->a.x = -7;
           return true;
         }), 1u);
       }},
  };
  for (const std::uint64_t n : {std::uint64_t{50}, std::uint64_t{20'000}}) {
    for (const auto& [what, replace] : cases) {
      SCOPED_TRACE(std::string(what) + ", " + std::to_string(n) + " entities");
      const Handle h(n - 3);
      EntityStore s = store_of(n);
      std::optional<EntityStore> original = s;
      const Entity* set_with = s.get(h).get();
      replace(s, h);
      const EntityRef live = s.get(h);
      ASSERT_NE(live, nullptr);
      EXPECT_NE(live.get(), set_with);
      EXPECT_EQ(live->kind.get_if<Line>()->a.x, -7);
      EXPECT_EQ(original->get(h).get(), set_with);
      // The record the entry was set with is freed: only the live one is
      // reached.
      original.reset();
      EXPECT_EQ(s.get(h), live);
      expect_consistent(s);
      EXPECT_EQ(s.remove(h), live);
      EXPECT_EQ(s.get(h), nullptr);
      EXPECT_EQ(s.get(Handle(n - 2))->kind.get_if<Line>()->a.x, static_cast<double>(n - 3));
      expect_consistent(s);
    }
  }
}

TEST(EntityStore, ModifyWritesInPlaceWhenNotShared) {
  EntityStore s = store_of(2);
  const Entity* before = s.get(Handle(1)).get();
  EXPECT_TRUE(s.modify(Handle(1), [](Entity& e) { e.common.layer = "A"; }));
  EXPECT_EQ(s.get(Handle(1)).get(), before);
  EXPECT_EQ(s.get(Handle(1))->common.layer, "A");
  bool called = false;
  EXPECT_FALSE(s.modify(Handle(7), [&](Entity&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(EntityStoreDeathTest, ModifyKeepsTheHandle) {
  EntityStore s = store_of(2);
  // A callback that changes the handle is a programming error: debug builds
  // stop, release builds restore the handle.
  EXPECT_DEBUG_DEATH(s.modify(Handle(2), [](Entity& e) { e.handle = Handle(50); }), "changed the handle");
#ifdef NDEBUG
  EXPECT_EQ(s.get(Handle(2))->handle, Handle(2));
  EXPECT_EQ(s.get(Handle(50)), nullptr);
  expect_consistent(s);
#endif
}

TEST(EntityStore, SortByKeyIsStableAndSharesEntities) {
  EntityStore s = store_of(2500);
  s.split_chunk(0);  // ids no longer start at 0
  const EntityRef e7 = s.get(Handle(7));
  // Key: handle modulo 3, so equal keys keep their old relative order.
  s.sort_by_key([](const Entity& e) { return e.handle.value % 3; });
  const auto hs = handle_values(s);
  ASSERT_EQ(hs.size(), 2500u);
  EXPECT_TRUE(std::is_sorted(hs.begin(), hs.end(), [](auto a, auto b) {
    return a % 3 != b % 3 ? a % 3 < b % 3 : a < b;
  }));
  EXPECT_EQ(hs.front(), 3u);
  EXPECT_EQ(chunk_sizes(s), (std::vector<std::size_t>{1024, 1024, 452}));
  EXPECT_EQ(s.chunks()[0]->id(), 0u);
  EXPECT_EQ(s.next_chunk_id(), 3u);
  EXPECT_EQ(s.get(Handle(7)), e7);
  expect_consistent(s);

  EntityStore one = store_of(1);
  one.split_chunk(5);
  int calls = 0;
  one.sort_by_key([&](const Entity&) { return ++calls; });
  EXPECT_EQ(calls, 0);  // one entity: rebuilt without keys
  EXPECT_EQ(one.next_chunk_id(), 1u);
}

TEST(EntityStore, ChunkSlicesShowIdentity) {
  const EntityStore a = store_of(2100);
  EntityStore b = a;
  b.modify(Handle(2050), [](Entity& e) { e.common.layer = "X"; });
  const auto sa = a.chunk_slices();
  const auto sb = b.chunk_slices();
  ASSERT_EQ(sa.size(), 3u);
  ASSERT_EQ(sb.size(), 3u);
  EXPECT_EQ(sa[0].chunk, sb[0].chunk);
  EXPECT_EQ(sa[1].chunk, sb[1].chunk);
  EXPECT_NE(sa[2].chunk, sb[2].chunk);
  EXPECT_EQ(sb[2].entities.size(), 52u);
  // In the written chunk only the changed entity is a new object.
  for (std::size_t i = 0; i < sb[2].entities.size(); ++i) {
    EXPECT_EQ(sa[2].entities[i] == sb[2].entities[i], sb[2].entities[i]->handle != Handle(2050));
  }
}

TEST(EntityStore, IterationFollowsDrawOrder) {
  EntityStore s = store_of(2049);
  std::uint64_t expect = 1;
  for (const EntityRef& e : s.iter()) EXPECT_EQ(e->handle.value, expect++);
  EXPECT_EQ(expect, 2050u);
  EntityStore empty;
  EXPECT_EQ(empty.iter().begin(), empty.iter().end());
}

// A walk reads ahead of where it stands, into the next chunks when the
// current one ends sooner: chunks shorter than that reach, down to one
// entity, and long ones between them are each walked once, in order.
TEST(EntityStore, IterationOverChunksShorterThanItsReadAhead) {
  EntityStore s = store_of(4 * EntityStore::kChunkFill);
  // Halving the front chunks again and again leaves runs of 1, 2, 4, ...
  // entities before full chunks.
  for (int round = 0; round < 10; ++round) s.split_chunk(0);
  s.split_chunk(s.chunks().size() - 1);
  ASSERT_EQ(chunk_sizes(s).front(), 1u);
  std::uint64_t expect = 1;
  for (const EntityRef& e : s.iter()) EXPECT_EQ(e->handle.value, expect++);
  EXPECT_EQ(expect, 4 * EntityStore::kChunkFill + 1);
  expect_consistent(s);
}

TEST(EntityStore, AReaderOnAnotherThreadSeesItsCopyUnchanged) {
  EntityStore owner = store_of(5000);
  const EntityStore snapshot = owner;
  std::atomic<bool> ok{true};
  std::thread reader([&snapshot, &ok] {
    for (int round = 0; round < 20; ++round) {
      std::uint64_t expect = 1;
      for (const EntityRef& e : snapshot.iter()) {
        const Line* l = e->kind.get_if<Line>();
        if (e->handle.value != expect || l == nullptr || l->a.x != static_cast<double>(expect - 1) ||
            e->common.layer != "0") {
          ok = false;
        }
        ++expect;
      }
      if (expect != 5001) ok = false;
    }
  });
  for (std::uint64_t h = 1; h <= 5000; h += 7) {
    owner.modify(Handle(h), [](Entity& e) {
      e.common.layer = "moved";
      e.kind.get_if<Line>()->a.x += 1000;
    });
    if (h % 3 == 0) owner.remove(Handle(h + 1));
    owner.push(line(10000 + h));
    owner.move_next_to(Handle(10000 + h), Handle(h), Place::Before);
  }
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(snapshot.size(), 5000u);
  expect_consistent(owner);
  expect_consistent(snapshot);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
