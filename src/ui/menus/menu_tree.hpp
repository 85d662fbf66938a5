// The menu record and the menu tree: the application's menus are assembled
// each time from the command registry's rows that carry a menu path and the
// fixed table of interface commands, so no menu is written out by hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui::menus {

enum class EntryKind : std::uint8_t { Item, Submenu };

// One node of a menu: a clickable item or a nested menu. Labels are English;
// they are translated only when drawn. `Text` is std::string in menus made
// of texts of their own (the canvas's and the bars' shortcut menus) and
// std::string_view in the application's menus (MenuEntry), whose texts are
// the command rows' own: made every frame a menu is open, they allocate
// their lists alone, where owned texts took a block for every longer label
// or command id.
template <class Text>
struct BasicEntry {
  using Kind = EntryKind;
  Kind kind = Kind::Item;
  bool enabled = true;               // Item (beside the kind: entries are 8 bytes smaller)
  Text label;
  Text command;                      // Item: command id or choice key
  std::optional<Text> shortcut;      // Item: neutral form, "Cmd+Shift+Z"
  std::vector<BasicEntry> children;  // Submenu

  // Each field from its own default: made by value as a plain record, an
  // entry was first cleared whole (a slow fill, once per entry of a tree).
  BasicEntry() noexcept {}
  BasicEntry(Kind kind, Text label, Text command, std::optional<Text> shortcut, bool enabled,
             std::vector<BasicEntry> children)
      : kind(kind),
        enabled(enabled),
        label(std::move(label)),
        command(std::move(command)),
        shortcut(std::move(shortcut)),
        children(std::move(children)) {}

  static BasicEntry item(Text label, Text command, std::optional<Text> shortcut = std::nullopt, bool enabled = true) {
    return {Kind::Item, std::move(label), std::move(command), std::move(shortcut), enabled, {}};
  }
  static BasicEntry submenu(Text label, std::vector<BasicEntry> children = {}) {
    return {Kind::Submenu, std::move(label), {}, std::nullopt, true, std::move(children)};
  }
  bool is_item() const noexcept { return kind == Kind::Item; }

  friend bool operator==(const BasicEntry&, const BasicEntry&) = default;
};

using Entry = BasicEntry<std::string>;
// An entry of the application's menus: views of the texts of the rows it
// was made from (the registry's rows name static texts), valid as long as
// those are.
using MenuEntry = BasicEntry<std::string_view>;

// A menu made of groups, drawn with a separator between consecutive groups.
using Groups = std::vector<std::vector<Entry>>;

// One interface command: run by the interface itself, id beginning "ui.".
struct UiCommand {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> menu;  // empty: no menu place
  std::optional<std::string_view> shortcut;
};

// The 49 interface commands, in table order.
std::span<const UiCommand> ui_commands();
// The row with exactly this id.
const UiCommand* find_ui_command(std::string_view id);

inline constexpr std::array<std::string_view, 11> kMenuTitles = {
    "File", "Edit", "View", "Insert", "Format", "Tools", "Draw", "Dimension", "Modify", "Window", "Help"};

using MenuTree = std::vector<std::pair<std::string_view, std::vector<MenuEntry>>>;

// A new tree: every title of kMenuTitles, then the registry's rows (enabled by
// their availability now), then the interface rows (always enabled); its
// entries view the rows' texts.
MenuTree tree(const engine::Session& session);

// The entries `tree(session)` holds under one top-level title, built alone:
// an open menu needs only its own rows (and their availability checks), so
// a frame with one menu open does a tenth of the tree's work and a frame
// with none open does none of it. An unknown title gives no entries.
std::vector<MenuEntry> menu(const engine::Session& session, std::string_view title);

// Inserts an item under a menu path; a path naming no top-level menu, or
// only one, places nothing. The entries made view the texts given (the
// path's, the label, the command and the shortcut): they must outlive the
// tree, as the rows' static texts do.
void insert(MenuTree& tree, std::span<const std::string_view> path, std::string_view label, std::string_view command,
            std::optional<std::string_view> shortcut, bool enabled);

// The platform's display form: "Cmd+" becomes "Ctrl+"; on macOS the modifier
// symbols lead the key instead.
std::string shortcut_label(std::string_view shortcut, bool mac);

// {"label","command","shortcut","enabled"} or {"label","children"}.
JsonValue entry_json(const Entry& entry);
JsonValue entry_json(const MenuEntry& entry);

}  // namespace kavrel::ui::menus
