// Routes of the window that end in a panel, a window or a line: the
// Properties palette opened by its command names and menus.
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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
