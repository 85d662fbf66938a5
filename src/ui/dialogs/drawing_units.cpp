// The Drawing Units dialog and its drop-down list.
#include "ui/dialogs/drawing_units.hpp"

#include <imgui.h>

#include <algorithm>
#include <numbers>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"

namespace kavrel::ui::dialogs {

namespace {

// Position ties these names to kUnitsDefaults and to UnitsValues: slot i of each belongs together,
// and units() reads v[0] to v[4] by number. A reordering here has to be made in all of those
// places.
constexpr std::array<std::string_view, 5> kUnitsNames = {"LUNITS", "LUPREC", "AUNITS", "AUPREC", "INSUNITS"};
constexpr UnitsValues kUnitsDefaults = {2, 4, 0, 0, 1};

// The index is the stored INSUNITS value: insertion_units() pairs each label with its position, so
// "Millimeters" is 4 and the default 1 is "Inches". An entry put in the middle would renumber
// everything after it.
constexpr std::array<std::string_view, 25> kInsertionUnits = {
    "Unitless",   "Inches",     "Feet",        "Miles",          "Millimeters",        "Centimeters", "Meters",
    "Kilometers", "Microinches", "Mils",       "Yards",          "Angstroms",          "Nanometers",  "Microns",
    "Decimeters", "Decameters", "Hectometers", "Gigameters",     "Astronomical Units", "Light Years", "Parsecs",
    "US Survey Feet", "US Survey Inch", "US Survey Yard", "US Survey Mile"};

// Header values may be anything a file held; the formatters take small ints.
int units_int(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1000, 1000)); }

void units_cell(std::string_view text, bool strong) {
  // Moving to the next column also starts a new row once both columns are used, which is why no
  // row is begun explicitly.
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  if (strong) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_PlotHistogram));
  // Both ends are passed because a string_view need not end in a null.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (strong) ImGui::PopStyleColor();
}

// The extra column step passes over the right-hand cell, so the row after a heading starts on the
// left again.
void units_heading(std::string_view text) {
  units_cell(text, /*strong=*/true);
  ImGui::TableNextColumn();
}

void units_row(std::string_view label, std::string_view salt, std::int64_t& value, std::span<const PickOption> options) {
  units_cell(label, /*strong=*/false);
  ImGui::TableNextColumn();
  pick(salt, value, options);
}

}  // namespace

// A value that matches no option leaves the closed list blank and stays as it is until the user
// picks something, so an unusual number from a file survives an OK.
void pick(std::string_view id_salt, std::int64_t& value, std::span<const PickOption> options) {
  const PickOption* current = nullptr;
  for (const PickOption& o : options) {
    if (o.first == value) {
      current = &o;
      break;
    }
  }
  // The "##" hides the salt from view but keeps it in the ID, so each list in the window needs its
  // own salt.
  const std::string id = "##" + std::string(id_salt);
  ImGui::SetNextItemWidth(180);
  const bool opened = ImGui::BeginCombo(id.c_str(), current ? current->second.c_str() : "");
  // Recorded before the early return, so a closed list is reported too. EndCombo belongs only to a
  // BeginCombo that returned true.
  control::record_detail(current ? current->second : std::string_view(), "combo");
  if (!opened) return;
  int n = 0;
  for (const PickOption& o : options) {
    // Labels are formatted numbers: shown literally, never parsed for ids.
    if (literal_selectable(o.second, &o == current, n++)) value = o.first;
  }
  ImGui::EndCombo();
}

// Each default doubles as the fallback for its own lookup, so one missing variable does not
// disturb the other four.
UnitsValues units_values(const doc::Header* header) {
  UnitsValues out = kUnitsDefaults;
  if (header == nullptr) return out;
  for (std::size_t i = 0; i < kUnitsNames.size(); ++i) out[i] = header->i64(kUnitsNames[i], out[i]);
  return out;
}

// Listed by label rather than by number; the first member is what gets stored, so "Decimal" stores
// 2 although it is second.
std::vector<PickOption> length_types() {
  return {{4, "Architectural"}, {2, "Decimal"}, {3, "Engineering"}, {5, "Fractional"}, {1, "Scientific"}};
}

std::vector<PickOption> angle_types() {
  return {{0, "Decimal Degrees"}, {1, "Deg/Min/Sec"}, {2, "Grads"}, {3, "Radians"}, {4, "Surveyor's Units"}};
}

