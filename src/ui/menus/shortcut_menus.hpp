// The right-click menus of the layout and drawing tabs, the layer rows, the
// command line and the properties palette. Items carry choice keys:
// "run:C:J" (request C with JSON J), "cmdline:copy", "drawing:OP:I",
// "layout:OP:N", or a command id started as if typed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::menus::shortcut_menus {

using Builder = std::function<Groups(const CadApp&)>;

// An always-enabled "run:" item when the registry or the interface table
// knows the id.
std::optional<Entry> run(std::string_view label, std::string_view id, const JsonValue& args);
// A plain item from the registry row, else the interface row; none for an
// unknown id.
std::optional<Entry> item(const CadApp& app, std::string_view id, std::optional<std::string_view> label = std::nullopt);

Groups layer_entries(const CadApp& app, std::string_view layer);
Groups layout_tab_entries(const CadApp& app, std::string_view tab);
Groups drawing_tab_entries(const CadApp& app, std::size_t index);
Groups command_line_entries(const CadApp& app);
Groups properties_entries(const CadApp& app);

// Runs a choice key.
void choose(CadApp& app, std::string_view key);

// The context menu of the last drawn item, built by `builder`; runs the choice.
void attach(CadApp& app, const Builder& builder);
// Draws a palette body in a sub-area whose right-click opens the menu.
void palette(CadApp& app, const char* id, float width, float height, const std::function<void(CadApp&)>& body,
             const Builder& builder);

}  // namespace kavrel::ui::menus::shortcut_menus
