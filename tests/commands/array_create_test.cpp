// Making arrays from JSON: the associative form (two anonymous blocks and one
// reference), plain copies, the counts as read, ARRAY's type choice, the
// refusals (each leaving neither a block nor an undo step), the nesting
// limit, EXPLODE of an array and the preview's shape budget.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "array_support.hpp"
#include "commands/array/array.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "modify_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// The objects go in without undo steps, so tests can count steps from zero.
struct Two : test::ArraySession {
  Handle a = line({0, 0}, {2, 0});
  Handle b = circle({1, 1}, 0.5);
};

TEST(ArrayCreate, AssociativeRectMakesSourceAndArrayBlocks) {
  Two f;
  const auto r = f.call("arrayrect", Two::objects({f.a, f.b}, R"(, "cols": 3, "rows": 2, "colSpacing": 10, "rowSpacing": 5, "base": [1, 0])"));
  ASSERT_TRUE(r) << r.error().display();
  // Six items of two objects make 12; the two originals are not counted as created, which leaves
  // 10.
  EXPECT_EQ(r->find("created")->as_u64(), 10u);
  EXPECT_EQ(r->find("associative")->if_bool() != nullptr && *r->find("associative")->if_bool(), true);
  const Handle arr = f.handle_of(r);
  // The objects are gone; one reference stands for the array.
  EXPECT_FALSE(f.drawing().entity(f.a));
  EXPECT_FALSE(f.drawing().entity(f.b));
  EXPECT_EQ(f.count(), 1u);
  // The first block holds the source objects, the second holds one reference to the first for each
  // item.
  EXPECT_EQ(f.anonymous(), (std::vector<std::string>{"*U1", "*U2"}));
  EXPECT_EQ(f.insert_of(arr).block, "*U2");
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{1, 0, 0}));
  EXPECT_EQ(f.record(arr).source, "*U1");
  EXPECT_EQ(f.holder(arr).entities.size(), 6u);
  // The source block holds the objects relative to the base point.
  const auto& src = f.source(arr);
  ASSERT_EQ(src.entities.size(), 2u);
  const auto& l = *src.entities.iter().begin()->get()->kind.get_if<doc::Line>();
  // The line started at (0,0); less the base (1,0) that is (-1,0). The array's reference sits at
  // the base, so the first item lands where the objects were.
  EXPECT_EQ(l.a, (geom::Vec3{-1, 0, 0}));
  // Item (2, 1): 20 right and 5 up, referencing the source block, by block.
  const doc::Entity* last = nullptr;
  // Walks to the end because the last entity is the item with the highest column and row.
  for (const auto& e : f.holder(arr).entities.iter()) last = e.get();
  const auto& item = *last->kind.get_if<doc::Insert>();
  EXPECT_EQ(item.block, "*U1");
  EXPECT_EQ(item.insert, (geom::Vec3{20, 5, 0}));
  EXPECT_EQ(last->common.layer, "0");
  // Layer "0" and colour by block let the item take both from the array's own reference, which
  // EXPLODE relies on.
  EXPECT_EQ(last->common.color, doc::Color::by_block());
  EXPECT_EQ(f.undo_steps(), 1u);
  // One undo must take back the reference and both blocks and bring the objects back.
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_TRUE(f.anonymous().empty());
  EXPECT_TRUE(f.drawing().entity(f.a));
}

TEST(ArrayCreate, CountsAsRead) {
  struct Case {
    const char* rest;
    std::uint32_t cols, rows;
  };
  // Zero is read as a number and raised to 1. A negative, a fraction and a string are not taken as
  // counts, so the default of 3 rows stands.
  const Case cases[] = {
      {"", 4, 3},
      {R"(, "rows": 0)", 4, 1},
      {R"(, "rows": -2)", 4, 3},
      {R"(, "rows": 2.5)", 4, 3},
      {R"(, "rows": "5", "cols": 2)", 2, 3},
  };
  for (const Case& c : cases) {
    // A fresh drawing for each case, since an associative array consumes its object.
    Two f;
    const Handle arr = f.handle_of(f.call("arrayrect", Two::objects({f.a}, c.rest)));
    const auto& k = std::get<doc::RectArray>(f.record(arr).kind);
    EXPECT_EQ(k.cols, c.cols) << c.rest;
    EXPECT_EQ(k.rows, c.rows) << c.rest;
    EXPECT_EQ(k.col_spacing, 1.0);
  }
  Two f;
  const Handle arr = f.handle_of(f.call("arrayrect", Two::objects({f.a}, R"(, "axisAngle": 90, "rowSpacing": 2)")));
  // The angle is given in degrees but held in radians: 90 becomes half of pi. The polar fill
  // angle, by contrast, is kept in degrees.
  EXPECT_EQ(std::get<doc::RectArray>(f.record(arr).kind).axis_angle, 1.5707963267948966);
  // No level spacing was given; it comes out equal to the row spacing of 2.
  EXPECT_EQ(f.record(arr).level_spacing, 2.0);
  // The default base is the centre of the objects' box.
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{1, 0, 0}));
}

