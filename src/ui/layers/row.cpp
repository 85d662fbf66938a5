// One layer of the manager's table: status, name (renamed in place), the
// flags, colour, linetype, lineweight, transparency, the viewport cells and
// the description. Layer names are painted and pushed as ids, never used as
// toolkit labels or format strings.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/hatch.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/layers/color.hpp"
#include "ui/layers/manager.hpp"
#include "ui/layers/sample.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::layers {

namespace {

// Draws one table row for a layer and turns clicks, drags and finished edits into queued requests.
// The function row works out whether the layer is current, used and selected, pushes its name as
// the id scope, and calls one helper per cell in column order. The helpers read the layer as it
// stands and never write to it, so a change shows only after the queue has run. What must outlive
// a frame is kept elsewhere: the selection and the two text edits in LpmState, the transparency
// drag and the popup toggle in ImGui's window storage. Layer names are matched without regard to
// ASCII case.
constexpr ImU32 kRowCheckGreen = IM_COL32(76, 194, 90, 255);
constexpr ImU32 kRowStrikeRed = IM_COL32(224, 80, 80, 255);

ImU32 row_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Every channel of the colour times p / 100, rounded, at most 255.
ImU32 row_percent(theme::Rgba c, int p) {
  // Alpha is included, so a low percentage also makes the fill more transparent: an opaque colour
  // at 35 percent gets alpha 89.
  auto ch = [p](std::uint8_t v) { return static_cast<int>(std::min(255L, std::lround(v * p / 100.0))); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

void row_text(ImDrawList& dl, ImVec2 at, float height, ImU32 colour, std::string_view text) {
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(12.5f, 1e9f, 0, text.data(), text.data() + text.size());
  dl.AddText(ImGui::GetFont(), 12.5f, ImVec2(at.x, at.y + (height - size.y) / 2), colour, text.data(),
             text.data() + text.size());
}

// A number with no icon yields a default Icon, so the row is still drawn.
icons::Icon row_icon(unsigned n) { return icons::icon(n).value_or(icons::Icon{}); }

// A popup under a cell that a second click on the cell closes (the toolkit
// closes it on the press; the click that follows must not reopen it).
void row_toggle_popup(bool clicked, const char* popup, bool was_open) {
  // The flag lives in the window's storage because press and click usually fall in different
  // frames. The id depends on the pushed layer name, so rows do not share it; the linetype and
  // lineweight cells of one row do, which works because each press writes the flag anew before its
  // click reads it.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID closing = ImGui::GetID("closing");
  if (ImGui::IsItemActivated()) memory->SetBool(closing, was_open);
  if (!clicked) return;
  if (!memory->GetBool(closing, false)) ImGui::OpenPopup(popup);
  memory->SetBool(closing, false);
}

bool row_double_clicked() { return ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left); }

// Builds the parameters of a layer.set request that changes one property, for callers that hold
// the key in a variable.
JsonValue row_set(std::string_view name, std::string_view key, JsonValue value) {
  JsonObject o{{"name", std::string(name)}};
  o.set(std::string(key), std::move(value));
  return JsonValue(std::move(o));
}

// A single-line field editing `text` that takes focus on its first frame;
// true in the frame it loses focus. `escaped` tells whether Escape ended it.
bool row_inline_field(const char* id, float width, std::string& text, bool& escaped) {
  ImGui::SetNextItemWidth(width);
  ImGui::InputText(id, &text);
  control::record_detail(text, "field");
  // Must follow InputText directly in item order, since it asks about the last item submitted.
  const bool left = ImGui::IsItemDeactivated();
  // Neither active nor just left means the field has only now appeared; -1 aims the focus at the
  // field above. Without the check on left, the field would take the focus back in the frame the
  // user leaves it.
  if (!ImGui::IsItemActive() && !left) ImGui::SetKeyboardFocusHere(-1);
  // Leaving by Enter or by a click elsewhere keeps this false, so callers treat those as accepting
  // the text.
  escaped = left && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  return left;
}

void row_status(const doc::Layer& layer, bool current, bool used, bool selected, const Tokens& tk,
                RequestQueue& queue) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##status", ImVec2(22, 20));
  if (row_double_clicked()) queue.emplace_back("layer.current", JsonObject{{"name", layer.name}});
  // Current is tested first, so a current layer that also holds objects is described as current.
  const std::string_view hover = current ? i18n::t("Current layer")
                                 : used  ? i18n::t("Layer contains objects (double-click to make current)")
                                         : i18n::t("Layer is empty (double-click to make current)");
  dialogs::tooltip(hover);
  control::record_widget(hover, "button", selected);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (selected) dl.AddRectFilled(at, ImVec2(at.x + 22, at.y + 20), row_percent(tk.accent, 35), 2);
  const float x0 = at.x + 2, y0 = at.y + 2, x1 = at.x + 20, y1 = at.y + 18;
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  if (current) {
    dl.AddLine(ImVec2(x0 + 3, cy), ImVec2(x0 + 7, y1 - 4), kRowCheckGreen, 2);
    dl.AddLine(ImVec2(x0 + 7, y1 - 4), ImVec2(x1 - 3, y0 + 3), kRowCheckGreen, 2);
    // The check mark replaces the rhombus, so the current layer's mark does not show whether it
    // holds objects.
    return;
  }
  const std::array<ImVec2, 4> rhombus = {ImVec2(x0 + 2, cy + 1), ImVec2(cx, y0 + 4), ImVec2(x1 - 2, cy - 1),
                                         ImVec2(cx, y1 - 3)};
  dl.AddPolyline(rhombus.data(), 4, row_u32(used ? tk.icon : tk.text_muted), ImDrawFlags_Closed, 1.2f);
}

// Shows either the rename field or the painted name. While editing, the text is copied out of the
// state, edited and stored back each frame; the layer keeps its old name until the queued request
// runs.
void row_name(const doc::Layer& layer, bool selected, LpmState& state, const Tokens& tk, RequestQueue& queue) {
  if (state.rename && ascii_iequals(state.rename->first, layer.name)) {
    std::string text = state.rename->second;
    bool escaped = false;
    if (!row_inline_field("##lpm_rename", 150, text, escaped)) {
      state.rename.emplace(layer.name, std::move(text));
      return;
    }
    // Cleared before the checks below, so every way of leaving the field ends the edit, including
    // those that queue nothing.
    state.rename.reset();
    if (escaped) return;
    const std::string trimmed(trim_white_space(text));
    // The comparison is exact: " Walls " on layer Walls is trimmed and dropped, while "walls"
    // still queues a rename.
    if (trimmed.empty() || trimmed == layer.name) return;
    queue.emplace_back("layer.set", JsonObject{{"name", layer.name}, {"newName", trimmed}});
    // The selection is held by name, so it moves to the new one to stay on this row once the
    // rename has run.
    state.selected = trimmed;
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##name", ImVec2(150, 20));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (selected) {
    dl.AddRectFilled(at, ImVec2(at.x + 150, at.y + 20), row_percent(tk.accent, 45), 2);
  } else if (hovered) {
    dl.AddRectFilled(at, ImVec2(at.x + 150, at.y + 20), row_percent(tk.control_hover, 50), 2);
  }
  // Long names are cut at the cell's edge; painted text is not otherwise bound to the button's 150
  // px.
  dl.PushClipRect(at, ImVec2(at.x + 150, at.y + 20), true);
  row_text(dl, ImVec2(at.x + 4, at.y), 20, row_u32(tk.text), layer.name);
  dl.PopClipRect();
  control::record_widget(layer.name, "button", selected);
  if (clicked) state.selected = layer.name;
  // Layer 0 and Defpoints keep their names; the context menu still offers
  // the rename, and the engine refuses it with its own message.
  if (row_double_clicked() && layer.name != "0" && !ascii_iequals(layer.name, "Defpoints")) {
    state.rename.emplace(layer.name, layer.name);
  }
  // The menu attaches to the last item, the name button, so no other item may be submitted between
  // the two.
  if (ImGui::BeginPopupContextItem("lpm_menu")) {
    state.selected = layer.name;
    // Choosing the rename fills state.rename, which the test at the top of this function picks up
    // on the next frame.
    row_menu(queue, layer.name, state.rename);
    ImGui::EndPopup();
  }
}

void row_flag(unsigned icon, std::string_view label, std::string_view name, std::string_view key, bool value,
              RequestQueue& queue) {
  // The key is unique within the row and serves as the id, so buttons that can show the same icon,
  // such as the two freeze flags, stay distinct.
  ImGui::PushID(key.data(), key.data() + key.size());
  // Sends the opposite of the value drawn; the button itself keeps no state.
  if (icons::button(row_icon(icon), label, false, 20)) queue.emplace_back("layer.set", row_set(name, key, !value));
  ImGui::PopID();
}

void row_linetype(const doc::Layer& layer, const RowContext& ctx, const Tokens& tk, RequestQueue& queue) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Read before the button is submitted, so that a press on an open popup's cell can be told from
  // a press that should open it.
  const bool was_open = ImGui::IsPopupOpen("lpm_lt");
  const bool clicked = ImGui::InvisibleButton("##linetype", ImVec2(130, 20));
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) dl.AddRectFilled(at, ImVec2(at.x + 130, at.y + 20), row_percent(tk.control_hover, 50), 2);
  // Stays null when the drawing has no linetype of that name; the sample then gets null, and the
  // layer's own text is still shown.
  const doc::Linetype* found = nullptr;
  for (const doc::Linetype& lt : ctx.linetypes) {
    if (ascii_iequals(lt.name, layer.linetype)) {
      found = &lt;
      break;
    }
  }
  lt_sample(dl, {at.x + 3, at.y, at.x + 33, at.y + 20}, found, row_u32(tk.text));
  dl.PushClipRect(at, ImVec2(at.x + 130, at.y + 20), true);
  row_text(dl, ImVec2(at.x + 38, at.y), 20, row_u32(tk.text), layer.linetype);
  dl.PopClipRect();
  control::record_widget(layer.linetype, "button");
  row_toggle_popup(clicked, "lpm_lt", was_open);
  // Placed under the cell only when it opens; a height of 0 below lets the popup fit its content.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 20), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(240, 0));
  if (ImGui::BeginPopup("lpm_lt")) {
    linetype_picker(row_u32(tk.text), row_u32(tk.text_secondary), row_u32(tk.control_hover), ctx.linetypes, layer,
                    queue, layer.name, ctx.library);
    ImGui::EndPopup();
  }
}

