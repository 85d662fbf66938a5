// The interface command table and the assembly of the menu tree.
#include "ui/menus/menu_tree.hpp"

#include <algorithm>
#include <cstdint>

#include "base/json.hpp"
#include "base/memory.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::ui::menus {

namespace {

using P = std::string_view;
using Path = std::span<const std::string_view>;

// Menu paths of the interface commands.
constexpr P kDockReset[] = {"Window", "Reset Panel Layout"};
constexpr P kNewTemplate[] = {"File", "New from Template..."};
constexpr P kSample[] = {"Help", "Open Sample Drawing"};
constexpr P kToolSets[] = {"Window", "Tool Sets"};
constexpr P kProperties[] = {"Window", "Properties Inspector"};
constexpr P kLayersPalette[] = {"Window", "Layers Palette"};
constexpr P kQuickCalc[] = {"Window", "QuickCalc"};
constexpr P kSystemCursor[] = {"View", "Accessibility", "Show System Cursor"};
constexpr P kToolBar[] = {"Window", "Tool Bar"};
constexpr P kFileTab[] = {"Window", "File Tab"};
constexpr P kStatusBar[] = {"Window", "Status Bar"};
constexpr P kCommandLine[] = {"Window", "Command Line"};
constexpr P kViewCube[] = {"View", "ViewCube", "On"};
constexpr P kUcsIcon[] = {"View", "UCS Icon", "On"};
constexpr P kThemeSystem[] = {"View", "Interface Theme", "Use System Setting"};
constexpr P kThemeLight[] = {"View", "Interface Theme", "Light"};
constexpr P kThemeDark[] = {"View", "Interface Theme", "Dark"};
constexpr P kFormatDxf[] = {"File", "Default Save Format", "DXF"};
constexpr P kFormatDwg[] = {"File", "Default Save Format", "DWG"};
constexpr P kV2018[] = {"File", "Default Save Format", "Version 2018"};
constexpr P kV2013[] = {"File", "Default Save Format", "Version 2013"};
constexpr P kV2010[] = {"File", "Default Save Format", "Version 2010"};
constexpr P kV2007[] = {"File", "Default Save Format", "Version 2007"};
constexpr P kV2004[] = {"File", "Default Save Format", "Version 2004"};
constexpr P kV2000[] = {"File", "Default Save Format", "Version 2000"};
constexpr P kMenuBar[] = {"Window", "In-window Menu Bar"};
constexpr P kHidePalettes[] = {"Window", "Hide Palettes"};
constexpr P kResetPalettes[] = {"Window", "Reset Palettes"};
constexpr P kStart[] = {"Window", "Start"};
constexpr P kLayers[] = {"Window", "Layers"};
constexpr P kBlocks[] = {"Window", "Blocks"};
constexpr P kParameters[] = {"Window", "Parameters Manager"};
constexpr P kAbout[] = {"Help", "About Kavrel"};
constexpr P kHelp[] = {"Help", "Kavrel Help"};
constexpr P kHistory[] = {"Window", "Command History"};
constexpr P kLanguage[] = {"Edit", "Interface Language"};

constexpr std::nullopt_t none = std::nullopt;

const UiCommand kUiCommands[] = {
    {"ui.dock", "Arrange Panel", {}, none},
    {"ui.dock.reset", "Reset Panel Layout", kDockReset, none},
    {"ui.open", "Open...", {}, "Cmd+O"},
    {"ui.newtemplate", "New from Template...", kNewTemplate, none},
    {"ui.saveas", "Save As...", {}, none},
    {"ui.sample", "Open Sample Drawing", kSample, none},
    {"ui.toggle.toolsets", "Tool Sets", kToolSets, "Cmd+3"},
    {"ui.panel.properties", "Properties Inspector", kProperties, "Cmd+1"},
    {"ui.panel.layers", "Layers Palette", kLayersPalette, none},
    {"ui.panel.quickcalc", "QuickCalc", kQuickCalc, "Cmd+8"},
    {"ui.toggle.systemcursor", "Show System Cursor", kSystemCursor, none},
    {"ui.toggle.toolbar", "Tool Bar", kToolBar, none},
    {"ui.toggle.filetabs", "File Tab", kFileTab, none},
    {"ui.toggle.statusbar", "Status Bar", kStatusBar, none},
    {"ui.toggle.cmdline", "Command Line", kCommandLine, "Cmd+9"},
    {"ui.toggle.viewcube", "ViewCube", kViewCube, none},
    {"ui.toggle.ucsicon", "UCS Icon", kUcsIcon, none},
    {"ui.theme.system", "Use System Setting", kThemeSystem, none},
    {"ui.theme.light", "Light", kThemeLight, none},
    {"ui.theme.dark", "Dark", kThemeDark, none},
    {"ui.theme", "Interface Theme", {}, none},
    {"ui.saveformat.dxf", "DXF", kFormatDxf, none},
    {"ui.saveformat.dwg", "DWG", kFormatDwg, none},
    {"ui.saveformat", "Default Save Format", {}, none},
    {"ui.saveversion.2018", "Version 2018", kV2018, none},
    {"ui.saveversion.2013", "Version 2013", kV2013, none},
    {"ui.saveversion.2010", "Version 2010", kV2010, none},
    {"ui.saveversion.2007", "Version 2007", kV2007, none},
    {"ui.saveversion.2004", "Version 2004", kV2004, none},
    {"ui.saveversion.2000", "Version 2000", kV2000, none},
    {"ui.saveversion", "Default Save Version", {}, none},
    {"ui.toggle.menubar", "In-window Menu Bar", kMenuBar, none},
    {"ui.hidepalettes", "Hide Palettes", kHidePalettes, none},
    {"ui.resetpalettes", "Reset Palettes", kResetPalettes, none},
    {"ui.start", "Start", kStart, none},
    {"ui.dialog.layers", "Layer Properties Manager", kLayers, none},
    {"ui.dialog.blocks", "Blocks", kBlocks, none},
    {"ui.dialog.qselect", "Quick Select...", {}, none},
    {"ui.dialog.parameters", "Parameters Manager", kParameters, none},
    {"ui.dialog.dsettings", "Drafting Settings...", {}, none},
    {"ui.dialog.about", "About Kavrel", kAbout, none},
    {"ui.dialog.commands", "Command Reference", kHelp, "F1"},
    {"ui.toggle.history", "Command History", kHistory, "F2"},
    {"ui.cmdline.lines", "Command Line History Lines", {}, none},
    {"ui.cmdline.clear", "Clear Command History", {}, none},
    {"ui.dialog.language", "Interface Language", kLanguage, none},
    {"ui.language", "Language", {}, none},
    {"ui.noop", "", {}, none},
    {"ui.quit", "Quit Kavrel", {}, "Cmd+Q"},
};
static_assert(std::size(kUiCommands) == 49);

}  // namespace

