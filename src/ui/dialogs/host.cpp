// The dialog host.
#include "ui/dialogs/host.hpp"

#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/credits/credits.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/drafting_settings.hpp"
#include "ui/dialogs/drawing_units.hpp"
#include "ui/dialogs/mtext_editor.hpp"
#include "ui/dialogs/pickers.hpp"
#include "ui/exchange/exchange.hpp"
#include "ui/layers/manager.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/parameters.hpp"
#include "ui/options/dialog.hpp"
#include "ui/plotstyles/plotstyles.hpp"
#include "ui/quick/qselect.hpp"
#include "ui/quick/quick.hpp"

namespace kavrel::ui::dialogs {

bool text_editor_wanted(const engine::Session& session) {
  if (!session.running || session.running->id != "mtext") return false;
  const std::optional<engine::Prompt> prompt = session.current_prompt();
  return prompt && prompt->accept.text && !prompt->accept.point;
}

HostKind host_kind(std::string_view name) {
  if (name == "units") return HostKind::Units;
  if (name == "dsettings") return HostKind::DraftingSettings;
  if (name == "commands") return HostKind::Commands;
  if (name == "blocks") return HostKind::Blocks;
  if (name == "language") return HostKind::Language;
  if (name == "about") return HostKind::About;
  if (name == "qselect") return HostKind::QuickSelect;
  if (name == "preview") return HostKind::Preview;
  if (name == "options" || name.starts_with("options:")) return HostKind::Options;
  if (name == "layers") return HostKind::Layers;
  if (name == "parameters") return HostKind::Parameters;
  if (name == "stylesmanager") return HostKind::PlotStyles;
  return HostKind::Manager;
}

void show(CadApp& app) {
  // The Text Editor follows MTEXT's prompt, not the `dialog` field; while it
  // is not wanted its buffer is dropped so it starts empty next time.
  if (text_editor_wanted(app.session)) {
    mtext_editor(app);
  } else {
    forget_text_editor(app.temp_store);
  }
  quick::quick_properties(app);
  if (!app.ui_state.dialog) return;
  const std::string name = *app.ui_state.dialog;
  bool open = true;
  switch (host_kind(name)) {
    case HostKind::Commands:
      commands(app, open);
      break;
    case HostKind::Blocks:
      blocks(app, open);
      break;
    case HostKind::Language:
      language(app, open);
      break;
    case HostKind::About: {
      credits::Gui gui{app.temp_store, app.link_opener};
      about(gui, open);
      break;
    }
    case HostKind::Manager:
      managers::dialog(app, name, open);
      break;
    case HostKind::Preview:
      exchange::dialog(app, open);
      break;
    case HostKind::PlotStyles:
      plotstyles::dialog(app, open);
      break;
    case HostKind::Parameters:
      parametric::parameters_dialog(app, open);
      break;
    case HostKind::Options:
      options::dialog::dialog(app, name, open);
      break;
    case HostKind::Units:
      units(app, open);
      break;
    case HostKind::DraftingSettings:
      dsettings(app, open);
      break;
    case HostKind::Layers:
      layers::dialog(app, open);
      break;
    case HostKind::QuickSelect:
      quick::qselect_dialog(app, open);
      break;
  }
  // Only the dialog drawn this frame is closed: a dialog that replaced or
  // cleared the field itself keeps what it did.
  if (!open && app.ui_state.dialog == name) app.ui_state.dialog.reset();
}

}  // namespace kavrel::ui::dialogs
