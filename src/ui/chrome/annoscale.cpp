// The annotation-scale control of the status bar: the current scale's name
// in a box; its popup lists the drawing's scales and the scale list editor.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "base/ascii.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::chrome::annoscale {

float status(CadApp& app, float x_r, float cy) {
  const engine::DocState* doc = app.session.state();
  const doc::Drawing* drawing = app.session.drawing();
  if (!doc || !drawing || doc->layout) return x_r;
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const doc::AnnoScale current = drawing->current_anno_scale();
  const float label_w = text_size(11.5f, current.name).x;
  const float width = std::min(label_w, 160.0f) + 22;
  const ImVec2 min(x_r - width, cy - 9), max(x_r, cy + 9);
  const bool clicked = region("anno_scale", min, max);
  const bool hovered = ImGui::IsItemHovered();
  const std::string_view hover_text = i18n::t("Annotation scale");
  if (hovered) ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  control::record_widget(hover_text, "button");
  dl.AddRectFilled(min, max, col(hovered ? tokens.control_hover : scaled(tokens.control, 0.5f)), 3);
  dl.PushClipRect(ImVec2(min.x + 4, min.y), ImVec2(max.x - 4, max.y), true);
  text_at(dl, 11.5f, min.x + 6, cy, tokens.text, current.name);
  dl.PopClipRect();
  const float cx = max.x - 9;
  const ImVec2 chevron[] = {{cx - 3, cy - 1.5f}, {cx, cy + 1.5f}, {cx + 3, cy - 1.5f}};
  dl.AddPolyline(chevron, 3, col(tokens.text_secondary), 0, 1.2f);

  constexpr const char* kPopup = "anno_scale_popup";
  if (clicked) {
    if (ImGui::IsPopupOpen(kPopup)) {
      ImGui::CloseCurrentPopup();
    } else {
      ImGui::OpenPopup(kPopup);
    }
  }
  std::optional<std::string> picked;
  bool edit_list = false;
  ImGui::SetNextWindowPos(ImVec2(max.x - 170, min.y), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(170, 0));
  if (ImGui::BeginPopup(kPopup)) {
    const auto& scales = *drawing->anno_scales;
    const float rows = static_cast<float>(scales.size()) * ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("scales", ImVec2(0, std::min(rows, 360.0f)), false);
    for (std::size_t i = 0; i < scales.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool selected = ascii_iequals(scales[i].name, current.name);
      // The name is drawing data: a label after "##" would be read as an id.
      if (ImGui::Selectable("##scale", selected)) picked = scales[i].name;
      if (ImGui::IsItemVisible()) control::record_widget(scales[i].name, "button", selected);
      ImGui::SameLine(0, 0);
      ImGui::TextUnformatted(scales[i].name.c_str());
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::Separator();
    const std::string edit = std::string(i18n::t("Scale List...")) + "###scale_list";
    if (ImGui::Button(edit.c_str())) edit_list = true;
    control::record_widget(i18n::t("Scale List..."), "button");
    if (picked || edit_list) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (picked) {
    auto reply = app.run("setvar", JsonObject{{"name", "CANNOSCALE"}, {"value", *picked}});
    app.canvas.list.reset();
    if (!reply) app.set_status(reply.error());
  }
  if (edit_list) app.start("scalelistedit");
  return min.x - 6;
}

}  // namespace kavrel::ui::chrome::annoscale
