// The options request (interface keys, refusals, the report, the engine's
// profile passed through all or nothing) and the Options dialog driven
// headless like a user.
#include "ui/options/options.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/control/widgets.hpp"
#include "ui/options/dialog.hpp"
#include "window_driver.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// A text that does not parse marks the test failed and yields null, so the caller still runs on.
// EXPECT is used because gtest's ASSERT macros return without a value, which does not compile in a
// function that returns one.
JsonValue json(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : JsonValue(nullptr);
}

// Takes the same entry point as a named command. On refusal the error side holds the message, on
// success the value side holds the answer. The arguments come first so that the name can be left
// out.
std::expected<JsonValue, std::string> options_request(CadApp& app, std::string_view args, std::string_view name = "options") {
  return app.run(name, json(args));
}

TEST(OptionsRequest, EachInterfaceKeyIsAppliedAndReported) {
  struct Case {
    const char* args;
    const char* key;
    // Compared as text, which also pins the form of a number: a snapMarkerSize sent as 5 comes
    // back as 5.0, while a historyLines of 12 stays 12.
    const char* reported;  // compact JSON of the report's member
  };
  // The sent and reported texts differ where a value is normalised: " DWG " is trimmed and lowered
  // to "dwg", and "  ff8000 " gains its # and becomes "#ff8000". For historyLines both ends of the
  // range, 0 and 12, are accepted.
  const Case cases[] = {
      {R"({"theme":"Light "})", "theme", R"("light")"},
      {R"({"theme":" SYSTEM"})", "theme", R"("system")"},
      {R"({"interfaceLanguage":"pt-BR"})", "interfaceLanguage", R"("pt-BR")"},
      {R"({"saveFormat":" DWG "})", "saveFormat", R"("dwg")"},
      {R"({"systemCursor":true})", "systemCursor", "true"},
      {R"({"historyLines":12})", "historyLines", "12"},
      {R"({"historyLines":0})", "historyLines", "0"},
      {R"({"snapMarkerSize":7.5})", "snapMarkerSize", "7.5"},
      {R"({"snapMarkerSize":5})", "snapMarkerSize", "5.0"},
      {R"({"modelBackground":"##FF8000"})", "modelBackground", R"("#ff8000")"},
      {R"({"modelBackground":"  ff8000 "})", "modelBackground", R"("#ff8000")"},
      {R"({"paperBackground":"#0a141e"})", "paperBackground", R"("#0a141e")"},
      {R"({"paperBackground":null})", "paperBackground", "null"},
  };
  for (const Case& c : cases) {
    // A fresh application for each case, so no value is left over from the case before.
    HeadlessApp h;
    const auto reply = options_request(h.app, c.args);
    ASSERT_TRUE(reply) << c.args << ": " << reply.error();
    const JsonValue* member = reply->find(c.key);
    // A missing key gives a null pointer, which the next line would dereference, so the test must
    // stop here.
    ASSERT_TRUE(member) << c.args;
    EXPECT_EQ(to_json(*member), c.reported) << c.args;
    // The answer to an accepted request is the report as it stands after the change, not an echo
    // of the arguments.
    EXPECT_EQ(to_json(options::report(h.app)), to_json(*reply)) << c.args;
  }
}

TEST(OptionsRequest, RefusalsNameTheFirstBadKeyAndChangeNothing) {
  // The numeric cases sit just outside the limits: 13 and -1 for historyLines, 4 and 32 for
  // snapMarkerSize. The type counts as well: 3.0 is refused for historyLines although it is whole.
  // Languages must match exactly, so "pt-br" and " de" fail where theme and saveFormat would be
  // trimmed and lowered.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"theme":"blue"})", "theme must be system, light or dark"},
      {R"({"theme":3})", "theme must be text"},
      {R"({"interfaceLanguage":"pt-br"})", "interfaceLanguage must be auto, en, uk, pt-BR, de or es"},
      {R"({"interfaceLanguage":" de"})", "interfaceLanguage must be auto, en, uk, pt-BR, de or es"},
      {R"({"interfaceLanguage":null})", "interfaceLanguage must be text"},
      {R"({"saveFormat":"pdf"})", "saveFormat must be dxf or dwg"},
      {R"({"saveFormat":false})", "saveFormat must be text"},
      {R"({"systemCursor":1})", "systemCursor must be true or false"},
      {R"({"historyLines":13})", "historyLines must be a whole number from 0 to 12"},
      {R"({"historyLines":-1})", "historyLines must be a whole number from 0 to 12"},
      {R"({"historyLines":3.0})", "historyLines must be a whole number from 0 to 12"},
      {R"({"historyLines":"3"})", "historyLines must be a whole number from 0 to 12"},
      {R"({"modelBackground":"#f80"})", R"(modelBackground must be "#rrggbb" or null)"},
      {R"({"paperBackground":"#gg0000"})", R"(paperBackground must be "#rrggbb" or null)"},
      {R"({"paperBackground":16777215})", R"(paperBackground must be "#rrggbb" or null)"},
      {R"({"snapMarkerSize":4})", "snapMarkerSize must be from 5 to 31"},
      {R"({"snapMarkerSize":32})", "snapMarkerSize must be from 5 to 31"},
      {R"({"snapMarkerSize":"11"})", "snapMarkerSize must be from 5 to 31"},
      // Keys are checked in byte order: historyLines before theme.
      {R"({"theme":"blue","historyLines":99})", "historyLines must be a whole number from 0 to 12"},
      {"[1]", "options: expected an object"},
      {R"("dark")", "options: expected an object"},
  };
  for (const auto& [args, message] : cases) {
    HeadlessApp h;
    // A valid profile key beside the refused one must not reach the engine.
    JsonValue request = json(args);
    // if_object gives null for the cases "[1]" and "dark", which are therefore sent unchanged. In
    // byte order PICKBOX comes before the lowercase keys, yet the expected message still names the
    // interface key.
    if (JsonObject* o = request.if_object()) o->set("PICKBOX", 9);
    const JsonValue before = options::report(h.app);
    // The report shows just its own keys. The copy of the whole state also catches a change
    // elsewhere, such as a dialog that was opened.
    const UiState state_before = h.app.ui_state;
    const auto reply = h.app.run("options", request);
    // Must be an ASSERT: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(reply) << args;
    EXPECT_EQ(reply.error(), message) << args;
    EXPECT_EQ(to_json(options::report(h.app)), to_json(before)) << args;
    EXPECT_TRUE(h.app.ui_state == state_before) << args;
  }
}

TEST(OptionsRequest, EngineRefusalLeavesTheInterfaceAlone) {
  // The theme is valid in each case and the other key is at fault: a reset that is not a boolean,
  // a PICKBOX given as text, a name that does not exist. Applying the theme before the rest is
  // accepted would leave a half-done request.
  for (const char* args : {R"({"theme":"light","reset":1})", R"({"theme":"light","PICKBOX":"big"})",
                           R"({"theme":"light","NOSUCHVAR":1})"}) {
    HeadlessApp h;
    const JsonValue before = options::report(h.app);
    const auto reply = options_request(h.app, args);
    ASSERT_FALSE(reply) << args;
    // The wording is not pinned here, just that the refusal gives a reason.
    EXPECT_FALSE(reply.error().empty());
    // Dark is the theme a new application starts with, so a "light" applied too early would show.
    EXPECT_EQ(h.app.ui_state.theme, ThemePref::Dark) << args;
    EXPECT_EQ(to_json(options::report(h.app)), to_json(before)) << args;
  }
}

TEST(OptionsRequest, ResetRestoresDefaultsExceptTheLanguageAndGivenKeysWin) {
  HeadlessApp h;
  // Moves the values away from their defaults first, since a reset of untouched values would prove
  // nothing.
  ASSERT_TRUE(options_request(h.app, R"({"theme":"system","saveFormat":"dwg","historyLines":9,"interfaceLanguage":"de",
    "modelBackground":"#010203","paperBackground":"#040506","snapMarkerSize":20,"PICKBOX":9})"));
  // Confirms that the engine took its key from the mixed request; the PICKBOX check after the
  // reset relies on it.
  ASSERT_EQ(h.app.session.settings.pickbox, 9);
  // "light" is neither the "system" set before nor the default dark, so the result tells the given
  // key apart from both a skipped reset and a reset applied last.
  const auto reply = options_request(h.app, R"({"reset":true,"theme":"light"})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(h.app.ui_state.theme, ThemePref::Light);
  EXPECT_EQ(h.app.ui_state.save_format, SaveFormat::Dxf);
  EXPECT_EQ(h.app.ui_state.history_lines, 3u);
  // The language is the exception: the "de" set above outlives the reset.
  EXPECT_EQ(h.app.ui_state.interface_language.code, "de");
  EXPECT_FALSE(h.app.canvas_settings.model_background);
  EXPECT_FALSE(h.app.canvas_settings.paper_background);
  EXPECT_EQ(h.app.canvas_settings.snap_marker_size, 11.0f);
  // The expected value is read from a default-constructed Settings, so the test follows a changed
  // default.
  EXPECT_EQ(h.app.session.settings.pickbox, engine::Settings{}.pickbox);

  // reset false asks for nothing on the interface side.
  ASSERT_TRUE(options_request(h.app, R"({"historyLines":5})"));
  // 5 differs from the default of 3, so a reset triggered by the mere presence of the key,
  // whatever its value, would be noticed.
  ASSERT_TRUE(options_request(h.app, R"({"reset":false})"));
  EXPECT_EQ(h.app.ui_state.history_lines, 5u);
}

TEST(OptionsRequest, NamesBareArgumentsAndTheReport) {
  for (const char* name : {"options", "op", "preferences"}) {
    HeadlessApp h;
    // Null arguments open the dialog on its Display page and answer null.
    const auto opened = h.app.run(name, nullptr);
    ASSERT_TRUE(opened) << name;
    EXPECT_TRUE(opened->is_null());
    EXPECT_EQ(h.app.ui_state.dialog, "options");
    // Closes the dialog that the null arguments opened before the same name is run with an empty
    // object.
    h.app.ui_state.dialog.reset();
    // An empty object still asks the engine and returns the whole report.
    const auto reply = h.app.run(name, JsonObject{});
    ASSERT_TRUE(reply) << name;
    const JsonObject* o = reply->if_object();
    ASSERT_TRUE(o);
    std::vector<std::string> keys;
    for (const JsonMember& m : *o) keys.push_back(m.key);
    // 27 engine keys and 8 interface keys, 35 together. The ASSERT also protects the step back of
    // eight from the end below.
    ASSERT_EQ(keys.size(), 27u + 8u);
    // Byte order puts uppercase letters before lowercase ones, so the engine's names come first
    // and the eight interface keys form the tail.
    EXPECT_EQ(keys.front(), "APERTURE");
    const std::vector<std::string> tail(keys.end() - 8, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"historyLines", "interfaceLanguage", "modelBackground", "paperBackground",
                                              "saveFormat", "snapMarkerSize", "systemCursor", "theme"}));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
  // "Options" with a capital O is the engine's.
  HeadlessApp h;
  // Command names are told apart by case. The engine refuses the theme key, and the interface must
  // not apply it on the way.
  const auto engine_reply = h.app.run("Options", JsonObject{{"theme", "light"}});
  EXPECT_FALSE(engine_reply);
  EXPECT_EQ(h.app.ui_state.theme, ThemePref::Dark);
}

// Typed on the command line, the bare names open their windows.
TEST(OptionsRequest, TypedNamesOpenTheirWindows) {
  const std::pair<const char*, const char*> cases[] = {
      {"options", "Options"},          {"op", "Options"},       {"preferences", "Options"},
      {"ds", "Drafting Settings"},     {"units", "Drawing Units"}, {"ddptype", "Point Style"},
  };
  for (const auto& [typed, title] : cases) {
    // A new driver for each name, so a window opened by an earlier case cannot satisfy the search.
    WindowDriver d;
    d.h.type_line(typed);
    // The line has to be run and the window drawn before the element list can contain it.
    d.h.frames(3);
    EXPECT_TRUE(d.find(title, "window")) << typed;
  }
}

TEST(OptionsColors, ParseHexAndWrite) {
  struct Case {
    const char* text;
    // No value means that the text must be refused.
    std::optional<theme::Rgba> want;
  };
  // The digits are read in pairs: 0a, 14, 1e give 10, 20, 30, and alpha is set to 255. A pair may
  // be a plus sign and one digit, so "+a+b+c" gives 10, 11, 12, but in "a+0000" the sign stands
  // second and the text is refused. The é takes two bytes in UTF-8, so "#ffé00" has the right
  // length in bytes and must fail on its digits.
  const Case cases[] = {
      {"#0a141e", theme::Rgba{10, 20, 30, 255}},  {"##FF8000", theme::Rgba{255, 128, 0, 255}},
      {" ff8000\t", theme::Rgba{255, 128, 0, 255}}, {"+a+b+c", theme::Rgba{10, 11, 12, 255}},
      {"#f80", std::nullopt},                      {"#ff80001", std::nullopt},
      {"#ff 800", std::nullopt},                   {"#ff800g", std::nullopt},
      {"#ffé00", std::nullopt},                    {"", std::nullopt},
      {"a+0000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(options::parse_hex(c.text), c.want) << c.text;
  EXPECT_EQ(to_json(options::color_json(theme::Rgba{10, 20, 30, 255})), R"("#0a141e")");
  // A missing override is written as null, the same value a request sends to clear a background.
  EXPECT_TRUE(options::color_json(std::nullopt).is_null());
}

// [SECTION] The dialog

TEST(OptionsDialog, PageFromTheNameAndTabsSwitchIt) {
  // The page is the part after the colon and is matched by case. A missing, empty or unknown page
  // falls back to display, as "options:Selection" shows.
  const std::pair<const char*, const char*> pages[] = {
      {"options", "display"},          {"options:selection", "selection"}, {"options:Selection", "display"},
      {"options:", "display"},         {"options:profiles", "profiles"},   {"options:files", "files"},
  };
  for (const auto& [name, page] : pages) EXPECT_EQ(options::dialog::page_of(name), page) << name;

  WindowDriver d;
  d.open("options:selection");
  ASSERT_TRUE(d.find("Options", "window"));
  const std::optional<control::Widget> tab = d.find("Selection", "tab");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->selected, true);
  EXPECT_EQ(d.find("Display", "tab")->selected, false);
  ASSERT_TRUE(d.press("Open and Save", "tab"));
  // The current page is kept in the dialog's name, so pressing a tab rewrites that name. The tab's
  // label and its page differ: "Open and Save" stands for files.
  EXPECT_EQ(d.h.app.ui_state.dialog, "options:files");
  EXPECT_EQ(d.find("Open and Save", "tab")->selected, true);
  EXPECT_TRUE(d.find("DXF", "checkbox"));
}

TEST(OptionsDialog, ControlsSendTheirKeysAndShowTheNewValues) {
  WindowDriver d;
  d.open("options:selection");
  const bool pickadd = d.h.app.session.settings.pickadd;
  // The checks below count presses from this starting value; with PICKADD off at the start their
  // results would be reversed.
  ASSERT_TRUE(pickadd);
  ASSERT_TRUE(d.press("Hold Shift to add to the selection", "checkbox"));
  EXPECT_FALSE(d.h.app.session.settings.pickadd);
  // The box is the inverse of the setting: it is ticked while pickadd is false, because Shift is
  // then needed to add.
  EXPECT_EQ(d.find("Hold Shift to add to the selection", "checkbox")->selected, true);
  ASSERT_TRUE(d.press("Hold Shift to add to the selection", "checkbox"));
  EXPECT_TRUE(d.h.app.session.settings.pickadd);
  ASSERT_TRUE(d.press("Show Quick Properties for selected objects", "checkbox"));
  EXPECT_TRUE(d.h.app.session.settings.qpmode);

  d.open("options:files");
  // Counted after the page is open, so that just the echo of the press can change it.
  const std::size_t echoed = d.h.app.session.history.size();
  // The format already chosen sends nothing (no "saved as" line is echoed).
  ASSERT_TRUE(d.press("DXF", "checkbox"));
  EXPECT_EQ(d.h.app.session.history.size(), echoed);
  ASSERT_TRUE(d.press("DWG", "checkbox"));
  EXPECT_EQ(d.h.app.ui_state.save_format, SaveFormat::Dwg);

  d.open("options");
  ASSERT_TRUE(d.press("Keep the system cursor visible over the drawing area", "checkbox"));
  EXPECT_TRUE(d.h.app.ui_state.system_cursor);
  // Without an override the colour shows the default and "Default" is off.
  ASSERT_TRUE(d.find("#22282f", "button"));
  // The index 0 takes the first of the buttons labelled "Default", which belongs to the model
  // background.
  const std::optional<control::Widget> reset_model = d.find("Default", "button", 0);
  ASSERT_TRUE(reset_model);
  EXPECT_FALSE(reset_model->enabled);
  // Written straight into the settings, not sent as a request, so the frames that follow must pick
  // it up: 1, 2, 3 show as #010203.
  d.h.app.canvas_settings.model_background = theme::Rgba{1, 2, 3, 255};
  d.h.frames(2);
  ASSERT_TRUE(d.find("#010203", "button"));
  ASSERT_TRUE(d.find("Default", "button", 0)->enabled);
  ASSERT_TRUE(d.press("Default", "button", 0));
  // The button removes the override; it does not store the default colour as a new one.
  EXPECT_FALSE(d.h.app.canvas_settings.model_background);

  d.open("options:profiles");
  d.h.app.ui_state.history_lines = 7;
  ASSERT_TRUE(d.press("Reset to Defaults", "button"));
  EXPECT_EQ(d.h.app.ui_state.history_lines, 3u);
  ASSERT_TRUE(d.press("Copy as JSON", "button"));
  // ImGui may return a null pointer for the clipboard, and a std::string must not be built from
  // null.
  const std::string copied = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : "";
  const auto parsed = parse_json(copied);
  ASSERT_TRUE(parsed) << copied;
  // Both sides are written again by to_json, so the indentation of the copied text does not matter
  // here.
  EXPECT_EQ(to_json(*parsed), to_json(options::report(d.h.app)));
  // Checks the layout the line above ignores: the copy is indented by two spaces, with the key on
  // a line of its own.
  EXPECT_NE(copied.find("\n  \"APERTURE\": "), std::string::npos);

  ASSERT_TRUE(d.press("Close", "button"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
}

// The window keeps its identity when the language changes; its texts follow.
TEST(OptionsDialog, TextsFollowTheInterfaceLanguage) {
  WindowDriver d;
  d.open("options:drafting");
  ASSERT_TRUE(d.h.app.run("options", JsonObject{{"interfaceLanguage", "de"}}));
  d.h.frames(6);
  EXPECT_TRUE(d.find("Optionen", "window"));
  // The drafting page is still the selected one under its German label, so the change of language
  // did not send the user back to the first page.
  EXPECT_EQ(d.find("Zeichnen", "tab")->selected, true);
  ASSERT_TRUE(d.press("Zeichnungseinstellungen...", "button"));
  // The dialog's internal name is not translated, unlike its title and its buttons.
  EXPECT_EQ(d.h.app.ui_state.dialog, "dsettings");
  d.h.frames(2);
  EXPECT_TRUE(d.find("Zeichnungseinstellungen", "window"));
  EXPECT_TRUE(d.find("Objektfang ein (F3)", "checkbox"));
}

TEST(OptionsDialog, DraftingSettingsButtonReplacesTheDialog) {
  WindowDriver d;
  d.open("options:drafting");
  ASSERT_TRUE(d.press("Drafting Settings...", "button"));
  // The state holds one dialog name, so opening the second dialog overwrites the first.
  EXPECT_EQ(d.h.app.ui_state.dialog, "dsettings");
}

// A slider sends its key once, when the drag ends: while the pointer moves
// the engine keeps the old value.
TEST(OptionsDialog, SliderDragSendsOnceWhenItEnds) {
  const std::pair<const char*, const char*> sliders[] = {
      {"options", "Crosshair size"},
      {"options:drafting", "Object snap aperture"},
      {"options:selection", "Pickbox size"},
  };
  for (const auto& [page, label] : sliders) {
    WindowDriver d;
    d.open(page);
    // The whole report is kept, so a change to any key sent during the drag would show, not just
    // to the slider's own.
    const JsonValue before = options::report(d.h.app);
    const std::optional<control::Widget> slider = d.find(label, "field");
    ASSERT_TRUE(slider) << label;
    // The button stays held after the move; release() below is a step of its own, which allows a
    // check in between.
    d.drag_by(*slider, 60, 6);
    EXPECT_EQ(to_json(options::report(d.h.app)), to_json(before)) << label << ": sent during the drag";
    d.release();
    const JsonValue after = options::report(d.h.app);
    EXPECT_NE(to_json(after), to_json(before)) << label << ": nothing sent at the end";
  }
}

TEST(OptionsDialog, ChangesSurviveARestart) {
  WindowDriver first;
  // Theme, history lines, marker size, model background and save format are all given values other
  // than their defaults, so a store that is not restored shows up as a difference.
  ASSERT_TRUE(first.h.app.run("options", json(R"({"theme":"light","historyLines":6,"snapMarkerSize":17,
      "modelBackground":"#102030","systemCursor":true,"saveFormat":"dwg","interfaceLanguage":"es","PICKBOX":8,"MAXARRAY":5000})")));
  // What outlives the application comes in three parts: the preferences, the engine profile and
  // the interface state. The second application gets nothing else from the first.
  const std::string prefs = first.h.app.prefs_json();
  const std::string profile = first.h.app.profile_json();
  const JsonValue state = ui_state_json(first.h.app.ui_state);

  WindowDriver next;
  auto restored = read_ui_state(state, UiState::defaults());
  ASSERT_TRUE(restored);
  next.h.app.ui_state = *restored;
  next.h.app.load_profile(profile);
  next.h.app.load_prefs(prefs);
  // One comparison covers interface and engine keys alike, since the report holds both.
  EXPECT_EQ(to_json(options::report(next.h.app)), to_json(options::report(first.h.app)));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
