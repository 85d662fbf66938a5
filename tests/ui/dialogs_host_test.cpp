// The dialog host and its three pickers, the About box, run through the
// application's headless frame and pressed like a user would.
#include "ui/dialogs/host.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/registry.hpp"
#include "headless_app.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/pickers.hpp"
#include "ui/managers/managers.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Wraps the headless application so that a test can open a dialog, press its widgets by label and
// role, and read the result from the widget list, the UI state or the session. A dialog is
// requested by name, either by writing ui_state.dialog or by running a command, and appears in the
// list once frames have run. Filters and editor text live in temp_store, apart from the dialog's
// name, so they can outlast a closed window. Tests that need a clean start build a new fixture per
// case.
struct Dialogs {
  HeadlessApp h;
  std::vector<std::string> opened_links;

  Dialogs() {
    // The callback holds a pointer to this fixture, so a Dialogs must stay where it was built.
    // Links are recorded here instead of reaching a browser.
    h.app.link_opener = [this](std::string_view url) { opened_links.emplace_back(url); };
    h.frames(2);
  }
  // Returns a copy of the first match, which stays readable after later frames, but its position
  // is the one from the moment of the lookup.
  std::optional<control::Widget> find(std::string_view label, std::string_view role) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    const float x = std::round(w.x + w.width / 2);
    const float y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  // True means the widget was found and clicked, not that the click had an effect; callers check
  // that themselves.
  bool press(std::string_view label, std::string_view role) {
    const std::optional<control::Widget> w = find(label, role);
    if (!w) return false;
    click(*w);
    return true;
  }
  // Writes the name directly, with no command involved, so names that no command would set can be
  // tried as well.
  void open(std::string_view name) {
    h.app.ui_state.dialog = std::string(name);
    h.frames(2);
  }
  // A failed ASSERT here leaves only this helper, not the calling test.
  void add_block(const std::string& name) {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    doc::Block b;
    // The entry below is keyed by the parameter, not by b.name: the right side of the assignment
    // is evaluated first and has already moved b away.
    b.name = name;
    (*d)->blocks.mut()[name] = std::make_shared<const doc::Block>(std::move(b));
  }
};

TEST(DialogHost, NamesAreMatchedInFull) {
  struct Case {
    const char* name;
    dialogs::HostKind kind;
  };
  // Matching respects case, and "options" may carry a suffix after a colon, even an empty one.
  // Manager is the fallback, so getting it does not mean that the name is known: "Units" and
  // "option" land there too.
  const Case cases[] = {
      {"units", dialogs::HostKind::Units},
      {"Units", dialogs::HostKind::Manager},
      {"options", dialogs::HostKind::Options},
      {"options:display", dialogs::HostKind::Options},
      {"options:", dialogs::HostKind::Options},
      {"option", dialogs::HostKind::Manager},
      {"commands", dialogs::HostKind::Commands},
      {"about", dialogs::HostKind::About},
      {"stylesmanager", dialogs::HostKind::PlotStyles},
      {"plot", dialogs::HostKind::Manager},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogs::host_kind(c.name), c.kind) << c.name;
}

TEST(DialogHost, UnknownNamesCloseOnTheFrameTheyAreSeen) {
  for (const char* name : {"Units", "option", "no-such-dialog", ""}) {
    Dialogs d;
    // The empty string is still a set name, different from no dialog at all, and has to be cleared
    // in the same single frame.
    d.h.app.ui_state.dialog = std::string(name);
    d.h.frames(1);
    EXPECT_FALSE(d.h.app.ui_state.dialog) << name;
  }
}

