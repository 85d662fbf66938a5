// The Drafting Settings dialog.
#include "ui/dialogs/drafting_settings.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "base/number.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/options/drag_field.hpp"

namespace kavrel::ui::dialogs {

namespace {

using i18n::t;

// This bit suspends object snapping without touching the chosen modes. The fourteen mode bits
// below it add up to 16383, so they never overlap it.
constexpr std::uint32_t kOsnapOff = 16384;
// In degrees, as listed to the user; the setting itself is held in radians.
constexpr std::array<double, 8> kIncrements = {90, 45, 30, 22.5, 18, 15, 10, 5};

struct OsnapMode {
  std::string_view label;
  std::uint32_t bit;
};
// Row by row in two columns.
constexpr std::array<OsnapMode, 14> kOsnapModes = {{
    {"Endpoint", 1},
    {"Midpoint", 2},
    {"Center", 4},
    {"Geometric Center", 1024},
    {"Node", 8},
    {"Quadrant", 16},
    {"Intersection", 32},
    {"Extension", 4096},
    {"Insertion", 64},
    {"Perpendicular", 128},
    {"Tangent", 256},
    {"Nearest", 512},
    {"Apparent Intersection", 2048},
    {"Parallel", 8192},
}};

// Passing both ends means the view needs no terminating null, and percent signs are not
// interpreted.
void ds_text(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

void ds_heading(std::string_view text) {
  ImGui::Spacing();
  ds_text(text);
}

// ImGui wants a null-terminated label, hence the copy. The state is recorded after the call, so a
// click in this frame is already included.
bool ds_check(std::string_view label, bool& value) {
  const std::string text(label);
  const bool changed = ImGui::Checkbox(text.c_str(), &value);
  control::record_detail(label, "checkbox", value);
  return changed;
}

// A radio button choosing `mine` for `value`.
template <class T>
void ds_radio(std::string_view label, T& value, T mine) {
  // `value` changes during the draw, so a sibling drawn earlier in the frame shows the old choice
  // until the next one.
  const std::string text(label);
  if (ImGui::RadioButton(text.c_str(), value == mine)) value = mine;
  control::record_detail(label, "checkbox", value == mine);
}

void ds_label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ds_text(text);
  ImGui::SameLine();
}

// A spacing drag field: the new value when a drag or typed edit ends.
std::optional<double> ds_spacing(CadApp& app, std::string_view id, std::string_view label, double value, double min) {
  // Applies to the next item only, so it has to be repeated before each field.
  ImGui::SetNextItemWidth(110);
  std::optional<double> out = options::drag_real(app.temp_store, id, value, 0.05f, min, 1'000'000.0, "%.4f");
  control::record_detail(label, "field");
  return out;
}

void increment_list(engine::Settings& s) {
  ds_label(t("Increment angle"));
  // An angle outside the list, such as 12 degrees, still shows in the closed combo; then no row is
  // marked.
  const std::string shown = increment_text(s.polarang);
  ImGui::SetNextItemWidth(110);
  const bool opened = ImGui::BeginCombo("##polarang", shown.c_str());
  control::record_detail(shown, "combo");
  // EndCombo may be called only when BeginCombo returned true.
  if (!opened) return;
  for (double deg : kIncrements) {
    const std::string text = fmt_real(deg);
    // Compares text rather than numbers: a value that went through radians may differ from 22.5 in
    // its last digits, and increment_text has rounded that away.
    const bool selected = text == shown;
    if (ImGui::Selectable(text.c_str(), selected)) s.polarang = deg * std::numbers::pi / 180.0;
    control::record_detail(text, "selectable", selected);
  }
  ImGui::EndCombo();
}

// Edits polarFlags bit by bit: 4 enables the additional angles, 2 selects tracking along all polar
// angles, and 1 makes measurement relative to the last segment. The angle list is edited as text
// and reaches the settings only once it parses.
void tracking(CadApp& app, engine::Settings& s) {
  bool additional = (s.polarFlags & 4u) != 0;
  // The box reports a change only when its state flipped, so toggling the bit matches it.
  // `additional` then holds the new state, and the field below is enabled or disabled in the same
  // frame.
  if (ds_check(t("Additional angles"), additional)) s.polarFlags ^= 4u;
  ImGui::SameLine();
  ImGui::BeginDisabled(!additional);
  constexpr std::string_view kTextKey = "polaraddang";
  // During an edit the text comes from the temporary store, so an unfinished entry survives from
  // frame to frame; otherwise it is formatted from the accepted angles.
  std::string text = app.temp_store.get<std::string>(kTextKey).value_or(engine::sysvars::format_angle_list(s.polaraddang));
  ImGui::SetNextItemWidth(140);
  const bool edited = ImGui::InputText("##polaraddang", &text);
  control::record_detail(text, "field");
  if (ImGui::IsItemActive()) {
    app.temp_store.set(kTextKey, text);
    if (edited) {
      // Text that does not read as at most ten angles stays in the field and
      // changes nothing.
      if (auto angles = engine::sysvars::parse_angle_list(text)) s.polaraddang = std::move(*angles);
    }
  } else {
    // Once the field is left, the typed text is dropped and the next frame shows the accepted list
    // again, which also discards an entry that never parsed.
    app.temp_store.remove(kTextKey);
  }
  ImGui::EndDisabled();
  ds_text(t("Object Snap Tracking Settings"));
  // The two radio buttons share one bit: this one is selected while it is clear, the next while it
  // is set.
  tracking_options::flag(s.polarFlags, 2, false, t("Track orthogonally only"));
  ImGui::SameLine();
  tracking_options::flag(s.polarFlags, 2, true, t("Track using all polar angle settings"));
  ds_text(t("Polar angle measurement"));
  tracking_options::flag(s.polarFlags, 1, false, t("Absolute"));
  ImGui::SameLine();
  tracking_options::flag(s.polarFlags, 1, true, t("Relative to last segment"));
}

void object_snaps(engine::Settings& s) {
  bool on = (s.osmode & kOsnapOff) == 0;
  // Only the top bit changes, so the modes come back as they were: 35 (Endpoint, Midpoint,
  // Intersection) becomes 16419 when switched off and 35 again when switched on.
  if (ds_check(t("Object Snap On (F3)"), on)) s.osmode = on ? (s.osmode & ~kOsnapOff) : (s.osmode | kOsnapOff);
  if (!ImGui::BeginTable("osnap_grid", 2)) return;
  for (const OsnapMode& m : kOsnapModes) {
    ImGui::TableNextColumn();
    bool set = (s.osmode & m.bit) != 0;
    // Modes can be edited while snapping is off; toggling one leaves the off bit alone.
    if (ds_check(t(m.label), set)) s.osmode ^= m.bit;
  }
  ImGui::EndTable();
}

void dynamic_input(engine::Settings& s) {
  ds_check(t("Enable Dynamic Input (F12)"), s.dynmode);
  // The "Absolute" button here has the same label as the one under polar angle measurement in this
  // window; the pushed id keeps their identities apart.
  ImGui::PushID("dynpi");
  ImGui::Indent();
  // Greys out the options but leaves their values, so they return unchanged when dynamic input is
  // enabled again.
  ImGui::BeginDisabled(!s.dynmode);
  ds_text(t("Second and next points:"));
  ds_radio(t("Polar (distance < angle)"), s.dynpiCartesian, false);
  ImGui::SameLine();
  ds_radio(t("Cartesian (x, y)"), s.dynpiCartesian, true);
  ds_radio(t("Relative"), s.dynpiAbsolute, false);
  ImGui::SameLine();
  ds_radio(t("Absolute"), s.dynpiAbsolute, true);
  ds_check(t("Show command prompting near the crosshairs"), s.dynprompt);
  ImGui::EndDisabled();
  ImGui::Unindent();
  ImGui::PopID();
}

JsonValue pair_json(double a, double b) { return JsonArray{JsonValue(a), JsonValue(b)}; }

}  // namespace

// Without a drawing the defaults of Spacings stand. Each pair is taken whole or not at all: a snap
// of 0.5 by 0 leaves both snap defaults in place. Snap must be above zero, whereas the grid may be
// zero.
Spacings spacings_of(const engine::Settings& snapshot, bool has_drawing) {
  Spacings out;
  if (!has_drawing) return out;
  const double sx = snapshot.snapunit.x, sy = snapshot.snapunit.y;
  // Besides being useless as a spacing, a NaN would differ from itself and make dsettings send a
  // request in every frame.
  if (std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0) {
    out.snap_x = sx;
    out.snap_y = sy;
  }
  const double gx = snapshot.gridunit.x, gy = snapshot.gridunit.y;
  if (std::isfinite(gx) && std::isfinite(gy) && gx >= 0 && gy >= 0) {
    out.grid_x = gx;
    out.grid_y = gy;
  }
  return out;
}

// Rounds to six decimals so that the error of the radian conversion does not show: pi / 8 gives
// 22.5.
std::string increment_text(double radians) {
  const double deg = radians * 180.0 / std::numbers::pi;
  if (!std::isfinite(deg)) return fmt_real(deg);
  const double rounded = std::round(deg * 1e6) / 1e6;
  // A tiny negative angle rounds to negative zero; this replaces it with plain zero before
  // formatting.
  return fmt_real(rounded == 0 ? 0.0 : rounded);
}

// One half of a pair of radio buttons over a single bit, with `wanted` as the bit state this half
// stands for. A click writes that state and keeps the other bits: flags 4 with bit 2 wanted set
// become 6. Clicking the selected half changes nothing, though it still returns true.
bool tracking_options::flag(std::uint32_t& flags, std::uint32_t bit, bool wanted, std::string_view label) {
  const bool selected = ((flags & bit) != 0) == wanted;
  const std::string text(label);
  const bool clicked = ImGui::RadioButton(text.c_str(), selected);
  control::record_detail(label, "checkbox", selected);
  if (clicked) flags = wanted ? (flags | bit) : (flags & ~bit);
  return clicked;
}

// Draws one frame and applies edits along two paths. Most controls write directly into the
// session's settings, while snap and grid spacings are edited in a copy and sent as setvar
// requests after the window is closed off.
void dsettings(CadApp& app, bool& open) {
  engine::Session& session = app.session;
  const Spacings snapshot = spacings_of(session.drafting_settings(), session.has_document());
  // `snapshot` stays as read and `work` takes the edits, so comparing them at the end shows
  // whether a spacing changed in this frame.
  Spacings work = snapshot;
  engine::Settings& s = session.settings;
  const std::string title = std::string(t("Drafting Settings")) + "###Drafting Settings";
  const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize);
  control::record_window(t("Drafting Settings"));
  // Two columns (snap, grid and tracking; object snaps and input), so the
  // whole dialog fits a small screen without scrolling.
  const bool columns = shown && ImGui::BeginTable("ds_columns", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV);
  // False for a collapsed window too; the controls are then skipped, `work` equals `snapshot` and
  // no request goes out.
  if (columns) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ds_text(t("Snap and Grid"));
    ds_check(t("Snap On (F9)"), s.snapmode);
    ds_radio(t("Rectangular snap"), s.isodraft, false);
    ImGui::SameLine();
    ds_radio(t("Isometric snap"), s.isodraft, true);
    ds_label(t("Snap X spacing"));
    // The lower limit is above zero because spacings_of does not accept a zero snap; the grid
    // fields below start at 0.
    if (auto v = ds_spacing(app, "dsettings_snap_x", t("Snap X spacing"), work.snap_x, 0.0001)) work.snap_x = *v;
    ImGui::SameLine();
    ds_label(t("Y"));
    if (auto v = ds_spacing(app, "dsettings_snap_y", t("Y"), work.snap_y, 0.0001)) work.snap_y = *v;
    ds_label(t("Snap type"));
    ds_radio(t("Grid snap"), s.polarsnap, false);
    ImGui::SameLine();
    ds_radio(t("PolarSnap"), s.polarsnap, true);
    ImGui::BeginDisabled(!s.polarsnap);
    ds_label(t("Polar distance"));
    // Unlike the snap and grid spacings, the polar distance is a session setting and is written at
    // once.
    if (auto v = ds_spacing(app, "dsettings_polardist", t("Polar distance"), s.polardist, 0)) s.polardist = *v;
    ImGui::EndDisabled();
    ds_check(t("Grid On (F7)"), s.gridmode);
    ds_label(t("Grid spacing"));
    if (auto v = ds_spacing(app, "dsettings_grid_x", t("Grid spacing"), work.grid_x, 0)) work.grid_x = *v;
    ImGui::SameLine();
    ds_label(t("Major line every"));
    ImGui::SetNextItemWidth(80);
    if (auto v = options::drag_int(app.temp_store, "dsettings_gridmajor", s.gridmajor, 0.2f, 1, 100, "%lld")) {
      s.gridmajor = static_cast<std::uint32_t>(*v);
    }
    control::record_detail(t("Major line every"), "field");