std::span<const UiCommand> ui_commands() { return kUiCommands; }

const UiCommand* find_ui_command(std::string_view id) {
  for (const UiCommand& c : kUiCommands) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void insert(MenuTree& tree, Path path, std::string_view label, std::string_view command,
            std::optional<std::string_view> shortcut, bool enabled) {
  if (path.size() < 2) return;
  auto top = std::find_if(tree.begin(), tree.end(), [&](const auto& m) { return m.first == path.front(); });
  if (top == tree.end()) return;
  std::vector<MenuEntry>* list = &top->second;
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    auto sub = std::find_if(list->begin(), list->end(),
                            [&](const MenuEntry& e) { return e.kind == EntryKind::Submenu && e.label == path[i]; });
    if (sub == list->end()) {
      list->push_back(MenuEntry::submenu(path[i]));
      sub = list->end() - 1;
    }
    list = &sub->children;
  }
  const std::string_view shown = path.back().empty() ? label : path.back();
  list->push_back(MenuEntry::item(shown, command, shortcut, enabled));
}

namespace {

// Two texts alike. The rows' paths spell most menu names with the very
// literal another row or the title table holds (the linker keeps one copy
// of each), so their addresses are compared before their bytes.
bool same_text(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The tree first laid out as views of the rows' own texts, children linked
// in order, then made once with every list sized: built directly, each
// growing list moved every entry (and its strings) it held.
//
// What a menu's build runs is marked hot, as are the availability checks it
// calls: the compiler places hot code side by side, where it was spread over
// a dozen pages of the program, and a process's first run of a page of code
// cost 10-80 us on the virtual machines measured (most of a first tree).
class Draft {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Room for `menus` top-level menus and the nodes of `rows` rows (and of
  // the submenus their paths make), taken before the first is added.
  [[gnu::hot]] Draft(std::size_t menus, std::size_t rows) {
    titles_.reserve(menus);
    nodes_.reserve(menus + rows + rows / 4);
  }

  // A top-level menu; its node is its index among those added.
  void add_menu(std::string_view title) {
    titles_.push_back(title);
    nodes_.emplace_back(title);
  }

  // The rules of `insert`.
  [[gnu::hot]] void place(Path path, std::string_view label, std::string_view command, std::optional<std::string_view> shortcut,
             bool enabled) {
    if (path.size() < 2) return;
    const std::optional<std::uint32_t> top = title_of(path.front());
    if (!top) return;
    std::uint32_t parent = *top;
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
      std::uint32_t sub = nodes_[parent].first_sub;
      while (sub != kNone && !same_text(nodes_[sub].label, path[i])) sub = nodes_[sub].next_sub;
      if (sub == kNone) {
        sub = add(parent, path[i]);
        nodes_[sub].submenu = true;
        Node& p = nodes_[parent];
        link(p.first_sub, p.last_sub, &Node::next_sub, sub);
      }
      parent = sub;
    }
    const std::string_view shown = path.back().empty() ? label : path.back();
    Node& item = nodes_[add(parent, shown)];
    item.command = command;
    item.shortcut = shortcut;
    item.enabled = enabled;
  }

  // The entries under a node.
  [[gnu::hot]] std::vector<MenuEntry> entries(std::uint32_t parent) const {
    const Node& p = nodes_[parent];
    std::vector<MenuEntry> out;
    out.reserve(p.count);
    // Each entry is filled where it stands.
    for (std::uint32_t c = p.first; c != kNone; c = nodes_[c].next) {
      const Node& n = nodes_[c];
      MenuEntry& e = out.emplace_back();
      e.label = n.label;
      if (n.submenu) {
        e.kind = EntryKind::Submenu;
        e.children = entries(c);
        continue;
      }
      e.command = n.command;
      e.shortcut = n.shortcut;
      e.enabled = n.enabled;
    }
    return out;
  }

  std::size_t menus() const noexcept { return titles_.size(); }

 private:
  struct Node {
    std::string_view label{};
    std::string_view command{};
    std::optional<std::string_view> shortcut{};
    bool enabled = true;
    bool submenu = false;
    std::uint32_t first = kNone, last = kNone, next = kNone;  // children in order; the next sibling
    // The submenus among the children, and the next submenu sibling: a row's
    // path is looked for among them alone.
    std::uint32_t first_sub = kNone, last_sub = kNone, next_sub = kNone;
    std::uint32_t count = 0;
  };

  // The top-level menu of that title: the same literal first (the one found
  // last before the others, as rows come grouped by menu), then the same
  // text.
  std::optional<std::uint32_t> title_of(std::string_view title) noexcept {
    if (same_literal(last_title_, title)) return last_title_;
    for (std::uint32_t i = 0; i < titles_.size(); ++i) {
      if (!same_literal(i, title)) continue;
      last_title_ = i;
      return i;
    }
    const auto top = std::find(titles_.begin(), titles_.end(), title);
    if (top == titles_.end()) return std::nullopt;
    return static_cast<std::uint32_t>(top - titles_.begin());
  }

  bool same_literal(std::uint32_t i, std::string_view title) const noexcept {
    return i < titles_.size() && titles_[i].data() == title.data() && titles_[i].size() == title.size();
  }

  // A new last child of `parent`, its other fields set where it stands: a
  // node made apart and copied in was read back before its stores had
  // landed, a wait on every node.
  std::uint32_t add(std::uint32_t parent, std::string_view label) {
    const auto at = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back(label);
    Node& p = nodes_[parent];
    link(p.first, p.last, &Node::next, at);
    ++p.count;
    return at;
  }

  // Appends node `at` to a list kept as its first and last node, each node
  // naming the next through `next`.
  void link(std::uint32_t& first, std::uint32_t& last, std::uint32_t Node::*next, std::uint32_t at) {
    if (last == kNone) {
      first = at;
    } else {
      nodes_[last].*next = at;
    }
    last = at;
  }

  std::vector<std::string_view> titles_;
  std::uint32_t last_title_ = 0;
  std::vector<Node> nodes_;
};

// The rows' texts live all over the program's constant data and their menu
// paths all over the heap: read one after another, each is a wait for
// memory on the first tree of a process (the later ones find them cached).
// Asked for some rows ahead, the waits overlap: a row's path list first,
// its texts once the list has come. A single menu reads most rows' first
// path text alone, and asks for nothing.
constexpr std::size_t kListsAhead = 16;
constexpr std::size_t kTextsAhead = 8;

void fetch(std::string_view text) {
  if (!text.empty()) prefetch_line(text.data());
}

void ahead(std::span<const engine::CommandSpec> rows, std::size_t i) {
  if (i + kListsAhead < rows.size()) {
    const engine::CommandSpec& far = rows[i + kListsAhead];
    if (!far.menu.empty()) prefetch_line(far.menu.data());
  }
  if (i + kTextsAhead >= rows.size()) return;
  const engine::CommandSpec& near = rows[i + kTextsAhead];
  if (near.menu.empty()) return;
  for (const std::string_view text : near.menu) fetch(text);
  fetch(near.label);
  fetch(near.id);
}

// Every row the tree can hold.
std::size_t all_rows(const engine::Session& session) { return session.registry.rows.size() + std::size(kUiCommands); }

// Places the registry's rows, then the interface rows; with `only`, just
// the rows under that top-level title, so the availability checks of the
// others are not run.
[[gnu::hot]] void add_rows(Draft& out, const engine::Session& session, std::optional<std::string_view> only) {
  const auto wanted = [&](Path path) { return !path.empty() && (!only || path.front() == *only); };
  const std::span<const engine::CommandSpec> rows = session.registry.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!only) ahead(rows, i);
    const engine::CommandSpec& row = rows[i];
    if (!wanted(row.menu)) continue;
    const bool enabled = row.check(session).has_value();
    out.place(row.menu, row.label, row.id, row.shortcut, enabled);
  }
  for (const UiCommand& row : kUiCommands) {
    if (!wanted(row.menu)) continue;
    out.place(row.menu, row.label, row.id, row.shortcut, /*enabled=*/true);
  }
}

}  // namespace

