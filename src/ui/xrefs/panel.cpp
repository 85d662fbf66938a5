// The External References panel body: toolbar, the reference table, and the
// actions, type and saved path of the selected reference. Every operation is
// one engine request sent after the body is drawn; names and paths from the
// drawing are painted as data, never handed to the toolkit as labels or ids.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <variant>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"
#include "ui/xrefs/xrefs.hpp"

namespace kavrel::ui::xrefs {

namespace {

constexpr std::string_view kSelectedKey = "xref-selected";
constexpr std::string_view kPathEditKey = "xref-path-edit";

struct StartLine {
  std::string text;
};
struct RunRequest {
  std::string id;
  JsonValue params;
};
// The one request of a frame; a later control replaces an earlier one.
using PendingAction = std::variant<std::monostate, StartLine, RunRequest>;

// The panel's texts are catalogued under "xrefs:" keys, so they never clash
// with the same English words elsewhere; without an entry, the English text.
std::string_view xt(std::string_view source) {
  const std::string key = "xrefs:" + std::string(source);
  const std::string_view got = i18n::t(key);
  return got.data() == key.data() ? source : got;
}

ImU32 xref_color(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void lead_space() {
  ImGui::Dummy(ImVec2(8, 0));
  ImGui::SameLine(0, 0);
}

// A button with a translated label; the identity is fixed, so a translation
// neither moves its state nor is parsed.
bool xref_button(std::string_view source, int id, bool enabled, std::string_view hover = {}) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = dialogs::literal_button(xt(source), id);
  ImGui::EndDisabled();
  if (!hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string_view text = xt(hover);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
  return clicked && enabled;
}

// Places the next button on the same line when it fits, else on a new
// line that starts with the lead space.
void wrap_before(std::string_view source) {
  const std::string_view text = xt(source);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x + style.FramePadding.x * 2;
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) {
    ImGui::NewLine();
    lead_space();
  }
}

// The chosen reference by its exact name ("name"), never as a pattern: a
// name holding "*", "?", "#" or "," acts on that reference alone.
RunRequest xref_option(std::string_view option, const std::string& name) {
  return {"-xref", JsonObject{{"option", std::string(option)}, {"name", name}}};
}

// The table's header and rows; a click on a name selects it and drops the
// path being edited.
void grid(CadApp& app, const std::vector<Row>& rows, std::optional<std::string>& selected) {
  const Tokens tokens = Tokens::get();
  const ImU32 secondary = xref_color(tokens.text_secondary);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2));
  if (!ImGui::BeginTable("xref-grid", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableNextRow();
  for (std::string_view head : {"Reference Name", "Status", "Type", "Saved Path"}) {
    ImGui::TableNextColumn();
    dialogs::colored_text(secondary, xt(head));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    if (dialogs::literal_selectable(row.name, selected == row.name, 0)) {
      selected = row.name;
      app.temp_store.remove(kPathEditKey);
    }
    ImGui::TableNextColumn();
    const bool warn = row.status == "Not Found" || row.status == "Unresolved";
    dialogs::colored_text(xref_color(warn ? tokens.amber_text : tokens.text), xt(row.status));
    ImGui::TableNextColumn();
    const std::string_view type = xt(row.overlay ? "Overlay" : "Attach");
    ImGui::TextUnformatted(type.data(), type.data() + type.size());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.path.data(), row.path.data() + row.path.size());
    if (ImGui::IsItemHovered()) {
      const std::string hover = i18n::format(xt("References: {n}"), {{"n", std::to_string(row.references)}});
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
      ImGui::EndTooltip();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// The saved-path line of the selected row.
void path_editor(CadApp& app, const Row& row, PendingAction& pending) {
  lead_space();
  const std::string_view label = xt("Saved Path");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  std::string text = app.temp_store.get<std::string>(kPathEditKey).value_or(row.path);
  const float room = ImGui::GetContentRegionAvail().x;
  ImGui::SetNextItemWidth(std::max(room - 70, 60.0f));
  ImGui::InputText("##xref-path", &text);
  control::record_detail(text, "field");
  const bool left = ImGui::IsItemDeactivated();
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  ImGui::SameLine();
  const std::string_view trimmed = trim_white_space(text);
  const bool can_apply = !trimmed.empty() && text != row.path;
  const bool clicked = xref_button("Apply", 20, can_apply);
  if (clicked || (left && enter && text != row.path)) {
    pending = RunRequest{"-xref", JsonObject{{"option", "path"}, {"name", row.name}, {"path", std::string(trimmed)}}};
    app.temp_store.remove(kPathEditKey);
    return;
  }
  if (text == row.path) {
    app.temp_store.remove(kPathEditKey);
  } else {
    app.temp_store.set(kPathEditKey, text);
  }
}

// The action, type and saved-path lines of the selected row.
void details(CadApp& app, const Row& row, PendingAction& pending) {
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImGui::Separator();
  ImGui::PopStyleVar();
  const bool bindable = row.status == "Unreferenced" || row.status == "Loaded";

  lead_space();
  if (xref_button("Reload", 10, true)) pending = xref_option("reload", row.name);
  wrap_before("Unload");
  if (xref_button("Unload", 11, row.status != "Unloaded")) pending = xref_option("unload", row.name);
  wrap_before("Detach");
  if (xref_button("Detach", 12, true)) pending = xref_option("detach", row.name);
  wrap_before("Bind");
  if (xref_button("Bind", 13, bindable, "Make it a block of this drawing; its layers become NAME$0$LAYER")) {
    pending = xref_option("bind", row.name);
  }
  wrap_before("Insert");
  if (xref_button("Insert", 14, bindable, "Make it a block of this drawing, keeping its layer names")) {
    RunRequest r = xref_option("bind", row.name);
    r.params.if_object()->set("insert", JsonValue(true));
    pending = std::move(r);
  }
  wrap_before("Open");
  if (xref_button("Open", 15, row.status != "Not Found")) pending = RunRequest{"xopen", JsonObject{{"name", row.name}}};

  ImGui::Dummy(ImVec2(0, 4));
  lead_space();
  const std::string_view type = xt("Type");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(type.data(), type.data() + type.size());
  bool overlay = row.overlay;
  std::optional<bool> chosen;
  for (const bool value : {false, true}) {
    ImGui::SameLine();
    const std::string label = std::string(xt(value ? "Overlay" : "Attach")) + (value ? "###xref-overlay" : "###xref-attach");
    if (ImGui::RadioButton(label.c_str(), overlay == value)) chosen = value;
    control::record_detail(xt(value ? "Overlay" : "Attach"), "radio", overlay == value);
  }
  if (chosen && *chosen != overlay) {
    pending = RunRequest{"-xref", JsonObject{{"option", "type"}, {"name", row.name}, {"overlay", *chosen}}};
  }

  ImGui::Dummy(ImVec2(0, 4));
  path_editor(app, row, pending);
}

}  // namespace

void section(CadApp& app) {
  const std::vector<Row> list = rows(app);
  std::optional<std::string> selected = app.temp_store.get<std::string>(kSelectedKey);
  if (list.empty()) {
    selected.reset();
  } else if (!selected || std::none_of(list.begin(), list.end(), [&](const Row& r) { return r.name == *selected; })) {
    selected = list.front().name;
  }
  PendingAction pending;

  ImGui::Dummy(ImVec2(0, 6));
  lead_space();
  if (xref_button("Attach DWG...", 1, true)) pending = StartLine{"xattach"};
  ImGui::SameLine();
  if (xref_button("Reload All", 2, !list.empty())) {
    pending = RunRequest{"-xref", JsonObject{{"option", "reload"}, {"names", "*"}}};
  }
  ImGui::Dummy(ImVec2(0, 6));
  lead_space();
  if (list.empty()) {
    dialogs::colored_text(xref_color(Tokens::get().text_secondary), xt("No external references are attached."));
  } else {
    ImGui::BeginGroup();
    grid(app, list, selected);
    ImGui::EndGroup();
  }
  if (selected) {
    app.temp_store.set(kSelectedKey, *selected);
  } else {
    app.temp_store.remove(kSelectedKey);
  }
  if (selected) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Row& r) { return r.name == *selected; });
    if (it != list.end()) details(app, *it, pending);
  }

  if (auto* line = std::get_if<StartLine>(&pending)) {
    app.start(line->text);
  } else if (auto* run = std::get_if<RunRequest>(&pending)) {
    if (auto reply = app.run(run->id, run->params); !reply) app.set_status(reply.error());
  }
}

}  // namespace kavrel::ui::xrefs
