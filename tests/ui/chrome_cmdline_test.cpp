// The command line, driven headless: typed keys and text, submission,
// history browsing, completion, suggestions, keywords and its geometry.
#include <gtest/gtest.h>

#include <algorithm>

#include "headless_app.hpp"
#include "ui/chrome/cmdline.hpp"
#include "base/ascii.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using cmdline::Rect;

void press(HeadlessApp& h, Key k, Modifiers m = {}) {
  h.layer.push(InputEvent::key_event(k, true, m));
  h.layer.push(InputEvent::key_event(k, false, m));
}
void text(HeadlessApp& h, const std::string& t) {
  for (char c : t) h.layer.push(InputEvent::text_event(std::string(1, c)));
}

const engine::CommandSpec kRows[] = {
    {std::nullopt, "layon", "Turn All Layers On", {}, {}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "layer", "Layer Properties", {}, {"la"}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "line", "Line", {}, {"l"}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "lengthen", "Lengthen", {}, {}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "zoom", "Zoom", {}, {"z"}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "zoom.window", "Zoom Window", {}, {}, "", nullptr, nullptr, nullptr, false, false},
    {std::nullopt, "plot", "Plot", {}, {"l9"}, "", nullptr, nullptr, nullptr, false, false},
};

std::vector<std::string> names(const std::vector<cmdline::Suggestion>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.name);
  return out;
}

TEST(ChromeSuggestions, ShortestFirstByteOrderAndWholeAliases) {
  const commands::Registry reg{kRows};
  struct Case {
    std::string_view typed;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"la", {"LAYER", "LAYON"}},  // the alias "la" brings nothing new
      {"LA", {"LAYER", "LAYON"}},
      {"l", {"LINE", "LAYER", "LAYON", "LENGTHEN"}},
      {"zoom", {"ZOOM"}},         // no sub-commands
      {"l9", {"PLOT"}},           // a whole alias
      {"line 1", {}},
      {"", {}},
      {"q", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(cmdline::suggestions(reg, c.typed)), c.want) << c.typed;
}

TEST(ChromeSuggestions, AtMostEight) {
  std::vector<engine::CommandSpec> rows;
  static const char* ids[] = {"aa1", "aa2", "aa3", "aa4", "aa5", "aa6", "aa7", "aa8", "aa9"};
  for (const char* id : ids) rows.push_back({std::nullopt, id, id, {}, {}, "", nullptr, nullptr, nullptr, false, false});
  const commands::Registry reg{rows};
  const auto list = cmdline::suggestions(reg, "aa");
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.back().name, "AA8");
}

TEST(ChromeCmdline, TypedBeforeAnyFocusReachesTheEngine) {
  // Keys from the very first frame count: there is no field to focus first.
  HeadlessApp h;
  h.app.session.settings.dynmode = false;  // the typed point goes to the engine as typed
  text(h, "line");
  text(h, " ");
  h.frames(8);
  ASSERT_TRUE(h.app.session.running);
  EXPECT_EQ(h.app.session.running->id, "line");
  EXPECT_EQ(h.app.command_line.history, std::vector<std::string>{"line"});
  EXPECT_TRUE(h.app.command_line.input.empty());
  // A point typed while the command runs: not history, but recent input.
  text(h, "10,20");
  press(h, Key::Enter);
  h.frames(6);
  EXPECT_EQ(h.app.command_line.history, std::vector<std::string>{"line"});
  EXPECT_EQ(h.app.context_menus.recent_input, std::vector<std::string>{"10,20"});
  // Escape with text typed clears it and cancels the command in one press.
  text(h, "5");
  press(h, Key::Escape);
  h.frames(6);
  EXPECT_TRUE(h.app.command_line.input.empty());
  EXPECT_FALSE(h.app.session.running);
}

TEST(ChromeCmdline, HistoryBrowsingWithUpAndDown) {
  HeadlessApp h;
  h.frames(1);
  h.app.command_line.history = {"first", "second"};
  press(h, Key::Up);
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "second");
  press(h, Key::Up);
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "first");
  press(h, Key::Up);  // stays at the oldest
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "first");
  press(h, Key::Down);
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "second");
  press(h, Key::Down);  // past the newest: cleared, browsing ends
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "");
  EXPECT_FALSE(h.app.command_line.browse);
  press(h, Key::Up, Modifiers{.shift = true});  // with a modifier: nothing
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "");
}

TEST(ChromeCmdline, HistoryKeepsTwoHundredLinesUntrimmed) {
  CmdLine line;
  for (int i = 0; i < 201; ++i) cmdline::add_history(line, " l" + std::to_string(i));
  ASSERT_EQ(line.history.size(), 200u);
  EXPECT_EQ(line.history.front(), " l1");
}

