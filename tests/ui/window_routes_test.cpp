// Routes of the window that end in a panel, a window or a line: the
// Properties palette opened by its command names and menus, its right-click
// menu over its rows, and the Drawing Recovery Manager.
#include <unistd.h>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/entity.hpp"
#include "engine/process_settings.hpp"
#include "headless_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/control/widgets.hpp"
#include "ui/menus/context_menu.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

bool properties_shown(const CadApp& app) { return app.ui_state.docking.layout.contains(Panel::Properties); }

void hide_properties(HeadlessApp& h) {
  ASSERT_TRUE(h.app.run("ui.dock", JsonObject{{"operation", "close"}, {"panel", "properties"}}));
  h.frames(2);
  ASSERT_FALSE(properties_shown(h.app));
}

std::optional<std::string> context_command(const CadApp& app, std::string_view label) {
  for (const auto& group : menus::context_menu::entries(app)) {
    for (const menus::Entry& e : group) {
      if (e.label == label) return e.command;
    }
  }
  return std::nullopt;
}

const ImGuiWindow* window_named(std::string_view part) {
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
  return nullptr;
}

bool widget_shown(std::string_view label) {
  const auto& all = control::widgets();
  return std::any_of(all.begin(), all.end(), [&](const control::Widget& w) { return w.label == label; });
}

// PROPERTIES and its aliases, Modify > Properties and the canvas menu's
// Properties open the palette when it is closed, each once echoed.
TEST(WindowRoutes, PropertiesNamesOpenThePalette) {
  enum class Route { Typed, Started, CanvasMenu };
  const std::pair<Route, const char*> cases[] = {
      {Route::Typed, "PROPERTIES"}, {Route::Typed, "props"},      {Route::Typed, "PR"},
      {Route::Typed, "ch"},         {Route::Started, "properties"}, {Route::CanvasMenu, "Properties"},
  };
  for (const auto& [route, name] : cases) {
    HeadlessApp h;
    h.frames(2);
    hide_properties(h);
    const std::size_t before = h.app.session.history.size();
    if (route == Route::Typed) {
      EXPECT_EQ(h.app.cmdline(name), std::nullopt) << name;
    }
    if (route == Route::Started) h.app.start(name);
    if (route == Route::CanvasMenu) {
      const doc::Handle line = *h.app.session.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
      h.app.session.set_selection({line});
      const std::optional<std::string> command = context_command(h.app, name);
      ASSERT_TRUE(command) << name;
      menus::context_menu::choose(h.app, *command);
    }
    h.frames(2);
    EXPECT_TRUE(properties_shown(h.app)) << name;
    EXPECT_FALSE(h.app.session.running) << name;
    const std::vector<std::string> said(h.app.session.history.begin() + static_cast<std::ptrdiff_t>(before),
                                        h.app.session.history.end());
    EXPECT_EQ(said, std::vector<std::string>{"Command: PROPERTIES"}) << name;
  }
  // With its parameters it stays the engine's scripted call.
  HeadlessApp h;
  hide_properties(h);
  EXPECT_TRUE(h.app.run("properties", JsonObject{{"handles", JsonArray{}}}));
  EXPECT_FALSE(properties_shown(h.app));
}

// A leading "_" (or ".") only says the name is not translated: typed,
// started or run, "_layer" meets the Layer Properties Manager as "layer"
// does, and so on for every dialog front-end, alias and palette. Typed or
// started, the case says nothing ("LA"); a programmatic run keeps the exact
// name, so "Options" there is the engine's.
TEST(WindowRoutes, UnderscoredNamesMeetTheirWindows) {
  enum class Route { Typed, Started, Run };
  enum class Shows { Layers, Units, QSelect, DSettings, Properties, OpenDialog };
  struct Case {
    const char* name;
    Shows shows;
    bool typed_case = false;  // in capitals: only typed and started
  };
  const Case cases[] = {
      {"_layer", Shows::Layers},       {"_la", Shows::Layers},         {"._layer", Shows::Layers},
      {"_units", Shows::Units},        {"_qselect", Shows::QSelect},   {"_qs", Shows::QSelect},
      {"_dsettings", Shows::DSettings}, {"_properties", Shows::Properties}, {"_open", Shows::OpenDialog},
      {"LA", Shows::Layers, true},     {"_LAYER", Shows::Layers, true}, {"Units", Shows::Units, true},
      {"QS", Shows::QSelect, true},    {"DS", Shows::DSettings, true},  {"PROPERTIES", Shows::Properties, true},
      {"OPEN", Shows::OpenDialog, true},
  };
  for (const Route route : {Route::Typed, Route::Started, Route::Run}) {
    for (const Case& c : cases) {
      if (c.typed_case && route == Route::Run) continue;
      const std::string what = std::string(c.name) + " route " + std::to_string(static_cast<int>(route));
      HeadlessApp h;
      const doc::Handle line = *h.app.session.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
      h.frames(2);
      hide_properties(h);
      if (route == Route::Typed) {
        EXPECT_EQ(h.app.cmdline(c.name), std::nullopt) << what;
      }
      if (route == Route::Started) h.app.start(c.name);
      if (route == Route::Run) {
        EXPECT_TRUE(h.app.run(c.name, nullptr)) << what;
      }
      h.frames(2);
      EXPECT_FALSE(h.app.session.running) << what;
      const std::optional<std::string>& dialog = h.app.ui_state.dialog;
      switch (c.shows) {
        case Shows::Layers: EXPECT_EQ(dialog, "layers") << what; break;
        case Shows::Units: EXPECT_EQ(dialog, "units") << what; break;
        case Shows::QSelect: EXPECT_EQ(dialog, "qselect") << what; break;
        case Shows::DSettings: EXPECT_EQ(dialog, "dsettings") << what; break;
        case Shows::Properties: EXPECT_TRUE(properties_shown(h.app)) << what; break;
        case Shows::OpenDialog: EXPECT_TRUE(widget_shown("Open Drawing")) << what; break;
      }
      // Nothing was selected behind the window's back.
      EXPECT_TRUE(h.app.session.selection().empty()) << what;
      (void)line;
    }
  }
}

