// The command runner with a small registry of its own: typed lines and
// scripts, transparent commands, Esc, faults inside machines, the scripted
// form, undo steps and typed input at a running prompt.
#include "engine/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "engine/fault.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Lifts two plane points into a line at z = 0. Machines and expectations build their segments
// here, so previewed and expected shapes compare equal.
doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Leaves all other fields of Accept at their defaults. A prompt that takes more sets the extra
// field on the returned copy, as ZoomM does with text.
Accept points_and_enter() {
  Accept a;
  a.point = true;
  a.enter = true;
  return a;
}

// Draws segments until Enter; "Undo" and "Close" are keywords.
class LineM : public Interactive {
 public:
  std::string name() const override { return "LINE"; }
  Prompt prompt(const Session&) const override {
    // last_ is the machine's whole state: while it is empty the command still waits for its first
    // point, and no keywords are offered.
    if (!last_) return Prompt::ask("Specify first point", points_and_enter());
    Prompt p = Prompt::ask("Specify next point", points_and_enter()).kw({"Close", "Undo"});
    // The base is what a typed distance is measured from. With last_ at (0, 0) and the cursor at
    // (3, 4), typing 10 gives the point (6, 8).
    p.base = last_;
    return p;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto* k = in.as<Input::Keyword>()) {
      // A keyword is recorded but not acted on: last_ and the drawing stay as they are, so the
      // same prompt comes back after "Close" or "Undo".
      keywords.push_back(k->word);
      return Step::Continue;
    }
    const auto* p = in.as<Input::Point>();
    // Text that is neither a point nor a keyword ends up here. The error goes back to the session,
    // but the command keeps running and last_ is kept.
    if (p == nullptr) return std::unexpected(EngineError::message("Invalid point."));
    // The first point draws nothing, so n points give n - 1 segments: (0,0), (1,0), (1,1) add two.
    if (last_) {
      auto h = s.add_entity(seg(*last_, p->p));
      // Returning before last_ moves on keeps the next segment starting from the old point when
      // adding fails.
      if (!h) return std::unexpected(h.error());
    }
    last_ = p->p;
    return Step::Continue;
  }
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (!last_) return {};
    return {seg(*last_, cursor)};
  }
  // Static because the machine is built by the factory and owned by the session, where a test
  // can't reach it. The list outlives each machine and test, so a test that reads it has to clear
  // it first.
  static inline std::vector<std::string> keywords;

 private:
  std::optional<Vec2> last_;
};

// Ends at its first input; changes nothing.
class ZoomM : public Interactive {
 public:
  std::string name() const override { return "ZOOM"; }
  Prompt prompt(const Session&) const override {
    Accept a = points_and_enter();
    a.text = true;
    return Prompt::ask("Specify corner of window", a);
  }
  // Point, text, keyword and Enter end it alike. The machines derived from this one rely on that:
  // any failure they show does not come from input().
  std::expected<Step, EngineError> input(Session&, Input) override { return Step::Done; }
};

// Changes the drawing, then breaks an assumption.
class BoomM : public Interactive {
 public:
  std::string name() const override { return "BOOM"; }
  Prompt prompt(const Session&) const override { return Prompt::ask("Specify point", points_and_enter()); }
  std::expected<Step, EngineError> input(Session& s, Input) override {
    (void)s.add_entity(seg({0, 0}, {1, 1}));
    // Reading index 3 of an empty vector produces the message the fault test expects, "the len is
    // 0 but the index is 3". The segment added before it gives the session something to roll back.
    std::vector<int> none;
    (void)checked_at(none, 3);
    return Step::Done;
  }
};

// Adds a segment, then finds no memory for the next step (an allocation
// that fails, as under an address-space limit).
class HungryM : public Interactive {
 public:
  std::string name() const override { return "HUNGRYM"; }
  Prompt prompt(const Session&) const override { return Prompt::ask("Specify point", points_and_enter()); }
  std::expected<Step, EngineError> input(Session& s, Input) override {
    (void)s.add_entity(seg({0, 0}, {1, 1}));
    // Thrown after the segment is in the drawing, so a test can tell a restored drawing from one
    // that was not touched.
    throw std::bad_alloc();
  }
};