TEST(ChromeCmdline, EnterOrSpaceOnAnEmptyLineRepeatsTheLastCommand) {
  HeadlessApp h;
  h.frames(1);
  text(h, "line ");
  press(h, Key::Escape);
  h.frames(6);
  ASSERT_FALSE(h.app.session.running);
  for (const bool space : {false, true}) {
    if (space) {
      press(h, Key::Escape);
      text(h, " ");
    } else {
      press(h, Key::Enter);
    }
    h.frames(6);
    ASSERT_TRUE(h.app.session.running) << space;
    EXPECT_EQ(h.app.session.running->id, "line");
  }
  EXPECT_EQ(h.app.command_line.history, std::vector<std::string>{"line"});
}

TEST(ChromeCmdline, TabCompletesToTheFirstSuggestionAndBackspaceEdits) {
  HeadlessApp h;
  h.frames(1);
  text(h, "li");
  h.layer.push(InputEvent::text_event("\t"));  // Tab as the raw-input hook turns it
  h.frames(4);
  const auto first = cmdline::suggestions(h.app.session.registry, "li");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(h.app.command_line.input, first.front().name);
  h.layer.push(InputEvent::text_event("\t"));  // again: the same, no stepping
  h.frames(2);
  EXPECT_EQ(h.app.command_line.input, first.front().name);
  h.app.command_line.input = "ab\xc3\xa9";
  press(h, Key::Backspace);
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "ab");  // one whole character
}

TEST(ChromeCmdline, DeleteErasesOnlyFromAnEmptyIdleLine) {
  HeadlessApp h;
  h.frames(1);
  h.app.command_line.input = "x";
  press(h, Key::Delete);
  h.frames(3);
  EXPECT_EQ(h.app.command_line.input, "x");  // Delete does not edit the input
  EXPECT_TRUE(h.app.session.history.empty());
  h.app.command_line.input.clear();
  press(h, Key::Delete);
  h.frames(3);
  // "erase.selection" was sent; whatever the engine answered reached the history.
  ASSERT_FALSE(h.app.session.history.empty());
  EXPECT_NE(h.app.session.history.back().find("erase.selection"), std::string::npos) << h.app.session.history.back();
}

TEST(ChromeCmdline, BarAndZonesFollowTheCanvas) {
  struct Case {
    float width;
    float bar;
  };
  for (const Case c : {Case{1000, 480}, Case{600, 360}, Case{2000, 760}, Case{300, 292}, Case{4, 0}}) {
    EXPECT_FLOAT_EQ(cmdline::bar({0, 0, c.width, 500}).width(), c.bar) << c.width;
  }
  HeadlessApp h;
  h.frames(1);
  const Rect canvas{0, 0, 1000, 600};
  const Rect b = cmdline::bar(canvas);
  EXPECT_EQ(b, (Rect{260, 566, 740, 590}));
  // No history: no strip; the grip sits on the bar's top edge.
  cmdline::Zones z = cmdline::zones(h.app, b, 0, 600);
  EXPECT_FALSE(z.strip_shown);
  EXPECT_EQ(z.grip, (Rect{260, 563, 740, 569}));
  h.app.session.history = {"a", "b"};
  z = cmdline::zones(h.app, b, 0, 600);
  ASSERT_TRUE(z.strip_shown);
  EXPECT_FLOAT_EQ(z.strip.y0, 566 - 36);
  EXPECT_FLOAT_EQ(z.strip.y1, 564);
  h.app.command_line.history_expanded = true;
  h.app.session.history = {"a"};
  z = cmdline::zones(h.app, b, 0, 600);
  ASSERT_TRUE(z.window_shown);
  EXPECT_FLOAT_EQ(z.window.y0, 566 - 56);
  EXPECT_FLOAT_EQ(z.window.y1, 564);
  EXPECT_EQ(z.toggle, (Rect{714, 567, 738, 589}));
}

// The headless window: 1000 x 700 with title bar, toolbar, file tabs and
// status bar, so the canvas runs from y 88 to 674 and the bar from 640 to 664.
TEST(ChromeCmdline, ToggleButtonFlipsTheHistoryWindowAndGripSetsLines) {
  HeadlessApp h;
  // Without the side panels the canvas, and the command line over it, spans the window.
  h.app.ui_state.show_toolsets = h.app.ui_state.show_palettes = false;
  h.app.session.echo("one");
  h.frames(2);
  h.layer.push(InputEvent::pointer_move(726, 652));
  h.layer.push(InputEvent::pointer_button(0, true, 726, 652));
  h.layer.push(InputEvent::pointer_button(0, false, 726, 652));
  h.frames(5);
  EXPECT_TRUE(h.app.command_line.history_expanded);
  h.layer.push(InputEvent::pointer_button(0, true, 726, 652));
  h.layer.push(InputEvent::pointer_button(0, false, 726, 652));
  h.frames(5);
  EXPECT_FALSE(h.app.command_line.history_expanded);
  // The grip of the one-line strip is at 640 - 20 = 620; drag it up 40 points.
  ASSERT_EQ(h.app.ui_state.history_lines, 3u);
  h.layer.push(InputEvent::pointer_move(400, 620));
  h.layer.push(InputEvent::pointer_button(0, true, 400, 620));
  for (int i = 1; i <= 8; ++i) h.layer.push(InputEvent::pointer_move(400, 620 - 5.0f * i));
  h.frames(14);
  EXPECT_EQ(h.app.ui_state.history_lines, 6u);
  h.layer.push(InputEvent::pointer_button(0, false, 400, 580));
  h.frames(3);
  EXPECT_FALSE(h.app.command_line.resize);
}

