// Drawing comparison: pairing by handle and by content, what counts as a
// change, the rounding, the change areas and stepping through them, the
// session record and the refusals.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "commands/compare/compare.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

doc::Line line(double x1, double y1, double x2, double y2) { return doc::Line{{x1, y1, 0}, {x2, y2, 0}}; }

// Holds one session and the drawing a test builds. Tests fill mine first and then call open, which
// hands the session that drawing as it stands, so edits made to mine afterwards are not what gets
// compared. Starting the other drawing as a copy of mine keeps the handles equal, which is what
// lets entities pair by handle.
struct Pair {
  Session s;
  doc::Drawing mine = doc::Drawing::new_imperial();
  std::vector<Handle> h;

  Handle add(doc::Drawing& d, doc::EntityKind k) { return *d.add(doc::Space::model(), doc::Common{}, std::move(k)); }
  // Opens the other drawing first, then this one (active).
  void open(doc::Drawing other) {
    (void)s.open_drawing(std::move(other), "Other.dxf", std::nullopt);
    (void)s.open_drawing(mine, "Mine", std::nullopt);
  }
  // Document 0 is Other.dxf because open() opens it first; the active drawing is document 1. The
  // parsed value is dereferenced unchecked, so params must be valid JSON.
  std::expected<JsonValue, EngineError> compare(const char* params = R"({"document": 0})") {
    return s.execute("compare", *parse_json(params));
  }
  // Reads the totals, which are kept apart from the lists of the same names. Every step is
  // dereferenced unchecked, so call it only on a result already known to have succeeded.
  static std::uint64_t count(const JsonValue& r, const char* key) { return *r.find("counts")->find(key)->as_u64(); }
};

TEST(Compare, UnchangedCopyIsAllTheSame) {
  Pair p;
  for (int i = 0; i < 3; ++i) (void)p.add(p.mine, line(0, i, 1, i));
  p.open(p.mine);
  auto r = p.compare();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("message")->as_string(),
            "Compared with Other.dxf: 0 only in this drawing, 0 only in Other.dxf, 0 changed, 3 the same.");
  EXPECT_TRUE(r->find("regions")->if_array()->empty());
  // Stepping with no areas is a success with a null region, not an error.
  auto next = p.s.execute("compare.next", JsonValue(nullptr));
  ASSERT_TRUE(next);
  EXPECT_EQ(to_json(*next), R"({"message":"No differences.","of":0,"region":null})");
}

TEST(Compare, ItselfIsRefused) {
  Pair p;
  p.open(doc::Drawing::new_imperial());
  // Both forms name the active drawing: its index, and its name with the case changed and blanks
  // around it, so names match trimmed and without regard to case.
  for (const char* params : {R"({"document": 1})", R"({"document": " mine "})"}) {
    auto r = p.compare(params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::invalid_params("compare", "a drawing can't be compared with itself"));
  }
  // The refusal repeats the value as JSON, so a text keeps its quotes while a number stands bare.
  for (const auto& [params, shown] : {std::pair{R"({"document": 1.5})", "1.5"}, std::pair{R"({"document": -1})", "-1"},
                                      std::pair{R"({"document": "nope"})", "\"nope\""}}) {
    auto r = p.compare(params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::invalid_params("compare", std::string("no open drawing ") + shown));
  }
}

// Seven lines, each changed in its own way in a copy. The totals must cover both sides: 1 added, 3
// changed and 3 common make the seven here, and 1 removed with the same 3 and 3 makes the seven
// there.
TEST(Compare, WhatCountsAsAChange) {
  Pair p;
  const Handle moved = p.add(p.mine, line(0, 0, 1, 0));
  const Handle coloured = p.add(p.mine, line(0, 1, 1, 1));
  const Handle cased = p.add(p.mine, line(0, 2, 1, 2));
  ASSERT_TRUE(p.mine.modify_entity(cased, [](doc::Entity& e) { e.common.layer = "Walls"; }));
  const Handle redrawn = p.add(p.mine, line(0, 3, 1, 3));
  const Handle kind = p.add(p.mine, line(0, 4, 1, 4));
  const Handle rounded = p.add(p.mine, line(0, 5, 1, 5.0000001));
  const Handle midpoint = p.add(p.mine, line(0, 6, 1, 6.0000004));
  doc::Drawing other = p.mine;
  ASSERT_TRUE(other.modify_entity(moved, [](doc::Entity& e) { e.kind = line(5, 0, 6, 0); }));
  ASSERT_TRUE(other.modify_entity(coloured, [](doc::Entity& e) { e.common.color = doc::Color::from_index(1); }));
  // Neither a layer name that differs only in case nor a new transparency counts as a change, so
  // this line stays among the common ones.
  ASSERT_TRUE(other.modify_entity(cased, [](doc::Entity& e) {
    e.common.layer = "WALLS";
    e.common.transparency = doc::Transparency::percent(50);
  }));
  (void)other.remove_entity(redrawn);
  (void)p.add(other, line(0, 3, 1, 3));
  ASSERT_TRUE(other.modify_entity(kind, [](doc::Entity& e) { e.kind = doc::Circle{{0, 0, 0}, 1}; }));
  // This pair and the next both differ by 0.0000001, yet only the next is a change. Coordinates
  // are rounded before comparing: at six decimals 5.0000001 and 5.0000002 both give 5.000000,
  // while 6.0000004 gives 6.000000 and 6.0000005 gives 6.000001.
  ASSERT_TRUE(other.modify_entity(rounded, [](doc::Entity& e) { e.kind = line(0, 5, 1, 5.0000002); }));
  ASSERT_TRUE(other.modify_entity(midpoint, [](doc::Entity& e) { e.kind = line(0, 6, 1, 6.0000005); }));
  p.open(std::move(other));
  auto r = p.compare();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(Pair::count(*r, "added"), 1u);    // kind changed: added and removed
  EXPECT_EQ(Pair::count(*r, "removed"), 1u);
  EXPECT_EQ(Pair::count(*r, "changed"), 3u);  // moved, coloured, midpoint
  EXPECT_EQ(Pair::count(*r, "common"), 3u);   // cased, redrawn, rounded
  const JsonArray& changed = *r->find("changed")->if_array();
  ASSERT_EQ(changed.size(), 3u);
  // Both handles are equal because the copy kept them. The changed list follows the order in which
  // the lines were drawn, which the indexes below rely on.
  EXPECT_EQ(to_json(changed[0]), to_json(JsonValue(JsonObject{
                                     {"handle", moved.hex()}, {"other", moved.hex()}, {"type", "Line"},
                                     {"what", "geometry"}})));
  EXPECT_EQ(*changed[1].find("what")->as_string(), "properties");
  EXPECT_EQ(*changed[2].find("handle")->as_string(), midpoint.hex());
  ASSERT_TRUE(p.s.comparison);
  EXPECT_EQ(p.s.comparison->added, std::vector<Handle>{kind});
}

