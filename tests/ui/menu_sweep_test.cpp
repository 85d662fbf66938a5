// Every entry of the menu tree, clicked on a new drawing and on the sample
// drawing with nothing selected, opens its dialog, asks on the command line
// or does its job: none ends in a raw parameter error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/file/sample.hpp"
#include "engine/registry.hpp"
#include "headless_app.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Both texts are copies, so the list may outlive the session whose menu tree it was read from; the
// sweep below relies on this.
struct Clicked {
  std::string path;  // "File > Open..."
  std::string command;
};

// Walks the tree depth first. A submenu adds only its label to the path, and an entry that is
// neither an item nor has children adds nothing.
void collect(const menus::MenuEntry& entry, const std::string& parent, std::vector<Clicked>& out) {
  const std::string path = parent + " > " + std::string(entry.label);
  if (entry.is_item()) {
    out.push_back({path, std::string(entry.command)});
    return;
  }
  for (const menus::MenuEntry& child : entry.children) collect(child, path, out);
}

// The tree is built from a session, so the entries can depend on the drawing that is open in it.
std::vector<Clicked> every_entry(const engine::Session& session) {
  std::vector<Clicked> out;
  for (const auto& [title, entries] : menus::tree(session)) {
    for (const menus::MenuEntry& e : entries) collect(e, std::string(title), out);
  }
  return out;
}

// Errors are recognised by these two phrases, matched in exact case. They have to follow the
// engine's wording, or the sweeps would find nothing to report.
bool raw_error(std::string_view line) {
  return line.find("invalid parameters") != std::string_view::npos ||
         line.find("is required") != std::string_view::npos;
}

enum class Start : std::uint8_t { NewDrawing, Sample };

// What the history and the status line said after the click, when it holds
// a raw parameter error; empty otherwise.
std::string click_entry(const Clicked& entry, Start start) {
  // A new app for each entry, so a dialog or a running command from one click cannot affect the
  // next.
  HeadlessApp h;
  if (start == Start::Sample) (void)commands::file::sample::open(h.app.session);
  h.frames(1);
  // Lines up to here come from opening the sample and the first frame; only what the click adds is
  // looked at.
  const std::size_t before = h.app.session.history.size();
  h.app.clear_input();
  h.app.start(entry.command);
  h.frames(2);
  std::string said;
  // The status line is checked as well as the history, since an error may show in just one of
  // them.
  bool bad = raw_error(h.app.status.text);
  for (std::size_t i = before; i < h.app.session.history.size(); ++i) {
    said += h.app.session.history[i] + "\n";
    bad = bad || raw_error(h.app.session.history[i]);
  }
  // The cancel comes after the history has been read, so anything it writes is not taken for the
  // command's own words.
  if (h.app.session.running) h.app.session.cancel();
  // On a bad line everything said is returned, not just that line, so the failure message shows
  // what led to it.
  return bad ? said + h.app.status.text : std::string();
}

// As click_entry, for a command name typed alone on the command line.
std::string type_name(std::string_view name, Start start) {
  HeadlessApp h;
  if (start == Start::Sample) (void)commands::file::sample::open(h.app.session);
  h.frames(1);
  // As for a click, only the lines after this mark count, but here the status line is not part of
  // the check.
  const std::size_t before = h.app.session.history.size();
  (void)h.app.cmdline(std::string(name));
  h.frames(2);
  std::string said;
  bool bad = false;
  for (std::size_t i = before; i < h.app.session.history.size(); ++i) {
    said += h.app.session.history[i] + "\n";
    bad = bad || raw_error(h.app.session.history[i]);
  }
  if (h.app.session.running) h.app.session.cancel();
  return bad ? said : std::string();
}

TEST(MenuSweep, NoEntryEndsInARawParameterError) {
  std::vector<Clicked> entries;
  {
    HeadlessApp h;
    (void)commands::file::sample::open(h.app.session);
    // The entries are read once, from the sample drawing, and the same list is then clicked on
    // both kinds of drawing.
    entries = every_entry(h.app.session);
  }
  // An empty or cut-off tree would let the loops below pass without testing anything.
  ASSERT_GT(entries.size(), 100u);
  for (const Start start : {Start::NewDrawing, Start::Sample}) {
    for (const Clicked& e : entries) {
      const std::string said = click_entry(e, start);
      // A failure here does not stop the loop, so one run reports every bad entry.
      EXPECT_EQ(said, "") << (start == Start::Sample ? "sample: " : "new drawing: ") << e.path << " (" << e.command
                          << ")";
    }
  }
}

TEST(MenuSweep, NoTypedCommandNameEndsInARawParameterError) {
  // The user's names: the scripted sub-commands are dotted.
  for (const Start start : {Start::NewDrawing, Start::Sample}) {
    for (const engine::CommandSpec& row : commands::command_specs()) {
      if (row.id.find('.') != std::string_view::npos) continue;
      EXPECT_EQ(type_name(row.id, start), "") << (start == Start::Sample ? "sample: " : "new drawing: ") << row.id;
    }
  }
}

// A header text of the drawing now open.
std::string header_text(const CadApp& app, std::string_view name) {
  // A variable that is missing reads as an empty text.
  return app.session.drawing()->header->str(name, "");
}

