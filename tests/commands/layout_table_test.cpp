// The layout table commands as scripts call them (new, delete, rename, copy,
// list and the `layout` dispatcher), each refusal with its message and no
// trace, one undo step per change, and the typed LAYOUT command.
#include <gtest/gtest.h>

#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::hex;
using test::LayoutSession;

// Names in the order the list stores them, which need not be the tab order: the list test below
// changes the tab orders and still reads Layout1 before Layout2.
std::vector<std::string> names(const doc::Drawing& d) {
  std::vector<std::string> out;
  for (const doc::Layout& l : *d.layouts) out.push_back(l.name);
  return out;
}

TEST(LayoutTable, RefusalsLeaveNothing) {
  struct Case {
    std::string id;
    JsonObject params;
    std::string message;
  };
  // An error names the command that did the work, so `layout` with option "s" reports under
  // `layout.set`, while an unknown option reports under `layout` itself. `from` is demanded for a
  // rename here because each case runs in the Model tab, where no shown layout can stand in for
  // it.
  const std::vector<Case> cases{
      {"layout.new", {{"name", "Model"}}, "invalid parameters for `layout.new`: `Model` is reserved"},
      {"layout.new", {{"name", "layout1"}}, "invalid parameters for `layout.new`: layout `layout1` already exists"},
      {"layout.delete", {}, "invalid parameters for `layout.delete`: `name` is required"},
      {"layout.delete", {{"name", "X"}}, "invalid parameters for `layout.delete`: no layout `X`"},
      {"layout.rename", {{"to", "B"}}, "invalid parameters for `layout.rename`: `from` is required in the Model tab"},
      {"layout.rename", {{"from", "X"}, {"to", "B"}}, "invalid parameters for `layout.rename`: no layout `X`"},
      {"layout.rename", {{"from", "Layout1"}}, "invalid parameters for `layout.rename`: `to` is required"},
      {"layout.rename", {{"from", "Layout1"}, {"to", "a*b"}}, "invalid parameters for `layout.rename`: invalid layout name `a*b`"},
      {"layout.copy", {}, "invalid parameters for `layout.copy`: `from` is required"},
      {"layout.copy", {{"from", "X"}}, "invalid parameters for `layout.copy`: no layout `X`"},
      {"layout.copy", {{"from", "Layout1"}, {"to", "Layout2"}}, "invalid parameters for `layout.copy`: layout `Layout2` already exists"},
      {"layout", {{"option", "paint"}}, "invalid parameters for `layout`: option must be new, copy, delete, rename, set or list"},
      {"layout", {{"option", "s"}, {"name", "X"}}, "invalid parameters for `layout.set`: no layout `X`"},
  };
  for (const Case& c : cases) {
    // A new session for each case, so a trace left by one refusal cannot hide in the next.
    LayoutSession f;
    EXPECT_EQ(f.refusal(c.id, c.params), c.message) << c.id;
    EXPECT_EQ(names(f.drawing()), (std::vector<std::string>{"Layout1", "Layout2"})) << c.id;
    EXPECT_EQ(f.depth(), 0u) << c.id;
    EXPECT_FALSE(f.doc().modified()) << c.id;
  }
  LayoutSession f;
  // Leaves Layout1 as the last layout. This deletion is the one step counted at the end, so the
  // refused deletion adds none.
  ASSERT_TRUE(f.run("layout.delete", {{"name", "Layout2"}}));
  EXPECT_EQ(f.refusal("layout.delete", {{"name", "layout1"}}),
            "invalid parameters for `layout.delete`: a drawing must keep at least one layout");
  EXPECT_EQ(f.depth(), 1u);
}

