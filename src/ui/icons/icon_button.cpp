// The icon button and the description of self-painted controls: layout and
// look from the docking library's IconButton, the icon from the icon set.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <string>

#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/theme/theme.hpp"
#include "velko/icon_button.hpp"

namespace kavrel::ui::icons {

namespace {

std::uint32_t button_col(const theme::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

velko::IconButtonStyle style() {
  const Tokens t = Tokens::get();
  velko::IconButtonStyle s;
  {
    // Hover: the control-hover token faded to 60 %.
    const std::uint32_t c = button_col(t.control_hover);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Alpha is scaled along with the three colour bytes, and adding 0.5 rounds to the nearest
      // step: a byte of 200 becomes 120.
      const float v = static_cast<float>((c >> shift) & 0xFFu) * 0.6f + 0.5f;
      out |= std::min<std::uint32_t>(static_cast<std::uint32_t>(v), 255) << shift;
    }
    s.hover_fill = out;
  }
  s.selected_fill = button_col(t.surface_highlight);
  s.focus_ring = button_col(t.accent);
  return s;
}

// Reads ImGui's last item, so it has to run before another item is submitted.
velko::ButtonRect last_rect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

void focus_outline(const velko::ButtonRect& r, std::uint32_t color, float rounding) {
  if (!ImGui::IsItemFocused()) return;
  if (auto f = velko::IconButton::focus_rect(r)) {
    ImGui::GetWindowDrawList()->AddRect(ImVec2(f->x0, f->y0), ImVec2(f->x1, f->y1), color, rounding, 0, 1.0f);
  }
}

}  // namespace

bool button(Icon icon, std::string_view label, bool selected, float size) {
  // A refused size returns before an ID is pushed or an item submitted.
  if (!velko::IconButton::takes_space(size)) return false;
  // The copy gives the tooltip a terminated C string; t returns only a view.
  const std::string shown(i18n::t(label));
  const velko::IconButtonStyle s = style();
  // The ID is built from the icon and the untranslated label, so switching the language keeps it.
  // Two buttons alike in both need an outer ID to tell them apart.
  ImGui::PushID(static_cast<int>(icon));
  ImGui::PushID(label.data(), label.data() + label.size());
  const bool clicked = ImGui::InvisibleButton("##icon", ImVec2(size, size));
  ImGui::PopID();
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const velko::ButtonRect r = last_rect();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Drawn before the icon so that it lies beneath. The active test keeps the fill while a held
  // press is dragged off the button.
  if (auto fill = velko::IconButton::fill(s, selected, hovered || ImGui::IsItemActive())) {
    dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), *fill, s.rounding);
  }
  const velko::ButtonRect ir = velko::IconButton::icon_rect(r);
  const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  paint(*dl, {ir.x0, ir.y0, ir.x1, ir.y1}, icon, disabled);
  focus_outline(r, s.focus_ring, s.rounding);
  control::record_widget(label, "button", selected);
  // The "%s" keeps percent signs in a translation from being read as format codes.
  if (hovered && !shown.empty()) ImGui::SetTooltip("%s", shown.c_str());
  return clicked;
}

// Works on the control the caller has just submitted.
void describe_control(std::string_view label, std::optional<bool> selected, bool is_tab) {
  const std::string_view shown = i18n::t(label);
  const velko::ButtonRect r = last_rect();
  // The offset -1 means the item before the next one, here the clicked tab.
  if (is_tab && ImGui::IsItemClicked(ImGuiMouseButton_Left)) ImGui::SetKeyboardFocusHere(-1);
  focus_outline(r, style().focus_ring, 2.0f);
  control::record_widget(shown, is_tab ? "tab" : "button", selected);
}

}  // namespace kavrel::ui::icons
