// The Block Attribute Manager, headless: the block list and its order, the
// reference count, the number text, and the window's buttons and editor,
// each change one "battman" request through the engine.
#include "ui/managers/battman/battman.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/layout.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace bm = managers::battman;

// One attribute definition for define(). The tests fill it by position, so the order of the
// members matters: {"TAG2", "K", false, true} is a visible constant, {"TAG3", "", true, true} an
// invisible one.
struct AttDef {
  std::string tag;
  std::string value;
  bool invisible = false;
  bool constant = false;
};

// The window tests find fields by the text they show, so they rely on what is set here: the prompt
// made from the tag ("TAG1" gives "Value of TAG1") and the height 0.25.
doc::Entity attdef_entity(doc::Drawing& d, const AttDef& def) {
  doc::Attrib a;
  a.tag = def.tag;
  a.prompt = "Value of " + def.tag;
  a.text.value = def.value;
  a.text.height = 0.25;
  a.invisible = def.invisible;
  a.constant = def.constant;
  doc::Entity e;
  e.kind = doc::EntityKind(std::move(a));
  e.handle = *d.take_handle();
  return e;
}

// A bare reference with no attribute values. The name is neither looked up nor changed, so a test
// can refer to DOOR as "door", or to a block from inside its own definition.
doc::Entity insert_entity(doc::Drawing& d, std::string block) {
  doc::Insert ins;
  ins.block = std::move(block);
  doc::Entity e;
  e.kind = doc::EntityKind(std::move(ins));
  e.handle = *d.take_handle();
  return e;
}

// Writes a block straight into the drawing, without an engine request. The definitions keep the
// order given, which is the order the window's rows are expected in; `more` follows them. A line
// goes in first, so a block with no definitions still has content. A block already stored under
// the same name is replaced.
void define(doc::Drawing& d, const std::string& name, const std::vector<AttDef>& defs,
            std::vector<doc::Entity> more = {}) {
  doc::Block b = doc::Block::named(name);
  doc::Entity line;
  line.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
  line.handle = *d.take_handle();
  b.entities.push(line);
  for (const AttDef& def : defs) b.entities.push(attdef_entity(d, def));
  for (doc::Entity& e : more) b.entities.push(std::move(e));
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

// The upper-case forms decide: ALPHA, ALPHA2, BETA, where plain byte order would put "ALPHA2"
// before "Alpha". For "a_b" the form is "A_B", and '_' comes after 'B', so "AB" goes first;
// lower-case forms would turn that round. "A" and "a" are two blocks with equal forms, and both
// must be listed.
TEST(BattmanLists, BlockNamesAreSortedByTheirUpperCaseForms) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"beta", "Alpha", "ALPHA2"}, {"Alpha", "ALPHA2", "beta"}},
      {{"b", "A", "a"}, {"A", "a", "b"}},
      {{"a_b", "AB", "a"}, {"a", "AB", "a_b"}},  // '_' sorts after the upper-case letters
  };
  for (const auto& [defined, want] : cases) {
    doc::Drawing d = doc::Drawing::new_imperial();
    for (const std::string& n : defined) define(d, n, {{"T", "v"}});
    define(d, "*U7", {{"T", "v"}});  // anonymous
    define(d, "PLAIN", {});           // no attribute definitions
    // Comparing the whole list also proves that "*U7" and "PLAIN" are left out.
    EXPECT_EQ(bm::block_names(d), want);
  }
}

TEST(BattmanLists, ReferencesCountEverySpaceButTheBlocksOwnDefinition) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // A block that refers to itself: this reference must not count towards DOOR.
  define(d, "DOOR", {{"T", "v"}}, {insert_entity(d, "DOOR")});
  define(d, "FRAME", {}, {insert_entity(d, "door")});
  d.model.mut().push(insert_entity(d, "DOOR"));
  d.model.mut().push(insert_entity(d, "DOOR"));
  d.model.mut().push(insert_entity(d, "FRAME"));
  d.model.mut().push(insert_entity(d, "FRAME"));  // FRAME's DOOR still counts once
  d.layouts.mut()[0].entities.push(insert_entity(d, "door"));
  // One in FRAME's definition, two in model space and one on the first layout make 4. The
  // lower-case "door" references count too, so names are matched without regard to case.
  EXPECT_EQ(bm::count_references(d, "DOOR"), 4u);
  EXPECT_EQ(bm::count_references(d, "Frame"), 2u);
  EXPECT_EQ(bm::count_references(d, "NONE"), 0u);
}