// A right-click on the palette's rows (not only below them) opens its menu.
TEST(WindowRoutes, PropertiesPaletteMenuOpensOverItsRows) {
  HeadlessApp h;
  const doc::Handle line = *h.app.session.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
  h.app.session.set_selection({line});
  h.frames(3);
  const ImGuiWindow* palette = window_named("dock-properties");
  ASSERT_NE(palette, nullptr);
  // The label column beside the first value box of the rows.
  std::optional<control::Widget> value;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "button" && w.y > palette->Pos.y + 40 && w.y + w.height < palette->Pos.y + palette->Size.y &&
        w.x > palette->Pos.x + 60 && w.x < palette->Pos.x + palette->Size.x) {
      value = w;
      break;
    }
  }
  ASSERT_TRUE(value);
  const float x = palette->Pos.x + 14, y = std::round(value->y + value->height / 2);
  EXPECT_GT(palette->ContentSize.y + 60, palette->Size.y) << "the rows fill the palette";
  h.layer.push(InputEvent::pointer_move(x, y));
  h.frames(1);
  h.layer.push(InputEvent::pointer_button(1, true, x, y));
  h.frames(1);
  h.layer.push(InputEvent::pointer_button(1, false, x, y));
  h.frames(2);
  for (const char* entry : {"Quick Select...", "Select All", "Hide Palette"}) EXPECT_TRUE(widget_shown(entry)) << entry;
}

// The palette's menu opens over every part of its body that has no menu of
// its own: a value widget, the "No selection" box, a group header.
TEST(WindowRoutes, PropertiesPaletteMenuOpensOverItsWidgets) {
  struct Case {
    bool selected;
    const char* label;  // the widget right-clicked
    const char* role;
  };
  for (const Case& c : {Case{true, "Line", "button"}, Case{false, "No selection", "button"},
                        Case{true, "General", "label"}, Case{true, "Geometry", "label"}}) {
    HeadlessApp h;
    const doc::Handle line = *h.app.session.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
    if (c.selected) h.app.session.set_selection({line});
    h.frames(3);
    const ImGuiWindow* palette = window_named("dock-properties");
    ASSERT_NE(palette, nullptr);
    std::optional<control::Widget> target;
    for (const control::Widget& w : control::widgets()) {
      if (w.label == c.label && w.role == c.role && w.x >= palette->Pos.x && w.y >= palette->Pos.y) {
        target = w;
        break;
      }
    }
    ASSERT_TRUE(target) << c.label;
    const float x = std::round(target->x + std::min(target->width / 2, 30.0f));
    const float y = std::round(target->y + target->height / 2);
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(1, true, x, y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(1, false, x, y));
    h.frames(2);
    for (const char* entry : {"Quick Select...", "Hide Palette"}) EXPECT_TRUE(widget_shown(entry)) << c.label << ": " << entry;
  }
}

// The Drawing Recovery Manager shows the recovery window when an earlier
// run left an autosave behind, and says so on the command line otherwise.
TEST(WindowRoutes, DrawingRecoveryManagerShowsItsWindowOrALine) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kavrel-ui-recovery-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string kept = engine::autosave::savefilepath();
  engine::autosave::set_savefilepath(dir.string());
  {
    HeadlessApp h;
    h.app.start("drawingrecovery");
    h.frames(2);
    EXPECT_TRUE(h.app.recovery.empty());
    EXPECT_EQ(h.app.session.history.back(), "There are no autosaved drawings to recover.");
  }
  std::ofstream(dir / "Plate_4242-3c4d_1.sv$") << "0\nEOF\n";
  {
    HeadlessApp h;
    h.app.start("drawingrecovery");
    h.frames(2);
    ASSERT_EQ(h.app.recovery.size(), 1u);
    EXPECT_EQ(h.app.recovery[0].drawing, "Plate");
    EXPECT_TRUE(widget_shown("Discard"));
    EXPECT_NE(h.app.session.history.back(), "There are no autosaved drawings to recover.");
  }
  engine::autosave::set_savefilepath(kept);
  fs::remove_all(dir);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
