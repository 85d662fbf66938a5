// The title bar (product and drawing title; double click maximises) and the
// toolbar, fitted into the window's width group by group.
#include "ui/chrome/title_toolbar.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/app/cad_app.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/control/widgets.hpp"
#include "ui/icons/icons.hpp"
#include "ui/menus/menu_ui.hpp"
#include "velko/layout/toolbar.hpp"

namespace kavrel::ui::chrome {

namespace {

// Paints the strip along the top of the window and turns a click in it into one command. The
// constant groups below are the whole toolbar; their order is both the drawing order and the
// numbering that the fitting result refers to. Each frame the widths of the groups go to
// fit_toolbar, and its answer decides between plain buttons with an optional "more" menu and a
// scrolling row. Every path only notes the chosen command, which is started once at the very end,
// after the ImGui scopes are closed.
constexpr ToolbarItem kFile[] = {{"new", "New Drawing", 0, "Cmd+N"}, {"open", "Open", 1, "Cmd+O"},
                                 {"qsave", "Save", 2, "Cmd+S"}, {"saveas", "Save As", 3, ""}};
constexpr ToolbarItem kUndo[] = {{"u", "Undo", 4, "Cmd+Z"}, {"redo", "Redo", 5, "Cmd+Shift+Z"}};
constexpr ToolbarItem kPlot[] = {{"plot", "Print", 6, ""}, {"publish", "Batch Publish", 7, ""},
                                 {"pagesetup", "Page Setup Manager", 8, ""}, {"preview", "Plot Preview", 9, ""}};
constexpr ToolbarItem kExchange[] = {{"import", "Import", 10, ""}, {"export", "Export", 11, ""},
                                     {"attach", "Attach", 12, ""}, {"share", "Share", 13, ""}};
constexpr ToolbarItem kNavigate[] = {{"zoom.window", "Zoom Window", 14, ""}, {"pan", "Pan", 15, ""},
                                     {"3dorbit", "Orbit", 16, ""}};
constexpr ToolbarItem kPanels[] = {{"zoom.extents", "Zoom Extents", 17, ""},
                                   {"ui.toggle.palettes", "Properties", 18, ""},
                                   {"ui.dialog.layers", "Layer Properties Manager", 20, ""},
                                   {"ui.dialog.blocks", "Blocks", 19, ""}};
constexpr ToolbarItem kMeasure[] = {{"dist", "Measure Distance", 127, ""}, {"list", "List", 130, ""},
                                    {"area", "Area", 129, ""}};
constexpr ToolbarItem kHelp[] = {{"ui.dialog.about", "Help", 21, ""}};
constexpr std::span<const ToolbarItem> kGroups[] = {kFile, kUndo, kPlot, kExchange, kNavigate, kPanels, kMeasure, kHelp};

// The sizes depend on each other: a step of 32 leaves 6 between buttons of 26, and the drawing
// loop adds 18 after a group, so 6 + 18 gives the group gap of 24 promised to the fitting. Change
// them together, or the drawn row no longer has the width that was fitted.
constexpr float kButton = 26, kStep = 32, kGroupGap = 24, kMore = 30, kRightMargin = 12;

// The result is also the name under which the button is recorded as a widget, so that name follows
// the interface language and the platform's shortcut style.
std::string tooltip_text(const ToolbarItem& item) {
  const std::string label(i18n::t(item.label));
  if (item.shortcut.empty()) return label;
  return label + " (" + menus::shortcut_label(item.shortcut, menus::mac_platform()) + ")";
}

void paint_item(ImDrawList& dl, const ToolbarItem& item, const Rect& r, const Tokens&) {
  if (auto icon = icons::icon(item.icon)) icons::paint(dl, r, *icon, /*disabled=*/false);
}

bool item_button(ImDrawList& dl, const ToolbarItem& item, float x, float y, const Tokens& tokens) {
  ImGui::PushID("tb");
  // Every button uses the same region name "item", so the command is what keeps their ImGui ids
  // apart. It is passed as a begin and end pointer because a string_view need not end in a zero
  // byte.
  ImGui::PushID(item.command.data(), item.command.data() + item.command.size());
  const bool clicked = region("item", im(x, y), im(x + kButton, y + kButton));
  // ImGui answers for the last submitted item, so this has to be asked before anything else is
  // submitted.
  const bool hovered = ImGui::IsItemHovered();
  const std::string tip = tooltip_text(item);
  if (hovered) ImGui::SetTooltip("%s", tip.c_str());
  control::record_widget(tip, "button");
  ImGui::PopID();
  ImGui::PopID();
  // A draw list paints in the order of its calls, so the hover fill goes in before the icon to lie
  // beneath it.
  if (hovered) dl.AddRectFilled(im(x, y), im(x + kButton, y + kButton), col(scaled(tokens.control_hover, 0.6f)), 3);
  paint_item(dl, item, {x + 4, y + 4, x + kButton - 4, y + kButton - 4}, tokens);
  return clicked;
}

}  // namespace

std::span<const std::span<const ToolbarItem>> toolbar_groups() { return kGroups; }

std::string title_text(const CadApp& app) {
  const engine::DocState* doc = app.session.state();
  if (app.ui_state.start_tab || !doc) return "Kavrel      " + std::string(i18n::t("Start"));
  std::string title = "Kavrel      " + doc->title;
  // A drawing never saved is named with the extension its first save takes.
  if (doc->title.find('.') == std::string::npos) {
    title += '.';
    title += save_format_name(app.ui_state.save_format);
  }
  return title;
}

float title_toolbar_height(const CadApp& app) {
  // Uses the same two terms as title_and_toolbar, so the space reserved equals the space painted:
  // 28 + 34 = 62 with both parts, 0 with neither.
  return (app.own_title_bar ? kTitleHeight : 0.0f) + (app.ui_state.show_toolbar ? kToolbarHeight : 0.0f);
}

void title_and_toolbar(CadApp& app, const Rect& area) {
  const float title_h = app.own_title_bar ? kTitleHeight : 0.0f;
  const float toolbar_h = app.ui_state.show_toolbar ? kToolbarHeight : 0.0f;
  // Leaves before the PushID below, so the id stack stays balanced when there is nothing to draw.
  if (title_h + toolbar_h <= 0) return;
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(im(area.x0, area.y0), im(area.x1, area.y0 + title_h + toolbar_h), col(tokens.surface));
  ImGui::PushID("qz_title_toolbar");

  if (title_h > 0) {
    const std::string text = title_text(app);
    const ImVec2 s = text_size(13, text);
    // Centred, but never starting closer than 70 to the left edge: a text 200 wide in an area 300
    // wide would start at 50 and is moved to 70.
    const float x = std::max(area.x0 + (area.width() - s.x) / 2, area.x0 + 70);
    text_at(dl, 13, x, area.y0 + title_h / 2, tokens.text_secondary, text);
    (void)region("titledrag", im(area.x0, area.y0), im(area.x1, area.y0 + title_h));
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      app.toggle_maximize = true;
    }
  }

