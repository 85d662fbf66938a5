// COUNT, COUNTLIST and COUNTTABLE: nested and array counts, the depth
// bound on self-referencing blocks, scopes and their refusals, the block
// and shape forms, highlighting, the typed machine, and the count table
// with its one undo step.
#include "commands/inquiry/inquiry.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "engine/session.hpp"
#include "inquiry_support.hpp"
#include "plot_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::InquirySession;
using V = std::vector<std::string>;

// One insert of A; A holds two inserts of B and a 2 × 3 array of C.
void nested_fixture(InquirySession& t) {
  // B and C hold one plain line each, so they are leaves: they add to the counts only through the
  // references to them.
  t.block("B", {doc::Line{}});
  t.block("C", {doc::Line{}});
  // The counts the tests expect follow from this line. One A gives two B from its two single
  // references and 2 × 3 = 6 C from one array reference, 9 references in all.
  t.block("A", {InquirySession::ref("B"), InquirySession::ref("B"), InquirySession::ref("C", 2, 3)});
  t.insert("A");
}

TEST(InquiryCount, NestedBlocksAndArrays) {
  InquirySession t;
  nested_fixture(t);
  const JsonValue v = t.ok("count", "{}");
  EXPECT_EQ(to_json(*v.find("blocks")), R"({"A":1,"B":2,"C":6})");
  // The nested part leaves out references placed directly in the space. A was inserted there, so
  // it is missing here, while all of B and C were reached through A.
  EXPECT_EQ(to_json(*v.find("nested")), R"({"B":2,"C":6})");
  EXPECT_EQ(to_json(*v.find("spaces")), R"({"Model":{"A":1,"B":2,"C":6}})");
  EXPECT_EQ(v.find("total")->as_u64(), 9u);
  EXPECT_EQ(*v.find("message")->if_string(),
            "Block references in model space:\n  A: 1\n  B: 2 (2 nested)\n  C: 6 (6 nested)\n  Total: 9");
  const JsonValue flat = t.ok("count", R"({"nested": false})");
  EXPECT_EQ(to_json(*flat.find("blocks")), R"({"A":1})");
  EXPECT_EQ(flat.find("total")->as_u64(), 1u);
  // A count only reads the drawing, so neither call may leave an undo step.
  EXPECT_TRUE(t.doc().undo.empty());
}

TEST(InquiryCount, SelfReferenceStopsAtTheDepthLimit) {
  InquirySession t;
  t.block("Loop", {InquirySession::ref("Loop")});
  t.insert("Loop");
  const JsonValue v = t.ok("count", "{}");
  // One insert plus 15 references found inside it make 16 levels, where the descent stops. Without
  // the bound the block would be followed into itself forever.
  EXPECT_EQ(to_json(*v.find("blocks")), R"({"Loop":16})");
  EXPECT_EQ(to_json(*v.find("nested")), R"({"Loop":15})");
}

TEST(InquiryCount, MutualCycleAndWideNestStayBounded) {
  InquirySession t;
  // P and Q hold each other; each level of W holds ten of the next, so the
  // occurrences grow tenfold per level while the work stays small.
  t.block("P", {InquirySession::ref("Q")});
  // Q holds P twice, so the occurrences double on each round of the cycle, which a plain walk over
  // every occurrence would also have to follow.
  t.block("Q", {InquirySession::ref("P"), InquirySession::ref("P")});
  std::vector<doc::EntityKind> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(InquirySession::ref("W"));
  t.block("W", std::move(ten));
  t.insert("P");
  t.insert("W");
  const JsonValue v = t.ok("count", "{}");
  // Reaching the depth limit does not count as truncation: both cycles are cut at that limit and
  // the flag still stays false.
  EXPECT_EQ(v.find("truncated")->as_bool(), false);
  // W: 1 + 10 + 100 + ... + 10^15.
  EXPECT_EQ(v.find("blocks")->find("W")->as_u64(), 1111111111111111u);
  EXPECT_GT(v.find("blocks")->find("Q")->as_u64(), 0u);
}

