// The interface commands (from the menu tree and by name) and the keyboard
// shortcuts that run them.
#include "ui/menus/ui_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/menus/menu_tree.hpp"
#include "ui/menus/shortcuts.hpp"

namespace kavrel::ui::menus {
namespace {
namespace KAVREL_UNITY_ID {

// Builds an app on the headless providers with one new drawing that has no file, so documents[0]
// exists. Tests that expect a document count or set a path on that entry rely on this.
CadApp make_app() {
  CadApp app(engine::Session(), HeadlessApp::providers());
  app.session.new_drawing(false);
  return app;
}

// Compares whole lines, so counting "Command: U" does not pick up longer lines that merely begin
// the same way.
std::size_t count_lines(const engine::Session& s, std::string_view line) {
  return static_cast<std::size_t>(std::count(s.history.begin(), s.history.end(), line));
}

// Walks the menu depth first and appends to out without clearing it, so one vector can gather
// several menus. Submenus only lead on to their children, and an id that occurs twice is kept
// twice.
void collect(const std::vector<MenuEntry>& entries, std::vector<std::string>& out) {
  for (const MenuEntry& e : entries) {
    if (e.is_item()) {
      if (e.command.starts_with("ui.")) out.emplace_back(e.command);
    } else {
      collect(e.children, out);
    }
  }
}

// Every interface entry of the menu runs as the menu runs it (a start with
// no arguments) and is handled by the interface, never refused.
TEST(UiCommands, EveryMenuEntryIsHandled) {
  // The ids are copied into strings, so they stay valid after the session that the tree was built
  // from ends with the block below.
  std::vector<std::string> ids;
  {
    engine::Session s;
    for (const auto& [title, entries] : tree(s)) collect(entries, ids);
  }
  // Pins the number of interface entries and keeps the loop below from passing on an empty list.
  // Adding or removing a "ui." menu entry means changing this number.
  ASSERT_EQ(ids.size(), 36u);
  for (const std::string& id : ids) {
    // A fresh app for each id, since commands such as ui.quit leave state behind that could affect
    // the next one.
    CadApp app = make_app();
    // Remembers where the history ended, so only lines written by this start are searched.
    const std::size_t before = app.session.history.size();
    app.start(id);
    for (std::size_t i = before; i < app.session.history.size(); ++i) {
      EXPECT_EQ(app.session.history[i].find("unknown command"), std::string::npos) << id;
    }
  }
}

// Runs each id once in its own app and then checks one predicate on the result. A start has no
// arguments, so the toggles invert: !show_toolbar can hold afterwards only if the toolbar was
// shown to begin with. A changed default therefore breaks its case here.
TEST(UiCommands, MenuEntriesChangeTheirState) {
  struct Case {
    std::string_view id;
    // A plain function pointer, so the lambdas in the table cannot capture anything and read
    // everything from the app passed in.
    bool (*changed)(const CadApp&);
  };
  const Case cases[] = {
      {"ui.toggle.toolbar", [](const CadApp& a) { return !a.ui_state.show_toolbar; }},
      {"ui.toggle.filetabs", [](const CadApp& a) { return !a.ui_state.show_file_tabs; }},
      {"ui.toggle.statusbar", [](const CadApp& a) { return !a.ui_state.show_status_bar; }},
      {"ui.toggle.cmdline", [](const CadApp& a) { return !a.ui_state.show_command_line; }},
      {"ui.toggle.viewcube", [](const CadApp& a) { return !a.ui_state.show_viewcube; }},
      {"ui.toggle.ucsicon", [](const CadApp& a) { return !a.ui_state.show_ucs_icon; }},
      {"ui.toggle.menubar", [](const CadApp& a) { return !a.ui_state.in_window_menu; }},
      {"ui.toggle.systemcursor", [](const CadApp& a) { return a.ui_state.system_cursor; }},
      {"ui.toggle.toolsets", [](const CadApp& a) { return !a.ui_state.show_toolsets; }},
      {"ui.toggle.history", [](const CadApp& a) { return a.command_line.history_expanded; }},
      {"ui.hidepalettes", [](const CadApp& a) { return !a.ui_state.show_palettes && !a.ui_state.show_toolsets; }},
      {"ui.start", [](const CadApp& a) { return a.ui_state.start_tab; }},
      {"ui.theme.light", [](const CadApp& a) { return a.ui_state.theme == ThemePref::Light; }},
      {"ui.theme.system", [](const CadApp& a) { return a.ui_state.theme == ThemePref::System; }},
      {"ui.saveformat.dwg", [](const CadApp& a) { return a.ui_state.save_format == SaveFormat::Dwg; }},
      {"ui.saveversion.2004", [](const CadApp& a) { return a.ui_state.save_version == "2004"; }},
      {"ui.dialog.layers", [](const CadApp& a) { return a.ui_state.dialog == "layers"; }},
      {"ui.dialog.parameters", [](const CadApp& a) { return a.ui_state.dialog == "parameters"; }},
      {"ui.dialog.language", [](const CadApp& a) { return a.ui_state.dialog == "language"; }},
      {"ui.sample", [](const CadApp& a) { return a.session.documents.size() == 2 && !a.ui_state.start_tab; }},
      {"ui.quit", [](const CadApp& a) { return a.quit_request; }},
  };
  for (const Case& c : cases) {
    CadApp app = make_app();
    // Set explicitly because the toggle inverts and its predicate wants true; the case then does
    // not depend on the initial value.
    app.ui_state.system_cursor = false;
    app.start(c.id);
    EXPECT_TRUE(c.changed(app)) << c.id;
  }
}

// All steps share one app and build on each other: a refused value is checked by finding the value
// of an earlier step still in place.
TEST(UiCommands, ArgumentsAndReplies) {
  CadApp app = make_app();
  // The toggle rule: a boolean sets, anything else inverts.
  app.ui_state.show_command_line = false;
  // The flag is already false, so false must stay false; an inversion would have turned it true.
  ASSERT_TRUE(app.run("ui.toggle.cmdline", JsonObject{{"on", false}}));
  EXPECT_FALSE(app.ui_state.show_command_line);
  // The number 1 is not a boolean, so the flag is inverted from false to true.
  ASSERT_TRUE(app.run("ui.toggle.cmdline", JsonObject{{"on", 1}}));
  EXPECT_TRUE(app.ui_state.show_command_line);

  // Tool sets asked on open through the dock and leave the flag alone.
  app.ui_state.show_toolsets = false;
  ASSERT_TRUE(app.run("ui.toggle.toolsets", JsonObject{{"on", true}}));
  EXPECT_FALSE(app.ui_state.show_toolsets);
  app.ui_state.show_toolsets = true;
  // Only opening goes through the dock. Asked off, the flag itself goes from true to false.
  ASSERT_TRUE(app.run("ui.toggle.toolsets", JsonObject{{"on", false}}));
  EXPECT_FALSE(app.ui_state.show_toolsets);

  // The version may come as a number; it is stored and answered as text, so 2013 becomes "2013".
  auto v = app.run("ui.saveversion", JsonObject{{"version", 2013}});
  ASSERT_TRUE(v);
  EXPECT_EQ(to_json(*v), R"({"saveVersion":"2013"})");
  EXPECT_EQ(app.session.history.back(), "New drawings will be saved as version 2013");
  // The format code of a DWG file is accepted too and stored as the release year it belongs to.
  ASSERT_TRUE(app.run("ui.saveversion", JsonObject{{"version", "AC1032"}}));
  EXPECT_EQ(app.ui_state.save_version, "2018");
  // A version in the command's own name wins over the argument: .2004 with "2010" gives 2004.
  ASSERT_TRUE(app.run("ui.saveversion.2004", JsonObject{{"version", "2010"}}));
  EXPECT_EQ(app.ui_state.save_version, "2004");
  // The message quotes only the first 40 of the 50 characters, so long input cannot flood the
  // history. The stored version stays 2004 from the step before.
  auto bad = app.run("ui.saveversion", JsonObject{{"version", std::string(50, 'x')}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown version \"" + std::string(40, 'x') + "\" (2000, 2004, 2007, 2010, 2013 or 2018)");
  EXPECT_EQ(app.ui_state.save_version, "2004");

  // Blanks around the name and its letter case do not matter: " DWG " is taken as "dwg".
  auto f = app.run("ui.saveformat", JsonObject{{"format", " DWG "}});
  ASSERT_TRUE(f);
  EXPECT_EQ(to_json(*f), R"({"saveFormat":"dwg"})");
  EXPECT_EQ(app.session.history.back(), "New drawings will be saved as DWG");
  auto bf = app.run("ui.saveformat", JsonObject{{"format", "pdf"}});
  ASSERT_FALSE(bf);
  EXPECT_EQ(bf.error(), "unknown save format \"pdf\" (dxf or dwg)");

  // Replies are compared as text, so the order of the keys counts as well: "shown" comes before
  // "theme".
  auto t = app.run("ui.theme", JsonObject{{"theme", "light"}});
  ASSERT_TRUE(t);
  EXPECT_EQ(to_json(*t), R"({"shown":"light","theme":"light"})");
  auto bt = app.run("ui.theme", JsonObject{{"theme", "blue"}});
  ASSERT_FALSE(bt);
  EXPECT_EQ(bt.error(), "unknown theme \"blue\" (system, light or dark)");
  EXPECT_EQ(app.ui_state.theme, ThemePref::Light);

  auto l = app.run("ui.language", JsonObject{{"lang", "de"}});
  ASSERT_TRUE(l);
  EXPECT_EQ(to_json(*l), R"({"interfaceLanguage":"de"})");
  // A value that is not a string gets the same answer as an unknown code: the list of accepted
  // ones.
  auto bl = app.run("ui.language", JsonObject{{"lang", 3}});
  ASSERT_FALSE(bl);
  EXPECT_EQ(bl.error(), "language must be auto, en, uk, pt-BR, de or es");

  // Too large a count is cut to the upper limit, 40 to 12, and is not an error.
  ASSERT_TRUE(app.run("ui.cmdline.lines", JsonObject{{"lines", 40}}));
  EXPECT_EQ(app.ui_state.history_lines, 12u);
  // A negative count succeeds as well, and the reply reports the 12 lines still in force.
  auto lines = app.run("ui.cmdline.lines", JsonObject{{"lines", -1}});
  ASSERT_TRUE(lines);
  EXPECT_EQ(to_json(*lines), R"({"lines":12})");
}

// Separates layout from preferences. The status bar and the history height go back to their
// defaults, while menu placement, theme, save format, save version and language must survive. A
// new preference needs a line in both halves.
TEST(UiCommands, ResetPalettesKeepsThePreferences) {
  CadApp app = make_app();
  // The menu is in the window by default, so a reset that rebuilt the whole state would turn this
  // back to true.
  app.ui_state.in_window_menu = false;
  app.ui_state.theme = ThemePref::Light;
  app.ui_state.save_format = SaveFormat::Dwg;
  app.ui_state.save_version = "2007";
  app.ui_state.interface_language = *Preference::parse("uk");
  app.ui_state.show_status_bar = false;
  app.ui_state.history_lines = 9;
  ASSERT_TRUE(app.run("ui.resetpalettes", nullptr));
  EXPECT_TRUE(app.ui_state.show_status_bar);
  EXPECT_EQ(app.ui_state.history_lines, 3u);
  EXPECT_FALSE(app.ui_state.in_window_menu);
  EXPECT_EQ(app.ui_state.theme, ThemePref::Light);
  EXPECT_EQ(app.ui_state.save_format, SaveFormat::Dwg);
  EXPECT_EQ(app.ui_state.save_version, "2007");
  EXPECT_EQ(app.ui_state.interface_language.code, "uk");
}

// Calls the inner function directly, whose result has two layers: the outer one tells whether the
// interface took the command, the inner one whether it succeeded. An empty outer result leaves the
// command to the engine.
TEST(UiCommands, DialogFrontEnds) {
  CadApp app = make_app();
  ASSERT_FALSE(run_ui_command_inner(app, "ui.dialog.nosuch", nullptr));
  for (std::string_view name : {"la", "layer", "layers"}) {
    // Cleared in each round, so a name cannot pass on the dialog opened by the one before it.
    app.ui_state.dialog.reset();
    ASSERT_TRUE(run_ui_command_inner(app, name, nullptr)) << name;
    EXPECT_EQ(app.ui_state.dialog, "layers");
  }
  // With arguments the engine gets them.
  EXPECT_FALSE(run_ui_command_inner(app, "layer", JsonObject{{"name", "0"}}));
  // The close command is taken even when another dialog is open, but it closes only the parameters
  // dialog.
  app.ui_state.dialog = "layers";
  ASSERT_TRUE(run_ui_command_inner(app, "parametersclose", nullptr));
  EXPECT_EQ(app.ui_state.dialog, "layers");
  app.ui_state.dialog = "parameters";
  ASSERT_TRUE(run_ui_command_inner(app, "parametersclose", nullptr));
  EXPECT_FALSE(app.ui_state.dialog);
  // An empty argument object counts as no arguments here, so the interface still takes the
  // command.
  auto tx = run_ui_command_inner(app, "textscr", JsonObject{});
  ASSERT_TRUE(tx && *tx);
  EXPECT_TRUE(app.command_line.history_expanded);
  // A never-saved drawing saves through Save As; one with a file is the engine's.
  EXPECT_TRUE(run_ui_command_inner(app, "qsave", nullptr));
  app.session.documents[0].path = "/tmp/x.dxf";
  EXPECT_FALSE(run_ui_command_inner(app, "qsave", nullptr));
  EXPECT_FALSE(run_ui_command_inner(app, "qsave", JsonObject{}));
}

// With a path the interface steps aside. The engine has no command of this name, so its own error
// comes back, which shows that no dialog took the call.
TEST(UiCommands, OpenWithAPathIsTheEngines) {
  CadApp app = make_app();
  auto r = app.run("ui.open", JsonObject{{"path", "/nowhere/a.dxf"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown command `ui.open`");
}

// For ui.open either a path or data counts as a file, and an empty object as none. For plain open
// only null means that no file was given; an empty object is already an argument.
TEST(UiCommands, NoFileGivenAndSaveAsParams) {
  EXPECT_TRUE(no_file_given("ui.open", nullptr));
  EXPECT_TRUE(no_file_given("ui.open", JsonObject{}));
  EXPECT_FALSE(no_file_given("ui.open", JsonObject{{"path", "a.dxf"}}));
  EXPECT_FALSE(no_file_given("ui.open", JsonObject{{"data", "x"}}));
  EXPECT_TRUE(no_file_given("open", nullptr));
  EXPECT_FALSE(no_file_given("open", JsonObject{}));

  // The version preference goes along only for a drawing that has no file yet. Without any
  // drawing, or once the drawing has a path, the parameters hold the new path alone.
  engine::Session s;
  EXPECT_EQ(to_json(saveas_params("2013", s, "/a.dxf")), R"({"path":"/a.dxf"})");
  s.new_drawing(false);
  EXPECT_EQ(to_json(saveas_params("2013", s, "/a.dxf")), R"({"path":"/a.dxf","version":"2013"})");
  s.documents[0].path = "/old.dxf";
  EXPECT_EQ(to_json(saveas_params("2013", s, "/a.dxf")), R"({"path":"/a.dxf"})");
}

// [SECTION] Shortcuts

InputEvent press(Key k, Modifiers m = {}) { return InputEvent::key_event(k, true, m); }

TEST(Shortcuts, Matching) {
  // Returns a copy of the first row for the command. The command must be in the table, since the
  // search result is dereferenced directly. Where a command has several rows, the first one is
  // tested, so row order matters to the cases below.
  const auto row = [](std::string_view command) {
    const auto table = shortcut_table();
    return *std::find_if(table.begin(), table.end(), [&](const Shortcut& s) { return s.command == command; });
  };
  // Pins the table size; a shortcut added or removed has to be counted here.
  EXPECT_EQ(shortcut_table().size(), 29u);
  struct Case {
    std::string_view command;
    InputEvent event;
    bool want;
  };
  const Case cases[] = {
      {"osnap", press(Key::F3), true},
      {"osnap", press(Key::F3, {.shift = true}), true},  // extra Shift allowed
      {"osnap", press(Key::F3, {.alt = true}), true},
      {"osnap", press(Key::F3, {.ctrl = true}), false},  // the command modifier is not
      {"osnap", InputEvent::key_event(Key::F3, false), false},
      {"u", press(Key::Z, {.ctrl = true}), true},
      {"u", press(Key::Z), false},
      {"redo", press(Key::Z, {.ctrl = true, .shift = true}), true},
      {"ui.toggle.cmdline", press(Key::Num9, {.ctrl = true}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(row(c.command), c.event), c.want) << c.command;
}

TEST(Shortcuts, EachCommandRunsOncePerFrame) {
  CadApp app = make_app();
  // Two presses of Ctrl+Z and one of Ctrl+Shift+Z: "u" once, "redo" once
  // (the Shift row takes its press first).
  app.frame_events = {press(Key::Z, {.ctrl = true}), press(Key::Z, {.ctrl = true}),
                      press(Key::Z, {.ctrl = true, .shift = true}), press(Key::Y, {.ctrl = true})};
  // Ctrl+Y is consumed along with the other presses, yet only one REDO line may appear.
  shortcuts(app, /*text_field_focused=*/false);
  EXPECT_EQ(count_lines(app.session, "Command: U"), 1u);
  EXPECT_EQ(count_lines(app.session, "Command: REDO"), 1u);
  EXPECT_TRUE(app.frame_events.empty());  // consumed
}

// Copy comes through the clipboard bridge; the table takes the same press
// without running it again.
TEST(Shortcuts, CopyRunsOnce) {
  CadApp app = make_app();
  // Lowers each line before searching, so the word must be given in lower case. It counts lines
  // and not occurrences within a line.
  const auto mentions = [&](std::string_view word) {
    return std::count_if(app.session.history.begin(), app.session.history.end(), [&](const std::string& line) {
      return ascii_lowercase(line).find(word) != std::string::npos;
    });
  };
  app.frame_events = {press(Key::C, {.ctrl = true})};
  shortcuts(app, false);
  EXPECT_EQ(mentions("copyclip"), 1);
  EXPECT_TRUE(app.frame_events.empty());
  // The history still holds the first copy, so a copyclip count of 1 means that the extra Shift
  // did not run the plain copy again.
  app.frame_events = {press(Key::C, {.ctrl = true, .shift = true})};
  shortcuts(app, false);
  EXPECT_EQ(mentions("copybase"), 1);
  EXPECT_EQ(mentions("copyclip"), 1);
}

TEST(Shortcuts, InterfaceCommandsByKey) {
  CadApp app = make_app();
  // Text waiting in the command line shows which shortcuts leave it alone and which clear it.
  app.command_line.input = "12,3";
  app.frame_events = {press(Key::Num9, {.ctrl = true}), press(Key::F2, {.shift = true}), press(Key::F4),
                      press(Key::Num8, {.ctrl = true})};
  shortcuts(app, false);
  EXPECT_FALSE(app.ui_state.show_command_line);
  EXPECT_TRUE(app.command_line.history_expanded);
  EXPECT_EQ(app.input_text(), "12,3");  // scripted: the typed text stays
  EXPECT_EQ(app.frame_events.size(), 2u);  // F4 and Ctrl+8 are not bound
  // Ctrl+S on a never-saved drawing becomes Save As (a dialog opens).
  app.frame_events = {press(Key::S, {.ctrl = true})};
  shortcuts(app, false);
  // Unlike the toggles above, saving clears the typed text.
  EXPECT_EQ(app.input_text(), "");
  // Ctrl is no harmless extra, so this press does not match F2. The history is still expanded from
  // before; a match would have folded it.
  app.frame_events = {press(Key::F2, {.ctrl = true})};
  shortcuts(app, false);
  EXPECT_TRUE(app.command_line.history_expanded);
}

TEST(Shortcuts, NothingWhileTypingOrClosing) {
  CadApp app = make_app();
  app.frame_events = {press(Key::Num9, {.ctrl = true})};
  shortcuts(app, /*text_field_focused=*/true);
  EXPECT_TRUE(app.ui_state.show_command_line);
  EXPECT_EQ(app.frame_events.size(), 1u);  // left for the text field
  // A default close flow is enough to block shortcuts. The Ctrl+9 press is still in frame_events
  // from the first call, so this call would run it if closing did not prevent that.
  app.close_flow = CloseFlow{};
  shortcuts(app, false);
  EXPECT_TRUE(app.ui_state.show_command_line);
}

// Sends the keys in through the input layer and full frames instead of filling frame_events by
// hand, so the route from the window to the shortcut table is covered too.
TEST(Shortcuts, ThroughTheFrame) {
  HeadlessApp h;
  h.frames(2);
  h.layer.push(InputEvent::key_event(Key::F2, true));
  h.layer.push(InputEvent::key_event(Key::F2, false));
  h.frames(3);
  EXPECT_TRUE(h.app.command_line.history_expanded);
  // Ctrl is sent as an event of its own and also with each key event. The empty set at the end
  // lets it go, so it does not stay held in later frames.
  h.layer.push(InputEvent::modifiers({.ctrl = true}));
  h.layer.push(InputEvent::key_event(Key::Num9, true, {.ctrl = true}));
  h.layer.push(InputEvent::key_event(Key::Num9, false, {.ctrl = true}));
  h.layer.push(InputEvent::modifiers({}));
  h.frames(4);
  EXPECT_FALSE(h.app.ui_state.show_command_line);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