// Throws from a const method that the session calls just to show text. begin() has already changed
// the drawing by then, so ending the command must also take back a change made before any input.
class PromptBoomM : public Interactive {
 public:
  std::string name() const override { return "PROMPTBOOM"; }
  Prompt prompt(const Session&) const override { throw std::runtime_error("no prompt"); }
  std::expected<Step, EngineError> begin(Session& s) override {
    (void)s.add_entity(seg({0, 0}, {2, 2}));
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session&, Input) override { return Step::Done; }
};

// Takes prompt and input from ZoomM, whose input() succeeds. An error reported at the next input
// therefore stems from the earlier call to preview().
class PreviewBoomM : public ZoomM {
 public:
  std::string name() const override { return "PREVIEWBOOM"; }
  std::vector<doc::EntityKind> preview(const Session&, Vec2) const override {
    KAVREL_CHECK(false, "no preview");
    return {};
  }
};

// Adds a segment when it starts; any input ends it.
class MarkM : public ZoomM {
 public:
  // Registered as both modifying and transparent, so it can change the drawing while another
  // command is suspended below it.
  std::string name() const override { return "MARK"; }
  std::expected<Step, EngineError> begin(Session& s) override {
    (void)s.add_entity(seg({7, 7}, {8, 8}));
    return Step::Continue;
  }
};

// Adds a segment to the document it starts on, then opens a new drawing.
class SwitchM : public Interactive {
 public:
  std::string name() const override { return "SWITCH"; }
  Prompt prompt(const Session&) const override { return Prompt::ask("Press Enter", points_and_enter()); }
  std::expected<Step, EngineError> begin(Session& s) override {
    (void)s.add_entity(seg({0, 0}, {3, 3}));
    // The new drawing becomes the active one, so the segment before this call lands in the first
    // document and the one after it in the second. The session must still credit the undo step to
    // the first.
    s.new_drawing(false);
    (void)s.add_entity(seg({0, 0}, {4, 4}));
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session&, Input) override { return Step::Done; }
};

// Adds a segment itself, then calls a scripted command from inside.
class CallerM : public Interactive {
 public:
  std::string name() const override { return "CALLER"; }
  Prompt prompt(const Session&) const override { return Prompt::ask("Press Enter", points_and_enter()); }
  std::expected<Step, EngineError> input(Session& s, Input) override {
    (void)s.add_entity(seg({0, 0}, {5, 5}));
    // Re-enters the session while this machine's own input() is still on the stack. The inner
    // command must not record a step, or undoing the outer one would take back just part of the
    // work.
    auto r = s.execute("dot", parse_json(R"({"at":[1,1]})").value());
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }
};

// Takes points until Enter and lets any other input pass without a word.
class QuietM : public Interactive {
 public:
  std::string name() const override { return "QUIET"; }
  Prompt prompt(const Session&) const override {
    if (!enter_only_) return Prompt::ask("Specify second point", points_and_enter()).kw({"Exit"});
    Accept a;
    a.enter = true;
    return Prompt::ask("Press Enter to finish", a);
  }
  // Everything except Enter returns Continue without an error, which leaves it to the session to
  // answer text the prompt could not take.
  std::expected<Step, EngineError> input(Session&, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    if (in.is<Input::Keyword>()) enter_only_ = true;
    return Step::Continue;
  }

 private:
  // Set by the "Exit" keyword and not reset. It swaps the prompt for one that accepts Enter alone,
  // which changes the session's answer to bad text from "Point or option keyword required." to
  // "Invalid input."
  bool enter_only_ = false;
};

// One factory per machine type. Being a plain function, it can be stored in a row by address, as
// in make<LineM>.
template <class M>
std::expected<std::unique_ptr<Interactive>, EngineError> make(const Session&) {
  return std::make_unique<M>();
}

// Fills the run slot of rows that are driven through a machine; it succeeds with null and leaves
// the drawing alone.
std::expected<JsonValue, EngineError> run_none(Session&, const JsonValue&) { return JsonValue(nullptr); }