TEST(InquiryCount, NamesArraysAndAnonymousBlocks) {
  InquirySession t;
  t.block("Door", {doc::Line{}});
  t.block("*U7", {InquirySession::ref("Door")});
  t.insert("door");          // case differs: counted under the block's own name
  t.insert("Missing");       // no definition: counted under its stored name
  t.insert("Door", 0, 0, 0, 0);  // rows and columns 0 count 1
  t.insert("*U7");
  const JsonValue v = t.ok("count", "{}");
  // Door is 3: the insert spelled in lower case, the one with zero rows and columns, and the one
  // inside *U7. The anonymous block gets no entry of its own, but its contents are still counted,
  // as nested.
  EXPECT_EQ(to_json(*v.find("blocks")), R"({"Door":3,"Missing":1})");
  // The block form also ignores case and answers with the spelling of the definition, not that of
  // the request.
  const JsonValue b = t.ok("count", R"({"block": "DOOR"})");
  EXPECT_EQ(*b.find("block")->if_string(), "Door");
  EXPECT_EQ(*b.find("message")->if_string(), "Block Door: 3 in model space (1 nested).");
  EXPECT_EQ(b.find("handles")->if_array()->size(), 3u);
  // A name that matches nothing is a valid question with the answer 0, not a refusal, and
  // highlighting no matches leaves the selection empty.
  const JsonValue none = t.ok("count", R"({"block": "Window", "highlight": true})");
  EXPECT_EQ(*none.find("message")->if_string(), "Block Window: 0 in model space.");
  EXPECT_TRUE(t.s.selection().empty());
}

TEST(InquiryCount, ScopesAndRefusals) {
  InquirySession t;
  t.block("B", {doc::Line{}});
  t.insert("B");
  doc::Drawing* d = *t.s.doc_mut();
  doc::Entity e;
  e.kind = InquirySession::ref("B");
  // The handle is taken from the drawing because the entity is pushed straight into the layout,
  // past the insert helper.
  e.handle = *d->take_handle();
  d->layouts.mut().front().entities.push(std::move(e));
  // The name is read from the drawing, so the expected texts below hold whatever the first layout
  // is called.
  const std::string layout = d->layouts->front().name;
  // The scope word is trimmed and compared without case. The reference in the layout stays out of
  // this total.
  EXPECT_EQ(*t.ok("count", R"({"space": " MODEL "})").find("message")->if_string(),
            "Block references in model space:\n  B: 1\n  Total: 1");
  EXPECT_EQ(to_json(*t.ok("count", R"({"space": "all"})").find("spaces")),
            "{\"" + layout + "\":{\"B\":1},\"Model\":{\"B\":1}}");
  const JsonValue lv = t.ok("count", "{\"space\": \"" + ascii_uppercase(layout) + "\"}");
  // The fixed words with their trailing space are 27 characters long, so 30 takes in the first
  // three letters of the layout's stored name, although the request gave it in upper case.
  EXPECT_EQ(lv.find("message")->if_string()->substr(0, 30), "Block references in layout " + layout.substr(0, 3));
  EXPECT_EQ(t.refusal("count", R"({"space": 3})"),
            "invalid parameters for `count`: `space` must be current, model, all or a layout name, got 3");
  EXPECT_EQ(t.refusal("count", R"({"space": "Nowhere"})"), "invalid parameters for `count`: no layout named \"Nowhere\"");
  // Three different failures follow: a number that cannot be a handle, a string that is not
  // hexadecimal, and a well-formed handle that no object has.
  EXPECT_EQ(t.refusal("count", R"({"object": -1})"), "invalid parameters for `count`: `object`: -1 is not an object handle");
  EXPECT_EQ(t.refusal("count", R"({"object": "xyz"})"),
            "invalid parameters for `count`: `object`: \"xyz\" is not an object handle");
  EXPECT_EQ(t.refusal("count", R"({"object": "FFFFF"})"), "invalid parameters for `count`: no object with handle FFFFF");
  // COUNTLIST counts every space by default; with "current" it is COUNT.
  EXPECT_EQ(t.ok("countlist", "{}").find("total")->as_u64(), 2u);
  EXPECT_EQ(t.ok("countlist", R"({"space": "current"})"), t.ok("count", "{}"));
  // A fresh session is needed here, since the first one already holds references in both spaces.
  InquirySession empty;
  EXPECT_EQ(*empty.ok("countlist", "{}").find("message")->if_string(), "No block references in all spaces.");
  EXPECT_EQ(*empty.ok("count", "{}").find("message")->if_string(), "No block references in model space.");
}