  // Views the text of a constant table entry, so it stays valid after the loops and the popup have
  // ended.
  std::optional<std::string_view> chosen;
  if (toolbar_h > 0) {
    const float top = area.y0 + title_h;
    const float y = top + (toolbar_h - kButton) / 2;
    const float left = area.x0 + (app.own_title_bar ? 120.0f : 12.0f);
    const float available = std::max(0.0f, (area.x1 - kRightMargin) - left);
    std::vector<float> widths;
    // The last button has no gap after it: four buttons take 4 * 32 - 6 = 122. Widths are pushed
    // in the order of kGroups because the indexes that come back are used on kGroups.
    for (const auto& g : kGroups) widths.push_back(kStep * static_cast<float>(g.size()) - 6);
    const std::optional<velko::ToolbarFit> fit = velko::toolbar::fit_toolbar(widths, available, kGroupGap, kMore);
    if (fit) {
      float x = left;
      for (const auto& [index, width] : fit->shown) {
        (void)width;
        for (const ToolbarItem& item : kGroups[index]) {
          if (item_button(dl, item, x, y, tokens)) chosen = item.command;
          x += kStep;
        }
        x += 18;
      }
      if (!fit->overflow.empty()) {
        const bool clicked = region("toolbar_more", im(x, y), im(x + kMore, y + kButton));
        const bool hovered = ImGui::IsItemHovered();
        const std::string_view tip = i18n::t("More toolbar commands");
        if (hovered) ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
        control::record_widget(tip, "button");
        if (hovered) dl.AddRectFilled(im(x, y), im(x + kMore, y + kButton), col(scaled(tokens.control_hover, 0.6f)), 3);
        const float cx = x + kMore / 2, cy = y + kButton / 2;
        for (float dx : {-5.0f, 0.0f, 5.0f}) dl.AddCircleFilled(im(cx + dx, cy), 1.5f, col(tokens.text));
        // ImGui derives a popup's id from the current id stack, so opening and beginning it must
        // happen at the same stack level, as they do here.
        if (clicked) ImGui::OpenPopup("toolbar_more_menu");
        ImGui::SetNextWindowPos(im(x, y + kButton));
        if (ImGui::BeginPopup("toolbar_more_menu")) {
          bool first = true;
          for (const std::size_t index : fit->overflow) {
            if (!first) ImGui::Separator();
            first = false;
            for (const ToolbarItem& item : kGroups[index]) {
              // ImGui takes the id only from the part after "###", so the item keeps its identity
              // when the translated label changes.
              const std::string label = std::string(i18n::t(item.label)) + "###" + std::string(item.command);
              if (ImGui::MenuItem(label.c_str())) chosen = item.command;
            }
          }
          ImGui::EndPopup();
        }
      }
    } else {
      // Narrower than the "more" button: every group in a scrolling row.
      const ImVec2 saved = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(im(area.x0 + 4, top));
      ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
      // A child size of zero or less has a special meaning in ImGui (fill or leave a margin),
      // hence the floor of 1.
      if (ImGui::BeginChild("toolbar_small", ImVec2(std::max(area.width() - 8, 1.0f), toolbar_h), false,
                            ImGuiWindowFlags_HorizontalScrollbar)) {
        ImDrawList& inner = *ImGui::GetWindowDrawList();
        float x = ImGui::GetCursorScreenPos().x;
        for (const auto& g : kGroups) {
          for (const ToolbarItem& item : g) {
            if (item_button(inner, item, x, y, tokens)) chosen = item.command;
            x += kButton;
          }
          x += 18;
        }
        // Reserves the width up to x, so the child's content reaches the end of the row and can be
        // scrolled that far.
        ImGui::Dummy(ImVec2(x - ImGui::GetCursorScreenPos().x, 1));
      }
      // Unlike EndPopup, EndChild has to be called even when BeginChild returned false.
      ImGui::EndChild();
      ImGui::PopStyleColor();
      ImGui::SetCursorScreenPos(saved);
    }
  }
  ImGui::PopID();
  if (chosen) app.start(*chosen);
}

}  // namespace kavrel::ui::chrome
