// The selection set as a user builds it: idle picks and implied windows
// under PICKADD and Shift, the words and modes typed at "Select objects",
// the selection phase with Add, Remove and Undo, and the select-then-run
// machine with PICKFIRST.
#include <gtest/gtest.h>

#include <algorithm>

#include "doc/shapes.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Erases the given handles; the step's message names the count.
std::expected<JsonValue, EngineError> run_erase(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  for (const Handle h : *targets) (*d)->remove_entity(h);
  return JsonValue(JsonObject{{"message", JsonValue(std::to_string(targets->size()) + " erased")}});
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_erase(const Session&) {
  return std::make_unique<SelectRun>("erase", "ERASE");
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_erase_one(const Session&) {
  return std::make_unique<SelectRun>("erase", "ERASEONE", "Select object to erase");
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_orphan(const Session&) {
  return std::make_unique<SelectRun>("nosuch", "ORPHAN");
}

CommandSpec row(std::string_view id, CommandSpec::Factory f, CommandSpec::Run run) {
  return CommandSpec{.shortcut = {}, .id = id, .label = id, .menu = {}, .aliases = {}, .params = "{}",
                     .factory = f, .available = commands::has_doc, .run = run, .modifies = true, .transparent = false};
}

const std::vector<CommandSpec>& rows() {
  static const std::vector<CommandSpec> r = {row("erase", make_erase, run_erase),
                                             row("eraseone", make_erase_one, nullptr),
                                             row("orphan", make_orphan, nullptr)};
  return r;
}

// Three unit-length lines, a at y = 0, b at y = 1, c at y = 2 (x 0 to 1),
// and the view 10 units high on an 800-pixel canvas (pick tolerance 0.05625).
struct Fixture {
  Session s{commands::Registry{rows()}};
  Handle a, b, c;
  Fixture() {
    s.new_drawing(false);
    a = *s.add_entity(seg({0, 0}, {1, 0}));
    b = *s.add_entity(seg({0, 1}, {1, 1}));
    c = *s.add_entity(seg({0, 2}, {1, 2}));
    s.history.clear();
  }
  std::vector<std::string> since(std::size_t n) const {
    return {s.history.begin() + static_cast<std::ptrdiff_t>(n), s.history.end()};
  }
  bool exists(Handle h) const { return s.drawing()->entity(h) != nullptr; }
};

TEST(SelectionSet, SettingDropsRepeats) {
  Fixture f;
  f.s.set_selection({f.a, f.b, f.a, f.c});
  EXPECT_EQ(f.s.selection(), (std::vector<Handle>{f.a, f.b, f.c}));
}

TEST(SelectionSet, IdlePicksUnderPickaddAndShift) {
  struct Case {
    bool pickadd, shift;
    bool start_with_a;  // a selected before the click
    char target;        // 'a' or 'b'
    const char* expected;
  };
  const Case cases[] = {
      {true, false, true, 'b', "ab"},  {true, true, true, 'a', ""},  {true, true, true, 'b', "a"},
      {true, false, true, 'a', "a"},   {false, false, true, 'b', "b"}, {false, true, true, 'a', ""},
      {false, true, true, 'b', "ab"},  {false, false, false, 'a', "a"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.s.settings.pickadd = c.pickadd;
    if (c.start_with_a) f.s.set_selection({f.a});
    ASSERT_TRUE(f.s.idle_click(c.shift, 0.5, c.target == 'a' ? 0.0 : 1.0));
    std::string got;
    for (const Handle h : f.s.selection()) got += h == f.a ? 'a' : h == f.b ? 'b' : 'c';
    EXPECT_EQ(got, c.expected) << "pickadd " << c.pickadd << " shift " << c.shift << " target " << c.target;
    EXPECT_FALSE(f.s.implied_window);
  }
}

TEST(SelectionSet, ImpliedWindowsCrossRightToLeft) {
  Fixture f;
  // A click on empty canvas changes nothing and begins a window.
  ASSERT_TRUE(f.s.idle_click(false, -0.5, -1));
  EXPECT_TRUE(f.s.selection().empty());
  ASSERT_TRUE(f.s.implied_window);
  // Left to right: only what lies wholly inside.
  ASSERT_TRUE(f.s.idle_click(false, 1.5, 0.5));
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.a});
  f.s.set_selection({});
  // From right to left, a rectangle that cuts a and b takes both.
  ASSERT_TRUE(f.s.idle_click(false, 1.5, -1));
  ASSERT_TRUE(f.s.idle_click(false, 0.5, 1.5));
  EXPECT_EQ(f.s.selection(), (std::vector<Handle>{f.a, f.b}));
  // With Shift (PICKADD on) a window takes objects away.
  EXPECT_TRUE(f.s.begin_window({-1, -1}));
  ASSERT_TRUE(f.s.idle_click(true, 2, 0.5));
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.b});
  EXPECT_FALSE(f.s.begin_window({kavrel::geom::Vec2{std::numeric_limits<double>::infinity(), 0}}));
}