TEST(LayoutTable, NewMakesOneViewportOverThePrintableArea) {
  LayoutSession f;
  auto r = f.run("layout.new");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("name")->as_string(), "Layout3");
  // The reply gives the viewport's handle as hex text, and the next check proves it is the one
  // viewport in the new layout.
  const doc::Handle h = hex(*r->find("viewport"));
  EXPECT_EQ(f.viewports("Layout3"), std::vector<doc::Handle>{h});
  // A reference into the current drawing, so it is read before the undo further down replaces that
  // drawing.
  const doc::Viewport& vp = f.vp(h);
  // Id 1 belongs to a sheet's own viewport, so the first one made for a user gets 2.
  EXPECT_EQ(vp.id, 2u);
  // ANSI A landscape, 6.35 mm margins, in inches.
  EXPECT_NEAR(vp.width, 11 - 0.5, 1e-9);
  // A margin on both sides takes 2 x 6.35 = 12.7 mm, half an inch, so the height is 8.5 - 0.5 = 8.
  EXPECT_NEAR(vp.height, 8.5 - 0.5, 1e-9);
  EXPECT_EQ(f.drawing().layout("Layout3")->tab_order, 3u);
  EXPECT_FALSE(f.doc().layout);  // the tab stays
  EXPECT_EQ(f.depth(), 1u);
  // The layout and its viewport were made in one step, so a single undo takes both away.
  ASSERT_TRUE(f.s.undo());
  EXPECT_EQ(f.drawing().layout("Layout3"), nullptr);

  // The blanks around the name are dropped, and with `viewport` false the reply holds null and the
  // layout stays without entities.
  auto bare = f.run("layout.new", {{"name", " Sheet "}, {"viewport", false}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(to_json(*bare), R"({"name":"Sheet","viewport":null})");
  EXPECT_EQ(f.count("Sheet"), 0u);
}

TEST(LayoutTable, NewTabOrdersAndMetricPaper) {
  LayoutSession f(/*metric=*/true);
  // With orders 1 and 5 the new layout gets 6, one more than the highest. Counting the layouts
  // would give 3.
  for (doc::Layout& l : (*f.s.doc_mut())->layouts.mut()) l.tab_order = l.name == "Layout1" ? 1 : 5;
  ASSERT_TRUE(f.run("layout.new", {{"name", "A"}}));
  EXPECT_EQ(f.drawing().layout("A")->tab_order, 6u);
  const doc::PageSetup& p = f.drawing().layout("A")->page_setup;
  EXPECT_EQ(p.paper, "ISO A4 (210.00 x 297.00 MM)");
  // The sizes stay those of the upright sheet, 210 by 297. Landscape is a separate flag and does
  // not swap them.
  EXPECT_EQ(p.width_mm, 210);
  EXPECT_EQ(p.height_mm, 297);
  EXPECT_TRUE(p.landscape);
  ASSERT_TRUE(f.run("layout.delete", {{"name", "A"}}));
  ASSERT_TRUE(f.run("layout.delete", {{"name", "Layout2"}}));
  ASSERT_TRUE(f.run("layout.new", {{"name", "B"}}));
  // Only Layout1 with order 1 is left, so the new layout gets 2. The orders of deleted layouts are
  // not remembered.
  EXPECT_EQ(f.drawing().layout("B")->tab_order, 2u);
}

// A layout edit copies the layout it changes; the others stay shared with
// the drawing before (the undo step), however many there are.
TEST(LayoutTable, EditsCopyOnlyTheLayoutChanged) {
  LayoutSession f;
  // Keeps the earlier drawing alive, so that the layouts of both drawings can be compared by
  // pointer.
  SharedDrawing before = f.doc().drawing;
  // Compares the layouts by position, true where both drawings hold the very same object. It then
  // moves `before` up to the current drawing, so each call covers just the edits since the last
  // one and must be made once per edit.
  const auto shared = [&] {
    std::vector<bool> out;
    const doc::LayoutList& now = *f.drawing().layouts;
    // The shorter list sets the bound, so a layout just added at the end has no partner and yields
    // no entry.
    for (std::size_t i = 0; i < std::min(now.size(), before->layouts->size()); ++i) {
      out.push_back(now.ptr(i) == before->layouts->ptr(i));
    }
    before = f.doc().drawing;
    return out;
  };
  ASSERT_TRUE(f.run("layout.new", {{"name", "Sheet"}}));
  // Two entries for three layouts: adding Sheet copied neither of the old ones.
  EXPECT_EQ(shared(), (std::vector<bool>{true, true}));
  ASSERT_TRUE(f.run("layout.rename", {{"from", "Layout2"}, {"to", "Plan"}}));
  // The renamed layout is second in the list, so only the middle entry differs.
  EXPECT_EQ(shared(), (std::vector<bool>{true, false, true}));
  ASSERT_TRUE(f.run("pagesetup", {{"layout", "Layout1"}, {"landscape", false}}));
  EXPECT_EQ(shared(), (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(f.drawing().layouts->front().page_setup.landscape);
  ASSERT_TRUE(f.run("layout.copy", {{"from", "Plan"}}));
  EXPECT_EQ(shared(), (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(f.run("layout.delete", {{"name", "Plan"}}));
  // A deletion moves the later layouts one place forward, so a comparison by position would say
  // nothing here and the names are checked instead.
  EXPECT_EQ(names(f.drawing()), (std::vector<std::string>{"Layout1", "Sheet", "Plan (2)"}));
}

TEST(LayoutTable, DeleteAndRenameFollowTheTab) {
  LayoutSession f;
  f.show("Layout2");
  f.s.set_selection({f.line(doc::Space::paper("Layout2"), {0, 0}, {1, 1})});
  // Without `from` the shown layout is renamed. The tab, the selection and the stored view all
  // follow it to the new name.
  ASSERT_TRUE(f.run("layout.rename", {{"to", "Sheet"}}));
  EXPECT_EQ(f.doc().layout, "Sheet");
  EXPECT_EQ(f.s.selection().size(), 1u);
  EXPECT_NE(f.doc().stored_view(doc::Space::paper("Sheet")), nullptr);
  // The name is found in any letter case, and the reply gives the stored spelling, "Sheet".
  auto del = f.run("layout.delete", {{"name", "SHEET"}});
  ASSERT_TRUE(del);
  EXPECT_EQ(to_json(*del), R"({"deleted":"Sheet"})");
  // Deleting the shown layout leads back to the Model tab, and its selection and stored view go
  // with it.
  EXPECT_FALSE(f.doc().layout);
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.doc().stored_view(doc::Space::paper("Sheet")), nullptr);
  // The rename and the deletion. Switching tabs and adding the line directly count for nothing.
  EXPECT_EQ(f.depth(), 2u);
  ASSERT_TRUE(f.s.undo());
  // One undo brings back the deleted layout under its new name, because the rename was a step of
  // its own.
  EXPECT_EQ(names(f.drawing()), (std::vector<std::string>{"Layout1", "Sheet"}));
}

TEST(LayoutTable, CopyTakesFreshHandlesAndItsOwnClipBoundaries) {
  LayoutSession f;
  f.show("Layout1");
  const doc::Handle ring = f.circle(doc::Space::paper("Layout1"), {5, 5}, 1);
  // Turns the circle into the viewport's clip boundary, so the layout now holds two entities of
  // which one refers to the other by handle.
  auto clipped = f.run("mview", {{"option", "object"}, {"object", ring.hex()}});
  ASSERT_TRUE(clipped) << clipped.error().display();
  const doc::Handle vp = hex(*clipped->find("viewport"));
  // Drops the undo step of MVIEW, so the depth checked below counts the two copies alone.
  f.settle();

  auto first = f.run("layout.copy", {{"from", "layout1"}});
  ASSERT_TRUE(first);
  // The source was given as "layout1", but the copy's name is built from the stored spelling.
  EXPECT_EQ(*first->find("name")->as_string(), "Layout1 (2)");
  // Through the dispatcher `name` plays the part of `from`. Since (2) is taken by now, this copy
  // becomes (3).
  auto second = f.run("layout", {{"option", "COPY"}, {"name", "Layout1"}});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second->find("name")->as_string(), "Layout1 (3)");
  EXPECT_EQ(f.depth(), 2u);

  const doc::Layout& copy = *f.drawing().layout("Layout1 (2)");
  EXPECT_EQ(copy.tab_order, 3u);
  std::vector<doc::Handle> handles;
  // The copy keeps the store's order, boundary first and viewport second, and the checks below
  // rely on that when they use handles[0] and handles[1].
  for (const auto& e : copy.entities.iter()) handles.push_back(e->handle);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_NE(handles[0], ring);
  EXPECT_NE(handles[1], vp);
  const doc::Viewport& copied = f.vp(handles[1]);
  // A copied viewport still pointing at the old handle would be clipped by an entity in another
  // layout, so the reference has to be moved to the copied boundary.
  EXPECT_EQ(copied.clip, handles[0]) << "the copy is clipped by its own boundary";
  // Handles are new in the copy, but the viewport id is carried over unchanged.
  EXPECT_EQ(copied.id, f.vp(vp).id);
  EXPECT_EQ(f.vp(vp).clip, ring);
  // The copy's boundary clips only the copy, so it can be removed there.
  ASSERT_TRUE(f.run("vpclip", {{"layout", "Layout1 (2)"}, {"handle", handles[1].hex()}, {"delete", true}}));
  EXPECT_TRUE(f.drawing().entity(ring));
}

TEST(LayoutTable, ListAndDispatch) {
  LayoutSession f;
  // Gives Layout1 the higher order, so the list must show Layout2 first if it follows the tabs and
  // not the storage order.
  for (doc::Layout& l : (*f.s.doc_mut())->layouts.mut()) l.tab_order = l.name == "Layout1" ? 9 : 4;
  // This viewport is turned off below and must still be listed, while the next one, with id 1,
  // must not.
  const doc::Handle v = f.viewport("Layout1", {2, 2}, 2, 2, 5, 2);
  (void)(*f.s.doc_mut())->modify_entity(v, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->on = false; });
  (void)f.viewport("Layout1", {2, 2}, 2, 2, 5, 1);
  f.show("Layout1");
  // No option, LIST in any letter case and "?" all lead to the same list.
  for (const JsonObject& params : {JsonObject{}, JsonObject{{"option", "LIST"}}, JsonObject{{"option", "?"}}}) {
    auto r = f.run("layout", params);
    ASSERT_TRUE(r);
    // A reference into the reply `r`, which therefore has to outlive it.
    const JsonArray& rows = *r->if_array();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].find("name")->as_string(), "Layout2");
    EXPECT_EQ(*rows[0].find("current")->as_bool(), false);
    EXPECT_EQ(*rows[1].find("current")->as_bool(), true);
    EXPECT_EQ(*rows[1].find("tabOrder")->as_u64(), 9u);
    EXPECT_EQ(to_json(*rows[1].find("viewports")), "[\"" + v.hex() + "\"]");
    EXPECT_TRUE(rows[1].find("page")->find("paper"));
  }
  // An option may be its first letter or the whole word in any letter case. For a rename, `name`
  // is the layout to change and `to` the new name.
  ASSERT_TRUE(f.run("layout", {{"option", "n"}, {"name", "N"}}));
  ASSERT_TRUE(f.run("layout", {{"option", "Rename"}, {"name", "N"}, {"to", "M"}}));
  ASSERT_TRUE(f.run("layout", {{"option", "s"}, {"name", "model"}}));
  EXPECT_FALSE(f.doc().layout);
  ASSERT_TRUE(f.run("layout", {{"option", "d"}, {"name", "M"}}));
  EXPECT_EQ(names(f.drawing()), (std::vector<std::string>{"Layout1", "Layout2"}));
  // The new layout, the rename and the deletion, one step each.
  EXPECT_EQ(f.depth(), 3u);  // the switch and the list record nothing
}