// Numbers are rounded to four decimals and lose their trailing zeros: 1.23456 gives "1.2346", and
// 0.00004 rounds to 0.0000 and so gives "0". A height is accepted when it is finite and above
// zero, with blanks around it ignored.
TEST(BattmanText, NumbersAndHeights) {
  const std::pair<double, const char*> nums[] = {{2.5, "2.5"},   {3, "3"},       {1.23456, "1.2346"}, {0.00001, "0"},
                                                 {0.125, "0.125"}, {10, "10"}, {0.00004, "0"}};
  for (const auto& [v, text] : nums) EXPECT_EQ(bm::fmt_num(v), text) << v;
  // Infinity has no decimals to trim; the check asks just for a text without a point and leaves
  // its wording open.
  EXPECT_EQ(bm::fmt_num(std::numeric_limits<double>::infinity()).find('.'), std::string::npos);
  const std::pair<const char*, std::optional<double>> heights[] = {
      {"2.50", 2.5}, {" 7 ", 7.0}, {"0", std::nullopt}, {"-1", std::nullopt}, {"-2.5", std::nullopt},
      {"abc", std::nullopt}, {"inf", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, want] : heights) EXPECT_EQ(bm::parse_height(text), want) << text;
}

// The window in the headless frame, pressed like a user would.
struct BattmanWindow {
  HeadlessApp h;

  // The blocks must exist before the inserts that name them. The undo list is emptied in between,
  // so that setting up the blocks leaves no steps in it. The references are made by the engine's
  // insert, not by insert_entity(), because they need attribute values: TAG1 gets its default "A".
  // The frames at the end let the window draw its widgets, which find() then reads.
  BattmanWindow() {
    doc::Drawing& d = drawing();
    define(d, "DOOR", {{"TAG1", "A"}, {"TAG2", "K", false, true}, {"TAG3", "", true, true}});
    define(d, "Alpha", {{"ONLY", "x"}});
    h.app.session.documents[h.app.session.active].undo.clear();
    for (double x : {0.0, 10.0}) {
      auto r = h.app.run("insert", JsonObject{{"name", "DOOR"}, {"at", JsonArray{x, 0.0}}});
      EXPECT_TRUE(r) << r.error();
    }
    EXPECT_TRUE(h.app.run("battman", nullptr));
    EXPECT_EQ(h.app.ui_state.dialog, "battman");
    h.frames(3);
  }
  // Needs an open document, as neither dereference is checked. Changes made through it bypass the
  // engine's requests.
  doc::Drawing& drawing() { return **h.app.session.doc_mut(); }
  // Read afresh from the session at each call, so it shows what the last request did. The block
  // must exist.
  std::vector<bm::Row> rows(std::string_view block) { return bm::rows_of(*h.app.session.drawing()->block(block)); }
  std::string tags(std::string_view block) {
    std::string out;
    for (const bm::Row& r : rows(block)) out += (out.empty() ? "" : " ") + r.tag;
    return out;
  }
  // Tests compare this before and after an action: one more means one undo step, the same number
  // means that no change was recorded.
  std::size_t depth() const { return h.app.session.state()->undo.size(); }
  // The reference's attribute values, "TAG=value" joined by blanks.
  std::string values(std::size_t index) {
    std::string out;
    std::size_t i = 0;
    for (const doc::EntityRef& e : h.app.session.drawing()->model->iter()) {
      const auto* ins = e->kind.get_if<doc::Insert>();
      // The count advances on references alone, because the null test comes first and cuts the
      // condition short; other entities take no index. An index past the last reference gives "",
      // just like a reference without attributes.
      if (ins == nullptr || i++ != index) continue;
      for (const doc::Attrib& a : ins->attribs) out += (out.empty() ? "" : " ") + a.tag + "=" + a.text.value;
    }
    return out;
  }
  // Searches the widgets recorded for the latest frame and returns a copy. When several share the
  // label and role, the last one wins.
  std::optional<control::Widget> find(std::string_view label, std::string_view role) {
    std::optional<control::Widget> found;
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) found = w;
    }
    return found;
  }
  // A button that is not found counts as disabled, so a false result alone does not prove that it
  // is shown.
  bool enabled(std::string_view label) {
    const auto w = find(label, "button");
    return w && w->enabled;
  }
  // Moves, presses and releases in separate frames, so the widget is under the pointer before the
  // button goes down. The extra frames after the release let the request run and the window show
  // its result before the next find().
  void click(const control::Widget& w) {
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, true, x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(0, false, x, y));
    h.frames(3);
  }
  void press(std::string_view label, std::string_view role = "button") {
    const auto w = find(label, role);
    // A failed ASSERT leaves this helper, not the test that called it, so the test goes on without
    // the click.
    ASSERT_TRUE(w) << label;
    click(*w);
  }
  void key(Key k, Modifiers m) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(3);
  }
  // Clicks into the field showing `shown`, replaces its text and presses Enter.
  void type_into(std::string_view shown, const std::string& text) {
    const auto w = find(shown, "field");
    ASSERT_TRUE(w) << shown;
    click(*w);
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    key(Key::Enter, {});
  }
  // The selection is kept as a tag, not as a row number, so it can follow a row that moves.
  std::optional<std::string> selected() { return h.app.temp_store.get<std::string>("battman_sel"); }
};