// {"at": [x, y]} adds a point-sized segment; {"fail": true} fails after it.
std::expected<JsonValue, EngineError> run_dot(Session& s, const JsonValue& p) {
  const auto at = commands::point_req("dot", p, "at");
  if (!at) return std::unexpected(at.error());
  const auto h = s.add_entity(seg(*at, *at));
  if (!h) return std::unexpected(h.error());
  // Checked after the segment has been added, so this failure leaves a changed drawing behind. It
  // is a returned error and not an exception, and the session treats the two differently.
  if (commands::bool_or(p, "fail", false)) return std::unexpected(EngineError::message("failed late"));
  // The handle goes out as hexadecimal text; the first entity of a new drawing gives "100".
  return JsonObject{{"handle", h->hex()}};
}

// The finite segment comes first and takes handle 100, so the infinite one is object 101, the
// number the refusal names. Refusing the result must also remove the harmless first segment.
std::expected<JsonValue, EngineError> run_huge(Session& s, const JsonValue&) {
  const double inf = std::numeric_limits<double>::infinity();
  (void)s.add_entity(seg({0, 0}, {1, 1}));
  const auto h = s.add_entity(seg({0, 0}, {inf, 0}));
  if (!h) return std::unexpected(h.error());
  return JsonValue(nullptr);
}

// Adds a segment and selects it, then runs short of memory: through the
// allocator ({"length": true}: a container asked for more than any memory).
std::expected<JsonValue, EngineError> run_hungry(Session& s, const JsonValue& p) {
  const auto h = s.add_entity(seg({0, 0}, {1, 1}));
  if (!h) return std::unexpected(h.error());
  // Changing the selection as well as the drawing lets the test check that both are put back.
  s.set_selection({*h});
  // std::length_error and std::bad_alloc are different exception types, and both must come out as
  // "not enough memory".
  if (commands::bool_or(p, "length", false)) throw std::length_error("vector::reserve");
  throw std::bad_alloc();
}

std::expected<JsonValue, EngineError> run_regen(Session&, const JsonValue&) {
  // The message holds a CR LF break; the command line must show it as two history lines with no
  // carriage return left in them.
  return JsonObject{{"message", "Regenerating model.\r\nDone."}};
}

// Every row shares has_doc as its availability check, so none of them starts without an open
// drawing. A null factory marks a row that has no machine and works through run alone.
CommandSpec row(std::string_view id, std::string_view label, CommandSpec::Factory f, CommandSpec::Run run,
                bool modifies, bool transparent, std::vector<std::string_view> aliases = {}) {
  return CommandSpec{.shortcut = {}, .id = id, .label = label, .menu = {}, .aliases = std::move(aliases),
                     .params = "{}", .factory = f, .available = commands::has_doc, .run = run,
                     .modifies = modifies, .transparent = transparent};
}

const std::vector<CommandSpec>& test_rows() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for each fixture. The label, not the id, becomes the name of the undo step.
  static const std::vector<CommandSpec> r = {
      row("line", "Line", make<LineM>, run_none, true, false, {"l"}),
      row("zoom", "Zoom", make<ZoomM>, run_none, false, true, {"z"}),
      row("overkill", "Delete Duplicate Objects", make<ZoomM>, run_none, true, false, {"-overkill"}),
      row("mark", "Mark", make<MarkM>, run_none, true, true),
      row("boom", "Boom", make<BoomM>, run_none, true, false),
      row("promptboom", "Prompt Boom", make<PromptBoomM>, run_none, true, false),
      row("previewboom", "Preview Boom", make<PreviewBoomM>, run_none, true, false),
      row("switch", "Switch", make<SwitchM>, run_none, true, false),
      row("caller", "Caller", make<CallerM>, run_none, true, false),
      row("quiet", "Quiet", make<QuietM>, run_none, true, false),
      row("dot", "Dot", nullptr, run_dot, true, false),
      row("huge", "Huge", nullptr, run_huge, true, false),
      row("regen", "Regen", nullptr, run_regen, false, true),
      row("hungry", "Hungry", nullptr, run_hungry, true, false),
      row("hungrym", "Hungry Machine", make<HungryM>, run_none, true, false),
  };
  return r;
}

class SessionTest : public ::testing::Test {
 protected:
  // Opening a drawing here is what makes doc() and count() usable: both go through the active
  // document. A test that empties the document list must not call them afterwards.
  SessionTest() : s(commands::Registry{test_rows()}) { s.new_drawing(false); }
  DocState& doc() { return s.documents[s.active]; }
  std::size_t count() const { return s.drawing()->model->size(); }
  // Looks for the exact line anywhere in the history, for echoes that later output has pushed off
  // the end.
  bool echoed(std::string_view line) const { return std::ranges::find(s.history, line) != s.history.end(); }
  Session s;
};