// [SECTION] Typed LAYOUT

TEST(LayoutTyped, OptionsAndDefaults) {
  LayoutSession f;
  f.type("lo");
  EXPECT_EQ(f.prompt(), "LAYOUT Enter layout option or [Copy/Delete/New/Template/Rename/SAveas/Set/?] <set>:");
  // An empty answer takes the default in angle brackets, here `set`, whose own default is the tab
  // now showing, Model.
  f.answer("");
  EXPECT_EQ(f.prompt(), "LAYOUT Enter layout to make current <Model>:");
  f.answer("layout2");
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.doc().layout, "Layout2");

  // The option on the same line answers the first prompt, so the command goes straight to the name
  // and offers the shown layout.
  f.type("layout c");
  EXPECT_EQ(f.prompt(), "LAYOUT Enter name of layout to copy <Layout2>:");
  f.answer("");
  EXPECT_EQ(f.prompt(), "LAYOUT Enter layout name for copy <Layout2 (2)>:");
  std::size_t mark = f.s.history.size();
  f.answer("");
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"Layout \"Layout2\" copied to \"Layout2 (2)\"."}));

  // SAveas needs two letters, because a single "s" means Set. Both options end the command with a
  // message and change nothing.
  for (const char* option : {"t", "sa"}) {
    f.type("layout");
    mark = f.s.history.size();
    f.answer(option);
    EXPECT_FALSE(f.s.running);
    EXPECT_EQ(f.since(mark).back(), std::string("LAYOUT ") + (option[0] == 't' ? "Template" : "SAveas") +
                                         " is not available yet.");
  }
  EXPECT_EQ(f.depth(), 1u);  // only the copy changed the drawing
}

