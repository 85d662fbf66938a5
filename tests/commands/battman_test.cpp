// BATTMAN: the listing, edits (tag, prompt, default, flags, height, layer)
// carried into the references, remove, moves, the whole order, each
// refusal's message with nothing changed, and the typed manager's menus.
#include "commands/battman/battman.hpp"

#include <gtest/gtest.h>

#include "attrib_support.hpp"
#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Each test starts from a fresh DOOR block with a plain, a constant and an invisible definition
// and two references. Constant TAG2 never shows up in a reference's values, and the support
// helpers clear the undo list, so undo counts cover only what the test does.
class BattmanTest : public ::testing::Test, public test::AttribSession {
 protected:
  BattmanTest() {
    define("DOOR", {{"TAG1", "A"}, {"TAG2", "K", /*constant=*/true}, {"TAG3", "", false, /*invisible=*/true}});
    r1 = place("DOOR", 10, 0, R"({"TAG1": "one", "TAG3": "three"})");
    r2 = place("DOOR", 20, 0);
  }
  // The definitions' tags in store order.
  std::string tags() const {
    std::string out;
    for (const auto& e : drawing().block("DOOR")->entities.iter()) {
      // The block also holds a line, and anything that is not an ATTDEF yields null here and is
      // skipped.
      if (const auto* a = e->kind.id() == doc::KindId::AttDef ? e->kind.get_if<doc::Attrib>() : nullptr) {
        out += (out.empty() ? "" : " ") + a->tag;
      }
    }
    return out;
  }
  // Placed with its own values, so it shows whether an edit keeps them.
  Handle r1;
  // Placed without values, so it shows the defaults: A for TAG1 and an empty text for TAG3.
  Handle r2;
};

