// ATTSYNC and ATTDISP: references rebuilt from their block's definitions
// (values kept by tag in any case, placement through the reference's
// transform, nested references, the block's own definition left alone),
// the scripted refusals, the typed machine by name, by pick and "?", and the
// attribute display mode from JSON and from its prompt.
#include "commands/blocks/attribs.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "attrib_support.hpp"
#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

class AttsyncTest : public ::testing::Test, public test::AttribSession {
 protected:
  AttsyncTest() {
    define("DOOR", {{"TAG1", "A"}, {"TAG2", "K", /*constant=*/true}, {"TAG3", "", false, /*invisible=*/true}});
    r1 = place("DOOR", 10, 0, R"({"TAG1": "one", "TAG3": "three"})");
    r2 = place("door", 20, 0);
  }
  // Replaces the DOOR definitions: a new first definition NEW (default N),
  // then TAG3 in other case, TAG1 dropped.
  void redefine() {
    define("DOOR", {{"NEW", "N"}, {"tag3", "d3"}});
  }
  Handle r1;
  Handle r2;
};

TEST_F(AttsyncTest, ReferencesFollowTheDefinitionsInOrderKeepingValuesByTag) {
  redefine();
  const JsonValue r = ok("attsync", R"({"name": "Door"})");
  EXPECT_EQ(to_json(r), R"({"block":"DOOR","references":2})");
  EXPECT_EQ(values(r1), "NEW=N tag3=three");
  EXPECT_EQ(values(r2), "NEW=N tag3=");
  EXPECT_EQ(undo_steps(), 1u);
  // One undo step takes every reference back.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(values(r1), "TAG1=one TAG3=three");
}

TEST_F(AttsyncTest, AttributesArePlacedThroughTheReferenceTransformAndLoseTheirOverrides) {
  // Move, rotate and scale the reference, give its attribute its own layer.
  ASSERT_TRUE((*s.doc_mut())->modify_entity(r1, [](doc::Entity& e) {
    auto* ins = e.kind.get_if<doc::Insert>();
    ins->insert = {100, 50, 7};
    ins->rotation = std::numbers::pi / 2;
    ins->scale = {2, 2, 9};
    ins->attribs[0].text.insert = {0, 0, 0};
    ins->attribs[0].props.layer = "Walls";
    ins->attribs[0].invisible = true;
    ins->attribs[0].prompt = "x";
  }));
  ok("attsync", R"({"handle": ")" + r1.hex() + R"("})");
  const doc::Attrib& a = ref(r1).attribs.at(0);
  // TAG1 lies at (5, 6) in the block, one unit above the base (5, 5):
  // scaled by 2 and turned a quarter left, it is two units left of (100, 50).
  EXPECT_NEAR(a.text.insert.x, 98, 1e-9);
  EXPECT_NEAR(a.text.insert.y, 50, 1e-9);
  EXPECT_NEAR(a.text.height, 0.5, 1e-12);
  EXPECT_NEAR(a.text.rotation, std::numbers::pi / 2, 1e-12);
  EXPECT_FALSE(a.invisible);
  EXPECT_FALSE(a.props.layer);
  EXPECT_EQ(a.prompt, "");
  EXPECT_EQ(a.text.value, "one");
}

TEST_F(AttsyncTest, NestedReferencesCountButNotTheBlocksOwn) {
  doc::Drawing& d = **s.doc_mut();
  doc::Block outer = doc::Block::named("OUTER");
  doc::Entity inner;
  inner.kind = ref(r1);
  inner.handle = *d.take_handle();
  outer.entities.push(inner);
  d.blocks.mut().insert_or_assign("OUTER", make_cow<doc::Block>(std::move(outer)));
  redefine();
  // A reference of DOOR inside DOOR itself.
  (*s.doc_mut())->block_mut("DOOR")->entities.push(doc::Entity{ref(r2), {}, *(*s.doc_mut())->take_handle()});
  EXPECT_EQ(to_json(ok("attsync", R"({"name": "DOOR"})")), R"({"block":"DOOR","references":3})");
  const auto* nested = (*drawing().block("OUTER")->entities.iter().begin())->kind.get_if<doc::Insert>();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->attribs.size(), 2u);
  EXPECT_EQ(nested->attribs[1].text.value, "three");
  // The reference inside DOOR keeps its old attributes.
  std::size_t own = 0;
  for (const auto& e : drawing().block("DOOR")->entities.iter()) {
    if (const auto* ins = e->kind.get_if<doc::Insert>()) own = ins->attribs.size();
  }
  EXPECT_EQ(own, 2u);
}

TEST_F(AttsyncTest, ScriptedRefusalsChangeNothing) {
  const Handle line = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  s.documents[s.active].undo.clear();
  for (const auto& [params, message] : std::initializer_list<std::pair<std::string, std::string>>{
           {"{}", "invalid parameters for `attsync`: `name` (or `handle` of a block reference) is required"},
           {R"({"name": "NOPE"})", "Block \"NOPE\" not found."},
           {R"({"handle": ")" + line.hex() + R"("})", "invalid parameters for `attsync`: `handle` is not a block reference"},
           {R"({"handle": 5})", "invalid parameters for `attsync`: `handle` is not a block reference"},
       }) {
    EXPECT_EQ(refused("attsync", params), message) << params;
  }
}

