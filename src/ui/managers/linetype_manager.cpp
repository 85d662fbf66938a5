// The Linetype Manager body and its pattern preview.
#include "ui/managers/linetype_manager.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/managers/managers.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::managers {

namespace {

// Turns the drawing's linetype data into the Linetype Manager's window body and reports at most
// one request a frame, leaving the drawing itself untouched. linetype_inputs takes a snapshot of
// header values and rows; linetype draws from that snapshot, and its row loop calls draw_pattern
// for the previews. Buttons, rows and the scale field write into one pending request, so a later
// control in drawing order replaces an earlier one. Between frames the state lives outside: the
// selection in the caller's string, the half-typed scale in the TempStore.
ImU32 ltm_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The fallback covers both a variable the header lacks and one that holds something other than a
// string.
std::string ltm_header_text(const doc::Drawing& drawing, std::string_view name, std::string_view fallback) {
  if (const doc::HVal* v = drawing.header->get(name)) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return std::string(fallback);
}

// A plain button whose face is painted (the texts here are fixed English).
bool ltm_button(const char* label, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  ImGui::EndDisabled();
  std::string_view shown(label);
  // Text from "##" onward only makes the ImGui ID unique and is not displayed, so
  // "Current##ltm_current" is recorded as "Current".
  if (const auto hash = shown.find("##"); hash != std::string_view::npos) shown = shown.substr(0, hash);
  control::record_widget(shown, "button");
  return enabled && clicked;
}

// A selectable showing a painted name; strong text drawn twice, offset.
bool ltm_name(std::string_view name, bool selected, bool strong, int index, ImU32 colour) {
  // The position is read before the Selectable is submitted, because that moves the cursor and the
  // name has to be painted on top of the item.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The false argument measures the text after a "##" too. Names come from the drawing, and
  // AddText below paints them in full, so the width must match.
  const ImVec2 size = ImGui::CalcTextSize(name.data(), name.data() + name.size(), false);
  // Every row uses the same hidden label, so the index is what gives each Selectable its own ID.
  ImGui::PushID(index);
  // The minimum width of 60 keeps very short names easy to hit; longer ones get their text width
  // plus 2, which leaves room for the second, shifted copy.
  const bool clicked =
      ImGui::Selectable("##ltm_name", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(std::max(size.x + 2, 60.0f), 0));
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(at, colour, name.data(), name.data() + name.size());
  if (strong) dl->AddText(ImVec2(at.x + 0.7f, at.y), colour, name.data(), name.data() + name.size());
  control::record_detail(name, "selectable", selected);
  return clicked;
}

}  // namespace

// Builds the snapshot afresh from the drawing, so a change made by last frame's request shows up
// without any notification.
LinetypeInputs linetype_inputs(const doc::Drawing& drawing) {
  LinetypeInputs in;
  in.current = ltm_header_text(drawing, "CELTYPE", "ByLayer");
  // The header value may be held as a real or as an integer, so both are tried; when neither fits,
  // the scale stays at its default of 1.
  if (const doc::HVal* v = drawing.header->get("LTSCALE")) {
    if (const double* r = v->if_real()) in.scale = *r;
    if (const std::int64_t* i = v->if_int()) in.scale = static_cast<double>(*i);
  }
  // The two by-name entries are added by hand with exactly this spelling. linetype_rows leaves
  // them out in any case, so they appear once, and the preview test in linetype can compare the
  // names exactly.
  in.rows.push_back({"ByLayer", "", {}});
  in.rows.push_back({"ByBlock", "", {}});
  for (LinetypeRow& r : linetype_rows(drawing)) in.rows.push_back(std::move(r));
  in.loadable = unloaded_linetypes(drawing);
  return in;
}

// Walks the pattern from the left edge, turning each element into a drawn or skipped stretch along
// the rectangle's middle line.
void draw_pattern(ImDrawList& painter, const chrome::Rect& rect, std::span<const double> pattern, Stroke stroke) {
  const float y = (rect.y0 + rect.y1) / 2;
  double total = 0;
  for (double len : pattern) total += std::fabs(len);
  // This guard keeps the modulo and the division below away from zero; the negated comparison and
  // the finite test also catch NaN and overflowing sums.
  if (pattern.empty() || !std::isfinite(total) || !(total > 0)) {
    painter.AddLine(ImVec2(rect.x0, y), ImVec2(rect.x1, y), stroke.colour, stroke.width);
    return;
  }
  // Two full repeats fill the width: for {0.5, -0.25} on 120 points the total is 0.75 and the
  // scale 80, so a dash takes 40, a gap 20, and the pair is drawn twice.
  const double scale = static_cast<double>(rect.width()) / (2 * total);
  double x = rect.x0;
  // The cap bounds the work per preview when a wide rectangle meets very small elements.
  for (std::size_t step = 0; step < 400; ++step) {
    if (x >= rect.x1) return;
    const double length = pattern[step % pattern.size()];
    const double len = scale * std::fabs(length);
    if (length > 0) {
      // The last dash is cut at the right edge so that it does not run into the next column.
      painter.AddLine(ImVec2(static_cast<float>(x), y), ImVec2(static_cast<float>(std::min(x + len, double(rect.x1))), y),
                      stroke.colour, stroke.width);
    } else if (length == 0) {
      // The stroke width serves as the radius here, so a dot is twice as wide as the line is
      // thick.
      painter.AddCircleFilled(ImVec2(static_cast<float>(x), y), stroke.width, stroke.colour);
    }
    // A dot has no length, so at least one point is added to keep the walk moving; this makes
    // patterns with dots slightly longer than two exact repeats.
    x += std::max(len, 1.0);
  }
}

