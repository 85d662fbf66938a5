// The creation step and the per-frame workspace persistence of the window
// application, without a window.
#include "app.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file_io.hpp"

namespace kavrel::app {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

struct Env {
  Env(const char* name, const char* value) : name_(name) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() { ::unsetenv(name_); }
  const char* name_;
};

TEST(Creation, LanguageList) {
  struct Case {
    const char* forced;
    const char* language;
    const char* lc_all;
    const char* lang;
    std::vector<std::string> want;
  } cases[] = {
      {"", "de", nullptr, "en_US.UTF-8", {""}},  // set, even empty: exactly that
      {"uk", "de", nullptr, nullptr, {"uk"}},
      {nullptr, "pt_BR:de", nullptr, "en_US.UTF-8", {"pt-BR", "de", "en-US"}},
      {nullptr, nullptr, "es_ES@euro", "en_US.UTF-8", {"es-ES"}},
      {nullptr, nullptr, nullptr, "C", {}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    Env a("KAVREL_LOCALE", c.forced), b("LANGUAGE", c.language), d("LC_ALL", c.lc_all), e("LC_MESSAGES", nullptr),
        f("LANG", c.lang);
    EXPECT_EQ(system_languages(), c.want);
  }
}

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kavrel-app-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

TEST(Creation, PathsThatFailLeaveAStatusAndANewDrawingOpens) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  TempDir dir;
  ui::CreationContext ctx;
  CreationPayload payload;
  payload.paths = {"a.dxf", "b.dxf"};
  payload.sample = true;
  payload.config_dir = dir.path;
  std::unique_ptr<App> app = create(ctx, payload);
  ASSERT_EQ(app->app.session.documents.size(), 1u);  // the sample; no extra new drawing
  EXPECT_EQ(app->app.session.documents[0].title, "Bracket");
  EXPECT_TRUE(app->app.canvas.zoom_extents_next);  // fitted once the canvas has its size
  // Each failed path leaves its error as the status message, the last one stays.
  EXPECT_FALSE(app->app.status.text.empty());
  EXPECT_TRUE(app->app.own_title_bar);
  EXPECT_FALSE(app->app.frame_cap);

  payload = {};
  payload.present_mode = PresentMode::AutoNoVsync;
  std::unique_ptr<App> capped = create(ctx, payload);
  ASSERT_TRUE(capped->app.frame_cap);
  EXPECT_EQ(capped->app.frame_cap->interval, std::chrono::nanoseconds(4'166'666));
  EXPECT_EQ(capped->app.session.documents.size(), 1u);
}

TEST(Creation, RestoredStateAndKeptEntries) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  TempDir dir;
  std::ofstream(dir.path / "workspace.json") << R"({"version": 1, "workspace": {"showStatusBar": false}})";
  ui::KeyValueStore kv = ui::KeyValueStore::open(dir.path / "settings.json");
  kv.set("kavrel.prefs", R"({"theme":"light"})");
  ui::CreationContext ctx;
  ctx.storage = &kv;
  CreationPayload payload;
  payload.config_dir = dir.path;
  std::unique_ptr<App> app = create(ctx, payload);
  EXPECT_FALSE(app->app.ui_state.show_status_bar);
  EXPECT_EQ(app->app.ui_state.theme, ui::ThemePref::Light);
  ui::KeyValueStore out = ui::KeyValueStore::open(dir.path / "other.json");
  app->save(out);
  // The application writes its own entries whole, every key present.
  EXPECT_EQ(out.get("kavrel.prefs"),
            R"({"interfaceLanguage":"auto","saveFormat":"dxf","saveVersion":"2018","theme":"light"})");
  ASSERT_TRUE(out.get("kavrel.profile"));
  EXPECT_NE(out.get("kavrel.profile")->find(R"("version":1)"), std::string::npos);
}

// A stand-in for the open command: it records its call and opens a drawing
// named after the path; a path holding "bad" fails.
std::vector<std::string> g_calls;

std::expected<JsonValue, engine::EngineError> fake_open(engine::Session& s, const JsonValue& params) {
  const std::string path(*params.find("path")->as_string());
  g_calls.push_back("open " + path);
  if (path.find("bad") != std::string::npos) return std::unexpected(engine::EngineError::message(path + ": not found"));
  s.open_drawing(doc::Drawing::new_imperial(), path, path);
  return JsonValue(nullptr);
}

engine::CommandSpec row(std::string_view id, engine::CommandSpec::Run run) {
  engine::CommandSpec r;
  r.id = id;
  r.label = id;
  r.params = "{}";
  r.run = run;
  return r;
}

