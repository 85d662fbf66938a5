// The toolkit side of menus: entries, groups and the in-window menu bar.
#include "ui/menus/menu_ui.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"
#include "ui/xrefs/xrefs.hpp"

namespace kavrel::ui::menus {

bool mac_platform() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

namespace {

// The toolkit reads "##" in a label as the end of the visible text; labels
// may hold typed text, so a "##" in them is shown with a blank between.
std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '#' && !out.empty() && out.back() == '#') out += ' ';
    out += c;
  }
  return out;
}

template <class Text>
void show_entry(const BasicEntry<Text>& entry, std::optional<std::string>& chosen) {
  // The visible text is translated; the id stays the English label so a
  // language switch keeps an open menu open. A nested menu opens beside its
  // parent, a menu bar's below the bar (the toolkit's own placement).
  std::string shown = visible(i18n::t(entry.label));
  shown += "###";
  shown += entry.label;
  if (entry.kind == EntryKind::Submenu) {
    const bool open = ImGui::BeginMenu(shown.c_str());
    control::record_widget(i18n::t(entry.label), "button");
    if (!open) return;
    for (std::size_t i = 0; i < entry.children.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      show_entry(entry.children[i], chosen);
      ImGui::PopID();
    }
    ImGui::EndMenu();
    return;
  }
  std::string keys;
  if (entry.shortcut) keys = shortcut_label(*entry.shortcut, mac_platform());
  const bool clicked =
      ImGui::MenuItem(shown.c_str(), keys.empty() ? nullptr : keys.c_str(), /*selected=*/false, entry.enabled);
  control::record_widget(i18n::t(entry.label), "button");
  if (clicked && entry.enabled) chosen = std::string(entry.command);
}

}  // namespace

void entry_ui(const Entry& entry, std::optional<std::string>& chosen) { show_entry(entry, chosen); }
void entry_ui(const MenuEntry& entry, std::optional<std::string>& chosen) { show_entry(entry, chosen); }

void groups_ui(const Groups& groups, std::optional<std::string>& chosen) {
  bool first = true;
  int id = 0;
  for (const std::vector<Entry>& group : groups) {
    if (group.empty()) continue;
    if (!first) ImGui::Separator();
    first = false;
    for (const Entry& e : group) {
      ImGui::PushID(id++);
      entry_ui(e, chosen);
      ImGui::PopID();
    }
  }
}

void menu_bar(CadApp& app, const chrome::Rect& area) {
  std::optional<std::string> chosen;
  const Tokens tokens = Tokens::get();
  const auto fill = tokens.surface_alt;
  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  ImGui::PushStyleColor(ImGuiCol_MenuBarBg, IM_COL32(fill.r, fill.g, fill.b, fill.a));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(fill.r, fill.g, fill.b, fill.a));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 3));
  const bool visible = ImGui::BeginChild("qz_menubar", ImVec2(std::max(area.width(), 1.0f), kMenuBarHeight), false,
                                         ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar |
                                             ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  if (visible && ImGui::BeginMenuBar()) {
    // The titles are fixed; only an open menu's entries are built, so a
    // frame with the menus closed asks no command for its availability.
    for (std::size_t i = 0; i < kMenuTitles.size(); ++i) {
      const std::string_view title = kMenuTitles[i];
      ImGui::PushID(static_cast<int>(i));
      const std::string shown = std::string(i18n::t(title)) + "###" + std::string(title);
      const bool open = ImGui::BeginMenu(shown.c_str());
      control::record_widget(i18n::t(title), "button");
      if (open) {
        const std::vector<MenuEntry> entries = menu(app.session, title);
        for (std::size_t k = 0; k < entries.size(); ++k) {
          ImGui::PushID(static_cast<int>(k));
          entry_ui(entries[k], chosen);
          ImGui::PopID();
        }
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
    ImGui::EndMenuBar();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(2);
  if (!chosen) return;
  app.clear_input();
  if (xrefs::close_from_menu(app, *chosen)) return;
  app.start(*chosen);
}

}  // namespace kavrel::ui::menus
