// Request routing: interface commands first, then the engine, with engine
// errors and messages echoed into the history.
#include "ui/app/cad_app.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "fake_files.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

CadApp make_app() {
  CadApp app(engine::Session(fake::registry()), FileDialogProviders{});
  app.session.new_drawing(false);
  fake::calls.clear();
  return app;
}

TEST(Routing, CommandLineOffersTheFirstWordToTheInterfaceFirst) {
  struct Case {
    const char* line;
    bool sample_opened;      // the interface command ran
    const char* engine_error;  // what the engine answered, "" for none
  };
  const Case cases[] = {
      {"UI.SAMPLE", true, ""},
      {"  ui.sample  trailing words", true, ""},
      {"ui.sample {}", false, "unknown command `ui.sample`"},
      {"   ", false, nullptr},
  };
  for (const Case& c : cases) {
    CadApp app = make_app();
    app.ui_state.start_tab = true;
    const std::size_t docs = app.session.documents.size();
    const std::optional<std::string> error = app.cmdline(c.line);
    EXPECT_EQ(app.session.documents.size() > docs, c.sample_opened) << c.line;
    EXPECT_EQ(!app.ui_state.start_tab, c.sample_opened) << c.line;
    if (c.engine_error && *c.engine_error) {
      EXPECT_EQ(error, c.engine_error) << c.line;
      EXPECT_EQ(app.session.history.back(), c.engine_error) << c.line;
    }
  }
}

TEST(Routing, RunningCommandAlwaysGetsTheLine) {
  CadApp app = make_app();
  ASSERT_FALSE(app.cmdline("line"));
  ASSERT_TRUE(app.session.running);
  const std::size_t docs = app.session.documents.size();
  (void)app.cmdline("ui.sample");  // the command's input, not the interface's
  EXPECT_EQ(app.session.documents.size(), docs);
  EXPECT_TRUE(app.session.running);
}

TEST(Routing, RunEchoesMessagesAndErrors) {
  CadApp app = make_app();
  const std::size_t before = app.session.history.size();
  auto r = app.run("fake.message", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("n")->as_u64(), 1u);
  ASSERT_EQ(app.session.history.size(), before + 2);
  EXPECT_EQ(app.session.history[before], "a");
  EXPECT_EQ(app.session.history[before + 1], "b");

  // An interface command's failure is returned, never echoed.
  auto toggled = app.run("ui.toggle.palettes", JsonObject{{"on", false}});
  ASSERT_TRUE(toggled);
  EXPECT_FALSE(app.ui_state.show_palettes);
  auto refused = app.run("ui.open", nullptr);  // no file dialog here
  EXPECT_FALSE(refused);
  EXPECT_EQ(app.session.history.size(), before + 2);

  app.start("nosuch");
  EXPECT_EQ(app.session.history.back(), "unknown command `nosuch`");
}

TEST(Routing, OpenPathShowsFailureAndSuccess) {
  CadApp app = make_app();
  app.ui_state.start_tab = true;
  app.open_path("/nowhere/bad.dxf");
  EXPECT_EQ(app.status.text, "/nowhere/bad.dxf: not found");
  EXPECT_EQ(app.session.history.back(), app.status.text);
  EXPECT_TRUE(app.ui_state.start_tab);
  EXPECT_FALSE(app.canvas.zoom_extents_next);
  app.open_path("plan.dxf");
  EXPECT_FALSE(app.ui_state.start_tab);
  EXPECT_TRUE(app.canvas.zoom_extents_next);

  // What the reader repaired reaches the history.
  app.opened(JsonValue(JsonObject{{"warnings", JsonArray{JsonValue("2 REPEAT records of an obsolete kind left out")}}}));
  EXPECT_EQ(app.session.history.back(), "Warning: 2 REPEAT records of an obsolete kind left out");

  // A save that did not finish: the status bar names the drawing it left.
  app.opened(JsonValue(JsonObject{{"warnings", JsonArray{JsonValue("a save of this file did not finish: …")}},
                                  {"unfinishedSave", "/d/plan.dxf.kavrel-tmp"}}));
  EXPECT_EQ(app.session.history.back(), "Warning: a save of this file did not finish: …");
  EXPECT_EQ(app.status.text, "A save of this file did not finish: the complete drawing is kept in /d/plan.dxf.kavrel-tmp");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Interface commands run in the chosen language; the engine's texts do not.
TEST(Routing, InterfaceCommandsRunInTheInterfaceLanguage) {
  CadApp app = make_app();
  app.system_languages = {"fr_FR", "es_ES.UTF-8"};
  auto refused = app.run("ui.open", nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ya hay un cuadro de diálogo de archivo abierto");
  app.ui_state.interface_language = Preference{"en"};
  EXPECT_EQ(app.run("ui.open", nullptr).error(), "A file dialog is already open");
  app.ui_state.interface_language = Preference{"uk"};
  app.start("nosuch");
  EXPECT_EQ(app.session.history.back(), "unknown command `nosuch`");
  EXPECT_EQ(i18n::current(), "en");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