void row_lineweight(const doc::Layer& layer, const Tokens& tk, RequestQueue& queue) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool was_open = ImGui::IsPopupOpen("lpm_lw");
  const bool clicked = ImGui::InvisibleButton("##lineweight", ImVec2(100, 20));
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) dl.AddRectFilled(at, ImVec2(at.x + 100, at.y + 20), row_percent(tk.control_hover, 50), 2);
  // Only the Mm100 kind carries a width; the others are drawn 1 px thick. The formula matches the
  // picker's table, so 100 shows as 3 px in both.
  float width = 1;
  if (layer.lineweight.kind() == doc::Lineweight::Kind::Mm100) {
    width = std::clamp(static_cast<float>(layer.lineweight.width()) / 100.0f * 3.0f, 1.0f, 7.0f);
  }
  dl.AddLine(ImVec2(at.x + 3, at.y + 10), ImVec2(at.x + 25, at.y + 10), row_u32(tk.text), width);
  const std::string name(i18n::t(layer.lineweight.name()));
  row_text(dl, ImVec2(at.x + 30, at.y), 20, row_u32(tk.text), name);
  control::record_widget(name, "button");
  row_toggle_popup(clicked, "lpm_lw", was_open);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 20), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(170, 0));
  if (ImGui::BeginPopup("lpm_lw")) {
    lineweight_picker(layer, row_u32(tk.text), row_u32(tk.control_hover), queue, layer.name);
    ImGui::EndPopup();
  }
}

