// Open and Save As without a file, by every route a user takes (menu entry,
// toolbar button, shortcut name, typed command or alias, a request without
// parameters), reach the one file dialog; with a path they stay the engine's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Records what was asked of it and stays open until answered.
struct RecordingDialog final : FileDialog {
  // Keeps references to the caller's variables, because the application owns the dialog afterwards
  // while the test still has to read what was recorded.
  RecordingDialog(std::vector<DialogRequest::Kind>& asked, std::string& suggested)
      : asked(asked), suggested(suggested) {}
  bool start(const DialogRequest& request) override {
    // Nothing here sets open back to false, so one instance accepts a single request; later ones
    // are refused and leave no record.
    if (open) return false;
    asked.push_back(request.kind);
    suggested = request.suggested_name;
    open = true;
    return true;
  }
  bool is_open() const override { return open; }
  // Never yields an answer, so no path comes back to the application and the tests stop at the
  // question.
  std::optional<std::optional<std::string>> poll() override { return std::nullopt; }
  std::vector<DialogRequest::Kind>& asked;
  std::string& suggested;
  bool open = false;
};

// Member order matters: h is destroyed first, so the dialog inside it never outlives the strings
// and vectors it refers to. Copying or moving a Recorded would leave those references on the old
// object.
struct Recorded {
  std::vector<DialogRequest::Kind> asked;
  std::string suggested;
  std::unique_ptr<HeadlessApp> h;
  Recorded() {
    // Keeps the harness's open and save request builders and swaps only the dialog, so the
    // recorded kind and name are those the application put together.
    FileDialogProviders p = HeadlessApp::providers();
    p.dialog = std::make_unique<RecordingDialog>(asked, suggested);
    h = std::make_unique<HeadlessApp>(engine::Session(), std::move(p));
    h->frames(1);
  }
};

// The command of the File menu's entry with this label.
std::string file_menu_command(const engine::Session& session, std::string_view label) {
  for (const auto& [title, entries] : menus::tree(session)) {
    if (title != "File") continue;
    for (const menus::MenuEntry& e : entries) {
      // The whole label must match, so "Save" does not find "Save As...". An unknown label ends in
      // an empty string, which callers have to check for.
      if (e.is_item() && e.label == label) return std::string(e.command);
    }
  }
  return {};
}

// Looks for wording that belongs to a call lacking its parameters; a user who merely picked a menu
// entry should not see it.
bool raw_error_in(const std::vector<std::string>& history) {
  for (const std::string& line : history) {
    if (line.find("invalid parameters") != std::string::npos || line.find("is required") != std::string::npos ||
        line.find("use saveas") != std::string::npos) {
      return true;
    }
  }
  return false;
}

using Kind = DialogRequest::Kind;
// Which entry point a case goes through: app.start, app.cmdline or app.run.
enum class Route : std::uint8_t { Start, Typed, Run };

TEST(FileRoutes, EveryRouteWithoutAFileReachesTheFileDialog) {
  struct Case {
    const char* what;
    Route route;
    std::string name;  // a command for Start and Run, a line for Typed
    Kind kind;
  };
  // The menu names need a live session to look them up. They are copied into strings, so the cases
  // outlast the application used for the lookup.
  std::vector<Case> cases;
  {
    Recorded r;
    cases.push_back({"File > Open...", Route::Start, file_menu_command(r.h->app.session, "Open..."), Kind::Open});
    cases.push_back({"File > Save As...", Route::Start, file_menu_command(r.h->app.session, "Save As..."), Kind::Save});
    cases.push_back({"File > Save", Route::Start, file_menu_command(r.h->app.session, "Save"), Kind::Save});
  }
  const std::vector<Case> more = {
      {"toolbar Open", Route::Start, "open", Kind::Open},
      {"toolbar Save", Route::Start, "qsave", Kind::Save},
      {"Ctrl+O", Route::Start, "ui.open", Kind::Open},
      {"Ctrl+Shift+S", Route::Start, "ui.saveas", Kind::Save},
      {"typed OPEN", Route::Typed, "OPEN", Kind::Open},
      {"typed SAVEAS", Route::Typed, "SAVEAS", Kind::Save},
      {"typed SAVE", Route::Typed, "SAVE", Kind::Save},
      {"typed QSAVE", Route::Typed, "qsave", Kind::Save},
      {"request open", Route::Run, "open", Kind::Open},
      {"request saveas", Route::Run, "saveas", Kind::Save},
      {"request save", Route::Run, "save", Kind::Save},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const Case& c : cases) {
    // Empty means that the File menu has no entry with that label.
    ASSERT_FALSE(c.name.empty()) << c.what;
    // A fresh application for each case: the dialog of the previous one is still open and would
    // refuse the next request.
    Recorded r;
    CadApp& app = r.h->app;
    if (c.route == Route::Start) app.start(c.name);
    if (c.route == Route::Typed) {
      // An empty result means the command line has no message to give back; the scripted test
      // below shows the opposite case.
      EXPECT_EQ(app.cmdline(c.name), std::nullopt) << c.what;
    }
    if (c.route == Route::Run) {
      EXPECT_TRUE(app.run(c.name, nullptr)) << c.what;
    }
    // With a frame run before the check, a route passes whether it asks at once or during the next
    // frame.
    r.h->frames(1);
    EXPECT_EQ(r.asked, std::vector<Kind>{c.kind}) << c.what;
    // The streamed message is evaluated only on failure, when raw_error_in has found a line, so
    // back() has an element to return.
    EXPECT_FALSE(raw_error_in(app.session.history)) << c.what << ": " << app.session.history.back();
  }
}