TEST(SelectionSet, GroupsExpandPicksWhenGroupSelectionIsOn) {
  Fixture f;
  {
    doc::Drawing& d = **f.s.doc_mut();
    d.groups.mut().push_back(doc::Group{"G", {f.c, f.a}});
  }
  ASSERT_TRUE(f.s.idle_click(false, 0.5, 0));
  EXPECT_EQ(f.s.selection(), (std::vector<Handle>{f.a, f.c}));
  f.s.set_selection({});
  f.s.settings.pickstyle = 0;
  ASSERT_TRUE(f.s.idle_click(false, 0.5, 0));
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.a});
  // A group that is not selectable does not widen a pick.
  f.s.set_selection({});
  f.s.settings.pickstyle = 1;
  (**f.s.doc_mut()).groups.mut()[0].selectable = false;
  ASSERT_TRUE(f.s.idle_click(false, 0.5, 0));
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.a});
}

TEST(SelectionSet, WordsAtASelectionPrompt) {
  Fixture f;
  ASSERT_TRUE(f.s.cmdline("erase"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Select objects:");
  std::size_t mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("p"));  // nothing previous in a new document
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"0 found"});
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("L"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"1 found, 1 total"});
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("ALL"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"3 found, 3 total"});
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("bogus"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"*Invalid selection*"});
  ASSERT_TRUE(f.s.cmdline(""));
  EXPECT_FALSE(f.s.running);
  EXPECT_FALSE(f.exists(f.a) || f.exists(f.b) || f.exists(f.c));
  EXPECT_EQ(f.s.history.back(), "3 erased");
  EXPECT_TRUE(f.s.selection().empty());
  // "P" now recalls the three (gone) objects as the previous selection.
  EXPECT_EQ(f.s.state()->previous_selection.size(), 3u);
}

TEST(SelectionSet, SingleEndsAfterTheFirstPickThatFindsSomething) {
  Fixture f;
  ASSERT_TRUE(f.s.cmdline("erase"));
  ASSERT_TRUE(f.s.cmdline("si"));
  ASSERT_TRUE(f.s.input(Input::point({5, 5})));  // nothing there: a window begins
  EXPECT_TRUE(f.s.running);
  ASSERT_TRUE(f.s.implied_window);
  ASSERT_TRUE(f.s.input(Input::point({4, 4})));  // closes an empty window
  EXPECT_TRUE(f.s.running);
  ASSERT_TRUE(f.s.input(Input::point({0.5, 1})));
  EXPECT_FALSE(f.s.running);
  EXPECT_FALSE(f.exists(f.b));
  EXPECT_TRUE(f.exists(f.a));
}

TEST(SelectionSet, GroupMode) {
  Fixture f;
  {
    doc::Drawing& d = **f.s.doc_mut();
    d.groups.mut().push_back(doc::Group{"Pair", {f.b, f.c}});
  }
  ASSERT_TRUE(f.s.cmdline("erase"));
  ASSERT_TRUE(f.s.cmdline("g"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Enter group name:");
  std::size_t mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::point({0.5, 0})));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"Invalid group name."});
  EXPECT_TRUE(f.s.select_mode);
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("X"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"No group named \"X\"."});
  EXPECT_FALSE(f.s.select_mode);
  ASSERT_TRUE(f.s.cmdline("g"));
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("pair"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"2 found, 2 total"});
  EXPECT_EQ(f.s.prompt_text(), "ERASE Select objects:");
}