TEST_F(SessionTest, ScriptedLineEchoesAndLeavesOneStep) {
  ASSERT_TRUE(s.script("line 0,0 5,5 \n"));
  EXPECT_TRUE(echoed("Command: LINE"));
  // LineM finishes on Enter and on nothing else, so an idle session shows that the script
  // delivered an Enter after the second point.
  EXPECT_FALSE(s.running);
  EXPECT_EQ(count(), 1u);
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo[0].label, "Line");
  EXPECT_EQ(doc().revision, 4u);  // after each of the last two steps and after the undo step
  // Enter at the idle prompt repeats the last command.
  ASSERT_TRUE(s.cmdline(""));
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.running->id, "line");
}

TEST_F(SessionTest, ScriptCommentsAndUndoOfTheWholeCommand) {
  // The first line is skipped as a comment, "L" finds the command through its alias in either
  // case, and the empty last line acts as Enter.
  ASSERT_TRUE(s.script("; a comment\nL\n0,0\n1,0\n1,1\n\n"));
  EXPECT_EQ(count(), 2u);
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(s.undo().value(), "Line");
  EXPECT_EQ(count(), 0u);
}

// The trailing trim works on whole characters: letters whose last byte is
// A0 or 85 (the second bytes of U+00A0 and U+0085) survive, and a real
// trailing no-break space goes without leaving its lead byte behind.
TEST_F(SessionTest, ScriptTrimsTrailingWhiteSpaceByCharacter) {
  struct Case {
    const char* line;
    const char* shown;
  };
  // In UTF-8 the first three words end in the bytes D0 A0, C5 A0 and C4 85. A trim that looked at
  // single bytes would cut the last one off and leave a broken character.
  for (const Case& c : {Case{"fooР", "fooР"}, Case{"fooŠ", "fooŠ"}, Case{"fooą", "fooą"},
                        Case{"foo\u00A0", "foo"}, Case{"foo\u0085\t\r", "foo"}}) {
    const auto r = s.script(std::string(c.line) + "\n");
    ASSERT_FALSE(r) << c.line;
    // The unknown-command error repeats the word the session looked up, which makes the trimmed
    // text visible.
    EXPECT_EQ(r.error().display(), std::string("unknown command `") + c.shown + "`") << c.line;
  }
}

TEST_F(SessionTest, NamesWithPrefixes) {
  // From the second word on, the command is started while the previous LINE is still running, and
  // replaces it without an error.
  for (const char* word : {"_LINE", ".line", "._line"}) {
    ASSERT_TRUE(s.start(word)) << word;
    EXPECT_EQ(s.running->id, "line");
  }
  ASSERT_TRUE(s.start("-overkill"));
  EXPECT_EQ(s.running->id, "overkill");
  EXPECT_EQ(s.start("-foo").error().display(), "unknown command `-foo`");
  // The failed start before this left the running command in place. The name shown is OVERKILL
  // although ZoomM::name() returns ZOOM, so the prompt takes it from the row and not from the
  // machine.
  EXPECT_EQ(s.prompt_text(), "OVERKILL Specify corner of window:");
}

TEST_F(SessionTest, TransparentZoomSuspendsAndResumes) {
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.cmdline("0,0"));
  ASSERT_TRUE(s.cmdline("'zoom"));
  EXPECT_TRUE(echoed(">>ZOOM"));
  ASSERT_TRUE(s.suspended);
  EXPECT_EQ(s.prompt_text(), ">>ZOOM Specify corner of window:");
  // Refused with a message and not an error: the call succeeds, and the first transparent command
  // goes on.
  ASSERT_TRUE(s.cmdline("'zoom"));
  EXPECT_EQ(s.history.back(), "A transparent command is already in progress.");
  // This point goes to ZOOM and ends it. Had LINE received it too, the count below would be 2 and
  // not 1.
  ASSERT_TRUE(s.cmdline("1,1"));
  EXPECT_EQ(s.history.back(), "Resuming LINE command.");
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.running->id, "line");
  EXPECT_FALSE(s.suspended);
  // LINE kept (0, 0) as its last point through the interruption, so one more point is enough for a
  // segment.
  ASSERT_TRUE(s.cmdline("5,5"));
  ASSERT_TRUE(s.cmdline(""));
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(SessionTest, TransparentWithoutRunningIsOrdinary) {
  ASSERT_TRUE(s.cmdline("'zoom"));
  EXPECT_EQ(s.history.back(), "Command: ZOOM");
  EXPECT_FALSE(s.suspended);
}