TEST(Compare, AreasStepAndClose) {
  Pair p;
  // Three far-apart lines only in this drawing: three areas, the top first.
  (void)p.add(p.mine, line(0, 0, 1, 0));
  (void)p.add(p.mine, line(100, 100, 101, 100));
  (void)p.add(p.mine, line(0, 100, 1, 100));
  p.open(doc::Drawing::new_imperial());
  auto r = p.compare();
  ASSERT_TRUE(r);
  // Each area is a low corner and a high corner. Areas at the same height go left to right, so x 0
  // comes before x 100 at y 100, and y 0 comes last.
  EXPECT_EQ(to_json(*r->find("regions")), "[[[0.0,100.0],[1.0,100.0]],[[100.0,100.0],[101.0,100.0]],[[0.0,0.0],[1.0,0.0]]]");
  std::vector<std::uint64_t> seen;
  // Four steps over three areas show the wrap back to the first. The region field counts from 0
  // while the message counts from 1.
  for (int i = 0; i < 4; ++i) {
    auto n = p.s.execute("compare.next", JsonValue(nullptr));
    ASSERT_TRUE(n) << n.error().display();
    seen.push_back(*n->find("region")->as_u64());
    if (i == 0) {
      EXPECT_EQ(*n->find("message")->as_string(), "Change area 1 of 3.");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2, 0}));
  // Another document active: refused; back again: works.
  p.s.active = 0;
  EXPECT_EQ(p.s.execute("compare.next", JsonValue(nullptr)).error(),
            EngineError::invalid_params("compare", "no comparison: run COMPARE first"));
  // The refusal above did not discard the comparison, so making its drawing active again is enough
  // to step on.
  p.s.active = 1;
  EXPECT_TRUE(p.s.execute("compare.previous", JsonValue(nullptr)));
  // Closing twice is allowed; the second answer only says there was nothing to close.
  EXPECT_EQ(to_json(*p.s.execute("compareclose", JsonValue(nullptr))), R"({"closed":true})");
  EXPECT_EQ(to_json(*p.s.execute("compareclose", JsonValue(nullptr))), R"({"closed":false})");
}

// Only the lists in the answer stop at 1000 entries. The count and the comparison kept by the
// session hold all 1500, so code that needs every handle must read the session.
TEST(Compare, ListsAreCutButCountsAreNot) {
  Pair p;
  for (int i = 0; i < 1500; ++i) (void)p.add(p.mine, line(0, i, 1, i));
  p.open(doc::Drawing::new_imperial());
  auto r = p.compare();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("added")->if_array()->size(), 1000u);
  EXPECT_EQ(Pair::count(*r, "added"), 1500u);
  EXPECT_EQ(p.s.comparison->added.size(), 1500u);
}

TEST(Compare, SipHashMatchesTheReference) {
  // SipHash-1-3, key 0, of the empty input (the reference value of the
  // algorithm) and of one text fed with its 0xFF end mark.
  commands::compare::Sip13 empty;
  EXPECT_EQ(empty.finish(), 0xd1fba762150c532cull);
  commands::compare::Sip13 a;
  a.text("ab");
  commands::compare::Sip13 b;
  // The end mark keeps texts fed one after another apart: without it "ab" then "c" would hash like
  // "a" then "bc".
  const unsigned char bytes[] = {'a', 'b', 0xFF};
  b.bytes(bytes, 3);
  EXPECT_EQ(a.finish(), b.finish());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
