// The Parameters Manager and the Constraint Settings window.
//
// Rows are read through "constraints.inspect", which changes nothing, and only
// when the drawing changed; each edit sends one "parameters" request (one undo
// step). Listing through "parameters" itself would run the after-command passes
// on every frame.
#include "ui/managers/parameters.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/managers.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::parametric {

namespace {

constexpr std::string_view kFilterKey = "par_filter";
constexpr std::string_view kRowsKey = "par_rows";

// The three values that identify the document state the rows were read from, with the rows
// themselves. Holding the drawing by shared pointer keeps it alive, so its address cannot be
// reused by another drawing and match by chance.
struct RowsCache {
  std::shared_ptr<const doc::Drawing> drawing;
  std::uint64_t revision = 0;
  std::uint64_t uid = 0;
  std::shared_ptr<const std::vector<Row>> rows;
};

ImVec4 rgba(const theme::Rgba& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

void coloured(ImVec4 c, std::string_view s) {
  ImGui::PushStyleColor(ImGuiCol_Text, c);
  text(s);
  ImGui::PopStyleColor();
}

}  // namespace

void drop_rows(managers::TempStore& store) { store.remove(kRowsKey); }

// Returns a reference into a list owned by the store's slot, or to a static empty list when no
// document is open. The reference is good until the slot is replaced or dropped, so a caller that
// runs commands should copy the rows, as parameters_dialog does.
const std::vector<Row>& parameter_rows(CadApp& app) {
  static const std::vector<Row> kNone;
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr) return kNone;
  std::optional<RowsCache> cached = app.temp_store.get<RowsCache>(kRowsKey);
  if (cached && cached->drawing == doc->drawing && cached->revision == doc->revision && cached->uid == doc->uid) {
    return *cached->rows;  // the store's slot keeps the list alive
  }
  // The list starts empty and is cached even when the inspection or the reading fails, so a
  // failing request is not repeated every frame but only after the document state changes.
  auto rows = std::make_shared<std::vector<Row>>();
  if (auto r = app.session.execute("constraints.inspect", JsonValue(JsonObject{}))) {
    if (auto read = read_rows(*r)) *rows = std::move(*read);
  }
  app.temp_store.set(kRowsKey, RowsCache{doc->drawing, doc->revision, doc->uid, rows});
  return *rows;
}

// Tries user1, user2 and so on until a name is free, so gaps are filled: with user1 and user3
// taken it gives user2. The loop ends because the rows are finite.
std::string next_user_name(const std::vector<Row>& rows) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = "user" + std::to_string(n);
    if (std::ranges::none_of(rows, [&](const Row& r) { return r.name == name; })) return name;
  }
}

// An empty filter passes each name. Both sides are lowered, so WID finds width1; bytes outside
// ASCII have to match exactly.
bool passes_filter(std::string_view name, std::string_view filter) {
  if (filter.empty()) return true;
  return ascii_lowercase(name).find(ascii_lowercase(filter)) != std::string::npos;
}