TEST(InquiryCount, ShapesAndHighlight) {
  InquirySession t;
  const doc::Handle a = t.line(0, 0, 2, 0);
  const doc::Handle b = t.line(5, 5, 7, 5);
  // Same length and place as the first line, but with its ends swapped. It does not count as
  // alike, and neither does the rotated one below; only a shifted copy does.
  t.line(2, 0, 0, 0);  // reversed
  t.line(0, 0, 0, 2);  // rotated
  const doc::Handle c1 = t.add(doc::Circle{{0, 0, 0}, 1});
  // The radius differs by 0.0000004 and the centre is elsewhere, yet the count of 2 below shows
  // that both circles pass as the same shape.
  const doc::Handle c2 = t.add(doc::Circle{{9, 9, 0}, 1.0000004});
  const JsonValue v = t.ok("count", "{\"object\": \"" + a.hex() + "\", \"highlight\": true}");
  EXPECT_EQ(*v.find("message")->if_string(), "Line: 2 like the selected one in model space.");
  EXPECT_EQ(t.s.selection(), (std::vector<doc::Handle>{a, b}));
  // A handle may also be given as a JSON number, where the string form is hexadecimal.
  EXPECT_EQ(t.ok("count", "{\"object\": " + std::to_string(c2.value) + "}").find("count")->as_u64(), 2u);
  (void)c1;
  // A block reference counts its block.
  t.block("K", {doc::Line{}});
  const doc::Handle k = t.insert("K");
  EXPECT_EQ(*t.ok("count", "{\"object\": \"" + k.hex() + "\"}").find("message")->if_string(),
            "Block K: 1 in model space.");
}

TEST(InquiryCount, TypedMachine) {
  InquirySession t;
  nested_fixture(t);
  const doc::Handle l = t.line(0, 0, 1, 0);
  t.type({"count"});
  EXPECT_EQ(t.prompt(), "Select object to count or [List/Spaces] <List>:");
  // The history length is taken before the pick, so that only the lines printed by the pick are
  // compared.
  std::size_t from = t.s.history.size();
  (void)t.s.input(Input::selection({l}));
  EXPECT_EQ(t.since(from), V{"Line: 1 like the selected one in model space."});
  EXPECT_EQ(t.s.selection(), std::vector<doc::Handle>{l});
  EXPECT_EQ(t.type({"count", "s"}).front(), "Block references in all spaces:");
  // An empty answer takes the default, List. The extra line drawn above is no block reference, so
  // the total stays 9.
  EXPECT_EQ(t.type({"count", ""}).back(), "  Total: 9");
}