TEST(DialogHost, EachDialogOpensFromItsCommandAndClosesByButtonAndByRequest) {
  struct Case {
    const char* command;
    const char* title;
  };
  const Case cases[] = {
      {"ui.dialog.commands", "Command Reference"},
      {"ui.dialog.blocks", "Blocks"},
      {"ui.dialog.language", "Interface Language"},
      {"ui.dialog.about", "About Kavrel"},
  };
  for (const Case& c : cases) {
    Dialogs d;
    ASSERT_TRUE(d.h.app.run(c.command, nullptr)) << c.command;
    d.h.frames(2);
    std::optional<control::Widget> window = d.find(c.title, "window");
    ASSERT_TRUE(window) << c.title;
    // The title bar's close button sits at its right end.
    control::Widget close = *window;
    // The button is taken as a square of the bar's height: a bar at x 100, 400 wide and 20 high
    // gives x 480 and width 20, so the click lands at x 490.
    close.x = window->x + window->width - window->height;
    close.width = window->height;
    d.click(close);
    EXPECT_FALSE(d.h.app.ui_state.dialog) << c.title;
    EXPECT_FALSE(d.find(c.title, "window")) << c.title;

    // Opening again in the same application also shows that the close button left the dialog
    // usable.
    ASSERT_TRUE(d.h.app.run(c.command, nullptr));
    d.h.frames(2);
    ASSERT_TRUE(d.find(c.title, "window"));
    ASSERT_TRUE(d.h.app.run("ui.dialog.close", nullptr));
    d.h.frames(2);
    EXPECT_FALSE(d.find(c.title, "window")) << c.title;
  }
}

TEST(DialogHost, CommandReferenceListsTheUsersCommandsNotTheScriptingForms) {
  Dialogs d;
  // Filtered so the rows asked about are all on screen.
  for (const auto& [filter, shown, hidden] : {std::tuple{"document", "", "DOCUMENT.SWITCH"},
                                              std::tuple{"document", "", "DOCUMENT.BYTES"},
                                              std::tuple{"compare", "COMPARE", "COMPARE.NEXT"},
                                              std::tuple{"view", "VIEW", "VIEW.SET"},
                                              std::tuple{"zoom", "ZOOM", "ZOOM.EXTENTS"},
                                              std::tuple{"layer", "LAYER", "LAYER.NEW"}}) {
    // Stored before the dialog is drawn, so the frames run by open() already show the narrowed
    // list.
    d.h.app.temp_store.set(std::string(dialogs::kCommandFilterKey), std::string(filter));
    d.open("commands");
    // An empty name marks a filter with no row to expect, as for "document"; only the hidden form
    // is checked then.
    if (!std::string_view(shown).empty()) {
      EXPECT_TRUE(d.find(shown, "link")) << shown;
    }
    EXPECT_FALSE(d.find(hidden, "link")) << hidden;
  }
}

