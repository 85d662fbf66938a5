// Bare export, import, publish and preview requests, and the Plot Preview
// dialog, through the headless frame with recording file dialogs.
#include "ui/exchange/exchange.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "plot_harness.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/managers.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using plot_test::Driver;

// The in-window dialog, with every suggested name and kind asked for kept.
struct Asked {
  std::vector<std::string> names;
  std::vector<std::string> kinds;
};

FileDialogProviders recording(Asked& asked) {
  FileDialogProviders p;
  p.open = [&asked] {
    asked.kinds.emplace_back("open");
    return DialogRequest{DialogRequest::Kind::Open, {{"Drawings", {"dxf"}}}, {}, {}};
  };
  p.save = [&asked](std::string_view name) {
    asked.kinds.emplace_back("save");
    asked.names.emplace_back(name);
    return DialogRequest{DialogRequest::Kind::Save, {{"Drawings", {"dxf"}}}, std::string(name), {}};
  };
  p.dialog = make_in_window_dialog();
  return p;
}

TEST(ExchangeRoute, NamesAndPreviewCounter) {
  const std::pair<const char*, exchange::Action> cases[] = {
      {"preview", exchange::Action::Preview}, {"pre", exchange::Action::Preview},
      {"import", exchange::Action::Import},   {"imp", exchange::Action::Import},
      {"publish", exchange::Action::Publish}, {"export", exchange::Action::Export},
      {"exp", exchange::Action::Export},      {"PRE", exchange::Action::Export},
  };
  for (const auto& [name, action] : cases) EXPECT_EQ(exchange::action_of(name), action) << name;
  HeadlessApp h;
  const std::uint32_t before = exchange::PREVIEW_GEN.load();
  h.app.ui_state.dialog = "plot";
  ASSERT_TRUE(exchange::route(h.app, "pre"));
  ASSERT_TRUE(exchange::route(h.app, "pre"));
  EXPECT_EQ(exchange::PREVIEW_GEN.load(), before + 2);
  EXPECT_EQ(h.app.ui_state.dialog, "preview");
}

TEST(ExchangeRoute, WithoutAFileDialogTheMessageSaysHowToRunIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"export", R"(EXPORT: there is no file dialog here; run it with parameters, e.g. export {"format": "svg"})"},
      {"IMPORT", R"(IMPORT: there is no file dialog here; run it with parameters, e.g. import {"path": "parts.dxf"})"},
      {"publish", "PUBLISH: there is no file dialog here; run it with parameters, e.g. publish {}"},
  };
  for (const auto& [typed, message] : cases) {
    HeadlessApp h(engine::Session(), FileDialogProviders{});
    h.frames(1);
    const std::size_t undo = h.app.session.state()->undo.size();
    h.type_line(typed);
    h.frames(2);
    ASSERT_FALSE(h.app.session.history.empty());
    EXPECT_EQ(h.app.session.history.back(), message) << typed;
    EXPECT_FALSE(h.app.ui_state.dialog);
    EXPECT_EQ(h.app.session.state()->undo.size(), undo);
    const std::string lower = typed == std::string("IMPORT") ? "import" : typed;
    const auto direct = exchange::route(h.app, lower);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), message);
  }
}