TEST(Creation, SampleFirstThenPathsInOrder) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  static const std::vector<engine::CommandSpec> rows{row("open", fake_open)};
  g_calls.clear();
  ui::CreationContext ctx;
  CreationPayload payload;
  payload.paths = {"b.dxf", "bad.dxf", "a.dxf"};
  payload.sample = true;
  payload.registry = commands::Registry{rows, nullptr};
  std::unique_ptr<App> app = create(ctx, payload);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open b.dxf", "open bad.dxf", "open a.dxf"}));
  ASSERT_EQ(app->app.session.documents.size(), 3u);  // no extra new drawing
  EXPECT_EQ(app->app.session.documents[0].title, "Bracket");
  EXPECT_EQ(app->app.session.documents[2].title, "a.dxf");
  EXPECT_EQ(app->app.status.text, "bad.dxf: not found");  // the failure stays, the others still open
}

TEST(Creation, ADwgPathOpensWithoutANewDrawingBesideIt) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  TempDir dir;
  const fs::path dwg = dir.path / "plan.dwg";
  std::ofstream(dwg, std::ios::binary) << "AC1018" << std::string(200, '\0');
  ui::CreationContext ctx;
  CreationPayload payload;
  payload.paths = {dwg.string()};
  payload.config_dir = dir.path;
  std::unique_ptr<App> app = create(ctx, payload);
  // The window opens on the converting file, with no empty drawing beside it.
  EXPECT_TRUE(app->app.session.documents.empty());
  ASSERT_TRUE(app->app.dwg_opening);
  for (int i = 0; i < 3000 && app->app.poll_dwg_open(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(app->app.dwg_opening);
  // These bytes are no drawing: the failure leaves a new drawing in its place.
  ASSERT_EQ(app->app.session.documents.size(), 1u);
  EXPECT_EQ(app->app.session.documents[0].path, std::nullopt);
}

// Damaged settings and a damaged workspace are both told in the window,
// each naming its file; the settings' file is kept aside.
TEST(Creation, DamagedSettingsAreToldInTheWindow) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  TempDir dir;
  std::ofstream(dir.path / "settings.json") << "{\"kavrel.prefs\": ";
  ui::KeyValueStore kv = ui::KeyValueStore::open(dir.path / "settings.json");
  ui::CreationContext ctx;
  ctx.storage = &kv;
  CreationPayload payload;
  payload.config_dir = dir.path;
  std::unique_ptr<App> app = create(ctx, payload);
  const std::string& shown = app->app.status.text;
  EXPECT_TRUE(shown.starts_with("Settings could not be read; ")) << shown;
  EXPECT_NE(shown.find((dir.path / "settings.json").string() + ": "), std::string::npos) << shown;
  EXPECT_NE(shown.find("kept as settings.json.damaged"), std::string::npos) << shown;
  EXPECT_TRUE(fs::exists(dir.path / "settings.json.damaged"));

  std::ofstream(dir.path / "workspace.json") << "{";
  std::unique_ptr<App> both = create(ctx, payload);
  // Two in one status line would be cut off: it counts them, and the
  // command line's history holds each whole.
  EXPECT_EQ(both->app.status.text, "Settings could not all be read: 2 warnings in the command line.");
  const std::vector<std::string>& history = both->app.session.history;
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].starts_with("Warning: Workspace could not be restored")) << history[0];
  EXPECT_NE(history[0].find((dir.path / "workspace.json").string()), std::string::npos) << history[0];
  EXPECT_TRUE(history[1].starts_with("Warning: Settings could not be read; ")) << history[1];
}

TEST(Persistence, EachNewFailureIsReportedOnce) {
  Env quiet("KAVREL_NO_FILE_DIALOG", "1");
  TempDir dir;
  ui::CreationContext ctx;
  CreationPayload payload;
  payload.config_dir = dir.path;
  std::unique_ptr<App> app = create(ctx, payload);

  app->app.ui_state.show_toolbar = false;
  const auto before = set_write_fault_for_tests({WriteStep::Write, ENOSPC});
  app->persist_workspace(false);
  ASSERT_TRUE(app->last_reported);
  EXPECT_TRUE(app->app.status.text.starts_with("Workspace could not be saved: " + (dir.path / "workspace.json").string()))
      << app->app.status.text;
  app->app.set_status("something else");
  app->persist_workspace(false);  // the same failure: not shown again
  EXPECT_EQ(app->app.status.text, "something else");
  set_write_fault_for_tests(before);
  app->on_exit();  // the retry writes the file
  EXPECT_FALSE(app->last_reported);
  EXPECT_TRUE(fs::exists(dir.path / "workspace.json"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app
