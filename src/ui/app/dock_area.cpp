// The window's central dock area: the application's panels in the docking
// library's dock area, styled with the theme's colour tokens; every docking
// action the user makes goes back through the dock requests.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/json.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/chrome/rect.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/layers/section.hpp"
#include "ui/menus/shortcut_menus.hpp"
#include "ui/palettes/properties.hpp"
#include "ui/palettes/quickcalc/state.hpp"
#include "ui/palettes/toolsets.hpp"
#include "ui/theme/theme.hpp"
#include "ui/xrefs/xrefs.hpp"
#include "velko/docking/model_json.hpp"
#include "velko/docking/surface.hpp"
#include "velko/json.hpp"

namespace kavrel::ui::docking {

namespace {

velko::gui::Color color(theme::Rgba c) { return {c.r, c.g, c.b, c.a}; }

velko::DockStyle style_from(const Tokens& tokens) {
  velko::DockStyle s = velko::DockStyle::from_ui();
  s.font.size = 12.5f;
  s.separator = {1.0f, color(tokens.border)};
  s.min_panel_size = 96.0f;
  s.body_fill = color(tokens.surface_raised);
  s.header_fill = color(tokens.surface);
  s.active_fill = color(tokens.surface_highlight);
  s.text = color(tokens.text);
  s.weak_text = color(tokens.text_secondary);
  s.accent = color(tokens.accent);
  return s;
}

// The same tree, floating groups and hidden entries.
bool same(const Workspace& a, const Workspace& b) { return a == b; }

}  // namespace

std::string title(Panel panel) { return std::string(i18n::t(panel_title(panel))); }

bool on_panel_ground(std::uint32_t colour) {
  const theme::Rgba fill = Tokens::get().surface_raised;
  return fill.a == 255 && colour == IM_COL32(fill.r, fill.g, fill.b, fill.a);
}

int panel_body_flags() {
  // A software GPU shades each hidden layer of each pixel: a palette's
  // ground drawn again over the dock's is a blended pass over its body.
  return on_panel_ground(ImGui::GetColorU32(ImGuiCol_ChildBg)) ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None;
}

void show(CadApp& app, const chrome::Rect& area, const std::function<void(const chrome::Rect&)>& document_view) {
  const Tokens tokens = Tokens::get();
  UiState& state = app.ui_state;
  Workspace shown = state.docking;
  auto ok = shown.validate();
  if (ok) ok = sync(shown, state.show_toolsets, state.show_palettes);
  if (!ok) {
    app.set_status(i18n::format("Panel layout could not be restored: {}", {{"", ok.error()}}));
    shown = Workspace::default_workspace();
    (void)sync(shown, state.show_toolsets, state.show_palettes);
  }
  state.docking = shown;

  for (const InputEvent& e : app.frame_events)
    if (e.kind == InputEvent::Kind::Focus) velko::gui::set_window_focused(e.pressed);

  velko::DockStyle style = style_from(tokens);
  // The host's own background (the child's, the same colour) lies under
  // every docked panel already: a fill of each panel's body again is the
  // same pixels, and a software GPU's blended pass over most of the window.
  // A floating group stands on a window of another colour and keeps it.
  const bool host_ground = on_panel_ground(ImGui::GetColorU32(ImGuiCol_ChildBg));
  const bool docked_only = host_ground && shown.layout.floating.empty();
  if (docked_only) style.body_fill.a = 0;
  // The canvas paints its whole panel (its ground or its kept image), so the
  // host's ground is laid around it rather than under it.
  std::optional<velko::Bounds> canvas_at;
  auto body = [&](const Panel& panel, const velko::Bounds& r) {
    switch (panel) {
      case Panel::Canvas:
        // No fill of the panel's own: the document view's window covers it
        // with an opaque background, and a software GPU shades every hidden
        // layer of every pixel in each frame.
        if (docked_only) canvas_at = r;
        document_view({r.x0, r.y0, r.x1, r.y1});
        return;
      case Panel::ToolSets:
        palettes::toolsets(app);
        return;
      case Panel::QuickCalc:
        palettes::quickcalc::show(app);
        return;
      case Panel::Layers:
        ImGui::BeginChild("dock-layers", ImVec2(0, 0), false, panel_body_flags());
        palettes::layers_section(app);
        ImGui::EndChild();
        return;
      case Panel::Properties:
        menus::shortcut_menus::palette(app, "dock-properties", 0, 0, palettes::properties_section,
                                       menus::shortcut_menus::properties_entries);
        return;
      case Panel::ExternalReferences:
        ImGui::BeginChild("dock-xrefs", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar | panel_body_flags());
        xrefs::section(app);
        ImGui::EndChild();
        return;
    }
  };

  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("dock-host", ImVec2(std::max(area.width(), 1.0f), std::max(area.height(), 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        (docked_only ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None));
  const ImVec2 host_min = ImGui::GetWindowPos(), host_extent = ImGui::GetWindowSize();
  ImGui::PopStyleVar();
  velko::DockArea<Panel> dock("kavrel-docking");
  // The dock area's tabs and buttons join the control channel's element list.
  velko::gui::set_describer([](const velko::gui::Description& d) {
    control::record_widget(d.label, d.role == "tab" ? "tab" : "button", d.selected);
  });
  const auto out = dock.show_with_limits(shown.layout, style, title, permissions, panel_limits, body);
  velko::gui::set_describer(nullptr);
  ImGui::EndChild();
  if (docked_only) {
    // In the parent's list, which is drawn before the host's own, as the
    // host's background would be.
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImU32 ground = ImGui::GetColorU32(ImGuiCol_ChildBg);
    const float x0 = host_min.x, y0 = host_min.y, x1 = host_min.x + host_extent.x, y1 = host_min.y + host_extent.y;
    if (!canvas_at) {
      dl.AddRectFilled({x0, y0}, {x1, y1}, ground);
    } else {
      // The hole within whole pixels of the canvas: its edges stay covered.
      const float cx0 = std::clamp(std::ceil(canvas_at->x0), x0, x1), cx1 = std::clamp(std::floor(canvas_at->x1), cx0, x1);
      const float cy0 = std::clamp(std::ceil(canvas_at->y0), y0, y1), cy1 = std::clamp(std::floor(canvas_at->y1), cy0, y1);
      dl.AddRectFilled({x0, y0}, {x1, cy0}, ground);
      dl.AddRectFilled({x0, cy1}, {x1, y1}, ground);
      dl.AddRectFilled({x0, cy0}, {cx0, cy1}, ground);
      dl.AddRectFilled({cx1, cy0}, {x1, cy1}, ground);
    }
  }

  Workspace now = state.docking;
  (void)sync(now, state.show_toolsets, state.show_palettes);
  state.show_toolsets = now.layout.contains(Panel::ToolSets);
  state.show_palettes = now.layout.contains(Panel::Layers) || now.layout.contains(Panel::Properties);
  const bool changed = !same(now, shown);
  state.docking = std::move(now);
  if (changed) {
    // The dock area drew an outdated layout: its actions no longer apply.
    velko::surface::cancel_drag(dock.id);
    return;
  }
  for (const auto& action : out.actions) {
    const std::string text = velko::json::write(velko::json::to_json(action));
    auto args = parse_json(text);
    if (!args) continue;
    auto done = command(state, /*reset=*/false, JsonValue(JsonObject{{"action", std::move(*args)}}));
    if (!done) app.set_status(i18n::format("Panel move was not applied: {}", {{"", done.error()}}));
  }
}

}  // namespace kavrel::ui::docking