    ImGui::Separator();
    ds_heading(t("Polar Tracking"));
    ds_check(t("Polar Tracking On (F10)"), s.polarmode);
    increment_list(s);
    tracking(app, s);

    ImGui::TableNextColumn();
    ds_heading(t("Object Snap"));
    object_snaps(s);

    ImGui::Separator();
    dynamic_input(s);
    ds_check(t("Ortho (F8)"), s.orthomode);
    ImGui::EndTable();
  }
  // Outside the `columns` test, since every Begin needs an End, even for a window that shows
  // nothing.
  ImGui::End();
  // The spacings are the drawing's: they change through requests, which the
  // runner echoes when they fail (no drawing, a refused value).
  if (work.snap_x != snapshot.snap_x || work.snap_y != snapshot.snap_y) {
    (void)app.run("setvar", JsonObject{{"name", "SNAPUNIT"}, {"value", pair_json(work.snap_x, work.snap_y)}});
  }
  // Tested apart from the snap, so an edit to one never resends the other. Both components travel
  // together: changing x from 10 to 20 with y at 10 sends 20 and 10.
  if (work.grid_x != snapshot.grid_x || work.grid_y != snapshot.grid_y) {
    (void)app.run("setvar", JsonObject{{"name", "GRIDUNIT"}, {"value", pair_json(work.grid_x, work.grid_y)}});
  }
}

}  // namespace kavrel::ui::dialogs
