// Literal controls: the text is painted as given, the id is fixed.
#include "ui/dialogs/controls.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/control/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::dialogs {

namespace {

// Measures every character, "##" included, because paint_text draws them all. With the default
// hiding, "Wall##2" would be measured as "Wall" and its text would run past the control.
ImVec2 literal_size(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), /*hide_text_after_double_hash=*/false);
}

// Draws straight into the window's draw list: no item is created and the cursor stays put, so the
// calling control must already have reserved the room.
void paint_text(ImVec2 at, ImU32 color, std::string_view text) {
  ImGui::GetWindowDrawList()->AddText(at, color, text.data(), text.data() + text.size());
}

}  // namespace

bool literal_button(std::string_view text, int id) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 size = literal_size(text);
  // Read before the button is submitted, because submitting it moves the cursor on to the next
  // item.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The inner label is the same for every button, so siblings sharing an `id` would also share
  // hover and click state.
  ImGui::PushID(id);
  const bool clicked =
      ImGui::Button("##literal", ImVec2(size.x + style.FramePadding.x * 2, size.y + style.FramePadding.y * 2));
  ImGui::PopID();
  paint_text(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), text);
  control::record_widget(text, "button");
  return clicked;
}

// Reports the click only; the caller keeps the selection and passes it back in the next frame.
bool literal_selectable(std::string_view text, bool selected, int id) {
  const ImVec2 size = literal_size(text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(id);
  const bool clicked = ImGui::Selectable("##literal", selected, 0, ImVec2(size.x, size.y));
  ImGui::PopID();
  paint_text(at, ImGui::GetColorU32(ImGuiCol_Text), text);
  control::record_detail(text, "selectable", selected);
  return clicked;
}

bool link(std::string_view text, int id) {
  const ImVec2 size = literal_size(text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(id);
  // ImGui asserts on an invisible button with a zero side, which empty text would give, so each
  // side is at least one pixel.
  const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  ImGui::PopID();
  const theme::Rgba accent = Tokens::get().accent;
  const ImU32 color = IM_COL32(accent.r, accent.g, accent.b, accent.a);
  paint_text(at, color, text);
  // Still refers to the invisible button, since painting the text added no item.
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), color);
  }
  control::record_detail(text, "link");
  return clicked;
}

// Tests the item submitted last, so the call must come directly after the control it explains.
void tooltip(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

void colored_text(std::uint32_t color, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace kavrel::ui::dialogs