// Bare EXPORT and PUBLISH suggest the drawing's stem; IMPORT asks the open
// dialog; a chosen path runs the engine request with it.
TEST(ExchangeRoute, BareRequestsAskForAPathThenRun) {
  const plot_test::Hooks hooks;
  Asked asked;
  HeadlessApp h(engine::Session(), recording(asked));
  h.frames(1);
  const fs::path dir = fs::temp_directory_path() / ("kavrel-exchange-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  h.app.session.documents[0].path = (dir / "bracket.dxf").string();
  ASSERT_TRUE(h.app.run("line", JsonObject{{"points", JsonArray{JsonArray{0, 0}, JsonArray{10, 5}}}}));

  ASSERT_TRUE(h.app.run("export", nullptr));
  EXPECT_FALSE(h.app.run("publish", nullptr));  // one dialog at a time
  EXPECT_EQ(asked.names, (std::vector<std::string>{"bracket.svg"}));
  h.frames(2);
  const fs::path svg = dir / "out.svg";
  h.type_line(svg.string());
  h.frames(3);
  EXPECT_TRUE(fs::exists(svg));

  h.app.start("publish");
  EXPECT_EQ(asked.names.back(), "bracket.pdf");
  h.frames(2);
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);  // cancelled: nothing runs

  h.app.session.documents[0].path = (dir / ".dxf").string();
  h.type_line("EXP");
  h.frames(1);
  EXPECT_EQ(asked.names.back(), ".dxf.svg");
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);

  h.app.session.documents[0].path.reset();
  ASSERT_TRUE(h.app.run("export", nullptr));
  EXPECT_EQ(asked.names.back(), "Drawing.svg");
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);

  // A drawing's name never turns into a path of another folder.
  h.app.session.documents[0].path = (dir / "a\nb.dxf").string();
  ASSERT_TRUE(h.app.run("export", nullptr));
  EXPECT_EQ(asked.names.back(), "a_b.svg");
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);

  ASSERT_TRUE(h.app.run("import", nullptr));
  EXPECT_EQ(asked.kinds.back(), "open");
  // With parameters the engine's own command runs, no dialog.
  const std::size_t asks = asked.kinds.size();
  (void)h.app.run("export", JsonObject{{"path", (dir / "direct.svg").string()}});
  EXPECT_EQ(asked.kinds.size(), asks);
  fs::remove_all(dir);
}

TEST(PlotPreview, SizeAndCaption) {
  const auto [w, h] = exchange::shown_size(1600, 1131);
  EXPECT_FLOAT_EQ(w, 760);
  EXPECT_NEAR(h, 537.2, 0.1);
  EXPECT_EQ(exchange::shown_size(400, 300), (std::pair<float, float>{400, 300}));
  EXPECT_EQ(exchange::preview_caption(JsonObject{{"layout", "Layout1"}, {"paper", "A4"}, {"landscape", true}}),
            "Layout1 \xC2\xB7 A4 \xC2\xB7 landscape");
  EXPECT_EQ(exchange::preview_caption(JsonObject{{"layout", 3}}), " \xC2\xB7 ");
}

// PREVIEW renders once per opening, shows the sheet with its caption, and
// "Print..." opens the Plot dialog (the host leaves the name the preview set).
TEST(PlotPreview, ShowsTheSheetAndPrintOpensThePlotDialog) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("circle", JsonObject{{"center", JsonArray{5, 5}}, {"radius", 3}}));
  d.h.type_line("PREVIEW");
  d.h.frames(2);
  ASSERT_EQ(d.h.app.ui_state.dialog, "preview");
  ASSERT_TRUE(Driver::find("Plot Preview", "window"));
  const auto stored = d.h.app.temp_store.get<exchange::Preview>(exchange::kPreviewKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->generation, exchange::PREVIEW_GEN.load());
  const auto* image = std::get_if<exchange::PreviewImage>(&stored->content);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 1600);
  EXPECT_EQ(image->caption, "Model \xC2\xB7 ANSI A (8.50 x 11.00 Inches) \xC2\xB7 landscape");
  EXPECT_TRUE(Driver::find(image->caption, "label"));

  const std::uint32_t plot_gen = managers::PLOT_GEN.load();
  ASSERT_TRUE(d.press("Print...", "button"));
  EXPECT_EQ(d.h.app.ui_state.dialog, "plot");
  EXPECT_EQ(managers::PLOT_GEN.load(), plot_gen + 1);
  EXPECT_FALSE(d.h.app.temp_store.contains(exchange::kPreviewKey));
  EXPECT_TRUE(Driver::find("Plot", "window"));
}

TEST(PlotPreview, CloseAndEscapeCloseWithoutPlotting) {
  Driver d;
  for (int how = 0; how < 2; ++how) {
    ASSERT_TRUE(d.h.app.run("preview", nullptr));
    d.h.frames(2);
    ASSERT_EQ(d.h.app.ui_state.dialog, "preview");
    if (how == 0) {
      ASSERT_TRUE(d.press("Close", "button"));
    } else {
      d.h.layer.push(InputEvent::key_event(Key::Escape, true));
      d.h.layer.push(InputEvent::key_event(Key::Escape, false));
      d.h.frames(2);
    }
    EXPECT_FALSE(d.h.app.ui_state.dialog) << how;
    EXPECT_FALSE(d.h.app.temp_store.contains(exchange::kPreviewKey));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