std::optional<ManagerRequest> linetype(TempStore& store, const LinetypeInputs& in, std::string& selection,
                                       const std::function<void()>& from_file) {
  const Tokens tk = Tokens::get();
  std::optional<ManagerRequest> pending;
  auto send = [&](JsonObject args) { pending = ManagerRequest{"linetype", JsonValue(std::move(args))}; };
  // A selection that names no row falls back to the current linetype.
  bool known = false;
  // Names are compared without ASCII case, so a selection that differs from its row only in case
  // is kept.
  for (const LinetypeRow& r : in.rows) known = known || ascii_iequals(r.name, selection);
  if (!known) selection = in.current;

  ImGui::SetNextItemWidth(110);
  // The combo serves as a menu button: its preview text is fixed and its entries send requests
  // instead of choosing a value.
  const bool load_open = ImGui::BeginCombo("##ltmgr_load", "Load...", ImGuiComboFlags_HeightLargest);
  control::record_widget("Load...", "button");
  if (load_open) {
    if (in.loadable.empty()) {
      ImGui::TextUnformatted("Every library linetype is loaded.");
    } else {
      if (ltm_button("All##ltm_all", true)) send(JsonObject{{"load", "*"}});
      int index = 0;
      for (const std::string& name : in.loadable) {
        if (dialogs::literal_button(name, index++)) send(JsonObject{{"load", name}});
      }
    }
    if (from_file) {
      ImGui::Separator();
      if (ltm_button("From File...", true)) {
        // The callback leaves pending empty, so the popup has to be closed here; the load buttons
        // rely on the check after this block.
        from_file();
        ImGui::CloseCurrentPopup();
      }
    }
    if (pending) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // Disabled while the selection already is the current linetype. The rows are drawn later, so a
  // click on one reaches this button in the next frame.
  if (ltm_button("Current##ltm_current", !ascii_iequals(selection, in.current))) send(JsonObject{{"current", selection}});
  dialogs::tooltip("Draw new objects with the selected linetype");
  dialogs::colored_text(ltm_u32(tk.text_secondary), "Current linetype: " + in.current);
  ImGui::Separator();
  // The list takes what the scale row below leaves.
  const float list_height = std::max(rows_height(kLinetypeListRows), ImGui::GetContentRegionAvail().y - rows_height(1.5f));
  ImGui::BeginChild("ltmgr_scroll", ImVec2(0, list_height), false);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
  if (ImGui::BeginTable("ltmgr_grid", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    for (const char* h : {"Linetype", "Appearance", "Description"}) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(h);
    }
    int index = 0;
    for (const LinetypeRow& r : in.rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool current = ascii_iequals(r.name, in.current);
      // The highlight follows the selection and the doubled text follows the current linetype, so
      // the two can sit on different rows.
      if (ltm_name(r.name, ascii_iequals(r.name, selection), current, index++, ltm_u32(tk.text))) {
        selection = r.name;
        // The first click selects and the second sends; AllowDoubleClick on the Selectable is what
        // lets the second press get here.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) send(JsonObject{{"current", r.name}});
      }
      ImGui::TableNextColumn();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // Drawing through the draw list takes up no layout space, so the Dummy reserves the cell
      // that the pattern is painted into.
      ImGui::Dummy(ImVec2(120, 14));
      if (r.name != "ByLayer" && r.name != "ByBlock") {
        draw_pattern(*ImGui::GetWindowDrawList(), {at.x, at.y, at.x + 120, at.y + 14}, r.pattern,
                     Stroke{1.5f, ltm_u32(tk.text)});
      }
      ImGui::TableNextColumn();
      dialogs::colored_text(ltm_u32(tk.text_secondary), r.description);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Global scale factor");
  ImGui::SameLine();
  // Zero and negative scales are dropped, and the field shows the old value again. A valid one
  // replaces any request made above, under its own request name.
  if (const std::optional<double> v = num_field(store, "ltmgr_scale", in.scale); v && *v > 0) {
    pending = ManagerRequest{"ltscale", JsonValue(JsonObject{{"scale", *v}})};
  }
  return pending;
}

}  // namespace kavrel::ui::managers