TEST_F(SessionTest, TransparentScriptedRowRunsAndEchoesItsLabel) {
  ASSERT_TRUE(s.cmdline("line"));
  // The row has no machine, so it runs at once and nothing is suspended. The echo uses the label
  // "Regen" here, but the upper-case id when the command is typed at the idle prompt.
  ASSERT_TRUE(s.cmdline("'regen"));
  EXPECT_EQ(s.history.back(), ">>Regen");
  EXPECT_EQ(s.running->id, "line");
  s.cancel();
  ASSERT_TRUE(s.cmdline("regen"));
  const std::vector<std::string> tail(s.history.end() - 3, s.history.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Command: REGEN", "Regenerating model.", "Done."}));
}

TEST_F(SessionTest, EscCancels) {
  ASSERT_TRUE(s.cmdline("line"));
  s.cancel();
  EXPECT_EQ(s.history.back(), "*Cancel*");
  EXPECT_FALSE(s.running);
  // Esc during a transparent command ends it and cancels the one below.
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.cmdline("'zoom"));
  // One cancel is enough for both commands; the suspended one is not resumed first.
  s.cancel();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.suspended);
  EXPECT_EQ(s.history.back(), "*Cancel*");
  // Idle Esc clears the selection.
  doc().selection = {doc::Handle(0x100)};
  s.cancel();
  EXPECT_TRUE(doc().selection.empty());
}

TEST_F(SessionTest, EscDuringATransparentCommandRecordsNoStepOfItsOwn) {
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.cmdline("0,0"));
  ASSERT_TRUE(s.cmdline("1,0"));
  ASSERT_TRUE(s.cmdline("'mark"));
  ASSERT_TRUE(s.suspended);
  s.cancel();
  EXPECT_FALSE(s.running);
  // One segment comes from LINE and one from MARK's begin(). Both stay after Esc and belong to the
  // single step named after LINE.
  EXPECT_EQ(count(), 2u);
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo[0].label, "Line");
}

TEST_F(SessionTest, FaultInInputRestoresTheDrawing) {
  const SharedDrawing before = doc().drawing;
  ASSERT_TRUE(s.cmdline("boom"));
  const auto r = s.cmdline("1,1");
  ASSERT_FALSE(r);
  // The error carries the row's id and the text of the failed bounds check.
  EXPECT_EQ(r.error(), EngineError::internal("boom", "index out of bounds: the len is 0 but the index is 3"));
  EXPECT_EQ(s.history.back(), "Internal error in boom: index out of bounds: the len is 0 but the index is 3");
  EXPECT_EQ(doc().drawing, before);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_FALSE(s.running);
}