TEST(LayoutTyped, RetriesKeepTheStage) {
  LayoutSession f;
  f.type("layout d");
  std::size_t mark = f.s.history.size();
  // A wrong name prints the message without the command prefix and leaves the prompt open, so the
  // next answer is a second try.
  f.answer("Nope");
  EXPECT_EQ(f.since(mark).back(), "no layout `Nope`");
  f.answer("Layout2");
  EXPECT_FALSE(f.s.running);
  f.type("layout d");
  mark = f.s.history.size();
  f.answer("Layout1");
  EXPECT_EQ(f.since(mark).back(), "a drawing must keep at least one layout");
  // The refusal does not end the command either. It would go on waiting, so the test cancels it.
  EXPECT_TRUE(f.s.running);
  f.s.cancel();

  f.type("layout n");
  // Layout2 was deleted above, so its number is free again and is offered.
  EXPECT_EQ(f.prompt(), "LAYOUT Enter name of new layout <Layout2>:");
  mark = f.s.history.size();
  f.answer("layout1");
  EXPECT_EQ(f.since(mark).back(), "layout `layout1` already exists");
  // A blank inside a typed answer belongs to the name and does not split it.
  f.answer("Sheet A");
  EXPECT_NE(f.drawing().layout("Sheet A"), nullptr);
  EXPECT_EQ(f.viewports("Sheet A").size(), 1u);

  f.type("layout r");
  f.answer("sheet a");
  EXPECT_EQ(f.prompt(), "LAYOUT Enter new layout name:");
  mark = f.s.history.size();
  // The prompt shows no default for the new name, so an empty answer is refused and the question
  // stays open.
  f.answer("");
  EXPECT_EQ(f.since(mark).back(), "Requires a layout name.");
  f.answer("Plan");
  EXPECT_FALSE(f.s.running);
  EXPECT_NE(f.drawing().layout("Plan"), nullptr);
  EXPECT_EQ(f.depth(), 3u);  // delete, new, rename: one step each
}

