// The undo and redo commands: counts and their limits, marks and Back,
// groups, the control modes and flags, redo, and the UNDO and MREDO
// machines as the user types them.
#include "commands/edit/edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "draw_support.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::DrawSession;

// Each test runs commands in one of two ways: d.call passes an id with JSON parameters and returns
// a result, while d.type feeds the command line and leaves its answer in the prompt and the echo.
// The checks then read the result and the undo and redo stacks and flags of the active document.
// GoogleTest builds the fixture anew for each test, so marks, groups and control modes never carry
// over.
class EditUndo : public ::testing::Test {
 protected:
  // A line, a circle, a line: three steps labelled as their rows.
  void three_steps() {
    // A failed ASSERT returns from this helper only, which is also why the helper must stay void.
    // The calling test runs on with fewer than three steps.
    ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));
    ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 2})"));
    ASSERT_TRUE(d.call("line", R"({"points": [[0,1],[1,1]]})"));
  }
  // A refusal is recorded as a failure without ending the test, and a null value stands in for the
  // result. The error text is built only when there is an error to read.
  JsonValue ok(std::string_view id, std::string_view params) {
    auto r = d.call(id, params);
    EXPECT_TRUE(r.has_value()) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  static std::string message(const JsonValue& v) {
    const JsonValue* m = v.find("message");
    return m != nullptr && m->is_string() ? *m->if_string() : std::string("<none>");
  }
  // A missing key and an empty array both give an empty list, so an empty result alone does not
  // prove that the key was there. Entries are dereferenced unchecked and must be strings.
  static std::vector<std::string> labels(const JsonValue& v, std::string_view key) {
    std::vector<std::string> out;
    const JsonValue* a = v.find(key);
    if (a == nullptr || !a->is_array()) return out;
    for (const auto& e : *a->if_array()) out.emplace_back(*e.if_string());
    return out;
  }
  // -1 marks a missing key or a number outside the signed 64-bit range. It cannot be mistaken for
  // the flag sums and mark counts read here, which are zero or more.
  static std::int64_t num(const JsonValue& v, std::string_view key) {
    const JsonValue* n = v.find(key);
    return n != nullptr ? n->as_i64().value_or(-1) : -1;
  }
  DocState& doc() { return d.s.documents[d.s.active]; }
  // The running machine's prompt as the command line shows it.
  std::string shown() const {
    const auto p = d.s.current_prompt();
    return p ? p->display() : std::string("<no prompt>");
  }

  DrawSession d;
};

TEST_F(EditUndo, CountUndoesNewestFirstAndReportsEverythingUndone) {
  // The whole JSON is compared, so this pins that undoing with nothing to undo succeeds and
  // returns a message alone, with no "undone" list and no flags.
  EXPECT_EQ(to_json(ok("u", "{}")), R"({"message":"Everything has been undone"})");
  three_steps();
  ok("undo", "{}");  // the newest line
  ASSERT_EQ(d.count(), 2u);
  ok("redo", "{}");
  // The redo above brought the depth back to three. A count beyond the depth is no error: 10 asked
  // with 3 steps present undoes 3, newest first.
  const JsonValue r = ok("undo", R"({"count": 10})");
  EXPECT_EQ(labels(r, "undone"), (std::vector<std::string>{"Line", "Circle", "Line"}));
  EXPECT_EQ(message(r), "Line, Circle, Line");
  EXPECT_EQ(d.count(), 0u);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_EQ(message(ok("u", R"({"count": 3})")), "Everything has been undone");
}

