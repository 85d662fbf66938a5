// The bare "xref" and "xattach": the panel opened (below the Layers panel the
// first time), and the file asked for in the open-file dialog before XATTACH
// runs with it. The dialog runs beside the frame loop; its answer arrives on
// a later frame.
#include "base/json.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/xrefs/xrefs.hpp"

namespace kavrel::ui::xrefs {

namespace {

using Reply = std::expected<JsonValue, std::string>;

// The answer of the open-file dialog: XATTACH with the chosen path, or,
// when cancelled, XATTACH asking for a typed one.
void attach_chosen(CadApp& app, const std::optional<std::string>& chosen) {
  if (auto ok = app.session.start("xattach"); !ok) {
    app.session.echo(ok.error().display());
    return;
  }
  if (!chosen) return;
  // The path is the prompt's answer, passed as one line of data.
  (void)app.cmdline(relative_to_host(app, *chosen));
}

bool panel_known(const docking::Workspace& ws) {
  if (ws.layout.contains(Panel::ExternalReferences)) return true;
  for (const docking::Hidden& h : ws.hidden) {
    if (h.first == Panel::ExternalReferences) return true;
  }
  return false;
}

Reply open_panel(CadApp& app) {
  const bool fresh = !panel_known(app.ui_state.docking);
  Reply opened = docking::command(app.ui_state, /*reset=*/false,
                                  JsonObject{{"operation", "open"}, {"panel", "externalReferences"}});
  if (!opened) return opened;
  if (fresh && app.ui_state.docking.layout.contains(Panel::Layers)) {
    Reply moved = docking::command(
        app.ui_state, /*reset=*/false,
        JsonObject{{"operation", "move"}, {"panel", "externalReferences"}, {"target", "layers"}, {"zone", "bottom"}});
    if (moved) return moved;
  }
  return opened;
}

}  // namespace

std::optional<Reply> route(CadApp& app, std::string_view name, const JsonValue& params) {
  if (!params.is_null()) return std::nullopt;
  const std::string resolved = app.session.registry.resolve_alias(name);
  if (resolved == "xref") return open_panel(app);
  if (resolved != "xattach") return std::nullopt;
  // Without a drawing XATTACH's own refusal says so at once; without a
  // dialog (or with one already up) it asks for the path on the line.
  if (!app.session.has_document() || !app.has_open_dialog()) return std::nullopt;
  const bool asked = app.ask_path(DialogRequest::Kind::Open, {}, {},
                                  [](CadApp& a, std::optional<std::string> chosen) { attach_chosen(a, chosen); });
  if (!asked) return std::nullopt;
  return Reply(nullptr);
}

}  // namespace kavrel::ui::xrefs
