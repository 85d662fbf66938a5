// The canvas's right-click menus: the idle menu, the command menu while a
// command runs, and the snap menu (Shift or Ctrl held); all rebuilt every
// frame from the engine's state. Also decides whether a right-click during a
// command is Enter (quick) or opens the command menu (held).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/menus/menu_tree.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::menus {

// What the application keeps for these menus (never saved).
struct ContextMenuState {
  static constexpr std::size_t kMaxRecentInput = 8;
  std::vector<std::string> recent_input;  // oldest first, no two equal
  bool snap_menu = false;                 // the last right-click had Shift or Ctrl
};

namespace context_menu {

// An item for a registered command (registry label unless one is given,
// enabled by its availability now); none for an unknown id.
std::optional<Entry> item(const engine::Session& session, std::string_view id,
                          std::optional<std::string_view> label = std::nullopt);

Groups entries(const CadApp& app);
Groups snap_entries(const engine::Session& session);
std::vector<Entry> object_entries(const engine::Session& session);
// None when the engine has no prompt.
std::optional<Groups> command_entries(const CadApp& app);
// The "Recent Commands" submenu; none when empty.
std::optional<Entry> recent_commands(const engine::Session& session);

Entry prefix_ids(Entry entry, std::string_view prefix);

// Runs a choice key ("key:enter", "type:T", "keyword:K", "snap:W", or an id).
void choose(CadApp& app, std::string_view key);
// Remembers a line typed while a command runs.
void note_input(CadApp& app, std::string_view text);

// Every frame: true when this right-click is Enter. Shows the command menu
// after a held right press. `hovered`: pointer over the canvas; `clicked`: a
// secondary click on it this frame.
bool in_command(CadApp& app, bool hovered, bool clicked);
// The idle or snap menu, opened by a right-click release while `hovered`
// (the pointer is over the canvas); runs the choice.
void show(CadApp& app, bool hovered);

}  // namespace context_menu
}  // namespace kavrel::ui::menus