// File > New from Template lists what a new drawing can start from; the
// template file is asked for under its own title.
TEST(DialogHost, NewFromTemplateListsTheTemplates) {
  Dialogs d;
  // Compared as a difference, so the test does not depend on how many drawings the application
  // starts with.
  const std::size_t before = d.h.app.session.documents.size();
  ASSERT_TRUE(d.h.app.run("ui.newtemplate", nullptr));
  d.h.frames(6);
  ASSERT_TRUE(d.find("New from Template", "window"));
  EXPECT_TRUE(d.find("Imperial defaults (inches)", "selectable"));
  ASSERT_TRUE(d.press("Metric defaults (millimetres)", "selectable"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
  ASSERT_EQ(d.h.app.session.documents.size(), before + 1);
  const doc::HVal* measurement = d.h.app.session.drawing()->header->get("MEASUREMENT");
  ASSERT_NE(measurement, nullptr);
  EXPECT_EQ(measurement->as_i64(), std::optional<std::int64_t>(1)) << "a metric drawing";

  // Choosing a template closed the picker, so it has to be requested again for the second choice.
  ASSERT_TRUE(d.h.app.run("ui.newtemplate", nullptr));
  d.h.frames(6);
  ASSERT_TRUE(d.press("A template file (DWT or DXF)...", "selectable"));
  d.h.frames(2);
  EXPECT_TRUE(d.find("Select Template", "window")) << "the file dialog says what it asks for";
  EXPECT_FALSE(d.find("Open Drawing", "window"));
}

TEST(DialogHost, AnotherNameReplacesTheOpenDialog) {
  Dialogs d;
  d.open("about");
  ASSERT_TRUE(d.find("About Kavrel", "window"));
  // The state has room for one dialog name, so this request overwrites "about" instead of opening
  // a second window beside it.
  ASSERT_TRUE(d.h.app.run("ui.dialog.commands", nullptr));
  d.h.frames(2);
  EXPECT_FALSE(d.find("About Kavrel", "window"));
  EXPECT_TRUE(d.find("Command Reference", "window"));
}

TEST(DialogHost, SavedDialogReopensAtTheNextStart) {
  Dialogs first;
  first.open("commands");
  const JsonValue saved = ui_state_json(first.h.app.ui_state);
  // A second application shares nothing with the first but the saved JSON, so the name can only
  // have come through it.
  Dialogs next;
  auto restored = read_ui_state(saved, UiState::defaults());
  ASSERT_TRUE(restored);
  next.h.app.ui_state = *restored;
  next.h.frames(2);
  EXPECT_TRUE(next.find("Command Reference", "window"));
}

TEST(DialogHost, ManagerNamesRouteToTheFrame) {
  Dialogs d;
  const std::pair<const char*, const char*> cases[] = {
      {"lt", "Linetype Manager"},   {"style", "Text Style"},         {"ts", "Table Style"},
      {"mls", "Multileader Style"}, {"plot", "Plot"},                {"print", "Plot"},
      {"battman", "Block Attribute Manager"}, {"ddptype", "Point Style"}, {"pagesetup", "Page Setup Manager"},
      {"csettings", "Constraint Settings"},
  };
  // One application runs the whole list without closing anything, so from the second row on each
  // manager opens in place of the previous one. Several names are aliases, which is why the titles
  // are compared rather than the names.
  for (const auto& [name, title] : cases) {
    ASSERT_TRUE(d.h.app.run(name, nullptr)) << name;
    d.h.frames(2);
    EXPECT_TRUE(d.find(title, "window")) << name;
    EXPECT_TRUE(d.h.app.ui_state.dialog) << name;
  }
}

TEST(DialogHost, ManagersWithoutADrawingSayOpenADrawingFirst) {
  Dialogs d;
  // With no drawing left, the managers must still open under their usual titles instead of failing
  // on the absent document.
  d.h.app.session.documents.clear();
  for (const char* kind : {"plot", "linetype", "csettings"}) {
    d.open(kind);
    // The title is dereferenced unchecked, so a kind added to this list must be one that
    // kind_title knows.
    EXPECT_TRUE(d.find(*managers::kind_title(kind), "window")) << kind;
  }
  // The notice is plain text: the window holds nothing else to press.
  EXPECT_FALSE(d.find("OK", "button"));
}

TEST(CommandReference, FilterMatchesIdLabelOrTranslatedLabel) {
  engine::CommandSpec line;
  line.id = "line";
  line.label = "Line";
  engine::CommandSpec blocks;
  blocks.id = "ui.blocks";
  blocks.label = "Blocks";
  struct Case {
    const char* language;
    const char* filter;
    bool line;
    bool blocks;
  };
  // An empty filter passes both commands, and "lOcK" finds Blocks inside its label whatever the
  // case. "BLÖCKE" passes under "de" but not under "en", so only the current language's
  // translation counts.
  const Case cases[] = {
      {"en", "", true, true},         {"en", "LINE", true, false}, {"en", "lOcK", false, true},
      {"de", "BLÖCKE", false, true},  {"en", "BLÖCKE", false, false}, {"en", "zz", false, false},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the language of one row does not leak into the next.
    i18n::LanguageScope scope(c.language);
    EXPECT_EQ(dialogs::command_passes(line, c.filter), c.line) << c.language << " " << c.filter;
    EXPECT_EQ(dialogs::command_passes(blocks, c.filter), c.blocks) << c.language << " " << c.filter;
  }
}

TEST(CommandReference, ChoosingACommandClosesTheDialogAndStartsIt) {
  Dialogs d;
  d.open("commands");
  ASSERT_TRUE(d.find("Command Reference", "window"));
  // The filter survives closing and reopening; it narrows the list.
  d.h.app.temp_store.set(std::string(dialogs::kCommandFilterKey), std::string("LINE"));
  d.h.frames(2);
  ASSERT_TRUE(d.find("LINE", "link"));
  // CIRCLE being gone shows that the filter reached the list that was already open.
  EXPECT_FALSE(d.find("CIRCLE", "link"));
  ASSERT_TRUE(d.press("LINE", "link"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
  ASSERT_TRUE(d.h.app.session.running);
  EXPECT_EQ(d.h.app.session.running->id, "line");
  d.open("commands");
  EXPECT_EQ(d.h.app.temp_store.get<std::string>(dialogs::kCommandFilterKey), "LINE");
}

TEST(Blocks, OnlyNamedBlocksAreListedInByteOrder) {
  Dialogs d;
  for (const char* name : {"b", "*U1", "A", "%s##x"}) d.add_block(name);
  const std::vector<std::string> names = dialogs::block_names(*d.h.app.session.drawing());
  // Byte order puts "%" (0x25) before "A" (0x41) and "A" before "b" (0x62). "*U1" is left out
  // because of its leading asterisk.
  EXPECT_EQ(names, (std::vector<std::string>{"%s##x", "A", "b"}));
}

TEST(Blocks, AnonymousOnlyDrawingSaysNoBlocks) {
  Dialogs d;
  // The drawing does hold a block, so the message must depend on the names left after filtering,
  // not on the block table being empty.
  d.add_block("*U7");
  d.open("blocks");
  EXPECT_TRUE(d.find("No blocks defined in this drawing.", "label"));
}

TEST(Blocks, NameFromTheDrawingShowsLiterallyAndFeedsInsert) {
  Dialogs d;
  // The name holds a printf directive and ImGui's "##" label separator, so it would be garbled if
  // passed on as a format or as a plain label.
  d.add_block("%s##x");
  d.open("blocks");
  ASSERT_TRUE(d.find("%s##x", "button"));  // shown whole, not cut at "##"
  ASSERT_TRUE(d.press("%s##x", "button"));
  ASSERT_TRUE(d.h.app.session.running);
  EXPECT_EQ(d.h.app.session.running->id, "insert");
  // The block name answered the first prompt.
  const std::optional<engine::Prompt> prompt = d.h.app.session.current_prompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text.find("block name"), std::string::npos) << prompt->text;
  EXPECT_EQ(d.h.app.ui_state.dialog, "blocks");  // stays open
}

TEST(InterfaceLanguage, ChoosingDeutschSwitchesTheCatalogs) {
  Dialogs d;
  d.open("language");
  ASSERT_TRUE(d.find("Interface Language", "window"));
  // The combo is listed under its current choice, so its label changes from this one to "Deutsch"
  // once the language is picked.
  ASSERT_TRUE(d.find("Auto (system language)", "combo"));
  ASSERT_TRUE(d.press("Auto (system language)", "combo"));
  // The entry can be pressed only while the combo's list is open, which the press before it takes
  // care of.
  ASSERT_TRUE(d.press("Deutsch", "selectable"));
  EXPECT_EQ(d.h.app.ui_state.interface_language.code, "de");
  // The language code changes with the click, but the translated texts need new frames to be
  // drawn.
  d.h.frames(2);
  EXPECT_TRUE(d.find("Deutsch", "combo"));
  EXPECT_TRUE(d.find("Oberflächensprache", "window"));
}

TEST(About, ShowsVersionLicenceAndLibrariesAndKeepsItsTab) {
  Dialogs d;
  // Set before the box opens and long enough to show that the build id appears in full, not
  // shortened.
  const std::string build(40, 'a');
  d.h.app.build_id = build;
  d.open("about");
  // The version as "kavrel --version" prints it after the name.
  EXPECT_TRUE(d.find(std::string("Version ") + dialogs::program_version() + " (" + build + ")", "label"));
  EXPECT_TRUE(d.find("Licence: none has been stated for Kavrel itself.", "label"));
  // The libraries the program is built with, each with its licence, and no
  // link to a site that does not exist.
  for (const char* line : {"Dear ImGui 1.86: MIT", "SDL 2: zlib", "FreeType: FreeType License (FTL)",
                           "HarfBuzz: MIT (Old MIT)", "Cairo: LGPL-2.1 or MPL-1.1", "zlib: zlib"}) {
    EXPECT_TRUE(d.find(line, "label")) << line;
  }
  EXPECT_FALSE(d.find("kavrel.org", "link"));
  EXPECT_FALSE(d.find("Contact us", "link"));
  EXPECT_TRUE(d.opened_links.empty());
  // The chosen tab has to outlive the window: it is pressed, the box is closed by request and
  // reopened, and Models must still be selected.
  ASSERT_TRUE(d.press("Models", "tab"));
  ASSERT_TRUE(d.h.app.run("ui.dialog.close", nullptr));
  d.h.frames(2);
  d.open("about");
  const std::optional<control::Widget> models = d.find("Models", "tab");
  ASSERT_TRUE(models);
  EXPECT_EQ(models->selected, true);
}

TEST(About, EmptyCreditsShowCountsAndNoDataInBothArrangements) {
  Dialogs d;
  d.open("about");
  ASSERT_TRUE(d.press("Contributors", "tab"));
  for (const char* arrangement : {"Table", "Grab bag"}) {
    // Both arrangements are pressed in the same open box, so the second pass also covers switching
    // over from the table.
    ASSERT_TRUE(d.press(arrangement, "selectable")) << arrangement;
    EXPECT_TRUE(d.find("0 contributors · 0 commits", "label")) << arrangement;
    EXPECT_TRUE(d.find("No contributor data was built into this copy.", "label")) << arrangement;
  }
}

TEST(About, TitleFollowsTheLanguageWithoutMovingTheWindow) {
  Dialogs d;
  d.open("about");
  const std::optional<control::Widget> before = d.find("About Kavrel", "window");
  ASSERT_TRUE(before);
  d.h.app.ui_state.interface_language.code = "de";
  d.h.frames(2);
  const std::optional<control::Widget> after = d.find("Über Kavrel", "window");
  ASSERT_TRUE(after);
  // ImGui normally derives a window's id from its title and keeps the position by that id. Equal
  // ids across the two languages show that the id does not depend on the translated text, which is
  // what holds the window in place.
  EXPECT_EQ(after->id, before->id);
  EXPECT_EQ(after->x, before->x);
  EXPECT_EQ(after->y, before->y);
}

TEST(DialogHost, TextEditorBufferIsDroppedWhileMtextDoesNotAskForText) {
  Dialogs d;
  // No command is running, so nothing asks for text and the leftover must be gone after a single
  // frame, not wait for a later edit.
  d.h.app.temp_store.set(std::string(dialogs::kTextEditorBuffer), std::string("typed"));
  d.h.frames(1);
  EXPECT_FALSE(d.h.app.temp_store.contains(dialogs::kTextEditorBuffer));
  EXPECT_FALSE(dialogs::text_editor_wanted(d.h.app.session));
}

TEST(Elements, DetailControlsOnlyWithAll) {
  Dialogs d;
  // Only the dialog's own field: the palettes' fields are hidden with them.
  d.h.app.ui_state.show_palettes = false;
  d.open("commands");
  // The dialog is open, yet a plain query returns no window: title bars count as details and are
  // listed only when "all" is set.
  const JsonValue plain = control::elements(JsonObject{{"role", "window"}});
  EXPECT_TRUE(plain.if_array()->empty());
  const JsonValue all = control::elements(JsonObject{{"all", true}, {"role", "window"}});
  // Asserted, because the next line reads element 0.
  ASSERT_EQ(all.if_array()->size(), 1u);
  EXPECT_EQ(*(*all.if_array())[0].find("label"), JsonValue("Command Reference"));
  const JsonValue fields = control::elements(JsonObject{{"all", true}, {"role", "field"}});
  EXPECT_EQ(fields.if_array()->size(), 1u);
}

TEST(CommandReference, ListsTheUsersNamesNeverTheDottedScriptingForms) {
  Dialogs d;
  d.open("commands");
  ASSERT_TRUE(d.find("Command Reference", "window"));
  // Labels are copied out, so the checks below do not depend on the live list, which later frames
  // change.
  std::vector<std::string> links;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "link") links.push_back(w.label);
  }
  // An empty list would let the loop below succeed without checking a single name.
  ASSERT_GT(links.size(), 100u);
  for (const std::string& name : links) EXPECT_EQ(name.find('.'), std::string::npos) << name;
  const auto listed = [&](std::string_view name) { return std::ranges::find(links, name) != links.end(); };
  EXPECT_TRUE(listed("LINE"));
  EXPECT_TRUE(listed("ZOOM"));
  // A scripting form with a name of the user's own is listed under it.
  EXPECT_TRUE(listed("CLAYER"));
  EXPECT_FALSE(listed("ZOOM.EXTENTS"));
  EXPECT_FALSE(listed("LAYERSTATE.SAVE"));
  // Chosen under its alias, it starts its own row.
  d.h.app.temp_store.set(std::string(dialogs::kCommandFilterKey), std::string("Make Current"));
  d.h.frames(2);
  // The filter text does not occur in "CLAYER", so the row was found by its label while its link
  // shows the alias. The id that starts is still the dotted one.
  ASSERT_TRUE(d.press("CLAYER", "link"));
  ASSERT_TRUE(d.h.app.session.running);
  EXPECT_EQ(d.h.app.session.running->id, "layer.current");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
