// The Layers panel body.
#include "ui/layers/section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/ask.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/menus/shortcut_menus.hpp"
#include "ui/palettes/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::palettes {

namespace {

// Draws the Layers panel and turns clicks into commands, holding no layer state of its own between
// frames. layers_section paints the tool buttons and sends a clicked tool first, then copies the
// layers into summaries that both the current-layer box and the list draw through ls_row. Rows
// never run a command themselves: they fill an LsPending, which is sent once all drawing is done.
// Whether the list is shown lives in the app's ui_state, and the drop-down's press state in
// ImGui's window storage.
struct LsTool {
  std::string_view id;
  unsigned icon;
  std::string_view label;
};
constexpr std::array<LsTool, 9> kLsTools = {{
    {"ui.dialog.layers", 80, "Layer Properties"},
    {"laymcur", 86, "Make Object's Layer Current"},
    {"laymch", 85, "Match Layer"},
    {"layerp", 87, "Previous Layer"},
    {"layiso", 82, "Isolate"},
    {"layoff", 81, "Turn Off Layer"},
    {"layfrz", 83, "Freeze Layer"},
    {"laylck", 84, "Lock Layer"},
    {"layulk", 91, "Unlock Layer"},
}};

// A copy of what a row shows, taken each frame, so drawing a row needs no access to the layer
// itself.
struct LayerSummary {
  std::string name;
  bool on = true, frozen = false, locked = false;
  color::Color color;
};

// One flag change to send. `key` is the parameter name of the layer.set command and points at a
// string literal, so it outlives the frame; `value` is the state wanted, not the present one.
struct LsFlag {
  std::string name;
  std::string_view key;
  bool value = false;
};

// What the panel sends after drawing: each slot keeps the frame's last click.
struct LsPending {
  std::optional<std::string> current;
  std::optional<LsFlag> flag;
};

ImU32 ls_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
// A number without an icon yields a default Icon instead of failing.
icons::Icon ls_icon(unsigned n) { return icons::icon(n).value_or(icons::Icon{}); }

void ls_paint(ImDrawList& dl, float x, float y, float side, unsigned icon) {
  icons::paint(dl, {x, y, x + side, y + side}, ls_icon(icon), false);
}

// Paints the colour opaque, whatever it resolves to. The outline is inset by half a unit so that
// its one-unit line stays inside the square.
void ls_swatch(ImDrawList& dl, float x, float y, float side, const color::Color& c) {
  const color::Color white = color::Color::from_index(7);
  const color::Rgb rgb = c.resolve(white, white);
  dl.AddRectFilled(ImVec2(x, y), ImVec2(x + side, y + side), IM_COL32(rgb.r, rgb.g, rgb.b, 255), 1);
  dl.AddRect(ImVec2(x + 0.5f, y + 0.5f), ImVec2(x + side - 0.5f, y + side - 0.5f), IM_COL32(0x1E, 0x1E, 0x1E, 255), 1);
}

// Centres the text between y0 and y1 by its measured height. Both ends of the text are passed on,
// so it need not be null-terminated, and the huge width limit keeps the measurement on one line.
void ls_text(ImDrawList& dl, float x, float y0, float y1, ImU32 colour, std::string_view text) {
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(12.5f, 1e9f, 0, text.data(), text.data() + text.size());
  dl.AddText(ImGui::GetFont(), 12.5f, ImVec2(x, (y0 + y1 - size.y) / 2), colour, text.data(), text.data() + text.size());
}

// One row of the list or the drop-down: the flag buttons, the swatch and the
// name; the name's right-click menu only in the list.
void ls_row(CadApp& app, const LayerSummary& l, bool selected, bool in_list, LsPending& pending, const Tokens& tk) {
  // The layer name scopes the ids below, which are the same in each row. The drop-down is a window
  // of its own, so one layer can appear there and in the list in the same frame without an id
  // clash.
  ImGui::PushID(l.name.data(), l.name.data() + l.name.size());
  if (in_list) {
    ImGui::Dummy(ImVec2(14, 18));
    ImGui::SameLine(0, 0);
  }
  // The icon shows the present state and the click asks for its opposite: on a layer that is on,
  // icon 88 is drawn and "on" is sent as false.
  if (icons::button(ls_icon(l.on ? 88 : 89), "On/Off", false, 18)) pending.flag = LsFlag{l.name, "on", !l.on};
  ImGui::SameLine();
  if (icons::button(ls_icon(l.frozen ? 93 : 92), "Freeze/Thaw", false, 18)) {
    pending.flag = LsFlag{l.name, "frozen", !l.frozen};
  }
  ImGui::SameLine();
  if (icons::button(ls_icon(l.locked ? 90 : 91), "Lock/Unlock", false, 18)) {
    pending.flag = LsFlag{l.name, "locked", !l.locked};
  }
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The placeholder reserves the space, as the draw list does not move the cursor. A swatch of 12
  // in a row of 18 leaves 3 above and below.
  ImGui::Dummy(ImVec2(12, 18));
  ls_swatch(*ImGui::GetWindowDrawList(), at.x, at.y + 3, 12, l.color);
  ImGui::SameLine();
  // The name is painted over a selectable with a fixed id.
  const ImVec2 name_at = ImGui::GetCursorScreenPos();
  // The lower limit keeps the name clickable when the panel is too narrow for the row.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 20.0f);
  // The flag keeps the drop-down open after a layer is picked in it.
  if (ImGui::Selectable("##layer_name", selected, ImGuiSelectableFlags_DontClosePopups, ImVec2(width, 18))) {
    pending.current = l.name;
  }
  control::record_detail(l.name, "selectable", selected);
  ls_text(*ImGui::GetWindowDrawList(), name_at.x + 2, name_at.y, name_at.y + 18, ls_u32(tk.text), l.name);
  if (in_list) {
    // The callback gets its own copy of the name, because the summary it comes from is gone when
    // the frame ends.
    const std::string name = l.name;
    menus::shortcut_menus::attach(
        app, [name](const CadApp& a) { return menus::shortcut_menus::layer_entries(a, name); });
  }
  ImGui::PopID();
}

// Draws the current layer as a button that opens the drop-down below it. A null `current` leaves
// the box empty but still usable.
void ls_current_box(CadApp& app, const std::vector<LayerSummary>& layers, const LayerSummary* current,
                    std::string_view current_name, LsPending& pending, const Tokens& tk) {
  ImGui::Dummy(ImVec2(8, 24));
  ImGui::SameLine(0, 0);
  const float width = std::max(ImGui::GetContentRegionAvail().x - 10, 40.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool was_open = ImGui::IsPopupOpen("layer_dropdown");
  const bool clicked = ImGui::InvisibleButton("##current_layer_box", ImVec2(width, 24));
  control::record_widget(current ? std::string_view(current->name) : std::string_view(), "button");
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID closing = ImGui::GetID("dropdown_closing");
  // ImGui closes a popup when the mouse is pressed outside it, while the button reports its click
  // on release. The open state is therefore stored at the press; without it, the release would
  // reopen the list that the same click has just closed.
  if (ImGui::IsItemActivated()) memory->SetBool(closing, was_open);
  const float L = at.x, T = at.y, R = at.x + width, B = at.y + 24;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(ImVec2(L, T), ImVec2(R, B), ls_u32(tk.control), 3);
  if (current) {
    ls_paint(dl, L + 6, T + 4, 16, current->on ? 88 : 89);
    ls_paint(dl, L + 24, T + 4, 16, current->locked ? 90 : 91);
    ls_paint(dl, L + 42, T + 4, 16, current->frozen ? 93 : 92);
    ls_swatch(dl, L + 62, T + 7, 10, current->color);
    // A long name is cut off before the last 20 units, where the arrow icon is painted.
    dl.PushClipRect(ImVec2(L, T), ImVec2(R - 20, B), true);
    ls_text(dl, L + 80, T, B, ls_u32(tk.text), current->name);
    dl.PopClipRect();
  }
  ls_paint(dl, R - 18, (T + B) / 2 - 6, 12, 108);
  if (clicked) {
    if (!memory->GetBool(closing, false)) ImGui::OpenPopup("layer_dropdown");
    memory->SetBool(closing, false);
  }
  ImGui::SetNextWindowPos(ImVec2(L, B));
  // A height of 0 lets the popup fit its rows, while the width follows the box.
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (ImGui::BeginPopup("layer_dropdown")) {
    for (const LayerSummary& l : layers) {
      ls_row(app, l, ascii_iequals(l.name, current_name), /*in_list=*/false, pending, tk);
    }
    ImGui::EndPopup();
  }
}

void ls_state_box(const Tokens& tk) {
  ImGui::Dummy(ImVec2(8, 24));
  ImGui::SameLine(0, 0);
  const float width = std::max(ImGui::GetContentRegionAvail().x - 10, 40.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 24));
  const float L = at.x, T = at.y, R = at.x + width, B = at.y + 24;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(ImVec2(L, T), ImVec2(R, B), ls_u32(tk.control), 3);
  ls_text(dl, L + 8, T, B, ls_u32(tk.text), i18n::t("Unsaved Layer State"));
  ls_paint(dl, R - 18, (T + B) / 2 - 6, 12, 108);
}

// Flips the list; true on the click that opens it.
bool ls_list_switch(bool& shown, const Tokens& tk) {
  ImGui::Dummy(ImVec2(8, 20));
  ImGui::SameLine(0, 0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##layer_list_switch", ImVec2(160, 20));
  // The label is chosen before the flip below, so the frame of the click still shows the old
  // wording, although the caller already sees the new state.
  const std::string_view label = shown ? i18n::t("Hide Layer List") : i18n::t("Show Layer List");
  control::record_widget(label, "button");
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  ls_paint(dl, at.x + 7 - 5.5f, at.y + 10 - 5.5f, 11, shown ? 108 : 111);
  ls_text(dl, at.x + 20, at.y, at.y + 20, ls_u32(tk.text), label);
  if (clicked) shown = !shown;
  return clicked && shown;
}

// Falls back to "0" when CLAYER is missing or is not a string.
std::string ls_current_name(const doc::Drawing& drawing) {
  if (const doc::HVal* v = drawing.header->get("CLAYER")) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return "0";
}

// An id the registry does not know gives false, which sends it through run_clicked.
bool starts_interactively(const engine::Session& session, std::string_view id) {
  const engine::CommandSpec* row = session.registry.find(id);
  return row != nullptr && (row->factory != nullptr || commands::ask::asks(id));
}

}  // namespace

void layers_section(CadApp& app) {
  const Tokens tk = Tokens::get();
  (void)section_header("Layers");
  ImGui::Dummy(ImVec2(8, 26));
  ImGui::SameLine(0, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 0));
  // The click is just noted here, so the style and id stacks are back in order before a command
  // runs.
  std::optional<std::string_view> tool;
  for (std::size_t i = 0; i < kLsTools.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (icons::button(ls_icon(kLsTools[i].icon), kLsTools[i].label, false, 26)) tool = kLsTools[i].id;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // A tool whose command asks for what it works on (Match Layer: the
  // objects, then the layer) starts as its typed name does; the others run
  // on the selection at once. Either way a refusal is shown as typed.
  if (tool) {
    if (tool->starts_with("ui.") || starts_interactively(app.session, *tool)) {
      app.start(*tool);
    } else {
      (void)app.run_clicked(*tool, JsonValue(JsonObject{}));
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  // Fetched after the tool was sent, so no pointer into the drawing is held while that command
  // runs.
  const doc::Drawing* drawing = app.session.drawing();
  if (!drawing) return;
  const std::string current_name = ls_current_name(*drawing);
  std::vector<LayerSummary> layers;
  layers.reserve(drawing->layers.get().size());
  for (const doc::Layer& l : drawing->layers.get()) layers.push_back({l.name, l.on, l.frozen, l.locked, l.color});
  // Points into `layers`, which must not grow or be reordered from here on. Names are compared
  // without regard to ASCII case, as CLAYER may be spelled differently from the layer.
  const LayerSummary* current = nullptr;
  for (const LayerSummary& l : layers) {
    if (ascii_iequals(l.name, current_name)) {
      current = &l;
      break;
    }
  }
  LsPending pending;
  ls_current_box(app, layers, current, current_name, pending, tk);
  ImGui::Dummy(ImVec2(0, 4));
  ls_state_box(tk);
  ImGui::Dummy(ImVec2(0, 4));
  // Cursor positions count from the top of the content, scrolling included, so they can serve
  // directly as scroll targets.
  const float switch_top = ImGui::GetCursorPosY();
  const bool opened = ls_list_switch(app.ui_state.show_layer_list, tk);
  if (app.ui_state.show_layer_list) {
    ImGui::Dummy(ImVec2(0, 2));
    for (const LayerSummary& l : layers) {
      ls_row(app, l, ascii_iequals(l.name, current_name), /*in_list=*/true, pending, tk);
    }
  }
  // The panel is sized for the folded list: the list opens below its lower
  // edge, so the click scrolls it into view, as much of it as fits, up to
  // the switch at the top.
  if (opened) {
    const float list_bottom = ImGui::GetCursorPosY();
    const float visible = ImGui::GetWindowHeight();
    // With the switch at 150 and a window height of 400, a list ending at 500 scrolls by 100 and
    // shows whole; one ending at 900 would need 500 but stops at 150, keeping the switch in sight.
    ImGui::SetScrollY(std::min(switch_top, std::max(0.0f, list_bottom - visible)));
  }
  // Refusals are shown as their message alone, as the row's menu shows them.
  if (pending.current) (void)app.run_clicked("layer.current", JsonObject{{"name", *pending.current}});
  // Freezing layer "A" sends {"name": "A", "frozen": true}; the other flags are left out of the
  // request.
  if (pending.flag) {
    JsonObject params{{"name", pending.flag->name}};
    params.set(std::string(pending.flag->key), JsonValue(pending.flag->value));
    (void)app.run_clicked("layer.set", JsonValue(std::move(params)));
  }
}

}  // namespace kavrel::ui::palettes