// Memory running short fails the command that asked, never the program:
// the drawing and selection are as they were, no undo step is left, and
// the error (which the command line shows) says why.
TEST_F(SessionTest, RunningShortOfMemoryFailsOnlyTheCommand) {
  // A first successful command puts an entity and an undo step in place, so "as before" can be
  // told apart from "empty".
  ASSERT_TRUE(s.execute("dot", JsonObject{{"at", JsonArray{5, 5}}}));
  const SharedDrawing before = doc().drawing;
  const std::vector<doc::Handle> chosen = doc().selection;
  const std::size_t steps = doc().undo.size();
  const std::uint64_t revision = doc().revision;
  for (const bool length : {false, true}) {
    const auto r = s.execute("hungry", JsonObject{{"length", length}});
    ASSERT_FALSE(r) << length;
    EXPECT_EQ(r.error(), EngineError::internal("hungry", "not enough memory")) << length;
    EXPECT_EQ(r.error().display(), "internal error in `hungry` (the drawing was kept as it was): not enough memory");
    EXPECT_EQ(doc().drawing, before) << length;
    EXPECT_EQ(doc().selection, chosen) << length;
    EXPECT_EQ(doc().undo.size(), steps) << length;
    EXPECT_EQ(doc().revision, revision) << length;
  }
  // The session goes on: the next command works.
  ASSERT_TRUE(s.execute("dot", JsonObject{{"at", JsonArray{6, 6}}}));
  // Two dots and nothing from the failed commands between them.
  EXPECT_EQ(count(), 2u);

  const SharedDrawing then = doc().drawing;
  // The same failure by the other route: through a machine's input() instead of a row's run
  // function.
  ASSERT_TRUE(s.cmdline("hungrym"));
  const auto r = s.cmdline("1,1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::internal("hungrym", "not enough memory"));
  EXPECT_EQ(s.history.back(), "Internal error in hungrym: not enough memory");
  EXPECT_EQ(doc().drawing, then);
  EXPECT_FALSE(s.running);
}

TEST_F(SessionTest, FaultInPromptEndsAtTheNextInput) {
  const SharedDrawing before = doc().drawing;
  ASSERT_TRUE(s.cmdline("promptboom"));
  // The exception does not reach the caller. The session shows a prompt of its own and holds the
  // fault back until the next input.
  EXPECT_EQ(s.current_prompt()->text, "Internal error; press Enter to end the command");
  // Enter would normally end this machine with success; the held fault makes the call fail.
  EXPECT_FALSE(s.cmdline(""));
  EXPECT_EQ(s.history.back(), "Internal error in promptboom: panic in prompt");
  // The segment that begin() added is gone again.
  EXPECT_EQ(doc().drawing, before);
  EXPECT_FALSE(s.running);
}

TEST_F(SessionTest, FaultInPreviewEndsAtTheNextInput) {
  ASSERT_TRUE(s.cmdline("previewboom"));
  // A preview that throws yields no shapes, so drawing the screen can go on until the command is
  // ended.
  EXPECT_TRUE(s.preview({1, 1}).empty());
  EXPECT_FALSE(s.cmdline("2,2"));
  EXPECT_EQ(s.history.back(), "Internal error in previewboom: panic in preview");
}

TEST_F(SessionTest, JsonLines) {
  ASSERT_TRUE(s.cmdline(R"(dot {"at": [1, 2]})"));
  EXPECT_EQ(s.history.back(), R"({"handle":"100"})");
  EXPECT_EQ(doc().undo.size(), 1u);
  const auto bad = s.cmdline(R"(Dot {"at": )");
  ASSERT_FALSE(bad);
  ASSERT_NE(bad.error().as<EngineError::InvalidParams>(), nullptr);
  // The error names the command as it was typed, "Dot", and not by its id "dot".
  EXPECT_EQ(bad.error().as<EngineError::InvalidParams>()->id, "Dot");
}

TEST_F(SessionTest, FailedModifyingScriptStillLeavesOneStep) {
  const auto r = s.execute("dot", parse_json(R"({"at":[0,0],"fail":true})").value());
  EXPECT_EQ(r.error(), EngineError::message("failed late"));
  // A returned error keeps what the command had done by then, and the step makes it undoable. A
  // thrown exception, as in run_hungry, restores the drawing and leaves no step.
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(SessionTest, NonFiniteResultIsRefused) {
  doc().selection = {doc::Handle(0x42)};
  const SharedDrawing before = doc().drawing;
  const auto r = s.execute("huge", JsonValue(nullptr));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "invalid parameters for `huge`: the result is too large: object 101 would get infinite or undefined "
            "coordinates. Nothing was changed");
  EXPECT_EQ(doc().drawing, before);
  EXPECT_EQ(doc().selection, std::vector<doc::Handle>{doc::Handle(0x42)});
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(SessionTest, CommandFinishesOnTheDocumentItStartedOn) {
  // Remembered by uid because the command makes another document active, after which doc() no
  // longer refers to this one.
  const std::uint64_t first = doc().uid;
  ASSERT_TRUE(s.cmdline("switch"));
  ASSERT_EQ(s.documents.size(), 2u);
  ASSERT_TRUE(s.cmdline(""));
  EXPECT_EQ(s.document_by_uid(first)->undo.size(), 1u);
  EXPECT_TRUE(s.documents[1].undo.empty());
  // The (4, 4) segment stays in the new drawing without an undo step there.
  EXPECT_EQ(s.documents[1].drawing->model->size(), 1u);
  // The step restores the first document's own drawing.
  s.active = 0;
  // undo() works on the active document, hence the switch back to the first one beforehand.
  EXPECT_EQ(s.undo().value(), "Switch");
  EXPECT_EQ(count(), 0u);
}

TEST_F(SessionTest, ExecuteInsideAMachineRecordsNoHalfStep) {
  ASSERT_TRUE(s.cmdline("caller"));
  ASSERT_TRUE(s.cmdline(""));
  // CALLER's own segment and the one from the dot it executed.
  EXPECT_EQ(count(), 2u);
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo[0].label, "Caller");
  EXPECT_EQ(s.undo().value(), "Caller");
  EXPECT_EQ(count(), 0u);
}

TEST_F(SessionTest, TransparentExecuteDuringACommandRecordsNoHalfStep) {
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.cmdline("0,0"));
  ASSERT_TRUE(s.cmdline("1,0"));
  // dot is not registered as transparent, yet execute() runs it while LINE waits. Its segment
  // joins LINE's step, so the single undo below empties the drawing.
  ASSERT_TRUE(s.execute("dot", parse_json(R"({"at":[3,3]})").value()));
  EXPECT_TRUE(doc().undo.empty());
  ASSERT_TRUE(s.cmdline(""));
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(s.undo().value(), "Line");
  EXPECT_EQ(count(), 0u);
}

