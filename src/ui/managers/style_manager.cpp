// The style managers: rows from the drawing's style records and the window
// they share.
#include "ui/managers/style_manager.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <variant>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/mleader_style.hpp"
#include "doc/styles.hpp"
#include "doc/table_style.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::managers {

namespace {

// Turns the style records of a drawing into generic rows of named fields, then draws one shared
// window over those rows. style_window picks the record type, request name and current style for a
// kind, and style_manager draws the result and returns at most one request for the caller to run.
// Edits never touch the records directly. Only the selection and the half-typed new name live
// between frames, in the TempStore under keys built from the request name, so each kind keeps its
// own.
ImU32 stm_u32(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool stm_button(const char* label, std::string_view shown, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  ImGui::EndDisabled();
  control::record_widget(shown, "button");
  return enabled && clicked;
}

// A full-width selectable with the name painted over it; strong text is
// drawn twice, a fraction of a point apart.
bool stm_row(std::string_view name, bool selected, bool strong, int index) {
  // Read before the selectable is submitted, since that moves the cursor and the name must land on
  // the same row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(index);
  // The visible name stays out of the label because ImGui treats "##" as an ID marker. The pushed
  // index keeps the rows apart even if two names are equal.
  const bool clicked = ImGui::Selectable("##stm_row", selected);
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  dl->AddText(at, colour, name.data(), name.data() + name.size());
  if (strong) dl->AddText(ImVec2(at.x + 0.7f, at.y), colour, name.data(), name.data() + name.size());
  control::record_detail(name, "selectable", selected);
  return clicked;
}

// Falls back to "Standard" when the header variable is absent or does not hold a string.
std::string stm_header_text(const doc::Drawing& drawing, std::string_view name) {
  if (const doc::HVal* v = drawing.header->get(name)) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return "Standard";
}

// Builds a request for a single property, for example name, current = false and height = 2.5.
// Fields that were not edited are left out.
JsonValue stm_change(std::string_view name, std::string_view key, JsonValue value) {
  JsonObject o{{"name", std::string(name)}, {"current", false}};
  o.set(std::string(key), std::move(value));
  return JsonValue(std::move(o));
}

}  // namespace

// The first string of each field is the argument key that stm_change sends back, the second is the
// label on screen. Changing a key therefore changes the request.
std::vector<Style> text_style(std::span<const doc::TextStyle> styles) {
  std::vector<Style> out;
  for (const doc::TextStyle& s : styles) {
    out.push_back({s.name,
                   {NumberField{"height", "Height (0 = ask)", s.height},
                    NumberField{"widthFactor", "Width factor", s.width_factor},
                    FlagField{"backwards", "Backwards", s.backwards},
                    FlagField{"upsideDown", "Upside down", s.upside_down}}});
  }
  return out;
}

std::vector<Style> table_style(std::span<const doc::TableStyle> styles) {
  std::vector<Style> out;
  for (const doc::TableStyle& s : styles) {
    out.push_back({s.name,
                   {NumberField{"textHeight", "Text height", s.text_height},
                    NumberField{"margin", "Cell margin", s.margin}, FlagField{"title", "Title row", s.title},
                    FlagField{"header", "Header row", s.header}}});
  }
  return out;
}

// Each row copies the text style names, so the rows stay valid after the caller's list is gone;
// style_window passes a local one.
std::vector<Style> mleader_style(std::span<const doc::MLeaderStyle> styles, std::span<const std::string> text_styles) {
  std::vector<Style> out;
  for (const doc::MLeaderStyle& s : styles) {
    out.push_back({s.name,
                   {NumberField{"arrowSize", "Arrowhead size", s.arrow_size},
                    NumberField{"textHeight", "Text height", s.text_height},
                    NumberField{"landingGap", "Landing gap", s.landing_gap},
                    NumberField{"dogleg", "Landing length", s.dogleg},
                    ChoiceField{"textStyle", "Text style", s.text_style,
                                std::vector<std::string>(text_styles.begin(), text_styles.end())}}});
  }
  return out;
}

// An unknown kind gives no value, which lets resource_window go on to its linetype check. The
// request name is a view of a string literal, so it outlives the returned struct.
std::optional<StyleWindow> style_window(std::string_view kind, const doc::Drawing& drawing) {
  StyleWindow w;
  if (kind == "textstyle") {
    w.request = "style";
    w.current = stm_header_text(drawing, "TEXTSTYLE");
    w.rows = text_style(drawing.text_styles.get());
  } else if (kind == "tablestyle") {
    w.request = "tablestyle";
    w.current = stm_header_text(drawing, "CTABLESTYLE");
    w.rows = table_style(*drawing.table_styles);
  } else if (kind == "mleaderstyle") {
    w.request = "mleaderstyle";
    w.current = stm_header_text(drawing, "CMLEADERSTYLE");
    const std::vector<std::string> names = text_style_names(drawing);
    w.rows = mleader_style(drawing.mleader_styles.get(), names);
  } else {
    return std::nullopt;
  }
  // With no style of the kind the built-in default stands in, without fields.
  if (w.rows.empty()) w.rows.push_back({"Standard", {}});
  return w;
}

std::optional<ManagerRequest> style_manager(TempStore& store, bool& open, std::string_view title,
                                            std::string_view request, std::string_view current,
                                            std::span<const Style> rows) {
  const Tokens tk = Tokens::get();
  const std::string sel_key = std::string(request) + "_sel";
  const std::string new_key = std::string(request) + "_new";
  // The kept selection counts only while a row has exactly that name; otherwise the current style
  // is selected again.
  std::string selection(current);
  if (auto kept = temp<std::string>(store, sel_key)) {
    for (const Style& r : rows) {
      if (r.name == *kept) selection = *kept;
    }
  }
  std::string typed = temp<std::string>(store, new_key).value_or(std::string());
  std::optional<ManagerRequest> pending;
  const std::string req(request);
  // A later call in the same frame replaces an earlier one, so one request at most leaves the
  // window.
  auto send = [&](JsonValue args) { pending = ManagerRequest{req, std::move(args)}; };

  // Above the list: the current style, a separator, "Styles"; below it:
  // Set Current, then the new name with New.
  constexpr float kRowsAbove = 2.5f;
  // Must match the lines laid out under the list, Set Current and the new name with New, as both
  // the list height and the window limit (2.5 + 4 + 2 = 8.5 rows) depend on it.
  constexpr float kRowsBelow = 2;
  constexpr float kListRows = 4;
  ImGui::SetNextWindowSize(ImVec2(520, 320), ImGuiCond_FirstUseEver);
  limit_window_size(400, kRowsAbove + kListRows + kRowsBelow);
  const std::string label(title);
  if (ImGui::Begin(label.c_str(), &open)) {
    control::record_window(title);
    dialogs::colored_text(stm_u32(tk.text_secondary), "Current style: " + std::string(current));
    ImGui::Separator();
    ImGui::Columns(2, "stm_columns", false);
    ImGui::TextUnformatted("Styles");
    // The list takes what the rows below leave.
    const float list_height =
        std::max(rows_height(kListRows), ImGui::GetContentRegionAvail().y - rows_height(kRowsBelow));
    // The height never drops below four rows, even when the column has less room left.
    ImGui::BeginChild((req + "list").c_str(), ImVec2(0, list_height), false);
    int index = 0;
    for (const Style& r : rows) {
      if (stm_row(r.name, r.name == selection, ascii_iequals(r.name, current), index++)) selection = r.name;
    }
    ImGui::EndChild();
    if (stm_button("Set Current", "Set Current", !ascii_iequals(selection, current))) {
      send(JsonObject{{"name", selection}});
    }
    ImGui::SetNextItemWidth(120);
    ImGui::InputTextWithHint("##stm_new", "New style name", &typed);
    control::record_detail(typed, "field");
    ImGui::SameLine();
    // Surrounding blanks are not part of the name: " Notes " becomes "Notes", and a blank entry
    // becomes empty, which disables New.
    const std::string candidate(trim_white_space(typed));
    bool taken = false;
    // Names that differ only in ASCII case count as duplicates, so "standard" is refused while
    // "Standard" exists.
    for (const Style& r : rows) taken = taken || ascii_iequals(r.name, candidate);
    if (stm_button("New", "New", !candidate.empty() && !taken)) {
      send(JsonObject{{"name", candidate}, {"current", false}});
      // Selects the new style at once, although the rows of this frame do not contain it yet.
      selection = candidate;
      typed.clear();
    }
    ImGui::NextColumn();
    ImGui::TextUnformatted(("Properties of " + selection).c_str(), nullptr);
    // Stays null when no row has the selected name, as in the frame where New was clicked; the
    // property table is then skipped.
    const Style* shown = nullptr;
    for (const Style& r : rows) {
      if (r.name == selection) shown = &r;
    }
    if (shown && ImGui::BeginTable((req + "props").c_str(), 2, ImGuiTableFlags_SizingStretchSame)) {
      int field_index = 0;
      for (const Field& f : shown->fields) {
        ImGui::TableNextRow();
        ImGui::PushID(field_index++);
        if (const auto* n = std::get_if<NumberField>(&f)) {
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(n->label.data(), n->label.data() + n->label.size());
          ImGui::TableNextColumn();
          // Zero is accepted, since a text height of 0 means "ask"; negative entries are dropped.
          if (auto v = num_field(store, request, shown->name, n->key, n->value); v && *v >= 0) {
            send(stm_change(shown->name, n->key, JsonValue(*v)));
          }
        } else if (const auto* b = std::get_if<FlagField>(&f)) {
          // The first column is left empty because the checkbox carries its own label.
          ImGui::TableNextColumn();
          ImGui::TableNextColumn();
          // The checkbox flips this copy only. The row shows the new state once the request has
          // changed the drawing and the rows are built again.
          bool value = b->value;
          const std::string check = std::string(b->label) + "##stm_flag";
          if (ImGui::Checkbox(check.c_str(), &value)) send(stm_change(shown->name, b->key, JsonValue(value)));
          control::record_detail(b->label, "checkbox", b->value);
        } else if (const auto* c = std::get_if<ChoiceField>(&f)) {
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(c->label.data(), c->label.data() + c->label.size());
          ImGui::TableNextColumn();
          const std::string combo_id = "##" + req + std::string(c->key);
          ImGui::SetNextItemWidth(-1);
          const ImVec2 face = ImGui::GetCursorScreenPos();
          const bool opened = ImGui::BeginCombo(combo_id.c_str(), "", 0);
          const ImGuiStyle& style = ImGui::GetStyle();
          ImGui::GetWindowDrawList()->AddText(ImVec2(face.x + style.FramePadding.x, face.y + style.FramePadding.y),
                                              ImGui::GetColorU32(ImGuiCol_Text), c->value.data(),
                                              c->value.data() + c->value.size());
          control::record_widget(c->value, "button");
          if (opened) {
            int option_index = 0;
            for (const std::string& option : c->options) {
              // Picking the option already in use sends nothing.
              if (dialogs::literal_selectable(option, option == c->value, option_index++) && option != c->value) {
                send(stm_change(shown->name, c->key, JsonValue(option)));
              }
            }
            ImGui::EndCombo();
          }
        }
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::Columns(1);
  }
  ImGui::End();
  // Stored outside the Begin block, so a collapsed window keeps both values, and after the New
  // handling, so the cleared text and new selection are what persist.
  set_temp(store, sel_key, selection);
  set_temp(store, new_key, typed);
  return pending;
}

}  // namespace kavrel::ui::managers