TEST_F(BattmanTest, ListingShowsEveryDefinition) {
  // The block is found in any case but reported as DOOR. Constant definitions are listed too,
  // though references carry no attribute for them.
  EXPECT_EQ(to_json(ok("battman", R"({"name": "door"})")),
            R"({"attributes":[{"constant":false,"default":"A","height":0.25,"invisible":false,"layer":"0",)"
            R"("prompt":"Value of TAG1","tag":"TAG1"},{"constant":true,"default":"K","height":0.25,)"
            R"("invisible":false,"layer":"0","prompt":"Value of TAG2","tag":"TAG2"},{"constant":false,)"
            R"("default":"","height":0.25,"invisible":true,"layer":"0","prompt":"Value of TAG3","tag":"TAG3"}],)"
            R"("block":"DOOR","references":2})");
  // Listing is read-only and must leave no undo step.
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(BattmanTest, RenamedTagKeepsValuesInEveryReference) {
  // Blanks around both tags are dropped, the old tag is matched in any case and the new one is
  // stored in upper case, so " size " becomes SIZE. The rename reaches the references by default:
  // r1 keeps "one" under the new tag and r2 keeps its A.
  const JsonValue r = ok("battman", R"({"name": "DOOR", "action": "edit", "tag": " tag1 ", "newTag": " size "})");
  EXPECT_EQ(r.find("synced")->as_u64(), 2u);
  EXPECT_EQ(tags(), "SIZE TAG2 TAG3");
  EXPECT_EQ(values(r1), "SIZE=one TAG3=three");
  EXPECT_EQ(values(r2), "SIZE=A TAG3=");
  EXPECT_EQ(undo_steps(), 1u);
  // Without sync the references keep the old tag until the next sync, which
  // then gives them the new definition's default.
  ok("battman", R"({"name": "DOOR", "action": "edit", "tag": "SIZE", "newTag": "W", "default": "dflt", "sync": false})");
  EXPECT_EQ(values(r1), "SIZE=one TAG3=three");
  ok("battman", R"({"name": "DOOR", "action": "sync"})");
  // Only the tag links a value to its definition. r1 has no W, so "one" is lost and the default is
  // used, while TAG3 still matches and keeps "three".
  EXPECT_EQ(values(r1), "W=dflt TAG3=three");
}

TEST_F(BattmanTest, ConstantRemoveAndMoves) {
  // Turning a definition constant removes its attribute from the references, and the value "three"
  // goes with it. When the next edit makes it variable again, TAG3 comes back with its empty
  // default, as the values further down show.
  ok("battman", R"({"name": "DOOR", "action": "edit", "tag": "TAG3", "constant": true})");
  EXPECT_EQ(values(r1), "TAG1=one");
  ok("battman", R"({"name": "DOOR", "action": "edit", "tag": "TAG3", "constant": false, "height": 2})");
  // Moves swap neighbours and count constant definitions too: TAG3 steps over TAG2, which gives
  // TAG1 TAG3 TAG2.
  ok("battman", R"({"name": "DOOR", "action": "up", "tag": "TAG3"})");
  EXPECT_EQ(tags(), "TAG1 TAG3 TAG2");
  ok("battman", R"({"name": "DOOR", "action": "up", "tag": "TAG1"})");  // the first stays
  // The move up before this was accepted but changed nothing, so TAG1 is still first and now swaps
  // with TAG3.
  ok("battman", R"({"name": "DOOR", "action": "down", "tag": "TAG1"})");
  EXPECT_EQ(tags(), "TAG3 TAG1 TAG2");
  // The references take over the new order as well, not just the block.
  EXPECT_EQ(values(r1), "TAG3= TAG1=one");
  // The list must name all three tags, the constant one included. Case and blanks around a tag do
  // not matter.
  ok("battman", R"({"name": "DOOR", "action": "order", "order": ["tag2", " TAG1", "Tag3"]})");
  EXPECT_EQ(tags(), "TAG2 TAG1 TAG3");
  ok("battman", R"({"name": "DOOR", "action": "remove", "tag": "TAG1"})");
  EXPECT_EQ(tags(), "TAG2 TAG3");
  // TAG1 is gone from the reference along with its value, and constant TAG2 has no attribute
  // there, so only TAG3 is left.
  EXPECT_EQ(values(r1), "TAG3=");
  // The line of the block keeps its place: the first entity of the store.
  EXPECT_EQ((*drawing().block("DOOR")->entities.iter().begin())->kind.id(), doc::KindId::Line);
}

TEST_F(BattmanTest, RefusalsChangeNothing) {
  // A height of the wrong type is a parameter error, while 0 is a number and fails the check on
  // its value. "tag3" clashes with TAG3 because tags are compared in any case. The list with
  // "tag1" has the right length of three, so only the check for duplicates can catch it.
  for (const auto& [params, message] : std::initializer_list<std::pair<const char*, const char*>>{
           {"{}", "invalid parameters for `battman`: `name` is required"},
           {R"({"name": "NOPE"})", "Block \"NOPE\" not found."},
           {R"({"name": "DOOR", "action": "edit"})", "invalid parameters for `battman`: `tag` is required for \"edit\""},
           {R"({"name": "DOOR", "action": "Remove"})",
            "invalid parameters for `battman`: `tag` is required for \"remove\""},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "height": "2"})",
            "invalid parameters for `battman`: `height` must be a number"},
           {R"({"name": "DOOR", "action": "order"})",
            "invalid parameters for `battman`: `order` (an array of tags) is required"},
           {R"({"name": "DOOR", "action": "order", "order": [1]})",
            "invalid parameters for `battman`: `order` must hold tags (strings)"},
           {R"({"name": "DOOR", "action": "fly"})",
            "invalid parameters for `battman`: unknown action \"fly\" (list, edit, remove, up, down, order or sync)"},
           {R"({"name": "DOOR", "action": "edit", "tag": "NOPE"})",
            "Block \"DOOR\" has no attribute tagged \"NOPE\"."},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "newTag": "tag3"})",
            "Block \"DOOR\" already has an attribute tagged \"TAG3\"."},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "newTag": "a b"})",
            "A tag must be non-empty and without spaces."},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "newTag": "  "})",
            "A tag must be non-empty and without spaces."},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "height": 0})",
            "The text height must be a positive number."},
           {R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "layer": "Nowhere"})",
            "Layer \"Nowhere\" not found."},
           {R"({"name": "DOOR", "action": "order", "order": ["TAG1", "tag1", "TAG2"]})",
            "\"tag1\" is listed twice."},
           {R"({"name": "DOOR", "action": "order", "order": ["TAG1", "TAG2"]})",
            "The order must list each of the 3 attribute tags once."},
       }) {
    // refused() also compares the drawing and the number of undo steps before and after the call.
    EXPECT_EQ(refused("battman", params), message) << params;
  }
}