TEST(MenuSweep, BareNamesAskOnTheCommandLineThenDoTheirJob) {
  struct Case {
    const char* typed;
    const char* prompt;  // the first question, as the command line shows it
    std::vector<std::string> answers;
    const char* said;    // a line the history holds afterwards ("" for none)
    const char* header;  // a header variable the job set ("" for none)
    const char* value;
  };
  // `?` lists the names and the command asks again, so in the first row "Plate" answers the second
  // question and becomes current. An empty answer is a blank line: in the `ddim` row it keeps the
  // Standard shown in angle brackets, and in others it ends the input.
  const Case cases[] = {
      {"DIMSTYLE", "Enter dimension style name or [?] <Standard>:", {"?", "Plate"}, "Dimension styles: Standard",
       "DIMSTYLE", "Plate"},
      {"ddim", "Enter dimension style name or [?] <Standard>:", {""}, "", "DIMSTYLE", "Standard"},
      {"clayer", "Enter layer name to make current or [?] <0>:", {"?", "Defpoints"}, "Layers: 0, Defpoints", "CLAYER",
       "Defpoints"},
      {"COLOR", "Enter default object color:", {"red"}, "", "", ""},
      {"lweight", "Enter default lineweight:", {"0.5"}, "", "", ""},
      {"limits", "Specify lower left corner:", {"0,0", "100,50"}, "", "", ""},
      {"mlstyle", "Enter multiline style name or [?] <STANDARD>:", {"?", ""}, "Multiline styles: STANDARD", "", ""},
      {"plotstyle", "Enter plot style name or [?] <ByLayer>:", {"ByBlock"}, "", "CPLOTSTYLE", "ByBlock"},
      {"find", "Enter text to find:", {"PLATE", ""}, "", "", ""},
      {"angle.measure", "Specify angle vertex:", {"0,0", "10,0", "0,10"}, "", "", ""},
      {"leader", "Specify leader start point:", {"0,0", "10,10", "", "Note"}, "", "", ""},
      {"getvar", "Enter variable name:", {"clayer"}, "CLAYER = 0", "", ""},
      {"ltscale", "Enter new linetype scale factor <1>:", {"2"}, "", "", ""},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    CadApp& app = h.app;
    EXPECT_EQ(app.cmdline(c.typed), std::nullopt) << c.typed;
    // If no command is running there is no prompt to read on the next line, so the case stops here
    // and shows the last history line.
    ASSERT_TRUE(app.session.running) << c.typed << ": " << app.session.history.back();
    EXPECT_EQ(app.session.current_prompt()->display(), c.prompt) << c.typed;
    for (const std::string& a : c.answers) EXPECT_EQ(app.cmdline(a), std::nullopt) << c.typed << " " << a;
    // The listed answers have to be enough to finish the command; if it still waits, the message
    // shows the open question.
    EXPECT_FALSE(app.session.running) << c.typed << ": " << app.session.prompt_text();
    // A row that expects no line counts as satisfied from the start; its history is still searched
    // for raw errors.
    bool said = *c.said == '\0';
    for (const std::string& line : app.session.history) {
      said = said || line == c.said;
      EXPECT_FALSE(raw_error(line)) << c.typed << ": " << line;
    }
    EXPECT_TRUE(said) << c.typed << ": " << c.said;
    if (*c.header) {
      EXPECT_EQ(header_text(app, c.header), c.value) << c.typed;
    }
  }
}

TEST(MenuSweep, ABlankLineRepeatsTheAskingCommand) {
  HeadlessApp h;
  EXPECT_EQ(h.app.cmdline("dimstyle"), std::nullopt);
  EXPECT_EQ(h.app.cmdline("Plate"), std::nullopt);
  // The command must be over before the blank line is sent, because during a prompt a blank line
  // would be an answer to it.
  ASSERT_FALSE(h.app.session.running);
  EXPECT_EQ(h.app.cmdline(""), std::nullopt);
  ASSERT_TRUE(h.app.session.running) << h.app.session.history.back();
  // The default in the prompt is now Plate and not Standard, so the repeated command sees what the
  // first run set.
  EXPECT_EQ(h.app.session.current_prompt()->display(), "Enter dimension style name or [?] <Plate>:");
}

TEST(MenuSweep, LayerStatesOpenTheLayerManager) {
  // The menu entry and the typed name are two ways to the same dialog, each tried in a new app.
  for (const std::string route : {"menu", "typed"}) {
    HeadlessApp h;
    std::string command;
    // The command is looked up by the entry's path, so the test follows what the menu really
    // holds. A renamed entry leaves the text empty and stops at the check below.
    for (const Clicked& e : every_entry(h.app.session)) {
      if (e.path == "Format > Layer States Manager...") command = e.command;
    }
    ASSERT_FALSE(command.empty());
    if (route == "menu") h.app.start(command);
    if (route == "typed") {
      EXPECT_EQ(h.app.cmdline("LAYERSTATE"), std::nullopt);
    }
    EXPECT_EQ(h.app.ui_state.dialog, "layers") << route;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
