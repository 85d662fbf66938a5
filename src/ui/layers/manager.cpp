// The Layer Properties Manager window: toolbar, filter pane, table, status
// line, and the queue of requests it runs after drawing.
#include "ui/layers/manager.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "commands/layer/used.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "engine/doc_state.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons/icons.hpp"
#include "ui/layers/sample.hpp"
#include "ui/managers/lists.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::layers {

namespace {

// Draws the layer window one frame at a time and turns clicks into queued requests instead of
// changing the drawing on the spot. dialog takes LpmState out of the store, gets the ShownList,
// and passes both through toolbar, filter pane and table, which edit the state and append to the
// queue. It then stores the state and runs the queue, after the last widget is done. shown_list is
// a cache that spares sorting and filtering on frames where nothing changed. Since the list is
// fetched before the widgets run, a new search, filter or sort direction shows in the next frame.
ImU32 lpm_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Answers "0" when the header has no CLAYER or holds something other than text there.
std::string lpm_current_layer(const doc::Drawing& drawing) {
  if (const doc::HVal* v = drawing.header->get("CLAYER")) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return "0";
}

// A translated text button whose identity stays the same in every language.
bool lpm_button(std::string_view source, const char* id, bool enabled) {
  const std::string label = std::string(i18n::t(source)) + "##" + id;
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::EndDisabled();
  control::record_widget(i18n::t(source), "button");
  // No click comes back while disabled. The toolbar relies on this: it passes has_value() as
  // `enabled` and then dereferences the optional without a further test.
  if (!enabled) return false;
  return clicked;
}

// The Dummy reserves the space in the layout; the line goes straight to the draw list and takes up
// none, so without the Dummy the next item would be drawn over it.
void lpm_vertical_separator() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(1, 24));
  ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x, at.y + 24), ImGui::GetColorU32(ImGuiCol_Separator));
}

// The column headers in order; the two viewport columns only with a viewport.
std::vector<std::pair<std::string_view, float>> lpm_columns(bool viewport) {
  // The texts are the English sources and are translated when shown. There are 12 columns without
  // a viewport and 14 with one, and the cells of a row need to follow the same order.
  std::vector<std::pair<std::string_view, float>> out = {
      {"Status", 22}, {"Name", 150},      {"On", 20},          {"Freeze", 20},         {"Lock", 20},
      {"Plot", 20},   {"Color", 96},      {"Linetype", 130},   {"Lineweight", 100},    {"Transparency", 70}};
  if (viewport) {
    out.emplace_back("VP Freeze", 20);
    out.emplace_back("VP Color", 120);
  }
  out.emplace_back("New VP Freeze", 20);
  out.emplace_back("Description", 200);
  return out;
}

