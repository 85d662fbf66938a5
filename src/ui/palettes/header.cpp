// The Properties panel's header row: what is selected, a list that narrows
// a mixed selection to one kind, PICKADD, Select Objects and Quick Select.
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/palettes/properties.hpp"
#include "ui/palettes/summary.hpp"
#include "ui/palettes/widgets.hpp"

namespace kavrel::ui::palettes {

bool properties_header(CadApp& app, const SelectionSummary& s) {
  std::optional<std::pair<std::string, JsonValue>> request;
  std::optional<std::string> command;
  const bool pickadd = app.session.settings.pickadd;

  ImGui::Dummy(ImVec2(8, 20));
  ImGui::SameLine(0, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 0));
  const float area = std::max(ImGui::GetContentRegionAvail().x - 80, 60.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The value box takes the area's width less 10 px: it is drawn in a child
  // area of that width.
  const bool was_open = ImGui::IsPopupOpen("prop_kinds");
  ImGui::BeginChild("prop_summary_area", ImVec2(area, 20), false, ImGuiWindowFlags_NoScrollbar);
  const bool clicked = value_box(summary_text(s), /*chevron=*/true, /*active=*/s.found != 0, "prop_summary");
  // A press on the box while its list is open closes the list (the toolkit
  // closes it on the press); the click that follows must not reopen it.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID closing = ImGui::GetID("closing");
  if (ImGui::IsItemActivated()) memory->SetBool(closing, was_open);
  const bool reopen = clicked && !memory->GetBool(closing, false);
  if (clicked) memory->SetBool(closing, false);
  ImGui::EndChild();
  if (s.found != 0) {
    if (reopen) ImGui::OpenPopup("prop_kinds");
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 20));
    ImGui::SetNextWindowSize(ImVec2(area - 10, 0));
    if (ImGui::BeginPopup("prop_kinds")) {
      int index = 0;
      for (const KindGroup& g : s.groups) {
        const std::string label = std::string(i18n::t(doc::EntityKind::type_name(g.kind))) + " (" +
                                  std::to_string(g.count) + ")";
        if (menu_entry(label, index++)) {
          request.emplace("select", JsonObject{{"handles", handle_texts(group_handles(s, g.kind))}});
        }
      }
      ImGui::EndPopup();
    }
  }
  ImGui::SameLine();
  const std::string_view pick_label =
      pickadd ? i18n::t("Toggle PICKADD (on: picks add to the selection)")
              : i18n::t("Toggle PICKADD (off: each pick replaces the selection)");
  if (icons::button(*icons::icon(131), pick_label, pickadd, 22)) {
    request.emplace("setvar", JsonObject{{"name", "PICKADD"}, {"value", pickadd ? 0 : 1}});
  }
  ImGui::SameLine();
  if (icons::button(*icons::icon(132), i18n::t("Select Objects"), false, 22)) command = "select";
  ImGui::SameLine();
  if (icons::button(*icons::icon(133), i18n::t("Quick Select"), false, 22)) command = "ui.dialog.qselect";
  ImGui::PopStyleVar();

  if (request) (void)app.run(request->first, request->second);
  if (command) app.start(*command);
  return request || command;
}

}  // namespace kavrel::ui::palettes
