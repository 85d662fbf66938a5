// Drawing menu entries with the toolkit: one entry, a menu of groups, and the
// in-window menu bar that runs the chosen entry.
#pragma once

#include <optional>
#include <string>

#include "ui/chrome/rect.hpp"
#include "ui/menus/menu_tree.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::menus {

inline constexpr float kMenuBarHeight = 22.0f;

// Draws one entry; a click on an enabled item stores its command in `chosen`
// and closes the menu.
void entry_ui(const Entry& entry, std::optional<std::string>& chosen);
void entry_ui(const MenuEntry& entry, std::optional<std::string>& chosen);
// Draws the groups of an open menu with a separator between consecutive ones.
void groups_ui(const Groups& groups, std::optional<std::string>& chosen);

// True when the toolkit reports macOS: shortcut texts then use symbols.
bool mac_platform();

// The in-window menu bar in `area` (22 points high): draws the tree and
// starts the chosen entry after clearing the typed command-line text.
void menu_bar(CadApp& app, const chrome::Rect& area);

}  // namespace kavrel::ui::menus