TEST(SelectionSet, TwoCornerModesAndUndo) {
  Fixture f;
  ASSERT_TRUE(f.s.cmdline("erase"));
  ASSERT_TRUE(f.s.cmdline("w"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Specify first corner:");
  ASSERT_TRUE(f.s.cmdline("-1,-1"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Specify opposite corner:");
  ASSERT_TRUE(f.s.input(Input::keyword("Undo")));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Specify first corner:");
  std::size_t mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::text("zz")));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"Invalid point."});
  // Window from right to left: still a window in the W mode.
  ASSERT_TRUE(f.s.cmdline("2,1.5"));
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.cmdline("-1,-1"));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"2 found, 2 total"});
  EXPECT_FALSE(f.s.select_mode);
  // A fence ended by Enter.
  ASSERT_TRUE(f.s.cmdline("f"));
  ASSERT_TRUE(f.s.cmdline("0.5,1.5"));
  ASSERT_TRUE(f.s.cmdline("0.5,2.5"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Specify next fence point or [Undo]:");
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::enter()));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"1 found, 3 total"});
  EXPECT_TRUE(f.s.running);
}

TEST(SelectionSet, PhaseAddRemoveUndo) {
  Fixture f;
  ASSERT_TRUE(f.s.cmdline("erase"));
  std::size_t mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::point({0.5, 0})));
  ASSERT_TRUE(f.s.input(Input::point({0.5, 0})));
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"1 found, 1 total", "1 found, 1 total"}));
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.a});  // highlighted while collecting
  ASSERT_TRUE(f.s.cmdline("r"));
  EXPECT_EQ(f.s.prompt_text(), "ERASE Remove objects:");
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::point({0.5, 0})));
  ASSERT_TRUE(f.s.cmdline("u"));
  ASSERT_TRUE(f.s.cmdline("u"));
  ASSERT_TRUE(f.s.cmdline("u"));
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"1 found, 0 total", "1 total", "0 total", "Nothing to undo.",
                                                     "0 total"}));
  mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::selection({})));
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"0 found"});
  // Enter with nothing collected ends without running: no change, no step.
  const auto before = f.s.state()->drawing;
  ASSERT_TRUE(f.s.input(Input::enter()));
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.s.state()->drawing, before);
  EXPECT_TRUE(f.s.state()->undo.empty());
}

TEST(SelectionSet, PickfirstRunsAtOnceOnTheSelection) {
  Fixture f;
  f.s.set_selection({f.b});
  ASSERT_TRUE(f.s.cmdline("erase"));
  EXPECT_FALSE(f.s.running);
  EXPECT_FALSE(f.exists(f.b));
  EXPECT_EQ(f.s.state()->previous_selection, std::vector<Handle>{f.b});
  EXPECT_EQ(f.s.state()->undo.size(), 1u);
  // With PICKFIRST off the selection is ignored and the prompt asks.
  f.s.settings.pickfirst = false;
  f.s.set_selection({f.a});
  ASSERT_TRUE(f.s.cmdline("eraseone"));
  EXPECT_EQ(f.s.prompt_text(), "ERASEONE Select object to erase:");
  ASSERT_TRUE(f.s.input(Input::point({0.5, 2})));
  EXPECT_FALSE(f.s.running);
  EXPECT_FALSE(f.exists(f.c));
  EXPECT_TRUE(f.exists(f.a));
}

TEST(SelectionSet, AnUnregisteredCommandFailsAndKeepsTheSelection) {
  Fixture f;
  ASSERT_TRUE(f.s.cmdline("orphan"));
  ASSERT_TRUE(f.s.input(Input::point({0.5, 0})));
  const std::size_t mark = f.s.history.size();
  ASSERT_TRUE(f.s.input(Input::enter()));
  ASSERT_FALSE(f.since(mark).empty());
  EXPECT_EQ(f.s.selection(), std::vector<Handle>{f.a});
  EXPECT_TRUE(f.s.running);  // the error is echoed and the command stays
}

TEST(SelectionSet, PickingObjectsFollowsThePrompt) {
  Fixture f;
  EXPECT_TRUE(f.s.picking_objects());
  f.s.settings.pickfirst = false;
  EXPECT_FALSE(f.s.picking_objects());
  ASSERT_TRUE(f.s.cmdline("erase"));
  EXPECT_TRUE(f.s.picking_objects());
  ASSERT_TRUE(f.s.cmdline("c"));  // the mode's own prompt asks for corners
  EXPECT_FALSE(f.s.picking_objects());
  f.s.cancel();
  EXPECT_FALSE(f.s.select_mode);
}

TEST(SelectionSet, NoDocument) {
  Session s{commands::Registry{rows()}};
  EXPECT_FALSE(s.idle_click(false, 0, 0));
  s.set_selection({Handle(1)});
  s.remember_selection({Handle(1)});
  EXPECT_TRUE(s.selection().empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