TEST_F(BattmanTest, LayerStoresTheLayersOwnSpelling) {
  (*s.doc_mut())->ensure_layer("Walls");
  // The layer is looked up without the blanks and in any case, but the definition gets the name as
  // the layer itself spells it.
  const JsonValue r = ok("battman", R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "layer": " WALLS "})");
  EXPECT_EQ(to_json(*r.find("attributes")->if_array()->at(0).find("layer")), R"("Walls")");
}

TEST_F(BattmanTest, TypedManagerEditsAndSyncs) {
  define("KONLY", {{"K", "k", /*constant=*/true}});
  const Handle konly = place("KONLY", 0, 0);
  // A selected reference of a block with only constant definitions does not open the menu.
  s.set_selection({konly});
  type({"battman"});
  EXPECT_EQ(ask(), "Enter name of block to manage or [?]:");
  // KONLY is left out, since its only definition is constant.
  EXPECT_EQ(line_text("?"), "Blocks with attributes: DOOR");
  EXPECT_EQ(line_text("NOPE"), "Block \"NOPE\" not found.");
  // line_text returns only the last echoed line, so of the listing shown on entering the menu just
  // the TAG3 line is checked here.
  EXPECT_EQ(line_text("door"), "  TAG3  prompt \"Value of TAG3\"  default \"\" (invisible)");
  EXPECT_EQ(ask(), "Block DOOR: enter an option or [Edit/Remove/moveUp/moveDown/Sync/List/eXit] <eXit>:");
  type({"e"});
  EXPECT_EQ(ask(), "Enter attribute tag:");
  // An unknown tag keeps the question open, so the right one can be typed next.
  EXPECT_EQ(line_text("zz"), "Block \"DOOR\" has no attribute tagged \"zz\".");
  type({"tag1"});
  EXPECT_EQ(ask(), "Attribute TAG1: enter property to change or [Tag/Prompt/Default/Invisible/Constant/Height/Layer/eXit] "
                   "<eXit>:");
  type({"h"});
  EXPECT_EQ(ask(), "Specify text height <0.25>:");
  EXPECT_EQ(line_text("tall"), "Requires a positive number.");
  // Answers the same height prompt again, because "tall" was refused without leaving it.
  type({"2"});
  type({"i"});
  EXPECT_EQ(ask(), "Invisible? [Yes/No] <No>:");
  EXPECT_EQ(feed(Input::text("maybe")), "Enter Yes or No.");
  type({"y", "t"});
  EXPECT_EQ(ask(), "Enter new tag <TAG1>:");
  type({"wide"});
  EXPECT_EQ(ask(), "Attribute WIDE: enter property to change or [Tag/Prompt/Default/Invisible/Constant/Height/Layer/eXit] "
                   "<eXit>:");
  // The edits reach the references while the manager is still running: the new tag, the flag and
  // the height are all there before any Sync is chosen.
  EXPECT_EQ(values(r1), "WIDE=one TAG3=three");
  EXPECT_TRUE(ref(r1).attribs[0].invisible);
  EXPECT_DOUBLE_EQ(ref(r1).attribs[0].text.height, 2);
  // Leaves only the attribute's menu. The block's menu is next, so the "s" that follows means
  // Sync.
  type({"x"});
  EXPECT_EQ(line_text("s"), "ATTSYNC block DOOR: 2 references synchronized.");
  // WIDE was first in the store and swaps with TAG2 below it.
  type({"d", "wide"});
  EXPECT_EQ(tags(), "TAG2 WIDE TAG3");
  // Empty input takes the default eXit and ends the command.
  type({""});
  EXPECT_FALSE(running());
  // Tag, height, flag, sync and move all belong to one run of the command, so together they make a
  // single undo step.
  EXPECT_EQ(undo_steps(), 1u);

  // A selected reference opens the block's menu at once and clears the selection.
  s.set_selection({r1});
  type({"battman"});
  EXPECT_EQ(ask(), "Block DOOR: enter an option or [Edit/Remove/moveUp/moveDown/Sync/List/eXit] <eXit>:");
  EXPECT_TRUE(s.selection().empty());
  // A wrong keyword keeps the menu open, so Remove can be typed right after it.
  EXPECT_EQ(line_text("q"), "Invalid option keyword.");
  type({"r", "wide"});
  // Removing the definition takes its attribute out of the reference at once, before the menu is
  // left.
  EXPECT_EQ(values(r1), "TAG3=three");
  type({"x"});
  EXPECT_FALSE(running());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
