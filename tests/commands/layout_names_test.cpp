// The helpers the layout commands share: the name rules of a new or renamed
// layout, the layout a call targets, the usable viewports of the shown
// layout, and the layout a prompt offers.
#include <gtest/gtest.h>

#include "commands/layout/layout.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;

// check_name answers with either the accepted name or an error, and the table holds both kinds of
// outcome in one column, told apart by `ok`.
TEST(LayoutNames, CheckName) {
  LayoutSession f;
  // The reference is taken once for the whole table because the loop only checks names and never
  // edits the drawing.
  const auto& layouts = *f.drawing().layouts;  // Layout1, Layout2
  struct Case {
    std::string proposed;
    std::optional<std::string_view> renaming;
    std::string result;  // the accepted name, or the message
    bool ok;
  };
  // 255 characters is the longest accepted name. The case after it appends one more, 256 in all,
  // and is refused.
  const std::string long255(255, 'x');
  // Blanks at the ends go before the other checks: three blanks count as empty, and " a/b " is
  // reported as `a/b`. Clashes and the reserved word ignore letter case, so " mODel " is refused
  // while "Model1" passes. With `renaming` set, the layout's own name is no clash: Layout1 may
  // become "LAYOUT1" but not "Layout2".
  const std::vector<Case> cases{
      {"  Sheet A  ", {}, "Sheet A", true},
      {long255, {}, long255, true},
      {long255 + "x", {}, "layout name is longer than 255 characters", false},
      {"   ", {}, "layout name is empty", false},
      {" mODel ", {}, "`Model` is reserved", false},
      {"Model1", {}, "Model1", true},
      {"a|b", {}, "invalid layout name `a|b`", false},
      {" a/b ", {}, "invalid layout name `a/b`", false},
      {"a:b", {}, "invalid layout name `a:b`", false},
      {"a\tb", {}, "invalid layout name `a\tb`", false},
      {"layout1", {}, "layout `layout1` already exists", false},
      {"LAYOUT1", std::string_view("Layout1"), "LAYOUT1", true},
      {"Layout2", std::string_view("Layout1"), "layout `Layout2` already exists", false},
      {"Ünïcode ✓", {}, "Ünïcode ✓", true},
  };
  for (const Case& c : cases) {
    auto r = commands::layout::check_name("layout.new", layouts, c.proposed, c.renaming);
    // This must stop the test on a mismatch, since the lines below read the value or the error
    // according to `ok`.
    ASSERT_EQ(r.has_value(), c.ok) << c.proposed;
    if (c.ok) {
      EXPECT_EQ(*r, c.result);
    } else {
      EXPECT_EQ(r.error().display(), "invalid parameters for `layout.new`: " + c.result);
    }
  }
}

TEST(LayoutNames, NextNamesAndLookup) {
  LayoutSession f;
  EXPECT_EQ(commands::layout::next_layout_name(f.drawing()), "Layout3");
  // "layout2x" is no numbered name, so this rename frees number 1. The next one changes letter
  // case only, so number 2 stays taken and the next free name is Layout1, not Layout3.
  ASSERT_TRUE(f.run("layout.rename", {{"from", "Layout1"}, {"to", "layout2x"}}));
  ASSERT_TRUE(f.run("layout.rename", {{"from", "Layout2"}, {"to", "layout2"}}));
  EXPECT_EQ(commands::layout::next_layout_name(f.drawing()), "Layout1");
  // The lookup ignores letter case and returns the name as the drawing stores it, not as the
  // caller wrote it.
  EXPECT_EQ(*commands::layout::layout_name("x", f.drawing(), "LAYOUT2"), "layout2");
  EXPECT_EQ(commands::layout::layout_name("x", f.drawing(), "Nope").error().display(),
            "invalid parameters for `x`: no layout `Nope`");
  EXPECT_EQ(commands::layout::copy_name(f.drawing(), "layout2"), "layout2 (2)");
}