TEST_F(EditUndo, StepCountReading) {
  struct Case {
    const char* params;
    std::uint32_t count;
  };
  // Whatever is not a positive whole number reads as 1, including the string "4" and parameters
  // that are no object. 5000 is cut to 1000. 18446744073709551615 is the largest unsigned 64-bit
  // value; read as signed it would wrap to -1 and give 1, so the expected 1000 guards the order of
  // conversion and limit.
  for (const Case& c : {Case{"{}", 1}, {R"({"count": 0})", 1}, {R"({"count": -3})", 1}, {R"({"count": 2.5})", 1},
                        {R"({"count": "4"})", 1}, {R"({"count": 7})", 7}, {R"({"count": 5000})", 1000},
                        {R"({"count": 18446744073709551615})", 1000}, {"null", 1}, {"[5]", 1}}) {
    EXPECT_EQ(commands::edit::step_count(parse_json(c.params).value()), c.count) << c.params;
  }
}

TEST_F(EditUndo, CountIsCappedAtAThousand) {
  for (int i = 0; i < 1005; ++i) ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));
  const JsonValue r = ok("undo", R"({"count": 5000})");
  EXPECT_EQ(labels(r, "undone").size(), 1000u);
  // 1005 steps less the 1000 undone leave 5, which also shows that the stack itself kept all 1005.
  EXPECT_EQ(doc().undo.size(), 5u);
}

TEST_F(EditUndo, OnParamReading) {
  struct Case {
    const char* params;
    std::optional<bool> on;
  };
  // There are three outcomes, since a missing or unreadable value must stay distinct from false
  // for the caller to refuse it. Any nonzero integer is true, but 1.0 is no integer and
  // 9223372036854775808 is one past the signed 64-bit range, so both give nothing. Words are
  // trimmed and matched without regard to case.
  for (const Case& c :
       {Case{R"({"on": true})", true}, {R"({"on": false})", false}, {R"({"on": 2})", true}, {R"({"on": -1})", true},
        {R"({"on": 0})", false}, {R"({"on": 1.0})", std::nullopt}, {R"({"on": 9223372036854775808})", std::nullopt},
        {R"({"on": " YES "})", true}, {R"({"on": "Off"})", false}, {R"({"on": "y"})", true}, {R"({"on": "n"})", false},
        {R"({"on": ""})", std::nullopt}, {R"({"on": "maybe"})", std::nullopt}, {R"({"on": null})", std::nullopt},
        {R"({"on": [true]})", std::nullopt}, {"{}", std::nullopt}, {"true", std::nullopt}}) {
    EXPECT_EQ(commands::edit::on_param(parse_json(c.params).value(), "on"), c.on) << c.params;
  }
}

TEST_F(EditUndo, ModeWordsAndRefusals) {
  // The mode word is trimmed and its case ignored, so "  GROUP " works as another word for begin.
  const JsonValue g = ok("undo", R"({"mode": "  GROUP "})");
  EXPECT_EQ(message(g), "Group begun");
  // 53 is the value of a new document, 1 + 4 + 16 + 32. An open group adds 8, and ending the group
  // takes it away again.
  EXPECT_EQ(num(g, "undoctl"), 53 + 8);
  EXPECT_EQ(d.refusal("undo", R"({"mode": 7})"),
            "invalid parameters for `undo`: mode: count, mark, back, begin, end, auto or control");
  EXPECT_EQ(d.refusal("undo", R"({"mode": "later"})"),
            "invalid parameters for `undo`: mode: count, mark, back, begin, end, auto or control");
  // Auto has no default for `on` and refuses without it, whereas control combine without `on` is
  // accepted as switching on.
  EXPECT_EQ(d.refusal("undo", R"({"mode": "auto"})"),
            "invalid parameters for `undo`: `on` (true/false) is required for mode auto");
  EXPECT_EQ(d.refusal("undo", R"({"mode": "control", "control": "most"})"),
            "invalid parameters for `undo`: control: all, none, one, combine or layer");
  // A session without documents is refused by execute before the command runs. The direct calls
  // below bypass that check, so run_undo and run_mredo each have to test for a document
  // themselves.
  Session empty;
  EXPECT_EQ(empty.execute("undo", JsonValue(nullptr)).error().display(),
            "command `undo` is not available right now: no drawing open");
  EXPECT_EQ(commands::edit::run_undo(empty, JsonValue(nullptr)).error(), EngineError::no_document());
  EXPECT_EQ(commands::edit::run_mredo(empty, parse_json(R"({"all": true})").value()).error(), EngineError::no_document());
}