// Shows the rows and collects at most one request per frame in pending; a later edit in the same
// frame replaces an earlier one. The command runs only after End, so the rows on screen stay one
// consistent state.
void parameters_dialog(CadApp& app, bool& open) {
  // The list is held by the store's slot, which this frame does not replace.
  const std::vector<Row> rows = parameter_rows(app);
  std::string filter = app.temp_store.get<std::string>(kFilterKey).value_or("");
  std::optional<JsonValue> pending;
  // ImGui takes the window id from the part after the three hashes, so position and size survive a
  // change of interface language.
  const std::string title = std::string(i18n::t("Parameters Manager")) + "###Parameters Manager";
  ImGui::SetNextWindowSize({560, 300}, ImGuiCond_FirstUseEver);
  if (ImGui::Begin(title.c_str(), &open)) {
    control::record_window(i18n::t("Parameters Manager"));
    const std::string add = std::string(i18n::t("\u0192x  New User Parameter")) + "##par_new";
    if (ImGui::Button(add.c_str())) {
      // The name is picked against the full list and not the filtered one, so a parameter hidden
      // by the search cannot clash.
      pending = JsonObject{{"name", next_user_name(rows)}, {"expr", "1"}};
    }
    control::record_widget(i18n::t("\u0192x  New User Parameter"), "button");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      text(i18n::t("Creates a user parameter"));
      ImGui::EndTooltip();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    const std::string hint(i18n::t("Search for parameter"));
    ImGui::InputTextWithHint("##par_filter", hint.c_str(), &filter);
    control::record_detail(filter, "field");
    ImGui::Separator();
    // The floor of 64 matters because ImGui gives a size of zero or less a special meaning, such
    // as filling the space that is left.
    ImGui::BeginChild("par_scroll", {std::max(ImGui::GetContentRegionAvail().x, 64.0f),
                                     std::max(ImGui::GetContentRegionAvail().y, 64.0f)});
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 2});
    if (ImGui::BeginTable("par_grid", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_NoClip)) {
      for (int c = 0; c < 5; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
      for (const char* h : {"Name", "Expression", "Value", "Type"}) {
        ImGui::TableNextColumn();
        text(i18n::t(h));
      }
      ImGui::TableNextColumn();
      const ImVec4 group_colour = rgba(Tokens::get().text_secondary);
      constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kGroups = {{
          {"dimensional", "Dimensional Constraint Parameters"},
          {"user", "User Parameters"},
      }};
      // One pass over the rows per group, so both group titles appear even with nothing under
      // them. Rows keep their list order within a group, and a kind that matches neither key is
      // not shown.
      for (const auto& [key, group_title] : kGroups) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        coloured(group_colour, i18n::t(group_title));
        for (const Row& r : rows) {
          if (r.kind != key || !passes_filter(r.name, filter)) continue;
          // The Delete buttons share one label, so the parameter name is pushed to keep their ids
          // apart.
          ImGui::PushID(r.name.data(), r.name.data() + r.name.size());
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          text(r.name);
          ImGui::TableNextColumn();
          // The edit state is keyed by parameter name, so it follows a row when filtering moves
          // it.
          if (auto committed = parametric::expr_field(app.temp_store, "par_expr\x1f" + r.name, r.expr)) {
            pending = JsonObject{{"name", r.name}, {"expr", std::move(*committed)}};
          }
          ImGui::TableNextColumn();
          if (r.value) {
            text(trim_num(*r.value, 4));
          } else if (r.error) {
            coloured({1.0f, 0x8a / 255.0f, 0x6a / 255.0f, 1.0f}, i18n::t("error"));
            if (ImGui::IsItemHovered()) {
              ImGui::BeginTooltip();
              text(*r.error);
              ImGui::EndTooltip();
            }
          } else {
            text("");
          }
          ImGui::TableNextColumn();
          text(key == "user" ? i18n::t("User") : i18n::t(r.description));
          ImGui::TableNextColumn();
          if (key == "user") {
            const std::string del = std::string(i18n::t("Delete")) + "##par_delete";
            if (ImGui::Button(del.c_str())) pending = JsonObject{{"delete", r.name}};
            control::record_widget(i18n::t("Delete"), "button");
          } else {
            text("");
          }
          ImGui::PopID();
        }
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
  }
  ImGui::End();
  // Written on each frame, the closing one included, while drop_rows below removes only the rows.
  app.temp_store.set(kFilterKey, filter);
  // A refused change shows nothing: the next frame shows the engine's state.
  if (pending) (void)app.run("parameters", *pending);
  // Lets go of the drawing the cache holds, so a closed window does not keep it alive.
  if (!open) drop_rows(app.temp_store);
}

}  // namespace kavrel::ui::parametric

namespace kavrel::ui::managers {

namespace {

// Fixes both the order in which the boxes are drawn and the order and spelling of the list sent.
constexpr std::array<std::string_view, 9> kAutoTypes = {"Coincident", "Collinear", "Parallel",   "Perpendicular", "Horizontal",
                                                    "Vertical",   "Tangent",   "Concentric", "Equal"};

bool holds_type(const std::vector<std::string>& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const std::string& s) { return ascii_iequals(s, name); });
}

}  // namespace