TEST(ArrayCreate, PlainCopiesAndAssociativityHeader) {
  Two f;
  (**f.s.doc_mut()).header.mut().set("ARRAYASSOCIATIVITY", doc::HVal::from_int(0));
  const std::size_t steps = f.undo_steps();
  // Levels are dropped for plain copies: 2 × 2 items of 2 objects make 8, less the 2 originals, so
  // 6 are created. With three levels it would have been 22.
  auto r = f.call("arrayrect", Two::objects({f.a, f.b}, R"(, "cols": 2, "rows": 2, "colSpacing": 10, "rowSpacing": 10, "levels": 3)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"created\":6}");
  EXPECT_EQ(f.last_echo(), "Levels need an associative array; the copies are made on one level.");
  // Unlike the associative form, plain copies leave the originals in place: 2 + 6.
  EXPECT_EQ(f.count(), 8u);
  EXPECT_TRUE(f.anonymous().empty());
  EXPECT_EQ(f.undo_steps(), steps + 1);
  // The parameter wins over the header.
  const Handle c = f.line({0, 0}, {1, 0});
  // The header still says 0 here. A `handle` in the result marks the associative form, because
  // plain copies report only a count.
  r = f.call("arrayrect", Two::objects({c}, R"(, "associative": true)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->find("handle") != nullptr);
  // A plain polar array: 5 copies turned about the centre.
  Two g;
  const Handle dot = *g.s.add_entity(doc::Point{{10, 0, 0}, 0});
  // `g` is a new session without the header change above, so the plain form has to be asked for.
  r = g.call("arraypolar", Two::objects({dot}, R"(, "center": [0, 0], "count": 6, "associative": false)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"created\":5}");
  const auto es = g.entities();
  // A full circle of 6 steps by 60 degrees. After the original come the copies at 60, 120, 180,
  // 240 and 300, so the third from the end is at 180, opposite the start.
  const auto& third = *es[es.size() - 3]->kind.get_if<doc::Point>();
  EXPECT_NEAR(third.p.x, -10, 1e-9);
  EXPECT_NEAR(third.p.y, 0, 1e-9);
}

TEST(ArrayCreate, PolarRecordAndBase) {
  test::ArraySession f;
  const Handle dot = *f.s.add_entity(doc::Point{{10, 0, 0}, 0});
  const Handle arr = f.handle_of(f.call("arraypolar", f.objects({dot}, R"(, "center": [0, 0], "count": 4, "angle": 90)")));
  const auto& k = std::get<doc::PolarArray>(f.record(arr).kind);
  EXPECT_EQ(k.items, 4u);
  // Kept in degrees, as typed.
  EXPECT_EQ(k.fill, 90.0);
  EXPECT_TRUE(k.rotate);
  // The base is the object's own centre; the centre is stored relative to it.
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{10, 0, 0}));
  // The given centre (0,0) less the base (10,0).
  EXPECT_EQ(k.center, (Vec2{-10, 0}));
  const auto items = f.record(arr).items();
  ASSERT_TRUE(items);
  // A partial fill has an item at both ends, so 4 items over 90 degrees step by 30. The last one
  // stands at (0,10), which is (-10,10) from the base. Dividing by the count, as a full circle
  // does, would stop short of 90.
  EXPECT_NEAR((*items)[3].offset.x, -10, 1e-9);
  EXPECT_NEAR((*items)[3].offset.y, 10, 1e-9);
  // A first object without extent: the base is the origin.
  test::ArraySession g;
  // A default text has no extent, so there is no box to take a centre from.
  const Handle empty = *g.s.add_entity(doc::Text{});
  const Handle a2 = g.handle_of(g.call("arraypolar", g.objects({empty}, R"(, "center": [5, 5])")));
  EXPECT_EQ(g.insert_of(a2).insert.x, 0.0);
}

TEST(ArrayCreate, ArrayChoosesTheType) {
  Two f;
  // The type is read without regard to case.
  auto r = f.call("array", Two::objects({f.a}, R"(, "type": "POLAR", "center": [0, 0])"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(std::holds_alternative<doc::PolarArray>(f.record(f.handle_of(r)).kind));
  const Handle c = f.line({0, 0}, {1, 0});
  // A type that is not a string is passed over and the array is rectangular; only an unknown
  // string is refused.
  r = f.call("array", Two::objects({c}, R"(, "type": 3)"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(std::holds_alternative<doc::RectArray>(f.record(f.handle_of(r)).kind));
  // The array just made has consumed `c`, yet the message is about the type, so the type is
  // checked before the objects.
  EXPECT_EQ(f.refusal("array", Two::objects({c}, R"(, "type": "circle")")),
            "invalid parameters for `array`: `type` must be \"rectangular\", \"polar\" or \"path\"");
  // The path type is the path array.
  const Handle path = f.line({0, 5}, {10, 5});
  const Handle d = f.line({0, 6}, {0, 7});
  r = f.call("array", Two::objects({d}, ", \"type\": \"pa\", \"path\": \"" + path.hex() + "\", \"count\": 3"));
  ASSERT_TRUE(r) << r.error().display();
  // The count of 3 includes the original, so two new handles come back.
  EXPECT_EQ(r->find("handles")->if_array()->size(), 2u);
}

TEST(ArrayCreate, RefusalsLeaveNothing) {
  Two f;
  f.s.settings.maxarray = 100;
  const Handle locked = f.line({5, 5}, {6, 5});
  f.lock(locked);
  struct Case {
    const char* id;
    std::string params;
    const char* error;
  };
  // The limit counts objects, not items, and includes the originals: 10 × 3 × 2 items of 2 objects
  // are 120. Locked and unknown handles are both left out, so they end in the same message.
  const Case cases[] = {
      {"arrayrect", Two::objects({f.a, f.b}, R"(, "cols": 10, "rows": 3, "levels": 2)"),
       "The array would create 120 objects; the limit is 100 (MAXARRAY). Use fewer items or select fewer objects."},
      {"arraypolar", Two::objects({f.a}, ""), "invalid parameters for `arraypolar`: `center` ([x, y]) is required"},
      {"arraypolar", Two::objects({f.a}, R"(, "center": [0, 0], "count": 101)"),
       "The array would create 101 objects; the limit is 100 (MAXARRAY). Use fewer items or select fewer objects."},
      {"arrayrect", Two::objects({locked}), "No objects to array (objects on locked layers are left out)."},
      {"arrayrect", Two::objects({Handle{0xFFFF}}), "No objects to array (objects on locked layers are left out)."},
      {"arrayrect", "{\"handles\": 5}", "`handles` must be an array of object handles, got 5"},
  };
  // The cases share one drawing, so whatever a refusal left behind would show in the undo and
  // block checks below.
  for (const Case& c : cases) {
    EXPECT_EQ(f.refusal(c.id, c.params), c.error) << c.params;
  }
  // 10 × 5 × 2 objects is exactly 100: taken.
  EXPECT_EQ(f.refusal("arrayrect", Two::objects({f.a, f.b}, R"(, "cols": 10, "rows": 5, "associative": false)")), "");
  // Takes back the accepted call above, so the step count returns to zero.
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_EQ(f.undo_steps(), 0u);
  EXPECT_TRUE(f.anonymous().empty());
  // Past MAXARRAY's reach, a record is still held to 10,000,000 items.
  f.s.settings.maxarray = 1'000'000'000;
  // 4000 × 2501 is 10,004,000, just past the record's own limit though far below MAXARRAY.
  EXPECT_EQ(f.refusal("arrayrect", Two::objects({f.a}, R"(, "cols": 4000, "rows": 2501)")),
            "The array parameters are not valid.");
  EXPECT_EQ(f.undo_steps(), 0u);
  EXPECT_TRUE(f.anonymous().empty());
  // Plain copies of locked objects are made.
  EXPECT_EQ(f.refusal("arrayrect", Two::objects({locked}, R"(, "cols": 2, "rows": 1, "associative": false)")), "");
}

// An array is measured against the memory left before it is built: one
// the program could not hold is refused (nothing made, no undo step), as
// MAXARRAY refuses, rather than failing part way.
TEST(ArrayCreate, AnArrayPastTheMemoryLeftIsRefusedBeforeItIsBuilt) {
  struct Case {
    // `room` is in bytes, passed in so that the estimate can be tested without using up real
    // memory.
    std::uint64_t total, maxarray, room;
    const char* error;  // "": taken
  } const cases[] = {
      {10'000'000, 10'000'000, std::uint64_t{1} << 30,
       "Not enough memory for the array of 10,000,000 objects (about 4,882 MB; 1,024 MB free). Use fewer items or "
       "select fewer objects."},
      {2'000'000, 10'000'000, std::uint64_t{1} << 30, ""},
      {2'100'000, 10'000'000, std::uint64_t{1} << 30,
       "Not enough memory for the array of 2,100,000 objects (about 1,025 MB; 1,024 MB free). Use fewer items or "
       "select fewer objects."},
      {120, 100, 0,
       "The array would create 120 objects; the limit is 100 (MAXARRAY). Use fewer items or select fewer objects."},
      {100, 100, 0, "Not enough memory for the array of 100 objects (about 0 MB; 0 MB free). Use fewer items or "
                    "select fewer objects."},
      {100, 100, 51'200, ""},
  };
  // The expected figures follow from 512 bytes per object, with MB rounded down. 2,000,000 objects
  // need 1,024,000,000 bytes and fit in 1 GiB; 2,100,000 need 1,075,200,000 and do not. 100
  // objects need exactly 51,200 bytes, which is accepted. With 120 objects and no room, MAXARRAY
  // answers first.
  for (const Case& c : cases) {
    const auto ok = commands::array::check_array_size(c.total, c.maxarray, c.room);
    EXPECT_EQ(ok ? std::string() : ok.error().display(), c.error) << c.total << " in " << c.room;
  }
#if !defined(__SANITIZE_ADDRESS__)
  // Through the command, within a 1 GiB address-space margin: 10,000 by 1,000
  // copies of a line (MAXARRAY at the top of its range) would take 4.9 GB.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  ASSERT_NE(statm, nullptr);
  unsigned long pages = 0;
  // The first field of `statm` is the process's total virtual size in pages, the same quantity
  // that RLIMIT_AS limits.
  ASSERT_EQ(std::fscanf(statm, "%lu", &pages), 1);
  std::fclose(statm);
  const rlim_t cap = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
  // A limit already at or below the cap leaves less than the margin this test needs, and setting
  // the cap would loosen it.
  if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur <= cap) GTEST_SKIP() << "already capped lower";
  // Only the soft limit is lowered. Lowering the hard limit too would keep an unprivileged process
  // from restoring the old value.
  const rlimit capped{cap, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
  Two f;
  // 1000 × 10000 equals this limit exactly, so MAXARRAY lets the call through to the memory check.
  f.s.settings.maxarray = 10'000'000;
  // Results are stored and checked only after the limit is restored: a failing ASSERT in between
  // would return with the cap still set for the tests that follow.
  const std::string refused = f.refusal("arrayrect", Two::objects({f.a}, R"(, "cols": 1000, "rows": 10000)"));
  const std::size_t steps = f.undo_steps();
  const bool blocks = f.anonymous().empty();
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
  // Compares the start of the message only, because the free memory that follows varies from run
  // to run.
  EXPECT_EQ(refused.rfind("Not enough memory for the array of 10,000,000 objects (about 4,882 MB; ", 0), 0u) << refused;
  EXPECT_EQ(steps, 0u);
  EXPECT_TRUE(blocks);
  EXPECT_TRUE(f.drawing().entity(f.a));
#endif
}

TEST(ArrayCreate, NestingLimit) {
  test::ArraySession f;
  // N0 holds a line; Nk holds a reference to N(k-1): a reference to Nk nests
  // k + 1 levels.
  for (int k = 0; k <= 14; ++k) {
    doc::Block b = doc::Block::named("N" + std::to_string(k));
    doc::EntityKind kind = k == 0 ? doc::EntityKind(doc::Line{{0, 0, 0}, {1, 0, 0}})
                                  : doc::EntityKind(test::ArraySession::ref("N" + std::to_string(k - 1)));
    b.entities.push(doc::Entity{std::move(kind), doc::Common{}, Handle{0x5000u + static_cast<unsigned>(k)}});
    f.put_block(std::move(b));
  }
  doc::Block self = doc::Block::named("S");
  // A block that refers to itself has no finite depth; the check must stop and refuse it instead
  // of recursing without end.
  self.entities.push(doc::Entity{test::ArraySession::ref("S"), doc::Common{}, Handle{0x6000}});
  f.put_block(std::move(self));
  const Handle ok = *f.s.add_entity(test::ArraySession::ref("N13"));
  const Handle deep = *f.s.add_entity(test::ArraySession::ref("N14"));
  const Handle loop = *f.s.add_entity(test::ArraySession::ref("S"));
  // An array puts its objects two references deeper, its own and the item's. A reference to N13
  // nests 14 levels and reaches 16, which is allowed; N14 reaches 17.
  const std::string message = "The objects nest block references too deeply to array (more than 16 levels).";
  EXPECT_EQ(f.refusal("arrayrect", f.objects({deep})), message);
  EXPECT_EQ(f.refusal("arrayrect", f.objects({loop})), message);
  EXPECT_EQ(f.refusal("arrayrect", f.objects({ok})), "");
}

TEST(ArrayCreate, ExplodeGivesSourceObjectsAndReplacedItems) {
  Two f;
  {
    doc::Drawing& d = **f.s.doc_mut();
    d.ensure_layer("A");
    // By block, so that after EXPLODE the line must show the colour of the array's reference.
    ASSERT_TRUE(d.modify_entity(f.a, [](doc::Entity& e) { e.common.color = doc::Color::by_block(); }));
  }
  const Handle arr = f.handle_of(f.call("arrayrect", Two::objects({f.a}, R"(, "cols": 3, "rows": 1, "colSpacing": 10, "base": [0, 0])")));
  ASSERT_TRUE(f.s.doc_mut().value()->modify_entity(arr, [](doc::Entity& e) {
    e.common.layer = "A";
    e.common.color = doc::Color::from_index(3);
  }));
  // Item 2 drawn with a block of its own.
  doc::Block other = doc::Block::named("Other");
  other.entities.push(doc::Entity{doc::Circle{{0, 0, 0}, 1}, doc::Common{}, Handle{0x7000}});
  f.put_block(std::move(other));
  const std::string rep = R"(, "replace": {"handles": [")";
  const Handle c = f.circle({50, 50}, 1);
  // Items are numbered from zero: 2 is the third, at x = 20. The base (50,50) is the circle's
  // centre, so the replacement sits on the item's position.
  ASSERT_TRUE(f.call("arrayedit", Two::array(arr, rep + c.hex() + R"("], "base": [50, 50], "items": [[2]]})")));
  const auto pieces = test::handles_of(f.call("explode", Two::objects({arr})));
  // One piece per item: source items break up into their objects, while the replaced item stays a
  // reference to its block.
  ASSERT_EQ(pieces.size(), 3u);
  const auto& first = *f.drawing().entity(pieces[0]);
  ASSERT_NE(first.kind.get_if<doc::Line>(), nullptr);
  EXPECT_EQ(first.common.layer, "A");  // layer "0" through two references
  EXPECT_EQ(first.common.color, doc::Color::from_index(3));  // by block
  EXPECT_EQ(first.kind.get_if<doc::Line>()->a, (geom::Vec3{0, 0, 0}));
  EXPECT_EQ(f.drawing().entity(pieces[1])->kind.get_if<doc::Line>()->a, (geom::Vec3{10, 0, 0}));
  const auto* third = f.drawing().entity(pieces[2])->kind.get_if<doc::Insert>();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->insert.x, 20.0);
}

TEST(ArrayCreate, PreviewIsCappedAtTwoThousandShapes) {
  test::ArraySession f;
  std::vector<Handle> many;
  for (int i = 0; i < 500; ++i) many.push_back(f.line({0, 0}, {1, static_cast<double>(i)}));
  // The transforms can be identical because only their number matters: 500 lines by 9 would be
  // 4500 shapes, cut to 2000, while 500 by 2 stays under the cap.
  std::vector<geom::Mat3> mats(9, geom::Mat3::translate(1, 0));
  EXPECT_EQ(commands::array::preview_copies(f.s, many, mats).size(), 2000u);
  EXPECT_EQ(commands::array::preview_copies(f.s, many, std::span<const geom::Mat3>(mats).first(2)).size(), 1000u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
