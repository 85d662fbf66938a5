// The frame's part for the Linetype Manager and the style managers: the
// window around the body, the inputs read from the drawing, and the one
// request of the frame sent after the window.
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/linetype_manager.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/style_manager.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui::managers {

bool resource_window(CadApp& app, std::string_view kind, std::string_view title, bool& open) {
  const doc::Drawing* drawing = app.session.drawing();
  if (!drawing) return false;
  if (auto styles = style_window(kind, *drawing)) {
    if (auto p = style_manager(app.temp_store, open, title, styles->request, styles->current, styles->rows)) {
      (void)app.run(p->name, p->args);
    }
    return true;
  }
  if (kind != "linetype") return false;
  std::optional<ManagerRequest> pending;
  ImGui::SetNextWindowSize(ImVec2(520, 360), ImGuiCond_FirstUseEver);
  limit_window_size(360, kLinetypeManagerRows);
  const std::string label(title);
  if (ImGui::Begin(label.c_str(), &open)) {
    control::record_window(title);
    std::string selection = temp<std::string>(app.temp_store, "ltmgr_sel").value_or(std::string());
    std::function<void()> from_file;
    if (app.has_open_dialog()) {
      // The general file-open dialog answers on a later frame; the load is
      // sent then.
      from_file = [&app] {
        (void)app.ask_path(DialogRequest::Kind::Open, "", {}, [](CadApp& a, std::optional<std::string> path) {
          if (path) (void)a.run("linetype", JsonObject{{"load", "*"}, {"file", *path}});
        });
      };
    }
    pending = linetype(app.temp_store, linetype_inputs(*drawing), selection, from_file);
    set_temp(app.temp_store, "ltmgr_sel", std::move(selection));
  }
  ImGui::End();
  if (pending) (void)app.run(pending->name, pending->args);
  return true;
}

}  // namespace kavrel::ui::managers