// Rebuilds the list from the fixed table, so spelling is normalised, duplicates vanish and names
// not in the table are dropped. With EQUAL and tangent current and Parallel switched on, the
// result is Parallel, Tangent, Equal.
std::vector<std::string> toggled_types(const std::vector<std::string>& current, std::string_view toggled, bool on) {
  std::vector<std::string> out;
  for (const std::string_view t : kAutoTypes) {
    if (t == toggled ? on : holds_type(current, t)) out.emplace_back(t);
  }
  return out;
}

// Runs nothing itself: the caller gets a command name and its arguments, or nothing when no
// control changed. Without a drawing it shows a hint only.
std::optional<std::pair<std::string, JsonValue>> constraint_settings(CadApp& app, bool& open) {
  const doc::Drawing* d = app.session.drawing();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  if (d == nullptr) {
    if (ImGui::Begin("Constraint Settings", &open, flags)) {
      control::record_window("Constraint Settings");
      ImGui::TextUnformatted("Open a drawing first.");
    }
    ImGui::End();
    return std::nullopt;
  }
  // A copy of the settings, so ticking a box changes nothing in the drawing until the returned
  // request is run.
  const doc::ParametricSettings set = d->parametric->settings;
  std::optional<std::pair<std::string, JsonValue>> pending;
  // Builds a request with a single key. The emplace call replaces an earlier request, which is how
  // the last change of the frame wins.
  const auto send = [&](std::string_view key, JsonValue v) {
    JsonObject o;
    o.set(std::string(key), std::move(v));
    pending.emplace("constraintsettings", JsonValue(std::move(o)));
  };
  const auto check = [&](const char* label, bool value, std::string_view key) {
    bool v = value;
    if (ImGui::Checkbox(label, &v)) send(key, v);
    control::record_detail(label, "checkbox", v);
  };
  if (ImGui::Begin("Constraint Settings", &open, flags)) {
    control::record_window("Constraint Settings");
    ImGui::TextUnformatted("Geometric");
    check("Infer geometric constraints", set.infer, "infer");
    check("Show constraint bars", set.bars_visible, "barsVisible");
    ImGui::TextUnformatted("Constraint bar transparency (%)");
    ImGui::SameLine();
    if (auto v = num_field(app.temp_store, "csettings_transp", static_cast<double>(set.bar_transparency))) {
      send("barTransparency", *v);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Dimensional");
    check("Show dynamic constraints", set.dims_visible, "dimsVisible");
    ImGui::Separator();
    ImGui::TextUnformatted("AutoConstrain");
    const theme::Rgba muted = Tokens::get().text_secondary;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(muted.r / 255.0f, muted.g / 255.0f, muted.b / 255.0f, muted.a / 255.0f));
    ImGui::TextUnformatted("Constraint types AUTOCONSTRAIN applies");
    ImGui::PopStyleColor();
    if (ImGui::BeginTable("csettings_types", 3)) {
      for (const std::string_view type : kAutoTypes) {
        ImGui::TableNextColumn();
        const std::string label(type);
        bool on = holds_type(set.auto_types, type);
        // ImGui has already flipped the flag when this branch runs, so toggled_types receives the
        // new state. The whole list is sent, not just the type that changed.
        if (ImGui::Checkbox(label.c_str(), &on)) {
          JsonArray list;
          for (std::string& s : toggled_types(set.auto_types, type, on)) list.emplace_back(std::move(s));
          send("autoTypes", JsonValue(std::move(list)));
        }
        control::record_detail(label, "checkbox", on);
      }
      ImGui::EndTable();
    }
    if (ImGui::BeginTable("csettings_tol", 2)) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("Distance tolerance");
      ImGui::TableNextColumn();
      if (auto v = num_field(app.temp_store, "csettings_dist", set.distance_tolerance)) send("distanceTolerance", *v);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("Angle tolerance (degrees)");
      ImGui::TableNextColumn();
      if (auto v = num_field(app.temp_store, "csettings_angle", set.angle_tolerance)) send("angleTolerance", *v);
      ImGui::EndTable();
    }
  }
  ImGui::End();
  return pending;
}

}  // namespace kavrel::ui::managers