TEST_F(EditUndo, NewDocumentReport) {
  const JsonValue r = ok("undo", R"({"mode": "mark"})");
  EXPECT_EQ(message(r), "Mark set");
  EXPECT_EQ(num(r, "undoctl"), 53);
  EXPECT_EQ(num(r, "marks"), 1);
}

TEST_F(EditUndo, BackUndoesToTheMarkAndConsumesIt) {
  // This line lies below both marks at depth 1, so it must survive each Back.
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));
  EXPECT_EQ(num(ok("undo", R"({"mode": "mark"})"), "marks"), 1);
  EXPECT_EQ(num(ok("undo", R"({"mode": "mark"})"), "marks"), 2);
  three_steps();
  // Back goes from depth 4 to the newest mark at depth 1, undoing three steps, and uses up that
  // mark only: two marks become one.
  const JsonValue r = ok("undo", R"({"mode": "back"})");
  EXPECT_EQ(message(r), "Line, Circle, Line");
  EXPECT_EQ(labels(r, "undone").size(), 3u);
  EXPECT_EQ(num(r, "marks"), 1);
  EXPECT_EQ(d.count(), 1u);
  // The other mark sits at the same depth: nothing more to undo.
  const JsonValue again = ok("undo", R"({"mode": "back"})");
  EXPECT_EQ(message(again), "Back at the mark");
  EXPECT_EQ(num(again, "marks"), 0);
  EXPECT_EQ(d.count(), 1u);
}

TEST_F(EditUndo, BackWithoutMark) {
  three_steps();
  // With no mark, Back would undo everything, so it depends on `confirm`. False leaves all three
  // objects; leaving `confirm` out counts as yes, as the next Back shows.
  const JsonValue no = ok("undo", R"({"mode": "back", "confirm": false})");
  EXPECT_EQ(message(no), "Nothing undone");
  EXPECT_EQ(d.count(), 3u);
  EXPECT_EQ(message(ok("undo", R"({"mode": "back"})")), "Line, Circle, Line");
  EXPECT_EQ(d.count(), 0u);
  ok("undo", R"({"mode": "mark"})");
  // The mark was set at depth 0, where nothing is left below it, so the message differs from the
  // "Back at the mark" given when older steps remain.
  EXPECT_EQ(message(ok("undo", R"({"mode": "back"})")), "Everything has been undone");
}

TEST_F(EditUndo, MarkAboveDepthIsDroppedByBack) {
  three_steps();
  ok("undo", R"({"mode": "mark"})");  // at depth 3
  ok("u", "{}");
  ok("u", "{}");  // depth 1: the mark now lies above
  // The mark at depth 3 cannot be reached by undoing from depth 1. Back therefore acts as if there
  // were no mark, `confirm` false stops it, and the stale mark is still removed from the count.
  const JsonValue r = ok("undo", R"({"mode": "back", "confirm": false})");
  EXPECT_EQ(message(r), "Nothing undone");
  EXPECT_EQ(num(r, "marks"), 0);
}

TEST_F(EditUndo, GroupIsOneStep) {
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));
  EXPECT_EQ(message(ok("undo", R"({"mode": "begin"})")), "Group begun");
  // Groups do not nest: a second begin closes the open group and starts another.
  EXPECT_EQ(message(ok("undo", R"({"mode": "begin"})")), "Group ended; new group begun");
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 2})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,1],[1,1]]})"));
  const JsonValue end = ok("undo", R"({"mode": "end"})");
  EXPECT_EQ(message(end), "Group ended");
  EXPECT_EQ(num(end, "undoctl"), 53);
  // An end without an open group succeeds with a message, so a script may send it without knowing
  // the state.
  EXPECT_EQ(message(ok("undo", R"({"mode": "end"})")), "No group to end");
  // One undo removes the circle and the line together, taking three objects to one. The first line
  // was drawn before the group and stays.
  EXPECT_EQ(message(ok("u", "{}")), "Group");
  EXPECT_EQ(d.count(), 1u);
}

