// The bare "xref" and "xattach": the panel opened (below the Layers panel the
// first time), and the file asked for in the open-file dialog before XATTACH
// runs with it. The dialog runs beside the frame loop; its answer arrives on
// a later frame.
#include <algorithm>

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

// The share of a stack entry's height; none outside a stack.
std::optional<float> stack_share(const docking::Workspace& ws, Panel panel) {
  auto where = ws.layout.location(panel);
  if (!where || !where->stack) return std::nullopt;
  return where->stack->height.value_or(docking::kDefaultShare);
}

// The path to the split whose second side is `panel` alone.
bool path_to_split_over(const docking::Layout::NodeT& node, Panel panel, std::vector<bool>& path) {
  const auto* s = std::get_if<docking::Layout::NodeT::Split>(&node.kind);
  if (s == nullptr) return false;
  const auto* t = std::get_if<docking::Layout::NodeT::Tabs>(&s->second->kind);
  if (t != nullptr && t->panels.size() == 1 && t->panels.front() == panel) return true;
  for (const bool side : {false, true}) {
    path.push_back(side);
    if (path_to_split_over(side ? *s->second : *s->first, panel, path)) return true;
    path.pop_back();
  }
  return false;
}

// The new panel below the Layers and Properties stack takes its height from
// Properties: Layers keeps its tools and pickers whole, Properties keeps a
// dozen rows where the column has room for them, and the new panel gets at
// least its buttons and a few rows and at most a third of the column. A
// plain third left Properties four rows on a 1280 by 800 screen.
Reply share_with_properties(CadApp& app, Reply moved) {
  constexpr float kHeader = 26.0f;
  constexpr float kPropertiesKeeps = 340.0f;  // its selector and a dozen rows
  constexpr float kLeast = 160.0f, kMostPart = 0.35f;
  const docking::Workspace& ws = app.ui_state.docking;
  std::vector<bool> path;
  if (!ws.layout.root || !path_to_split_over(*ws.layout.root, Panel::ExternalReferences, path)) return moved;
  const std::optional<float> layers = stack_share(ws, Panel::Layers);
  const float column = app.canvas.canvas_rect ? app.canvas.canvas_rect->height() : 664.0f;
  const float layers_whole = layers.value_or(docking::kLayersShare) + kHeader;
  const float panel = std::clamp(column - layers_whole - kHeader - kPropertiesKeeps, kLeast, column * kMostPart);
  const float stack_part = 1.0f - panel / column;
  JsonArray steps;
  for (const bool side : path) steps.push_back(side);
  Reply sized = docking::command(app.ui_state, /*reset=*/false,
                                 JsonObject{{"operation", "resizeSplit"},
                                            {"path", std::move(steps)},
                                            {"size", JsonObject{{"Ratio", static_cast<double>(stack_part)}}}});
  if (!sized) return moved;
  const std::optional<float> props = stack_share(app.ui_state.docking, Panel::Properties);
  const float before = column - 2 * kHeader, after = column * stack_part - 2 * kHeader;
  if (!layers || !props || before <= 0 || after <= 0) return sized;
  const float wanted = (*layers + *props) * after / before - *layers;
  if (!(wanted >= docking::kDefaultShare)) return sized;
  Reply shared = docking::command(
      app.ui_state, /*reset=*/false,
      JsonObject{{"operation", "resizeStack"}, {"panel", "properties"}, {"height", static_cast<double>(wanted)}});
  return shared ? shared : sized;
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
    if (moved) return share_with_properties(app, std::move(moved));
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

bool close_from_menu(CadApp& app, std::string_view command) {
  if (app.session.registry.resolve_alias(command) != "xref") return false;
  if (!app.ui_state.docking.layout.contains(Panel::ExternalReferences)) return false;
  return docking::command(app.ui_state, /*reset=*/false,
                          JsonObject{{"operation", "close"}, {"panel", "externalReferences"}})
      .has_value();
}

}  // namespace kavrel::ui::xrefs