std::vector<PickOption> insertion_units() {
  std::vector<PickOption> out;
  for (std::size_t i = 0; i < kInsertionUnits.size(); ++i) {
    out.emplace_back(static_cast<std::int64_t>(i), std::string(kInsertionUnits[i]));
  }
  return out;
}

// Each label is 1.5 written at that precision, in the type given by lunits, and the stored value
// is the precision itself, 0 to 8.
std::vector<PickOption> length_precisions(std::int64_t lunits) {
  std::vector<PickOption> out;
  for (int p = 0; p <= 8; ++p) out.emplace_back(p, engine::units::format_distance(units_int(lunits), p, 1.5));
  return out;
}

// The labels show 45 degrees (π/4) in the chosen angle type, the same angle that angle_sample()
// uses.
std::vector<PickOption> angle_precisions(std::int64_t aunits) {
  std::vector<PickOption> out;
  for (int p = 0; p <= 8; ++p) {
    out.emplace_back(p, engine::units::format_angle(units_int(aunits), p, std::numbers::pi / 4));
  }
  return out;
}

std::string length_sample(std::int64_t lunits, std::int64_t luprec) {
  std::string out;
  // A comma goes in only once something has been written, so it separates the three numbers
  // without leading or trailing.
  for (double v : {1.5, 2.0039, 0.0}) {
    if (!out.empty()) out += ',';
    out += engine::units::format_distance(units_int(lunits), units_int(luprec), v);
  }
  return out;
}

std::string angle_sample(std::int64_t aunits, std::int64_t auprec) {
  return engine::units::format_angle(units_int(aunits), units_int(auprec), std::numbers::pi / 4);
}

// The first frame reads the drawing's header; later frames continue from the copy in temp_store.
// The drawing is not touched until OK, and each way of closing removes the copy, so the next
// opening reads the header afresh.
void units(CadApp& app, bool& open) {
  std::optional<UnitsValues> stored = app.temp_store.get<UnitsValues>(kUnitsValuesKey);
  if (!stored) {
    const doc::Drawing* drawing = app.session.drawing();
    stored = units_values(drawing ? &*drawing->header : nullptr);
  }
  UnitsValues v = *stored;
  bool ok = false;
  bool cancel = false;
  const bool shown =
      ImGui::Begin("Drawing Units", &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
  control::record_window("Drawing Units");
  if (shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 3));
    if (ImGui::BeginTable("units_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
      const std::vector<PickOption> ltypes = length_types();
      const std::vector<PickOption> atypes = angle_types();
      const std::vector<PickOption> ins = insertion_units();
      units_heading("Length");
      units_row("Type", "units_lunits", v[0], ltypes);
      // Built after the type row, so a new type shows its labels this frame.
      const std::vector<PickOption> lprec = length_precisions(v[0]);
      // A new type changes only these labels; the precision number in v[1] is kept.
      units_row("Precision", "units_luprec", v[1], lprec);
      units_heading("Angle");
      units_row("Type", "units_aunits", v[2], atypes);
      const std::vector<PickOption> aprec = angle_precisions(v[2]);
      units_row("Precision", "units_auprec", v[3], aprec);
      units_heading("Insertion scale");
      units_row("Units to scale inserted content", "units_insunits", v[4], ins);
      units_heading("Sample output");
      // The empty left cell puts the sample in the right column, under the lists.
      units_cell("", false);
      const std::string lsample = length_sample(v[0], v[1]);
      units_cell(lsample, false);
      control::record_detail(lsample, "label");
      units_cell("", false);
      const std::string asample = angle_sample(v[2], v[3]);
      units_cell(asample, false);
      control::record_detail(asample, "label");
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Separator();
    ok = ImGui::Button("OK##units_ok");
    control::record_widget("OK", "button");
    ImGui::SameLine();
    cancel = ImGui::Button("Cancel##units_cancel");
    control::record_widget("Cancel", "button");
  }
  // End is due whether or not Begin reported the window as shown.
  ImGui::End();
  if (ok) {
    (void)app.run("units", JsonObject{{"lunits", v[0]}, {"luprec", v[1]}, {"aunits", v[2]}, {"auprec", v[3]},
                                      {"insunits", v[4]}});
  }
  // A false `open` covers the title bar's close button and also Escape, for which the host passes
  // the flag in already cleared. Without OK, the edits are dropped with the copy.
  if (ok || cancel || !open) {
    app.temp_store.remove(kUnitsValuesKey);
    open = false;
    return;
  }
  // Reached only while the dialog stays open; it carries this frame's choices into the next.
  app.temp_store.set(kUnitsValuesKey, v);
}

}  // namespace kavrel::ui::dialogs