TEST(ChromeCmdline, ClickingASuggestionStartsItsCommand) {
  HeadlessApp h;
  h.frames(1);
  text(h, "lin");
  h.frames(4);
  const auto list = cmdline::suggestions(h.app.session.registry, "lin");
  ASSERT_FALSE(list.empty());
  // Rows stand 6 points above the bar (no history strip), 20 high.
  const float top = 640 - 6 - 20.0f * static_cast<float>(list.size());
  h.layer.push(InputEvent::pointer_move(400, top + 10));
  h.layer.push(InputEvent::pointer_button(0, true, 400, top + 10));
  h.layer.push(InputEvent::pointer_button(0, false, 400, top + 10));
  h.frames(5);
  EXPECT_TRUE(h.app.command_line.input.empty());
  ASSERT_TRUE(h.app.session.running);
  EXPECT_EQ(ascii_uppercase(h.app.session.running->id), list.front().name);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

std::optional<control::Widget> find_widget(std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

// A prompt longer than the bar keeps its end in view, as a text field
// scrolls: the last keyword ends inside the bar, before the toggle button,
// and a keyword scrolled out of the bar is no region to click.
TEST(ChromeCmdline, ALongPromptKeepsItsEndInsideTheBar) {
  HeadlessApp h;
  h.frames(1);
  text(h, "hatch");
  press(h, Key::Enter);
  h.frames(8);
  ASSERT_TRUE(h.app.session.running);
  ASSERT_TRUE(h.app.canvas.canvas_rect);
  const canvas::ScreenRect& c = *h.app.canvas.canvas_rect;
  const Rect b = cmdline::bar({c.min.x, c.min.y, c.max.x, c.max.y});
  const auto last = find_widget("sEparate");
  ASSERT_TRUE(last);
  EXPECT_GT(last->x, b.x0 + 30);
  EXPECT_LE(last->x + last->width, b.x1 - 24);
  const std::vector<std::string> keywords = h.app.session.current_prompt()->keywords;
  for (const control::Widget& w : control::widgets()) {
    if (std::find(keywords.begin(), keywords.end(), w.label) == keywords.end()) continue;
    EXPECT_GE(w.x, b.x0 + 30) << w.label;
    EXPECT_LE(w.x + w.width, b.x1 - 24) << w.label;
  }
  h.layer.push(InputEvent::pointer_move(last->x + 2, last->y + 5));
  h.layer.push(InputEvent::pointer_button(0, true, last->x + 2, last->y + 5));
  h.layer.push(InputEvent::pointer_button(0, false, last->x + 2, last->y + 5));
  h.frames(5);
  const auto& history = h.app.session.history;
  EXPECT_NE(std::find(history.begin(), history.end(), "Separate hatches: on"), history.end())
      << "the keyword still reaches the command";
}

TEST(ChromeCmdline, KeywordsAreClickedAsKeywordInput) {
  HeadlessApp h;
  h.frames(1);
  text(h, "line 0,0");
  press(h, Key::Enter);
  text(h, "5,5");
  press(h, Key::Enter);
  h.frames(8);
  ASSERT_TRUE(h.app.session.running);
  const std::size_t with_segment = h.app.session.drawing()->model->size();
  const auto undo = find_widget("Undo");
  ASSERT_TRUE(undo) << "the prompt's keyword is a region of its own";
  // The keyword sits after "LINE ", the prompt text and " or [".
  EXPECT_GT(undo->x, 260 + 30 + 40);
  h.layer.push(InputEvent::pointer_move(undo->x + 2, undo->y + 5));
  h.layer.push(InputEvent::pointer_button(0, true, undo->x + 2, undo->y + 5));
  h.layer.push(InputEvent::pointer_button(0, false, undo->x + 2, undo->y + 5));
  h.frames(5);
  EXPECT_LT(h.app.session.drawing()->model->size(), with_segment);
  EXPECT_TRUE(h.app.session.running) << "the command goes on";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

TEST(ChromeCmdline, SpaceTypesABlankAtAFreeTextPrompt) {
  HeadlessApp h;
  h.frames(1);
  text(h, "undo a ");  // Space submits at the number prompt: the Auto keyword
  h.frames(8);
  const std::optional<engine::Prompt> prompt = h.app.session.current_prompt();
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(prompt->accept.text && !prompt->accept.number && !prompt->accept.point) << prompt->text;
  text(h, "o n");
  h.frames(4);
  EXPECT_EQ(h.app.command_line.input, "o n");
  ASSERT_TRUE(h.app.session.running);
  press(h, Key::Escape);
  h.frames(3);
  EXPECT_FALSE(h.app.session.running);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