TEST(BattmanWindow, ListsTheFirstBlockAndItsDefinitionsWithModesAndCount) {
  BattmanWindow w;
  EXPECT_TRUE(w.find("Block Attribute Manager", "window"));
  EXPECT_TRUE(w.find("Alpha", "combo"));  // the first of the sorted list
  w.press("Alpha", "combo");
  w.press("DOOR", "selectable");
  EXPECT_EQ(w.h.app.temp_store.get<std::string>("battman_block"), "DOOR");
  for (const char* tag : {"TAG1", "TAG2", "TAG3"}) EXPECT_TRUE(w.find(tag, "selectable")) << tag;
  EXPECT_EQ(w.selected(), "TAG1");
  // The first row: Move Up is disabled, Move Down and Remove are not.
  EXPECT_FALSE(w.enabled("Move Up"));
  EXPECT_TRUE(w.enabled("Move Down"));
  EXPECT_TRUE(w.enabled("Remove"));
  EXPECT_TRUE(w.enabled("Sync"));
  EXPECT_TRUE(w.find("Value of TAG1", "field"));
  EXPECT_TRUE(w.find("0.25", "field"));
  w.press("TAG3", "selectable");
  EXPECT_FALSE(w.enabled("Move Down"));
  EXPECT_TRUE(w.enabled("Move Up"));
}

// The names hold "%s" and "##", which ImGui could read as a format and as the start of a hidden
// identifier; they must appear unchanged. '%' sorts before the letters, so "%s##B" is the first
// block, the one shown when the remembered "door" fails to match "DOOR".
TEST(BattmanWindow, RememberedBlockMatchesExactlyAndNamesAreData) {
  BattmanWindow w;
  define(w.drawing(), "%s##B", {{"%n##T", "v"}});
  w.h.frames(2);
  // Differing only in letter case: the first block of the list instead.
  w.h.app.temp_store.set<std::string>("battman_block", "door");
  w.h.frames(2);
  EXPECT_TRUE(w.find("%s##B", "combo"));
  w.press("%s##B", "combo");
  w.press("DOOR", "selectable");
  EXPECT_TRUE(w.find("DOOR", "combo"));
  w.press("DOOR", "combo");
  w.press("%s##B", "selectable");
  EXPECT_TRUE(w.find("%n##T", "selectable")->selected.value_or(false));
  EXPECT_TRUE(w.find("%n##T", "field"));
}

// Each press must add exactly one undo step, so `depth` is raised along with the expectation. Move
// Up needs no new click on the row, since TAG1 is still selected after moving down.
TEST(BattmanWindow, ButtonsMoveRemoveAndSyncOneStepEach) {
  BattmanWindow w;
  w.press("Alpha", "combo");
  w.press("DOOR", "selectable");
  EXPECT_EQ(w.values(0), "TAG1=A");  // TAG2 and TAG3 are constant
  std::size_t depth = w.depth();
  w.press("Move Down");
  EXPECT_EQ(w.tags("DOOR"), "TAG2 TAG1 TAG3");
  EXPECT_EQ(w.depth(), ++depth);
  EXPECT_EQ(w.selected(), "TAG1");  // the selection follows the tag
  w.press("Move Up");
  EXPECT_EQ(w.tags("DOOR"), "TAG1 TAG2 TAG3");
  EXPECT_EQ(w.depth(), ++depth);
  w.press("Remove");
  EXPECT_EQ(w.tags("DOOR"), "TAG2 TAG3");
  EXPECT_EQ(w.depth(), ++depth);
  EXPECT_EQ(w.selected(), "TAG2");  // a removed tag falls back to the first row
  // The apply flag starts set, so removing the definition takes TAG1 out of the references at
  // once.
  EXPECT_EQ(w.values(0), "");
  // Sync adds a step here although the reference checked above has no attribute left.
  w.press("Sync");
  EXPECT_EQ(w.depth(), depth + 1);
}