TEST_F(SessionTest, UndoGroupOfThreeCommandsIsOneStep) {
  // Marks the current depth of the undo stack as the start of the group. The three commands still
  // record their own steps; end_undo_group() then folds those above the mark into one.
  doc().undo_ctl.group = doc().depth();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("dot", parse_json(R"({"at":[1,1]})").value()));
  EXPECT_EQ(doc().undo.size(), 3u);
  EXPECT_TRUE(doc().end_undo_group());
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(s.undo().value(), "Group");
  EXPECT_EQ(count(), 0u);
}

TEST_F(SessionTest, TypedWordsAtAPointPrompt) {
  // The list is static and may hold words from an earlier test in the same process.
  LineM::keywords.clear();
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.cmdline("0,0"));
  // The single letter is matched to the full keyword, and the machine receives "Close".
  ASSERT_TRUE(s.typed("c"));
  EXPECT_EQ(LineM::keywords, std::vector<std::string>{"Close"});
  // The cursor gives the direction from the base (0, 0): its length is 5, so the unit vector is
  // (0.6, 0.8), and a distance of 10 ends at (6, 8).
  s.cursor = {3, 4};
  ASSERT_TRUE(s.typed("10"));
  EXPECT_EQ(s.last_point, (Vec2{6, 8}));
  // Now the cursor lies on the base itself and gives no direction, so the distance falls back to
  // +x: 6 + 2 = 8.
  s.cursor = {6, 8};
  ASSERT_TRUE(s.typed("2"));
  EXPECT_EQ(s.last_point, (Vec2{8, 8}));  // cursor on the base: along x
  ASSERT_TRUE(s.typed("zz"));
  EXPECT_EQ(s.history.back(), "Invalid point.");  // the machine's own error
  EXPECT_TRUE(s.running);
}

TEST_F(SessionTest, PickedPointsAndPreview) {
  ASSERT_TRUE(s.cmdline("line"));
  SnapHit hit;
  hit.point = {2, 3};
  // The line prompt does not ask for snap hits: the pick arrives as a point.
  ASSERT_TRUE(s.input(Input::picked(hit)));
  EXPECT_EQ(s.last_point, (Vec2{2, 3}));
  EXPECT_EQ(s.prompt_text(), "LINE Specify next point or [Close/Undo]:");
  (**s.doc_mut()).header.mut().set("CLAYER", doc::HVal::from_str("Walls"));
  // LineM returns a bare shape; the session wraps it as an entity on the current layer, read from
  // CLAYER. The handle stays the default one because the shape is not part of the drawing.
  const auto shapes = s.preview({5, 5});
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].kind, doc::EntityKind(seg({2, 3}, {5, 5})));
  EXPECT_EQ(shapes[0].common.layer, "Walls");
  EXPECT_EQ(shapes[0].handle, doc::Handle{});
}