[[gnu::hot]] MenuTree tree(const engine::Session& session) {
  Draft draft(kMenuTitles.size(), all_rows(session));
  for (std::string_view title : kMenuTitles) draft.add_menu(title);
  add_rows(draft, session, std::nullopt);
  MenuTree out;
  out.reserve(kMenuTitles.size());
  for (std::size_t i = 0; i < kMenuTitles.size(); ++i) {
    out.emplace_back(kMenuTitles[i], draft.entries(static_cast<std::uint32_t>(i)));
  }
  return out;
}

[[gnu::hot]] std::vector<MenuEntry> menu(const engine::Session& session, std::string_view title) {
  if (std::find(kMenuTitles.begin(), kMenuTitles.end(), title) == kMenuTitles.end()) return {};
  Draft draft(1, all_rows(session));
  draft.add_menu(title);
  add_rows(draft, session, title);
  return draft.entries(0);
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string shortcut_label(std::string_view shortcut, bool mac) {
  std::string text(shortcut);
  if (!mac) {
    replace_all(text, "Cmd+", "Ctrl+");
    return text;
  }
  std::string out;
  if (text.find("Shift+") != std::string::npos) out += "\u21e7";
  if (text.find("Cmd+") != std::string::npos) out += "\u2318";
  replace_all(text, "Cmd+", "");
  replace_all(text, "Shift+", "");
  return out + text;
}

namespace {

template <class Text>
JsonValue json_of(const BasicEntry<Text>& entry) {
  if (entry.kind == EntryKind::Submenu) {
    JsonArray children;
    children.reserve(entry.children.size());
    for (const BasicEntry<Text>& child : entry.children) children.push_back(json_of(child));
    return JsonObject{{"children", std::move(children)}, {"label", entry.label}};
  }
  JsonValue shortcut = nullptr;
  if (entry.shortcut) shortcut = *entry.shortcut;
  return JsonObject{
      {"command", entry.command}, {"enabled", entry.enabled}, {"label", entry.label}, {"shortcut", std::move(shortcut)}};
}

}  // namespace

JsonValue entry_json(const Entry& entry) { return json_of(entry); }
JsonValue entry_json(const MenuEntry& entry) { return json_of(entry); }

}  // namespace kavrel::ui::menus
