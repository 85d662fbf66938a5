// The status bar's shared widgets.
#include "ui/chrome/bar_widgets.hpp"

#include <algorithm>

#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"

namespace kavrel::ui::chrome {

namespace {

// Builds the status bar's shared controls on ImGui's last-item state. The button and the box first
// submit their hit region, then ask about hovering, show the tooltip and record themselves for the
// control channel, and paint last because their colours depend on the hover. A new item submitted
// between the region and those questions would make them refer to the wrong item. The precision in
// the tooltip's format bounds text that need not be terminated and keeps any percent sign in it
// literal.
void tooltip(std::string_view text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

bool icon_button(ImDrawList& dl, const char* id, const Rect& r, std::uint32_t icon, std::string_view label,
                 const Tokens& tokens) {
  const bool clicked = region(id, ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
  if (ImGui::IsItemHovered()) {
    dl.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), col(scaled(tokens.control_hover, 0.5f)), 3);
  }
  const std::string_view shown = i18n::t(label);
  tooltip(shown);
  control::record_widget(shown, "button");
  // The icon is inset by 2 on each side, and the code passed in must be one that icons::icon
  // knows.
  icons::paint(dl, {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, *icons::icon(icon), false);
  return clicked;
}

ScaleBox scale_box(ImDrawList& dl, const char* id, float x_r, float cy, std::string_view text, float max_text_width,
                   theme::Rgba text_colour, std::string_view hover_text, const Tokens& tokens) {
  // The 22 covers the padding and the chevron. Text 200 wide with a limit of 160 gives a box 182
  // wide, so with x_r at 700 it starts at 518.
  const float width = std::min(text_size(11.5f, text).x, max_text_width) + 22;
  ScaleBox box{ImVec2(x_r - width, cy - 9), ImVec2(x_r, cy + 9)};
  box.clicked = region(id, box.min, box.max);
  const bool hovered = ImGui::IsItemHovered();
  tooltip(hover_text);
  control::record_widget(hover_text, "button");
  dl.AddRectFilled(box.min, box.max, col(hovered ? tokens.control_hover : scaled(tokens.control, 0.5f)), 3);
  // Cuts a name longer than the limit at the box's inner edge.
  dl.PushClipRect(ImVec2(box.min.x + 4, box.min.y), ImVec2(box.max.x - 4, box.max.y), true);
  text_at(dl, 11.5f, box.min.x + 6, cy, text_colour, text);
  dl.PopClipRect();
  const float cx = box.max.x - 9;
  const ImVec2 chevron[] = {{cx - 3, cy - 1.5f}, {cx, cy + 1.5f}, {cx + 3, cy - 1.5f}};
  dl.AddPolyline(chevron, 3, col(tokens.text_secondary), 0, 1.2f);
  return box;
}

void toggle_popup(const char* popup_id) {
  if (ImGui::IsPopupOpen(popup_id)) {
    ImGui::CloseCurrentPopup();
  } else {
    ImGui::OpenPopup(popup_id);
  }
}

std::optional<std::size_t> scale_rows(std::span<const std::string_view> names,
                                      const std::function<bool(std::size_t)>& selected) {
  std::optional<std::size_t> picked;
  const float rows = static_cast<float>(names.size()) * ImGui::GetTextLineHeightWithSpacing();
  // The list is as tall as its rows up to 360 and scrolls beyond that: 10 rows of 17 take 170, 30
  // rows would need 510 and get 360.
  ImGui::BeginChild("scales", ImVec2(0, std::min(rows, 360.0f)), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Every row has the same "##scale" label, so the index tells them apart, even when two names
    // are equal.
    ImGui::PushID(static_cast<int>(i));
    const bool on = selected(i);
    // A label after "##" would be read as an id.
    if (ImGui::Selectable("##scale", on)) picked = i;
    // Rows scrolled out of sight are not recorded.
    if (ImGui::IsItemVisible()) control::record_widget(names[i], "button", on);
    ImGui::SameLine(0, 0);
    // The name is drawn as plain text on the selectable's own row, so any "##" in it shows as
    // written.
    ImGui::TextUnformatted(names[i].data(), names[i].data() + names[i].size());
    ImGui::PopID();
  }
  ImGui::EndChild();
  return picked;
}

}  // namespace kavrel::ui::chrome
