// Keyboard shortcuts: the key presses of one frame become commands, each at
// most once per frame, unless a text field has the keyboard.
#pragma once

#include <span>
#include <string_view>

#include "ui/platform/input.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::menus {

struct Shortcut {
  Key key = Key::None;
  bool cmd = false;  // the command modifier: Ctrl here
  bool shift = false;
  std::string_view command;
};

// The 29 rows in the order they are tried (each Shift variant before its
// plain one: the first matching row takes the press).
std::span<const Shortcut> shortcut_table();

// Whether a key press matches a row: its modifiers held, extra Shift or Alt
// allowed, the command modifier exactly as the row says.
bool matches(const Shortcut& row, const InputEvent& event);

// The frame's step: the clipboard bridge, then the table against the frame's
// key presses (matched presses are taken out of the frame's events), then the
// commands found, in order.
void shortcuts(CadApp& app, bool text_field_focused);

}  // namespace kavrel::ui::menus
