// The Page Setup Manager: every layout's page setup edited in place, each
// change sent at once as "pagesetup" for the selected layout.
#include <imgui.h>

#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/page_rows.hpp"
#include "ui/managers/plot_dialog.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::managers {

namespace {

constexpr std::string_view kPageSetupSelKey = "pagesetup_sel";

// Picks the layout to show: the stored choice while a row still has that name, else the current
// layout, else the first row. A deleted or renamed layout therefore falls through without special
// handling, and with no rows the result is empty.
std::string pagesetup_selection(const engine::Session& session, const std::vector<PageSetupRow>& rows,
                                const std::optional<std::string>& stored) {
  const auto has = [&rows](std::string_view name) {
    for (const PageSetupRow& r : rows) {
      if (r.name == name) return true;
    }
    return false;
  };
  if (stored && has(*stored)) return *stored;
  if (const std::optional<std::string> current = session.layout_space(); current && has(*current)) return *current;
  return rows.empty() ? std::string() : rows.front().name;
}

}  // namespace

// The rows are read afresh each frame from the open drawing, which must exist, and nothing is
// edited locally: a change becomes a request, and the next frame shows what the command left.
void pagesetup_manager(CadApp& app, bool& open) {
  const std::vector<PageSetupRow> rows = page_setup_rows(*app.session.drawing());
  std::string selected =
      pagesetup_selection(app.session, rows, temp<std::string>(app.temp_store, kPageSetupSelKey));
  std::optional<JsonObject> request;

  // The heading, seven page rows (taller than plain rows) and the sheet
  // size under them.
  constexpr float kPageRows = 10;
  ImGui::SetNextWindowSize(ImVec2(560, 300), ImGuiCond_FirstUseEver);
  limit_window_size(480, kPageRows);
  if (ImGui::Begin("Page Setup Manager", &open)) {
    control::record_window("Page Setup Manager");
    if (rows.empty()) {
      ImGui::TextUnformatted("This drawing has no layouts.");
    } else if (ImGui::BeginTable("pagesetup_columns", 2, ImGuiTableFlags_Resizable)) {
      ImGui::TableSetupColumn("##list", ImGuiTableColumnFlags_WidthFixed, 160);
      ImGui::TableSetupColumn("##page", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("Layouts");
      if (ImGui::BeginChild("pagesetup_list", ImVec2(0, 200))) {
        int index = 0;
        for (const PageSetupRow& row : rows) {
          // A click takes effect in this same pass, so the right column drawn below already shows
          // the new layout.
          if (dialogs::literal_selectable(row.name, row.name == selected, index++)) selected = row.name;
        }
      }
      // EndChild is needed even when BeginChild returns false, unlike EndTable, which is called
      // only after a true result.
      ImGui::EndChild();
      ImGui::TableNextColumn();
      for (const PageSetupRow& row : rows) {
        if (row.name != selected) continue;
        const std::string heading = "Page setup of " + row.name;
        ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
        if (ImGui::BeginTable("pagesetup_grid", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
          PageRowOptions options;
          options.areas = {"layout"};
          options.show_scale = true;
          options.show_center = true;
          // The layout name in the identity keeps a half-typed scale of one layout from appearing
          // under another.
          const std::string identity = "pagesetup\x1f" + row.name;
          if (std::optional<PageChange> change = page_rows(app.temp_store, identity, row.page, options)) {
            JsonObject o;
            // The request names the layout and carries the one changed key; settings that did not
            // change are not part of it.
            o.set("layout", JsonValue(row.name));
            o.set(change->key, std::move(change->value));
            request = std::move(o);
          }
          ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        const theme::Rgba c = Tokens::get().text_secondary;
        const std::string size = sheet_size_text(row.page);
        dialogs::colored_text(IM_COL32(c.r, c.g, c.b, c.a), size);
        control::record_detail(size, "label");
        break;
      }
      ImGui::EndTable();
    }
  }
  ImGui::End();

  set_temp(app.temp_store, kPageSetupSelKey, selected);
  // Run after the window is finished and the selection stored, so the drawing code above works on
  // one state of the rows for the whole frame.
  if (request) (void)app.run("pagesetup", JsonValue(std::move(*request)));
}

}  // namespace kavrel::ui::managers
