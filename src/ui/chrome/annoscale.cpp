// The annotation-scale control of the status bar: the current scale's name
// in a box; its popup lists the drawing's scales and the scale list editor.
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "base/ascii.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/chrome/bar_widgets.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::chrome::annoscale {

// Draws the annotation-scale box with its right edge at x_r and returns the right edge for the
// next control, 6 left of the box. With no document or drawing, or while a layout is current, it
// draws nothing and returns x_r unchanged, so no gap is left. The popup only records what was
// chosen; the commands follow once it has ended.
float status(CadApp& app, float x_r, float cy) {
  const engine::DocState* doc = app.session.state();
  const doc::Drawing* drawing = app.session.drawing();
  if (!doc || !drawing || doc->layout) return x_r;
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const doc::AnnoScale current = drawing->current_anno_scale();
  const ScaleBox box =
      scale_box(dl, "anno_scale", x_r, cy, current.name, 160.0f, tokens.text, i18n::t("Annotation scale"), tokens);

  constexpr const char* kPopup = "anno_scale_popup";
  if (box.clicked) toggle_popup(kPopup);
  // Holds its own copy of the name, so it doesn't depend on the drawing's scale list while setvar
  // runs.
  std::optional<std::string> picked;
  bool edit_list = false;
  // The pivot (0, 1) pins the popup's bottom-left corner, so it grows upward from the box. With
  // the box ending at x = 700 it spans 530 to 700, flush on the right.
  ImGui::SetNextWindowPos(ImVec2(box.max.x - 170, box.min.y), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(170, 0));
  if (ImGui::BeginPopup(kPopup)) {
    const auto& scales = *drawing->anno_scales;
    std::vector<std::string_view> names;
    names.reserve(scales.size());
    for (const doc::AnnoScale& s : scales) names.push_back(s.name);
    // The names keep the order of the scales, so the returned row indexes both. The current scale
    // is matched without regard to ASCII case.
    const auto row = scale_rows(names, [&](std::size_t i) { return ascii_iequals(names[i], current.name); });
    if (row) picked = scales[*row].name;
    ImGui::Separator();
    // ImGui takes the id from "###" on, so the button keeps its identity when the translated text
    // changes.
    const std::string edit = std::string(i18n::t("Scale List...")) + "###scale_list";
    if (ImGui::Button(edit.c_str())) edit_list = true;
    control::record_widget(i18n::t("Scale List..."), "button");
    if (picked || edit_list) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (picked) {
    auto reply = app.run("setvar", JsonObject{{"name", "CANNOSCALE"}, {"value", *picked}});
    // Reset whether or not the command succeeded; a failure is then shown as the status.
    app.canvas.list.reset();
    if (!reply) app.set_status(reply.error());
  }
  if (edit_list) app.start("scalelistedit");
  return box.min.x - 6;
}

}  // namespace kavrel::ui::chrome::annoscale