// Edits the value by dragging and queues a single request at the end. On a layer at 20 dragged to
// 45, the storage holds 45 while the layer still says 20; on release the request is queued and the
// storage goes back to -1, meaning no drag.
void row_transparency(const doc::Layer& layer, RequestQueue& queue) {
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID buffer = ImGui::GetID("lpm_tr");
  const int kept = memory->GetInt(buffer, -1);
  // Without the kept value, each frame would start again from the layer's unchanged one and the
  // drag would not add up.
  int value = kept >= 0 ? kept : layer.transparency;
  ImGui::SetNextItemWidth(70);
  ImGui::DragInt("##lpm_tr", &value, 0.5f, 0, 90, "%d", ImGuiSliderFlags_AlwaysClamp);
  control::record_detail(std::to_string(value), "field");
  const bool busy = ImGui::IsItemActive();
  const bool left = ImGui::IsItemDeactivated();
  // With a lower limit of 0, a kept value cannot be mistaken for the -1 that marks an empty
  // buffer.
  value = std::clamp(value, 0, 90);
  if (busy) memory->SetInt(buffer, value);
  if (left && value != layer.transparency) {
    queue.emplace_back("layer.set",
                       JsonObject{{"name", layer.name}, {"transparency", JsonValue(static_cast<std::int64_t>(value))}});
    memory->SetInt(buffer, -1);
    return;
  }
  // Also covers a drag that ended on the starting value, which queues nothing but must still drop
  // its buffer.
  if (!busy) memory->SetInt(buffer, -1);
}