TEST(LayoutTyped, ListWithWildcards) {
  LayoutSession f;
  ASSERT_TRUE(f.run("layout.new", {{"name", "Sheet1"}, {"viewport", false}}));
  ASSERT_TRUE(f.run("layout.new", {{"name", "SheetX"}, {"viewport", false}}));
  // Moves Layout1 behind the others, so the order of the printed lines shows whether tab order is
  // followed.
  for (doc::Layout& l : (*f.s.doc_mut())->layouts.mut()) l.tab_order = l.name == "Layout1" ? 10 : l.tab_order;
  f.show("Layout2");
  f.type("layout ?");
  std::size_t mark = f.s.history.size();
  // Commas part the patterns, the blanks around them are dropped and letter case is ignored. `#`
  // matches one digit, so Sheet1 is listed and SheetX is not. Lines follow the tab order: 2 for
  // Layout2, 3 for Sheet1, 10 for Layout1.
  f.answer("lay* , sheet#");
  EXPECT_EQ(f.since(mark),
            (std::vector<std::string>{"Active Layout: Layout2", "Layout: Layout2", "Layout: Sheet1", "Layout: Layout1"}));
  f.type("layout ?");
  mark = f.s.history.size();
  f.answer("zz*");
  // The active layout is printed even when no layout matches the pattern.
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"Active Layout: Layout2", "No layout matches \"zz*\"."}));
}

TEST(LayoutTyped, NewLayoutMenuPrompt) {
  LayoutSession f;
  // Started by its id, the command asks for the name at once and puts that id in its prompt.
  ASSERT_TRUE(f.s.start("layout.new"));
  EXPECT_EQ(f.prompt(), "LAYOUT.NEW Enter name of new layout <Layout3>:");
  f.answer("");
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.viewports("Layout3").size(), 1u);
  // The layout and its viewport together are one undo step.
  EXPECT_EQ(f.depth(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