// Typed text that the prompt cannot take and that the machine lets pass
// silently is answered with the session's message; the prompt stays.
TEST_F(SessionTest, TextAPromptCannotTakeIsAnswered) {
  ASSERT_TRUE(s.cmdline("quiet"));
  const std::string prompt = s.prompt_text();
  ASSERT_TRUE(s.cmdline("blah"));
  EXPECT_EQ(s.history.back(), "Point or option keyword required.");
  EXPECT_EQ(s.prompt_text(), prompt);
  // Matches the keyword "Exit" regardless of case and switches the machine to its prompt that
  // takes Enter alone.
  ASSERT_TRUE(s.cmdline("exit"));
  ASSERT_TRUE(s.cmdline("blah"));
  EXPECT_EQ(s.history.back(), "Invalid input.");
  EXPECT_EQ(s.prompt_text(), "QUIET Press Enter to finish:");
  ASSERT_TRUE(s.cmdline(""));
  EXPECT_FALSE(s.running);
}

// The same at COPY's second point, with the program's own commands.
TEST(SessionTyped, CopySecondPointAnswersUnreadableText) {
  // Built without the test registry, so the commands are the program's own.
  Session g;
  g.new_drawing(false);
  ASSERT_TRUE(g.add_entity(seg({0, 0}, {10, 0})));
  // Starts COPY, selects everything, ends the selection with Enter and gives the base point.
  for (const char* line : {"copy", "all", "", "0,0"}) ASSERT_TRUE(g.cmdline(line)) << line;
  const std::string prompt = g.prompt_text();
  // Stops here, showing the prompt, if the command's sequence of questions differs, so the check
  // of the answer below is not made at the wrong prompt.
  ASSERT_NE(prompt.find("second point"), std::string::npos) << prompt;
  ASSERT_TRUE(g.cmdline("blah"));
  EXPECT_EQ(g.history.back(), "Point or option keyword required.");
  EXPECT_EQ(g.prompt_text(), prompt);
  EXPECT_TRUE(g.running);
}

TEST_F(SessionTest, TypedDistanceWithoutBaseIsText) {
  ASSERT_TRUE(s.cmdline("line"));
  // Before the first point the prompt has no base, so 10 cannot be a distance. It reaches the
  // machine as text, which LineM refuses.
  ASSERT_TRUE(s.typed("10"));
  EXPECT_EQ(s.history.back(), "Invalid point.");
}

TEST_F(SessionTest, HistoryCapAndRecentCommands) {
  EXPECT_TRUE(s.recent_commands(0).empty());
  ASSERT_TRUE(s.start("line"));
  ASSERT_TRUE(s.start("zoom"));
  ASSERT_TRUE(s.start("line"));
  s.cancel();
  // Newest first and without repeats: line, zoom, line gives line, zoom. Cancelling does not take
  // a command off the list.
  EXPECT_EQ(s.recent_commands(5), (std::vector<std::string>{"line", "zoom"}));
  // Cleared so that the echoes of the commands above do not shift the count.
  s.history.clear();
  for (int i = 0; i < 5001; ++i) s.echo("x");
  // Of the 5001 lines, 1000 have been dropped.
  EXPECT_EQ(s.history.size(), 4001u);
}

TEST_F(SessionTest, NoDocumentAndUnavailable) {
  s.documents.clear();
  EXPECT_EQ(s.start("line").error().display(), "command `line` is not available right now: no drawing open");
}

// Every command whose check lets it run without a drawing starts on an empty
// session, shows its prompt and cancels without opening or crashing.
TEST(SessionNoDocument, EveryCommandAvailableWithoutADrawingStartsOnNone) {
  std::size_t started = 0;
  for (const CommandSpec& row : commands::command_specs()) {
    if (row.factory == nullptr) continue;
    // A new session for each row keeps one command from affecting the next.
    Session empty;
    if (!row.check(empty)) continue;
    auto ok = empty.start(row.id);
    ASSERT_TRUE(ok.has_value()) << row.id << ": " << ok.error().display();
    // A command may already finish while starting; then there is no prompt to show or cancel.
    if (!empty.running) continue;
    ++started;
    (void)empty.current_prompt();
    (void)empty.preview({0, 0});
    empty.cancel();
    EXPECT_FALSE(empty.running) << row.id;
    EXPECT_TRUE(empty.documents.empty()) << row.id;
  }
  // Without this the test would pass even if no command got past the checks above.
  EXPECT_GE(started, 1u);  // RECOVER at least
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