void lpm_toolbar(const doc::Drawing& drawing, std::span<const std::string> states, LpmState& state,
                 RequestQueue& queue) {
  // The icon numbers used in this code are all below 135, so icon() returns a value and the
  // dereference holds.
  if (icons::button(*icons::icon(112), "New Layer", false, 24)) {
    const std::string name = new_layer_name(drawing);
    queue.emplace_back("layer.new", JsonObject{{"name", name}});
    // The layer does not exist yet, as its request runs after drawing. Selection and rename go by
    // name, so they can be set now and are ready when the new row appears.
    state.selected = name;
    state.rename.emplace(name, name);
  }
  ImGui::SameLine();
  // The button stands first in the condition because && would otherwise skip drawing it whenever
  // no layer is selected.
  if (icons::button(*icons::icon(114), "Delete Layer", false, 24) && state.selected) {
    queue.emplace_back("layer.delete", JsonObject{{"name", *state.selected}});
  }
  ImGui::SameLine();
  if (icons::button(*icons::icon(86), "Set Current", false, 24) && state.selected) {
    queue.emplace_back("layer.current", JsonObject{{"name", *state.selected}});
  }
  ImGui::SameLine();
  lpm_vertical_separator();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  const std::string_view state_label = i18n::t("Layer State");
  ImGui::TextUnformatted(state_label.data(), state_label.data() + state_label.size());
  ImGui::SameLine();
  // The face is painted: a state's name is never handed to the toolkit.
  ImGui::SetNextItemWidth(170);
  const ImVec2 face = ImGui::GetCursorScreenPos();
  const bool open = ImGui::BeginCombo("##lpm_states", "", 0);
  {
    const std::string_view shown = state.chosen_state ? std::string_view(*state.chosen_state)
                                                      : i18n::t("Unsaved Layer State");
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The right end of the combo is an arrow button as wide as the frame is high; the text is cut
    // before it.
    const float right = face.x + 170 - ImGui::GetFrameHeight();
    dl->PushClipRect(face, ImVec2(right, face.y + ImGui::GetFrameHeight()), true);
    dl->AddText(ImVec2(face.x + style.FramePadding.x, face.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text),
                shown.data(), shown.data() + shown.size());
    dl->PopClipRect();
  }
  control::record_widget(state.chosen_state ? std::string_view(*state.chosen_state) : i18n::t("Unsaved Layer State"),
                         "button");
  if (open) {
    state_list(states, state.chosen_state, lpm_u32(Tokens::get().text_secondary));
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (lpm_button("Restore", "lpm_restore", state.chosen_state.has_value())) {
    queue.emplace_back("layerstate.restore", JsonObject{{"name", *state.chosen_state}});
  }
  ImGui::SameLine();
  if (lpm_button("Delete", "lpm_state_delete", state.chosen_state.has_value())) {
    queue.emplace_back("layerstate.delete", JsonObject{{"name", *state.chosen_state}});
    // Cleared only after the request has been given the name; the next frame then shows no chosen
    // state.
    state.chosen_state.reset();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  ImGui::InputTextWithHint("##lpm_new_state", i18n::t("New state name").data(), &state.new_state_name);
  control::record_detail(state.new_state_name, "field");
  ImGui::SameLine();
  // A separate string, because new_state_name is cleared below while the name is still needed. A
  // name of nothing but white space trims to empty and keeps Save State disabled.
  const std::string trimmed(trim_white_space(state.new_state_name));
  if (lpm_button("Save State", "lpm_save_state", !trimmed.empty())) {
    queue.emplace_back("layerstate.save", JsonObject{{"name", trimmed}});
    state.chosen_state = trimmed;
    state.new_state_name.clear();
  }
  // The search sits at the right end of the row, or on a row of its own
  // when the window is too narrow.
  const float right_end = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  if (ImGui::GetCursorPosX() + 180 > right_end) ImGui::NewLine();
  // The field is 178 wide, 18 for the icon and 160 for the input. With right_end at 1000 and the
  // cursor at 700 it starts at 822 on this row; from 830, 830 + 180 exceeds 1000, so it starts at
  // 822 on the next row. max() keeps it from moving left over earlier widgets.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_end - 178));
  search_field(state.search);
}

}  // namespace

std::string sort_key(std::string_view name) { return unicode_lowercase(name); }

// Returns positions into `layers` and leaves the layers where they are. The names "b", "A", "c"
// give 1, 0, 2 ascending and 2, 0, 1 descending.
std::vector<std::uint32_t> sorted_order(std::span<const doc::Layer> layers, bool descending) {
  // The keys are made once per layer, since lowercasing inside the comparison would repeat it many
  // times during the sort.
  std::vector<std::string> keys;
  keys.reserve(layers.size());
  for (const doc::Layer& l : layers) keys.push_back(sort_key(l.name));
  std::vector<std::uint32_t> order(layers.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so names that differ only in case keep their order in the drawing; the reversal for
  // descending turns that order round as well.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

std::vector<std::uint32_t> shown_layers(std::span<const doc::Layer> layers, std::span<const std::uint32_t> order,
                                        const std::unordered_set<std::string>* used, bool used_only,
                                        std::string_view search) {
  const std::string pattern = unicode_lowercase(search);
  std::vector<std::uint32_t> out;
  out.reserve(order.size());
  for (std::uint32_t i : order) {
    const doc::Layer& l = layers[i];
    // The set is looked up by ASCII-lowercased name, unlike the search, which folds Unicode. If
    // used_only is on and there is no set, no layer passes.
    if (used_only && !(used && used->contains(ascii_lowercase(l.name)))) continue;
    // Pattern and name are both lowercased, which makes the search ignore case; an empty search
    // lets every name through.
    if (!pattern.empty() && !crate_wild(pattern, unicode_lowercase(l.name))) continue;
    out.push_back(i);
  }
  return out;
}

std::string new_layer_name(const doc::Drawing& drawing) {
  const std::size_t count = drawing.layers.get().size();
  // Tries one name more than there are layers, so a free one turns up. With "0", "Layer1" and
  // "Layer3", Layer1 is taken and Layer2 is returned.
  for (std::size_t n = 1; n <= count + 1; ++n) {
    std::string name = "Layer" + std::to_string(n);
    if (!drawing.layers.find(name)) return name;
  }
  return "Layer" + std::to_string(count + 1);
}

std::shared_ptr<const ShownList> shown_list(const engine::DocState& doc, const LpmState& state,
                                            std::shared_ptr<const ShownList> previous) {
  // All six values must match for the old list to be handed back. Anything new that affects the
  // rows has to be compared here and stored below, or a stale list would stay on screen.
  if (previous && previous->doc_uid == doc.uid && previous->drawing == doc.drawing &&
      previous->revision == doc.revision && previous->search == state.search &&
      previous->descending == state.descending && previous->used_only == state.used_only) {
    return previous;
  }
  auto list = std::make_shared<ShownList>();
  list->doc_uid = doc.uid;
  list->revision = doc.revision;
  list->drawing = doc.drawing;
  list->search = state.search;
  list->descending = state.descending;
  list->used_only = state.used_only;
  // Without a drawing the result is a list with no rows that still carries its comparison values.
  if (!doc.drawing) return list;
  list->used = commands::layer::used_layer_scan(doc);
  const std::vector<doc::Layer>& layers = doc.drawing->layers.get();
  // The order does not depend on the filters: reuse it when only they changed.
  const std::vector<std::uint32_t> order = sorted_order(layers, state.descending);
  list->shown = shown_layers(layers, order, list->used ? &list->used->names : nullptr, state.used_only, state.search);
  list->library = managers::unloaded_linetypes(*doc.drawing);
  return list;
}

void filter_pane(std::uint32_t heading, bool& used_only, std::optional<std::uint64_t> viewport) {
  dialogs::colored_text(heading, i18n::t("Filters"));
  const float width = std::max(150.0f, ImGui::GetContentRegionAvail().x);
  const std::string all = std::string(i18n::t("All")) + "##lpm_all";
  // The two entries act as a radio pair over one bool: each is marked from it and a click only
  // sets its own value, so clicking the marked one changes nothing.
  if (ImGui::Selectable(all.c_str(), !used_only, 0, ImVec2(width, 0))) used_only = false;
  control::record_detail(i18n::t("All"), "selectable", !used_only);
  ImGui::Indent(14);
  const std::string used = std::string(i18n::t("All Used Layers")) + "##lpm_used";
  if (ImGui::Selectable(used.c_str(), used_only, 0, ImVec2(width - 14, 0))) used_only = true;
  control::record_detail(i18n::t("All Used Layers"), "selectable", used_only);
  ImGui::Unindent(14);
  ImGui::Dummy(ImVec2(0, 8));
  if (!viewport) return;
  const std::string hex = doc::Handle(*viewport).hex();
  dialogs::colored_text(heading, i18n::format("Viewport {id}", {{"id", hex}}));
}

void state_list(std::span<const std::string> names, std::optional<std::string>& chosen, std::uint32_t heading) {
  if (names.empty()) {
    dialogs::colored_text(heading, i18n::t("No saved layer states"));
    return;
  }
  int index = 0;
  for (const std::string& name : names) {
    // The running index goes along with each name to tell the entries apart. When nothing is
    // chosen, the comparison with an empty optional is false and no entry is marked.
    if (dialogs::literal_selectable(name, chosen == name, index++)) chosen = name;
  }
}

void search_field(std::string& search) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(18, h));
  // Centres a 14-point icon at 10 points from the left, so it covers 3 to 17 of the 18 points
  // reserved by the Dummy.
  const float cx = at.x + 18 - 8, cy = at.y + h / 2;
  icons::paint(*ImGui::GetWindowDrawList(), {cx - 7, cy - 7, cx + 7, cy + 7}, *icons::icon(115), false);
  ImGui::SameLine(0, 0);
  ImGui::SetNextItemWidth(160);
  ImGui::InputTextWithHint("##lpm_search", i18n::t("Search for layer").data(), &search);
  control::record_detail(search, "field");
}

void layer_table(managers::TempStore& store, const ShownList& list, const RowContext& ctx, LpmState& state,
                 RequestQueue& queue, float height) {
  const auto columns = lpm_columns(ctx.viewport.has_value());
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
  if (!ImGui::BeginTable("lpm_grid", static_cast<int>(columns.size()), flags, ImVec2(0, height))) {
    // EndTable may be called only after BeginTable returned true, but the pushed padding has to be
    // popped on this path too.
    ImGui::PopStyleVar();
    return;
  }
  for (const auto& [header, width] : columns) {
    const std::string_view text = i18n::t(header);
    const float shown = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 16;
    // The column grows to fit its translated header: a text 40 wide needs 56, so a column of 20
    // becomes 56 while one of 150 stays.
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, std::max(width, shown));
  }
  // Keeps the header row in view while the rows scroll; ImGui wants this before the first row.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 22);
  for (const auto& [header, width] : columns) {
    ImGui::TableNextColumn();
    const std::string_view text = i18n::t(header);
    // Compared with the English source, not the translation, so the sort control sits in this
    // column in every language.
    if (header != "Name") {
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      continue;
    }
    const std::string label = std::string(text) + (state.descending ? " \xe2\x96\xbc" : " \xe2\x96\xb2");
    if (ImGui::Selectable((label + "##lpm_sort").c_str(), false)) state.descending = !state.descending;
    control::record_widget(label, "button");
  }
  // Taken from the list's own drawing, because the positions in `shown` were worked out for
  // exactly that version. The drawing must not be null, which dialog makes sure of before calling.
  const std::vector<doc::Layer>& layers = list.drawing->layers.get();
  // Only the rows on screen are laid out: a table of thousands of layers
  // costs what the visible rows cost.
  ImGuiListClipper clipper;
  // 3 is the cell padding of 1.5 above and below a row of 22. The clipper turns the scroll
  // position into row numbers with this height, so it has to change together with the padding or
  // the row height.
  clipper.Begin(static_cast<int>(list.shown.size()), 22 + 3);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::TableNextRow(0, 22);
      row(store, layers[list.shown[static_cast<std::size_t>(i)]], ctx, state, queue);
    }
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