// Joins the purpose and the layer name, so the layer's own colour button and its viewport one get
// different ids, as do those of different layers.
std::string row_color_id(std::string_view what, std::string_view name) {
  std::string id(what);
  id += '\x1f';
  id += name;
  return id;
}

// Fills exactly two columns, freeze and colour, for the active viewport. The viewport pointer is
// read without a check, so callers must pass one that is set.
void row_viewport(const doc::Layer& layer, const ActiveVp& vp, managers::TempStore& store, RequestQueue& queue) {
  const std::string handle = doc::Handle(vp.handle).hex();
  bool frozen = false;
  for (const std::string& f : vp.viewport->frozen_layers) frozen = frozen || ascii_iequals(f, layer.name);
  const color::Color* override_colour = nullptr;
  for (const auto& [name, colour] : vp.viewport->layer_colors) {
    if (ascii_iequals(name, layer.name)) {
      override_colour = &colour;
      break;
    }
  }
  ImGui::TableNextColumn();
  if (icons::button(row_icon(frozen ? 93 : 92), "Freeze/Thaw in the current viewport", false, 20)) {
    // The key itself carries the direction: a frozen layer is sent under "thaw", any other under
    // "freeze", as a list of one name.
    queue.emplace_back("vplayer", JsonObject{{"handle", handle}, {frozen ? "thaw" : "freeze", JsonArray{layer.name}}});
  }
  ImGui::TableNextColumn();
  // Without an override the button shows the layer's own colour; picking one then creates the
  // override and leaves the layer's colour alone.
  const color::Color shown = override_colour ? *override_colour : layer.color;
  if (auto picked = color_button(store, row_color_id("lpm_vpcolor", layer.name), shown, /*allow_by=*/false, 96)) {
    JsonObject colours;
    colours.push_back(layer.name, JsonValue(picked->name()));
    queue.emplace_back("vplayer", JsonObject{{"handle", handle}, {"colors", std::move(colours)}});
  }
  if (!override_colour) return;
  ImGui::SameLine();
  if (ImGui::SmallButton("\xc3\x97##lpm_vpclear")) {
    JsonObject colours;
    // The same request that sets an override removes it when the layer's value is null.
    colours.push_back(layer.name, JsonValue(nullptr));
    queue.emplace_back("vplayer", JsonObject{{"handle", handle}, {"colors", std::move(colours)}});
  }
  control::record_widget("\xc3\x97", "button");
  dialogs::tooltip(i18n::t("Remove the viewport override"));
}