// A command started from the command line or a menu is echoed under the
// name the user knows, once, before anything it says; the interface's own
// requests are not echoed.
TEST(FileRoutes, StartedCommandsEchoTheirName) {
  struct Case {
    const char* what;
    Route route;
    std::string name;
    const char* echo;  // "" for none
  };
  std::vector<Case> cases;
  {
    Recorded r;
    cases.push_back({"File > Open...", Route::Start, file_menu_command(r.h->app.session, "Open..."), "Command: OPEN"});
    cases.push_back(
        {"File > Save As...", Route::Start, file_menu_command(r.h->app.session, "Save As..."), "Command: SAVEAS"});
  }
  const std::vector<Case> more = {
      {"typed OPEN", Route::Typed, "OPEN", "Command: OPEN"},
      {"typed open", Route::Typed, "open", "Command: OPEN"},
      {"typed SAVEAS", Route::Typed, "SAVEAS", "Command: SAVEAS"},
      {"typed SAVE", Route::Typed, "SAVE", "Command: QSAVE"},
      {"typed UNITS", Route::Typed, "UNITS", "Command: UNITS"},
      {"typed DIMSTYLE", Route::Typed, "DIMSTYLE", "Command: DIMSTYLE"},
      {"Dimension > Dimension Style...", Route::Start, "dimstyle.dimension", "Command: DIMSTYLE"},
      {"typed LINE", Route::Typed, "LINE", "Command: LINE"},
      {"Ctrl+O", Route::Start, "ui.open", ""},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const Case& c : cases) {
    Recorded r;
    CadApp& app = r.h->app;
    // Setting up the application may already have written history, so only lines from this index
    // on count as the command's own.
    const std::size_t before = app.session.history.size();
    if (c.route == Route::Start) app.start(c.name);
    if (c.route == Route::Typed) (void)app.cmdline(c.name);
    r.h->frames(1);
    std::vector<std::string> echoed;
    std::string said;
    for (std::size_t i = before; i < app.session.history.size(); ++i) {
      const std::string& line = app.session.history[i];
      said += line + "\n";
      // Lines with the prefix are collected separately, so a second echo shows up as an extra
      // element even when the first is right.
      if (line.starts_with("Command: ")) echoed.push_back(line);
    }
    if (*c.echo == '\0') {
      EXPECT_TRUE(echoed.empty()) << c.what << ":\n" << said;
      continue;
    }
    // The echo is the command's resolved name, not the typed text: SAVE gives "Command: QSAVE",
    // and dimstyle.dimension gives "Command: DIMSTYLE".
    EXPECT_EQ(echoed, std::vector<std::string>{c.echo}) << c.what << ":\n" << said;
    // The echo must also be the first new line, ahead of any prompt or message.
    EXPECT_TRUE(said.starts_with(std::string(c.echo) + "\n")) << c.what << ":\n" << said;
  }
}

TEST(FileRoutes, ExportToPdfAsksForThePdfsPath) {
  Recorded r;
  CadApp& app = r.h->app;
  app.session.documents[app.session.active].title = "plate.dxf";
  app.start(file_menu_command(app.session, "Export to PDF..."));
  // No frame runs after start(), so the request must have reached the dialog within that call.
  EXPECT_EQ(r.asked, std::vector<Kind>{Kind::Save});
  // The suggestion comes from the document's title with its extension replaced: plate.dxf becomes
  // plate.pdf.
  EXPECT_EQ(r.suggested, "plate.pdf");
  EXPECT_FALSE(raw_error_in(app.session.history)) << app.session.history.back();
}

TEST(FileRoutes, ScriptedCallsWithTheirParametersStayTheEngines) {
  // No file formats are installed here: the engine's own answer shows the
  // request reached it, with its parameters.
  Recorded r;
  CadApp& app = r.h->app;
  (void)app.run("saveas", JsonObject{{"path", "/nonexistent/plate.dxf"}});
  (void)app.run("open", JsonObject{{"path", "/nonexistent/plate.dxf"}});
  // Once the document has a path, qsave and save know where to write and have no reason to ask.
  // The directory does not exist, so nothing is written.
  app.session.documents[app.session.active].path = "/nonexistent/plate.dxf";
  (void)app.run("qsave", nullptr);
  const std::optional<std::string> typed = app.cmdline("save");
  // Here the command line does return text, the same as the newest history line; an empty optional
  // would fail the comparison.
  EXPECT_EQ(typed, app.session.history.back());
  EXPECT_TRUE(r.asked.empty());
  // Covers all four calls: neither phrase may appear, since each call had its path from a
  // parameter or from the document.
  for (const std::string& line : app.session.history) {
    EXPECT_EQ(line.find("is required"), std::string::npos) << line;
    EXPECT_EQ(line.find("use saveas"), std::string::npos) << line;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