std::string status_text(std::size_t shown, std::size_t total, std::string_view current) {
  const std::string s = std::to_string(shown), t = std::to_string(total);
  return i18n::format("Layers displayed: {shown} of {total}.   Current layer: {layer}",
                      {{"shown", s}, {"total", t}, {"layer", current}});
}

// Drops only the cached list. The state under its own key stays, so search, sort direction and
// selection are kept.
void drop_list(managers::TempStore& store) { store.remove(kListKey); }

void dialog(CadApp& app, bool& open) {
  const Tokens tk = Tokens::get();
  // A working copy: the widgets change it during the frame, and it is written back once after the
  // window ends.
  LpmState state = managers::temp<LpmState>(app.temp_store, kStateKey).value_or(LpmState{});
  RequestQueue queue;
  const engine::DocState* doc = app.session.state();
  // With no document or drawing the window closes itself and lets go of the cached list; the
  // stored state is left as it was.
  if (!doc || !doc->drawing) {
    open = false;
    app.temp_store.remove(kListKey);
    return;
  }
  const auto previous = managers::temp<std::shared_ptr<const ShownList>>(app.temp_store, kListKey);
  const std::shared_ptr<const ShownList> list = shown_list(*doc, state, previous.value_or(nullptr));
  app.temp_store.set(kListKey, list);
  // Refers to the version held by `list`. That local pointer keeps it valid to the end of the
  // function, even when the cache entry is removed below.
  const doc::Drawing& drawing = *list->drawing;
  const std::string current = lpm_current_layer(drawing);
  const std::optional<engine::ActiveViewport> active = doc->active_viewport();
  std::vector<std::string> states;
  for (const doc::LayerState& s : *drawing.layer_states) states.push_back(s.name);

  RowContext ctx;
  ctx.current = current;
  ctx.used = list->used ? &list->used->names : nullptr;
  // The context points into `list` and `active`, so both have to live until the table has been
  // drawn.
  if (active) ctx.viewport = ActiveVp{active->handle.value, &active->viewport};
  ctx.linetypes = drawing.linetypes.get();
  ctx.library = list->library;

  const std::string title =
      std::string(active ? i18n::t("Layer Properties Manager \xe2\x80\x94 current viewport")
                         : i18n::t("Layer Properties Manager")) +
      "###lpm_window";
  ImGui::SetNextWindowSize(ImVec2(1180, 440), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(640, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::Begin(title.c_str(), &open)) {
    // Cuts off the 13 characters of "###lpm_window", leaving the title as the user sees it.
    control::record_window(title.substr(0, title.size() - 13));
    lpm_toolbar(drawing, states, state, queue);
    ImGui::Separator();
    ImGui::BeginChild("lpm_filters", ImVec2(150, 330), false);
    filter_pane(lpm_u32(tk.text_secondary), state.used_only,
                active ? std::optional<std::uint64_t>(active->handle.value) : std::nullopt);
    ImGui::EndChild();
    ImGui::SameLine();
    lpm_vertical_separator();
    ImGui::SameLine();
    ImGui::BeginGroup();
    layer_table(app.temp_store, *list, ctx, state, queue, 330);
    ImGui::EndGroup();
    ImGui::Separator();
    dialogs::colored_text(lpm_u32(tk.text_secondary),
                          status_text(list->shown.size(), drawing.layers.get().size(), current));
  }
  // ImGui requires End even when Begin returned false, as for a collapsed window.
  ImGui::End();
  app.temp_store.set(kStateKey, std::move(state));
  // A closed window keeps no drawing version alive.
  if (!open) app.temp_store.remove(kListKey);
  // In the order the actions were taken; a refused request does not stop
  // the ones after it (its message alone reaches the command history).
  for (auto& [name, params] : queue) (void)app.run_clicked(name, params);
}

}  // namespace kavrel::ui::layers