TEST_F(AttsyncTest, ScriptedCallWithOnlyConstantDefinitionsEmptiesTheReferences) {
  define("DOOR", {{"K", "k", /*constant=*/true}});
  EXPECT_EQ(to_json(ok("attsync", R"({"name": "DOOR", "handle": "1"})")), R"({"block":"DOOR","references":2})");
  EXPECT_TRUE(ref(r1).attribs.empty());
}

TEST_F(AttsyncTest, TypedByNameByPickAndList) {
  define("PLAIN", {{"K", "k", /*constant=*/true}});
  define("*U1", {{"X", "x"}});
  redefine();
  // "?" lists the blocks with synchronised definitions, then returns.
  type({"attsync"});
  EXPECT_EQ(ask(), "Enter an option or [?/Name/Select] <Select>:");
  EXPECT_EQ(line_text("?"), "");
  EXPECT_EQ(ask(), "Enter block(s) to list <*>:");
  EXPECT_EQ(feed(Input::enter()), "Blocks with attributes: DOOR");
  EXPECT_EQ(line_text("?"), "");
  EXPECT_EQ(line_text("zz*, q"), "No blocks with attributes match.");
  EXPECT_EQ(line_text("x"), "Invalid option keyword.");
  EXPECT_EQ(line_text("n"), "");
  EXPECT_EQ(ask(), "Enter name of block to sync or [?]:");
  EXPECT_EQ(line_text("PLAIN"), "Block \"PLAIN\" has no attribute definitions.");
  EXPECT_EQ(line_text("nothing"), "Block \"nothing\" not found.");
  EXPECT_EQ(line_text("door"), "ATTSYNC block DOOR: 2 references synchronized.");
  EXPECT_FALSE(running());
  EXPECT_EQ(values(r1), "NEW=N tag3=three");

  // By pick: a line and a reference picked together use the reference.
  define("DOOR", {{"ONLY", "o"}});
  const Handle line_h = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  type({"attsync"});
  EXPECT_EQ(feed(Input::enter()), "");
  EXPECT_EQ(ask(), "Select a block:");
  EXPECT_EQ(feed(Input::selection({line_h})), "That object is not a block reference.");
  EXPECT_EQ(ask(), "Select a block:");
  EXPECT_EQ(feed(Input::selection({line_h, r2})), "2 found, 2 total");
  EXPECT_EQ(ask(), "ATTSYNC block DOOR? [Yes/No] <Yes>:");
  EXPECT_TRUE(s.selection().empty());
  EXPECT_EQ(line_text("q"), "Invalid option keyword.");
  EXPECT_EQ(feed(Input::enter()), "ATTSYNC block DOOR: 2 references synchronized.");
  EXPECT_EQ(values(r2), "ONLY=o");
}

TEST_F(AttsyncTest, TypedOneReferenceIsSingular) {
  define("ONE", {{"A", "a"}});
  place("ONE", 0, 0);
  type({"attsync", "name"});
  EXPECT_EQ(line_text("ONE"), "ATTSYNC block ONE: 1 reference synchronized.");
}

// [SECTION] ATTDISP

TEST_F(AttsyncTest, AttdispScriptedModes) {
  for (const auto& [params, result] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"mode": "OFF"})", R"({"attmode":0})"},
           {R"({"mode": " Normal "})", R"({"attmode":1})"},
           {R"({"mode": "on"})", R"({"attmode":2})"},
           {R"({"mode": "n"})", R"({"attmode":1})"},
       }) {
    EXPECT_EQ(to_json(ok("attdisp", params)), result) << params;
  }
  const std::string required = "invalid parameters for `attdisp`: `mode` (\"normal\", \"on\" or \"off\") is required";
  for (const char* params : {R"({"mode": "o"})", R"({"mode": 2})", "{}", "[]", R"({"mode": "nor"})"}) {
    EXPECT_EQ(refused("attdisp", params), required) << params;
  }
}

TEST_F(AttsyncTest, AttdispPromptShowsTheCurrentModeAndStoresTheAnswer) {
  const auto mode = [&] { return drawing().header->get("ATTMODE") ? *drawing().header->get("ATTMODE")->as_i64() : -1; };
  (*s.doc_mut())->header.mut().remove("ATTMODE");
  type({"attdisp"});
  EXPECT_EQ(ask(), "Enter attribute visibility setting or [Normal/ON/OFF] <Normal>:");
  EXPECT_EQ(line_text("of"), "Invalid option keyword.");
  EXPECT_TRUE(running());
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(mode(), -1);
  type({"attdisp", "on"});
  EXPECT_EQ(mode(), 2);
  type({"attdisp"});
  EXPECT_EQ(ask(), "Enter attribute visibility setting or [Normal/ON/OFF] <ON>:");
  type({"OFF"});
  EXPECT_EQ(mode(), 0);
  (*s.doc_mut())->header.mut().set("ATTMODE", doc::HVal::from_int(7));
  type({"attdisp"});
  EXPECT_EQ(ask(), "Enter attribute visibility setting or [Normal/ON/OFF] <Normal>:");
  type({"n"});
  EXPECT_EQ(mode(), 1);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