void row_description(const doc::Layer& layer, LpmState& state, const Tokens& tk, RequestQueue& queue) {
  if (state.desc_edit && ascii_iequals(state.desc_edit->first, layer.name)) {
    std::string text = state.desc_edit->second;
    bool escaped = false;
    if (!row_inline_field("##lpm_desc", 200, text, escaped)) {
      state.desc_edit.emplace(layer.name, std::move(text));
      return;
    }
    state.desc_edit.reset();
    // Unlike a name, the text is not trimmed and may be empty, which is how a description is
    // removed.
    if (escaped || text == layer.description) return;
    queue.emplace_back("layer.set", JsonObject{{"name", layer.name}, {"description", text}});
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##desc", ImVec2(200, 20));
  dialogs::tooltip(i18n::t("Double-click to edit the description"));
  const bool empty = layer.description.empty();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(at, ImVec2(at.x + 200, at.y + 20), true);
  row_text(dl, at, 20, row_u32(empty ? tk.text_muted : tk.text),
           empty ? std::string_view("\xe2\x80\x94") : std::string_view(layer.description));
  dl.PopClipRect();
  control::record_widget(empty ? std::string_view("\xe2\x80\x94") : std::string_view(layer.description), "button");
  // Starts from the stored text, not the placeholder, so editing an empty description opens an
  // empty field.
  if (row_double_clicked()) state.desc_edit.emplace(layer.name, layer.description);
}

}  // namespace

// Fills 12 columns, or 14 with an active viewport, and starts no table row itself. The caller's
// table must have the same number of columns, or the cells shift against the header.
void row(managers::TempStore& store, const doc::Layer& layer, const RowContext& ctx, LpmState& state,
         RequestQueue& queue) {
  const Tokens tk = Tokens::get();
  const std::string& n = layer.name;
  const bool current = ascii_iequals(n, ctx.current);
  // The set holds lower-case names, so the layer's name is folded the same way; with no set at
  // all, every layer counts as unused.
  const bool used = ctx.used && ctx.used->contains(ascii_lowercase(n));
  const bool selected = state.selected && ascii_iequals(*state.selected, n);
  // Widget and popup ids such as "##name" and "lpm_lt" repeat in each row and differ only through
  // this scope. An early return before the matching PopID would leave it open for later rows.
  ImGui::PushID(n.data(), n.data() + n.size());
  ImGui::TableNextColumn();
  row_status(layer, current, used, selected, tk, queue);
  ImGui::TableNextColumn();
  row_name(layer, selected, state, tk, queue);
  ImGui::TableNextColumn();
  row_flag(layer.on ? 88 : 89, "On/Off", n, "on", layer.on, queue);
  ImGui::TableNextColumn();
  row_flag(layer.frozen ? 93 : 92, "Freeze/Thaw in all viewports", n, "frozen", layer.frozen, queue);
  ImGui::TableNextColumn();
  row_flag(layer.locked ? 90 : 91, "Lock/Unlock", n, "locked", layer.locked, queue);
  ImGui::TableNextColumn();
  row_flag(6, layer.plot ? "Plot (click: do not plot)" : "Do not plot (click: plot)", n, "plot", layer.plot, queue);
  if (!layer.plot) {
    // These are the bounds of the last item, the plot button, so the strike must be drawn before
    // the next cell is submitted.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x + 3, b.y - 3), ImVec2(b.x - 3, a.y + 3), kRowStrikeRed, 1.6f);
  }
  ImGui::TableNextColumn();
  if (auto picked = color_button(store, row_color_id("lpm_color", n), layer.color, /*allow_by=*/false, 96)) {
    queue.emplace_back("layer.set", JsonObject{{"name", n}, {"color", picked->name()}});
  }
  ImGui::TableNextColumn();
  row_linetype(layer, ctx, tk, queue);
  ImGui::TableNextColumn();
  row_lineweight(layer, tk, queue);
  ImGui::TableNextColumn();
  row_transparency(layer, queue);
  if (ctx.viewport) row_viewport(layer, *ctx.viewport, store, queue);
  ImGui::TableNextColumn();
  row_flag(layer.vp_freeze_new ? 93 : 92, "Freeze in new viewports", n, "newVpFreeze", layer.vp_freeze_new, queue);
  {
    // A 6 px square in the button's lower right corner sets this column apart from the
    // all-viewports freeze, which uses the same two icons.
    const ImVec2 b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(b.x - 7, b.y - 7), ImVec2(b.x - 1, b.y - 1), row_u32(tk.icon_accent),
                                              1);
  }
  ImGui::TableNextColumn();
  row_description(layer, state, tk, queue);
  ImGui::PopID();
}

}  // namespace kavrel::ui::layers