TEST_F(EditUndo, CountUndoClosesAnOpenGroup) {
  ok("undo", R"({"mode": "begin"})");
  three_steps();
  // The group is still open here. Undo has to close it first, so that its three commands become
  // one step that can be taken back whole.
  const JsonValue r = ok("u", "{}");
  EXPECT_EQ(message(r), "Group");
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(doc().undo_ctl.group, std::nullopt);
}

TEST_F(EditUndo, ControlModes) {
  three_steps();
  // This leaves two steps to undo and one to redo, so the switch to mode One has something to drop
  // on both stacks: undo shrinks to one step and redo is emptied.
  ok("u", "{}");
  const JsonValue one = ok("undo", R"({"mode": "control", "control": "one"})");
  EXPECT_EQ(message(one), "UNDO Control One: only the last step can be undone");
  // 55 is 53 + 2, the 2 standing for mode One. Mode None below gives 52, which is 53 without the 1
  // for undo being on; the flags 4, 16 and 32 outlast both switches.
  EXPECT_EQ(num(one, "undoctl"), 55);
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_TRUE(doc().redo.empty());
  EXPECT_EQ(d.refusal("undo", R"({"mode": "mark"})"), "UNDO Mark needs UNDO Control All.");
  EXPECT_EQ(d.refusal("undo", R"({"mode": "back"})"), "UNDO Back needs UNDO Control All.");

  const JsonValue none = ok("undo", R"({"mode": "control", "control": "none"})");
  EXPECT_EQ(message(none), "UNDO Control None: undo is off");
  EXPECT_EQ(num(none, "undoctl"), 52);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_EQ(d.refusal("u", "{}"), "Undo is turned off (UNDO Control None); UNDO Control All turns it on.");
  EXPECT_EQ(d.refusal("undo", R"({"mode": "begin"})"), "UNDO Begin needs UNDO Control All.");

  // Control without a control word means All, the way back from None. The steps dropped by the
  // earlier switches do not return.
  EXPECT_EQ(message(ok("undo", R"({"mode": "control"})")), "UNDO Control All");
  EXPECT_EQ(num(ok("undo", R"({"mode": "control", "control": "combine"})"), "undoctl"), 53);
  // Each switch takes its own bit from the sum: combine off gives 53 - 16 = 37, layer off gives 37
  // - 32 = 5, and auto off gives 5 - 4 = 1.
  EXPECT_EQ(num(ok("undo", R"({"mode": "control", "control": "combine", "on": "off"})"), "undoctl"), 37);
  EXPECT_EQ(num(ok("undo", R"({"mode": "control", "control": "LAYER", "on": false})"), "undoctl"), 5);
  const JsonValue a = ok("undo", R"({"mode": "auto", "on": "no"})");
  EXPECT_EQ(message(a), "UNDO Auto off");
  EXPECT_EQ(num(a, "undoctl"), 1);
}

TEST_F(EditUndo, RedoAndMredo) {
  three_steps();
  ok("undo", R"({"count": 2})");
  // Redo replays in the order the steps were first made, the reverse of undo, and a count of 5
  // stops at the two steps there are.
  const JsonValue r = ok("redo", R"({"count": 5})");
  EXPECT_EQ(labels(r, "redone"), (std::vector<std::string>{"Circle", "Line"}));
  EXPECT_EQ(d.count(), 3u);
  // Unlike an undo with nothing to do, an empty redo still returns its list, with no entries.
  EXPECT_EQ(to_json(ok("redo", "{}")), R"({"message":"Nothing to redo","redone":[]})");
  EXPECT_EQ(message(ok("mredo", R"({"all": true})")), "Nothing to redo");
  ok("undo", R"({"count": 3})");
  EXPECT_EQ(labels(ok("mredo", R"({"all": true})"), "redone").size(), 3u);
  EXPECT_EQ(d.count(), 3u);
}