TEST(InquiryCountTable, PlacesOneTableAsOneUndoStep) {
  InquirySession t;
  EXPECT_EQ(t.refusal("counttable", R"({"at": [0, 0]})"),
            "invalid parameters for `counttable`: No block references in model space.");
  // The drawing is still empty, yet the missing point is what gets reported: parameters are
  // checked before anything is counted.
  EXPECT_EQ(t.refusal("counttable", "{}"), "invalid parameters for `counttable`: `at` ([x, y]) is required");
  nested_fixture(t);
  // Start from an empty undo list, so that the size of 1 below can only come from the table.
  t.doc().undo.clear();
  const JsonValue v = t.ok("counttable", R"({"at": [10, 20]})");
  EXPECT_EQ(v.find("rows")->as_u64(), 3u);
  EXPECT_EQ(*v.find("message")->if_string(), "Table of 3 block(s) inserted.");
  const doc::EntityRef e = t.s.drawing()->entity(*doc::Handle::parse_hex(*v.find("handle")->if_string()));
  ASSERT_TRUE(e);
  const auto* table = e->kind.get_if<doc::Table>();
  ASSERT_NE(table, nullptr);
  // A title row, a header row and one row for each of A, B and C, in that order, which puts C at
  // index 4.
  ASSERT_EQ(table->cells.size(), 5u);
  EXPECT_EQ(table->cells[0][0].text, "Block Count");
  EXPECT_EQ(table->cells[1][0].text, "Name");
  EXPECT_EQ(table->cells[1][1].text, "Count");
  EXPECT_EQ(table->cells[4][0].text, "C");
  EXPECT_EQ(table->cells[4][1].text, "6");
  EXPECT_EQ(table->insert.x, 10);
  EXPECT_EQ(t.doc().undo.size(), 1u);
  ASSERT_TRUE(t.s.undo());
  EXPECT_FALSE(t.s.drawing()->entity(e->handle));
  // Nested only: with nesting off B and C have no rows.
  EXPECT_EQ(t.ok("counttable", R"({"at": [0, 0], "nested": false})").find("rows")->as_u64(), 1u);
  // Typed: a point places the table.
  const V lines = t.type({"counttable", "5,5"});
  // The table placed by the previous call is still in the drawing but is not counted, and nesting
  // is on by default, so there are 3 rows again.
  EXPECT_EQ(lines, V{"Table of 3 block(s) inserted."});
}

// More names than a table holds rows: the reply counts the rows the table
// really has and says that the rest were left out.
TEST(InquiryCountTable, CutAtTheRowLimitIsSaid) {
  InquirySession t;
  std::vector<doc::EntityKind> refs;
  for (int i = 0; i < 2005; ++i) {
    // Four padded digits make the order by name equal to the order by number, which the check of
    // the last row relies on.
    const std::string name = fmt::format("B{:04}", i);
    t.block(name, {doc::Line{}});
    refs.push_back(InquirySession::ref(name));
  }
  t.block("Top", std::move(refs));
  // Top is itself a counted name, so there are 2005 + 1 = 2006 names for 2000 rows.
  t.insert("Top");
  const JsonValue v = t.ok("counttable", R"({"at": [0, 0]})");
  const doc::EntityRef e = t.s.drawing()->entity(*doc::Handle::parse_hex(*v.find("handle")->if_string()));
  ASSERT_TRUE(e);
  const auto* table = e->kind.get_if<doc::Table>();
  ASSERT_NE(table, nullptr);
  const std::uint64_t data_rows = table->cells.size() - 2;  // title and header rows
  EXPECT_EQ(data_rows, 2000u);
  EXPECT_EQ(v.find("rows")->as_u64(), data_rows);
  EXPECT_EQ(*v.find("message")->if_string(),
            "Table of 2000 block(s) inserted.\n"
            "  Only the first 2000 of 2006 block names fit in a table: 6 left out.");
  // Rows are kept in name order and cut at the end: B2000 to B2004 and Top are the six left out.
  EXPECT_EQ(table->cells.back()[0].text, "B1999");
}

TEST(InquiryCountTable, TablePicture) {
  test::PlotFolder folder;
  InquirySession t;
  nested_fixture(t);
  t.block("Window", {doc::Line{}});
  t.insert("Window", 50, 50);
  ASSERT_TRUE(t.call("counttable", R"({"at": [0, 10]})"));
  const std::string png = folder.path("counttable.png");
  ASSERT_TRUE(t.call("export", "{\"path\": \"" + png + "\"}"));
  auto bytes = read_file_limited(png, 1 << 26);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_GT(bytes->size(), 8u);
  // A PNG file begins with an eight-byte signature whose letters stand at bytes 1 to 3, after a
  // non-text byte, hence the offset of one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()) + 1, 3), "PNG");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