// Automatic names skip every number a layout takes in any letter case; a
// number written otherwise ("05", "6x") takes none.
TEST(LayoutNames, AutomaticNamesSkipTakenNumbers) {
  LayoutSession f;
  // Numbers 1 to 4 are taken, and "Layout05" does not take 5, so the next name is Layout5. For
  // "plan", (2) and (3) are taken, while "(04)" and "Plan(5)", which lacks the blank, are not, so
  // the copy gets (4).
  for (const char* name :
       {"LAYOUT3", "layout4", "Layout05", "Layout6x", "Plan (2)", "PLAN (3)", "Plan (04)", "Plan(5)"}) {
    ASSERT_TRUE(f.run("layout.new", {{"name", name}, {"viewport", false}})) << name;
  }
  EXPECT_EQ(commands::layout::next_layout_name(f.drawing()), "Layout5");
  // No layout is called just "plan": the copy name is built from the text passed in and keeps its
  // letter case.
  EXPECT_EQ(commands::layout::copy_name(f.drawing(), "plan"), "plan (4)");
  EXPECT_EQ(commands::layout::copy_name(f.drawing(), "Layout6x"), "Layout6x (2)");
}

TEST(LayoutNames, TargetLayout) {
  LayoutSession f;
  const std::string model_tab =
      "invalid parameters for `mview`: ** Command not allowed in Model Tab ** (switch to a layout or pass `layout`)";
  EXPECT_EQ(*commands::layout::target_layout(f.s, "mview", JsonValue(JsonObject{{"layout", "LAYOUT2"}})), "Layout2");
  // A `layout` that is not text counts as not given. The Model tab is showing, so there is no
  // layout to fall back on and the call is refused.
  EXPECT_EQ(commands::layout::target_layout(f.s, "mview", JsonValue(JsonObject{{"layout", 7}})).error().display(),
            model_tab);
  EXPECT_EQ(commands::layout::target_layout(f.s, "mview", JsonValue(JsonObject{{"layout", "zz"}})).error().display(),
            "invalid parameters for `mview`: no layout `zz`");
  f.show("Layout2");
  // The same unusable value now succeeds, because the shown layout takes its place.
  EXPECT_EQ(*commands::layout::target_layout(f.s, "mview", JsonValue(JsonObject{{"layout", 7}})), "Layout2");
  Session empty;
  // Without a document the answer is the no_document error, even though a layout was named.
  EXPECT_EQ(commands::layout::target_layout(empty, "mview", JsonValue(JsonObject{{"layout", "x"}})).error(),
            EngineError::no_document());
}

TEST(LayoutNames, UsableViewportsAndPromptDefault) {
  LayoutSession f;
  EXPECT_EQ(commands::layout::layout_viewports(f.s).error().display(),
            "invalid parameters for `mspace`: ** Command not allowed in Model Tab **");
  // Three of these four must be left out: one is turned off below, one has a view height of 0 and
  // one has id 1, the sheet's own viewport. The fourth has no width and is kept.
  const auto off = f.viewport("Layout1", {1, 1}, 2, 2, 10, 2);
  const auto flat = f.viewport("Layout1", {1, 1}, 2, 2, 0, 3);
  const auto sheet = f.viewport("Layout1", {1, 1}, 2, 2, 10, 1);
  const auto thin = f.viewport("Layout1", {1, 1}, 0, 2, 10, 4);
  (void)(*f.s.doc_mut())->modify_entity(off, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->on = false; });
  (void)flat;
  (void)sheet;
  f.show("Layout1");
  auto list = commands::layout::layout_viewports(f.s);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().first, thin);  // zero width still counts

  // The Model tab offers the leftmost layout.
  ASSERT_TRUE(f.run("layout.set", {{"name", "Model"}}));
  // Leftmost means the lowest tab order, not the first in the list: Layout1 comes first in the
  // list but gets 3, so Layout2 with 1 is offered.
  for (doc::Layout& l : (*f.s.doc_mut())->layouts.mut()) l.tab_order = l.name == "Layout1" ? 3 : 1;
  EXPECT_EQ(commands::layout::current_layout(f.s), "Layout2");
  f.show("Layout1");
  // A shown layout is offered before the leftmost one, whatever its tab order.
  EXPECT_EQ(commands::layout::current_layout(f.s), "Layout1");
  EXPECT_EQ(commands::layout::current_layout(Session()), std::nullopt);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