TEST_F(EditUndo, UndoAndRedoEmptyTheSelection) {
  three_steps();
  // Every object is selected, including the line about to be undone, whose handle would then name
  // nothing. The redo below removes no object, yet it empties the selection too.
  d.s.set_selection(d.s.drawing()->model->handles());
  ok("u", "{}");
  EXPECT_TRUE(d.s.selection().empty());
  d.s.set_selection(d.s.drawing()->model->handles());
  ok("redo", "{}");
  EXPECT_TRUE(d.s.selection().empty());
}

TEST_F(EditUndo, RunningCommandIsCancelledFirst) {
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));
  // LINE is left waiting after one point. That unfinished line never became a step, so the undo
  // takes back the line drawn before it.
  d.type({"line", "5,5"});
  ASSERT_TRUE(d.running());
  const JsonValue r = ok("undo", "{}");
  EXPECT_FALSE(d.running());
  EXPECT_EQ(message(r), "Line");
  EXPECT_EQ(d.count(), 0u);
  bool cancelled = false;
  // The whole history is searched because other lines may follow the cancel notice.
  for (const auto& l : d.s.history) cancelled = cancelled || l == "*Cancel*";
  EXPECT_TRUE(cancelled);
}

TEST_F(EditUndo, TypedUndo) {
  three_steps();
  d.type({"undo"});
  // The capitals show the shortest accepted word: Begin needs BE because B alone means Back, as
  // typed further down.
  EXPECT_EQ(shown(), "Enter the number of operations to undo or [Auto/Control/BEgin/End/Mark/Back] <1>:");
  // Zero and a word that is no option are both answered with an error and the same question, so
  // the command is still running when "2" arrives.
  d.type({"0"});
  EXPECT_EQ(d.last_echo(), "Requires a positive integer.");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires a positive integer.");
  ASSERT_TRUE(d.running());
  d.type({"2"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_echo(), "Line, Circle");
  EXPECT_EQ(d.count(), 1u);

  d.type({"undo", "b"});
  EXPECT_EQ(shown(), "No mark: undo everything? [Yes/No] <Yes>:");
  d.type({"maybe"});
  EXPECT_EQ(d.last_echo(), "Answer Yes or No.");
  d.type({"No"});
  EXPECT_EQ(d.last_echo(), "Nothing undone");
  EXPECT_EQ(d.count(), 1u);

  // The mark is set at depth 1, and Enter then takes the default count of 1. A counted undo passes
  // below a mark; only Back stops there.
  d.type({"undo", "m", "undo", ""});
  EXPECT_EQ(d.last_echo(), "Line");
}

TEST_F(EditUndo, TypedUndoOptions) {
  d.type({"undo", "a"});
  EXPECT_EQ(shown(), "Enter UNDO Auto mode or [ON/OFF] <ON>:");
  d.type({"x"});
  EXPECT_EQ(d.last_echo(), "Enter ON or OFF.");
  d.type({"off"});
  EXPECT_EQ(d.last_echo(), "UNDO Auto off");
  EXPECT_FALSE(doc().undo_ctl.auto_);

  // The first "c" picks Control and the second picks Combine, because each prompt matches the
  // letters against its own options.
  d.type({"undo", "c", "c"});
  EXPECT_EQ(shown(), "Combine zooms and pans into one undo step? [Yes/No] <Yes>:");
  d.type({"n"});
  EXPECT_FALSE(doc().undo_ctl.combine);

  d.type({"undo", "c", "o"});
  EXPECT_EQ(doc().undo_ctl.control, UndoControl::One);
  d.type({"undo"});
  // Auto, groups and marks are not offered in mode One, so the prompt shrinks to the count and
  // Control.
  EXPECT_EQ(shown(), "Enter the number of operations to undo or [Control] <1>:");
  d.type({"c", "n"});
  ASSERT_EQ(doc().undo_ctl.control, UndoControl::None);
  // With undo off the first question is the control option.
  d.type({"undo"});
  EXPECT_EQ(shown(), "Enter an UNDO control option or [All/None/One/Combine/Layer] <All>:");
  d.type({"bogus"});
  EXPECT_EQ(d.last_echo(), "Enter All, None, One, Combine or Layer.");
  // Enter takes the default All, which turns undo back on.
  d.type({""});
  EXPECT_EQ(doc().undo_ctl.control, UndoControl::All);
  EXPECT_EQ(d.last_echo(), "UNDO Control All");
}

TEST_F(EditUndo, TypedActionErrorIsEchoedAndEndsTheMachine) {
  d.type({"undo", "c", "one"});
  ASSERT_EQ(doc().undo_ctl.control, UndoControl::One);
  // Mark is no keyword in mode One: a bad count, the prompt stays.
  d.type({"undo", "mark"});
  EXPECT_EQ(d.last_echo(), "Requires a positive integer.");
  ASSERT_TRUE(d.running());
  // The earlier UNDO is still waiting at its first prompt, so "c" and "all" answer that prompt and
  // no new command is started.
  d.type({"c", "all"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(doc().undo_ctl.control, UndoControl::All);
  // Back with a mark set runs at once; Back is refused in mode One, and
  // the refusal ends the command.
  d.type({"undo", "mark"});
  ok("undo", R"({"mode": "control", "control": "one"})");
  // The mark set above does not help: the control mode is checked before any mark is used. In mode
  // One the typed prompt offers no Back, so the refusal is met here through run_undo.
  EXPECT_EQ(commands::edit::run_undo(d.s, parse_json(R"({"mode":"back"})").value()).error().display(),
            "UNDO Back needs UNDO Control All.");
}

TEST_F(EditUndo, TypedMredo) {
  three_steps();
  ok("undo", R"({"count": 3})");
  d.type({"mredo"});
  EXPECT_EQ(shown(), "Enter number of actions or [All/Last]:");
  // A plus sign alone has no digits and "+0" is not positive, so both are refused and the prompt
  // stays.
  d.type({"+0"});
  EXPECT_EQ(d.last_echo(), "Requires a positive integer.");
  d.type({"+"});
  EXPECT_EQ(d.last_echo(), "Requires a positive integer.");
  // Last redoes one step, the one undone most recently. Undo went back to the first line, so that
  // line returns first and "Circle, Line" remains for All.
  d.type({"l"});
  EXPECT_EQ(d.last_echo(), "Line");
  EXPECT_EQ(d.count(), 1u);
  // This prompt has no default, so Enter ends the command and redoes nothing.
  d.type({"mredo", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 1u);
  d.type({"mredo", "all"});
  EXPECT_EQ(d.last_echo(), "Circle, Line");
  EXPECT_EQ(d.count(), 3u);
  // Typed U and REDO run their scripted form and echo its message.
  d.type({"u"});
  EXPECT_EQ(d.last_echo(), "Line");
  d.type({"redo"});
  EXPECT_EQ(d.last_echo(), "Line");
}

// [SECTION] Undo as a user meets it: sequences of commands
//
// Each row is what a user does, step by step, and what the drawing and the
// title bar's modified mark then show: UNDO then a new command leaves
// nothing to redo; a group undoes and redoes as one; undoing past a save
// makes the drawing modified again.
TEST(EditUndoSequences, WhatEachStepLeaves) {
  struct Step {
    const char* id;
    const char* params;   // "$DIR" stands for the test's folder
    const char* message;  // the result's message; null: not checked
    std::size_t objects;  // in model space afterwards
    bool modified;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  constexpr const char* kLine = R"({"points": [[0,0],[1,0]]})";
  constexpr const char* kCircle = R"({"center": [0,0], "radius": 2})";
  constexpr const char* kSave = R"({"path": "$DIR/plan.dxf"})";
  // A new drawing starts unmodified and is so again once all is undone. After a save at depth 1,
  // depth 0 is modified and redoing to 1 is not. The last case has a circle at that same depth 1
  // in place of the saved line and must stay modified, so comparing depths alone would be wrong.
  const Case cases[] = {
      {"undo, a new command, redo",
       {{"line", kLine, nullptr, 1, true},
        {"line", kLine, nullptr, 2, true},
        {"u", "{}", "Line", 1, true},
        {"circle", kCircle, nullptr, 2, true},
        {"redo", "{}", "Nothing to redo", 2, true},
        {"u", "{}", "Circle", 1, true},
        {"u", "{}", "Line", 0, false}}},
      {"undo and redo of a group",
       {{"line", kLine, nullptr, 1, true},
        {"undo", R"({"mode": "begin"})", "Group begun", 1, true},
        {"circle", kCircle, nullptr, 2, true},
        {"line", kLine, nullptr, 3, true},
        {"undo", R"({"mode": "end"})", "Group ended", 3, true},
        {"u", "{}", "Group", 1, true},
        {"redo", "{}", "Group", 3, true},
        {"u", "{}", "Group", 1, true},
        {"circle", kCircle, nullptr, 2, true},
        {"redo", "{}", "Nothing to redo", 2, true}}},
      {"undo past a save",
       {{"line", kLine, nullptr, 1, true},
        {"saveas", kSave, nullptr, 1, false},
        {"circle", kCircle, nullptr, 2, true},
        {"u", "{}", "Circle", 1, false},
        {"u", "{}", "Line", 0, true},
        {"redo", "{}", "Line", 1, false},
        {"redo", "{}", "Circle", 2, true}}},
      {"a save closes an open group",
       {{"undo", R"({"mode": "begin"})", "Group begun", 0, false},
        {"line", kLine, nullptr, 1, true},
        {"saveas", kSave, nullptr, 1, false},
        {"circle", kCircle, nullptr, 2, true},
        {"u", "{}", "Circle", 1, false},
        {"u", "{}", "Group", 0, true}}},
      {"a new command after undoing past a save",
       {{"line", kLine, nullptr, 1, true},
        {"saveas", kSave, nullptr, 1, false},
        {"u", "{}", "Line", 0, true},
        {"circle", kCircle, nullptr, 1, true},
        {"redo", "{}", "Nothing to redo", 1, true},
        {"u", "{}", "Circle", 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own session and starts from a new document, so stacks and save points do
    // not reach the next case.
    test::FileSession f;
    f.use_fake_hooks();
    ASSERT_TRUE(f.call("new", "{}"));
    std::size_t n = 0;
    for (const Step& st : c.steps) {
      ++n;
      std::string params = st.params;
      // Only the first "$DIR" is replaced, 4 being its length, so a row can name the folder once.
      if (const auto at = params.find("$DIR"); at != std::string::npos) params.replace(at, 4, f.dir.string());
      const auto r = f.call(st.id, params.c_str());
      // A refused step ends the whole test, including the cases after it, because later steps
      // build on its result. Wrong messages, object counts or marks are only recorded, and the run
      // goes on.
      ASSERT_TRUE(r) << "step " << n << " " << st.id << ": " << r.error().display();
      if (st.message != nullptr) {
        const JsonValue* m = r->find("message");
        EXPECT_EQ(m != nullptr && m->is_string() ? *m->if_string() : "<none>", st.message)
            << "step " << n << " " << st.id << ": the message";
      }
      EXPECT_EQ(f.s.drawing()->model->size(), st.objects) << "step " << n << " " << st.id << ": objects left";
      EXPECT_EQ(f.doc().modified(), st.modified) << "step " << n << " " << st.id << ": the modified mark";
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