TEST(BattmanWindow, EditorSendsEachCommittedFieldAndTheApplyFlag) {
  BattmanWindow w;
  w.press("Alpha", "combo");
  w.press("DOOR", "selectable");
  // Renaming with blanks: the engine keeps the upper-case trimmed tag, and
  // the selection follows it.
  w.type_into("TAG1", " size ");
  EXPECT_EQ(w.tags("DOOR"), "SIZE TAG2 TAG3");
  EXPECT_EQ(w.selected(), "SIZE");
  EXPECT_EQ(w.values(0), "SIZE=A");
  // The prompt still reads "Value of TAG1": it was built from the tag when the block was defined,
  // and renaming the tag leaves it alone.
  w.type_into("Value of TAG1", "Door size");
  EXPECT_EQ(w.rows("DOOR")[0].prompt, "Door size");
  w.type_into("A", "900");
  EXPECT_EQ(w.rows("DOOR")[0].default_value, "900");
  // A bad height sends nothing and the field shows the stored one again.
  const std::size_t depth = w.depth();
  for (const char* bad : {"0", "-1", "abc", "inf"}) {
    w.type_into("0.25", bad);
    EXPECT_EQ(w.depth(), depth) << bad;
    EXPECT_TRUE(w.find("0.25", "field")) << bad;
  }
  // The text is stored as the number 2.5, in one step; the four refused heights before it added
  // none.
  w.type_into("0.25", "2.50");
  EXPECT_EQ(w.rows("DOOR")[0].height, 2.5);
  EXPECT_EQ(w.depth(), depth + 1);
  w.press("Invisible", "checkbox");
  EXPECT_TRUE(w.rows("DOOR")[0].invisible);
  // The references keep their own values; with the apply flag cleared a
  // now constant definition stays in them until the next sync.
  EXPECT_EQ(w.values(0), "SIZE=A");
  w.press("Apply changes to existing references", "checkbox");
  // One press turns the flag to false, which shows that it was on until now.
  EXPECT_EQ(w.h.app.temp_store.get<bool>("battman_apply"), false);
  w.press("Constant", "checkbox");
  EXPECT_TRUE(w.rows("DOOR")[0].constant);
  EXPECT_EQ(w.values(0), "SIZE=A");
  w.press("Sync");
  EXPECT_EQ(w.values(0), "");
  // A refused rename leaves the drawing as it was.
  const std::size_t before = w.depth();
  // Blanks around a tag are trimmed, as with " size " above, but one inside it makes the engine
  // refuse the name.
  w.type_into("SIZE", "two words");
  EXPECT_EQ(w.depth(), before);
  EXPECT_EQ(w.tags("DOOR"), "SIZE TAG2 TAG3");
}

TEST(BattmanWindow, LayerPickAndTheStateKeptAcrossReopening) {
  BattmanWindow w;
  ASSERT_TRUE(w.drawing().ensure_layer("Doors"));
  w.h.frames(2);
  w.press("Alpha", "combo");
  w.press("DOOR", "selectable");
  w.press("TAG2", "selectable");
  const std::size_t depth = w.depth();
  // The first press opens the layer list, whose label is the row's current layer "0"; the second
  // picks an entry from it.
  w.press("0", "combo");
  w.press("0", "selectable");  // the row's own layer: nothing is sent
  EXPECT_EQ(w.depth(), depth);
  w.press("0", "combo");
  w.press("Doors", "selectable");
  EXPECT_EQ(w.rows("DOOR")[1].layer, "Doors");
  EXPECT_EQ(w.depth(), depth + 1);
  // Closed and reopened: the same block and attribute.
  w.h.app.ui_state.dialog.reset();
  w.h.frames(2);
  EXPECT_FALSE(w.find("Block Attribute Manager", "window"));
  ASSERT_TRUE(w.h.app.run("battman", nullptr));
  w.h.frames(3);
  EXPECT_TRUE(w.find("DOOR", "combo"));
  EXPECT_TRUE(w.find("TAG2", "selectable")->selected.value_or(false));
}

// Starts from a plain HeadlessApp because BattmanWindow would define blocks.
TEST(BattmanWindow, WithoutBlocksOrWithoutADrawing) {
  HeadlessApp h;
  ASSERT_TRUE(h.app.run("battman", nullptr));
  h.frames(3);
  bool open = true;
  // The dialog is called directly, inside a frame opened by hand, so that its return value can be
  // checked.
  ImGui::NewFrame();
  EXPECT_FALSE(bm::dialog(h.app, open));
  ImGui::Render();
  // With no block to show, the remembered block is stored as an empty name, while no selection is
  // stored at all.
  EXPECT_FALSE(h.app.temp_store.contains("battman_sel"));
  EXPECT_EQ(h.app.temp_store.get<std::string>("battman_block"), "");
  // No drawing: the notice only, and no request.
  h.app.session.documents.clear();
  ImGui::NewFrame();
  EXPECT_FALSE(bm::dialog(h.app, open));
  ImGui::Render();
  // Having nothing to show does not make the dialog close itself.
  EXPECT_TRUE(open);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
