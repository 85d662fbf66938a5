// The Quick Properties window.
#include "ui/quick/quick.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/units.hpp"
#include "geom/curve.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/layers/color.hpp"
#include "ui/palettes/summary.hpp"
#include "ui/palettes/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::quick {

namespace {

// Draws one small property window per frame for the current selection and turns at most one edit
// into a command. quick_properties asks shows whether to appear, settles the position, fetches the
// selection summary and lets Grid lay out the rows. A row that commits an edit only writes to the
// shared Pending slot; the slot is read once the window has ended, so the command runs after the
// rows have finished reading the drawing. Position and owning selection travel between frames in
// temp_store under kStateKey.
constexpr double kQpDegPerRad = 180.0 / std::numbers::pi;

using Pending = std::optional<std::pair<std::string, JsonValue>>;

// The state test comes before the selection is read through the pointer, so with no document this
// is simply false.
bool shows(const CadApp& app) {
  const engine::Session& s = app.session;
  const engine::DocState* state = s.state();
  return s.settings.qpmode && state && !state->selection.empty() && !s.running && !s.suspended && !app.ui_state.start_tab &&
         app.ui_state.dialog != "qselect";
}

// Starts from the pointer when it is over the canvas, edges included, else from the canvas centre.
// With a canvas of 800 by 600 at the origin and the pointer at (700, 500), the offset gives (728,
// 528) and the clamp pulls it back to (530, 400).
std::pair<float, float> place(const CadApp& app) {
  const canvas::ScreenRect rect = app.canvas.canvas_rect.value_or(canvas::ScreenRect{{0, 0}, {800, 600}});
  const ImGuiIO& io = ImGui::GetIO();
  float x = rect.center().x, y = rect.center().y;
  const ImVec2 m = io.MousePos;
  if (ImGui::IsMousePosValid(&m) && m.x >= rect.min.x && m.x <= rect.max.x && m.y >= rect.min.y && m.y <= rect.max.y) {
    x = m.x;
    y = m.y;
  }
  // The lower bound is applied last, so it wins on a canvas too small for the margins: one
  // spanning 0 to 200 gives an upper limit of -70, and the window starts at 0 instead of off the
  // left edge.
  x = std::max(std::min(x + 28, rect.max.x - 270), rect.min.x);
  y = std::max(std::min(y + 28, rect.max.y - 200), rect.min.y);
  return {x, y};
}

// A selection of one kind is titled with that kind, and the count is added only when it is not 1;
// mixed kinds read "All (n)".
std::string window_title(const palettes::SelectionSummary& s) {
  if (s.groups.size() == 1) {
    const std::string kind(i18n::t(doc::EntityKind::type_name(s.groups.front().kind)));
    return s.found == 1 ? kind : kind + " (" + std::to_string(s.found) + ")";
  }
  return std::string(i18n::t("All")) + " (" + std::to_string(s.found) + ")";
}

// Lives for one frame and holds references only. The rows share `pending`, so if two commit in the
// same frame the later one replaces the earlier.
struct Grid {
  CadApp& app;
  const palettes::SelectionSummary& s;
  Pending& pending;
  ImU32 label_colour;

  // Leaves the table in the value column, so a row calls this before drawing its widget.
  void label(std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    dialogs::colored_text(label_colour, i18n::t(text));
    control::record_detail(i18n::t(text), "label");
    ImGui::TableNextColumn();
  }
  // A committed, trimmed, non-empty text other than the one shown.
  std::optional<std::string> field(std::string_view tag, const std::string& shown) {
    ImGui::PushItemWidth(150);
    const auto text = palettes::edit_field(app.temp_store, palettes::field_id(std::string("qp/") += tag, s), shown);
    ImGui::PopItemWidth();
    if (!text) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*text);
    // Comparing the text, not the number, means that committing the shown value unchanged sends
    // nothing, and any rounding in the display is not written back.
    if (trimmed.empty() || trimmed == shown) return std::nullopt;
    return std::string(trimmed);
  }
  void num_row(std::string_view text, std::string_view tag, std::string_view key, double value) {
    label(text);
    const auto typed = field(tag, palettes::fmt4(value));
    if (!typed) return;
    // The plain number parser is only a fallback for text the distance parser rejects. Text that
    // neither accepts, or a value that is not finite, is dropped without a request.
    std::optional<double> v = engine::units::parse_distance(*typed);
    if (!v) v = parse_real(*typed);
    if (!v || !std::isfinite(*v)) return;
    pending.emplace(std::string(key), JsonValue(*v));
  }
  void text_row(std::string_view text, std::string_view tag, std::string_view key, const std::string& value) {
    label(text);
    if (auto typed = field(tag, value)) pending.emplace(std::string(key), JsonValue(std::move(*typed)));
  }
  void ro_row(std::string_view text, const std::string& value) {
    label(text);
    ImGui::TextUnformatted(value.data(), value.data() + value.size());
  }
  // A drop-down list whose shown value and entries are painted as given.
  void list_row(std::string_view text, const char* id, std::string_view shown, std::span<const std::string> entries,
                std::string_view key) {
    label(text);
    ImGui::SetNextItemWidth(150);
    // Taken before the combo moves the cursor; the face text is painted here later, because the
    // combo itself gets an empty preview.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string face = palettes::by_text(shown);
    if (ImGui::BeginCombo(id, "", ImGuiComboFlags_None)) {
      int index = 0;
      for (const std::string& e : entries) {
        if (dialogs::literal_selectable(palettes::by_text(e), e == shown, index++)) pending.emplace(key, JsonValue(e));
      }
      ImGui::EndCombo();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // After EndCombo the current draw list is the property window's again, not the popup's.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), face.data(), face.data() + face.size());
    control::record_detail(face, "combo");
  }

  // The first matching kind draws its rows and returns; a kind without a branch adds none. Angles
  // are held in radians and shown in degrees, and an edited angle is passed on in degrees as
  // typed.
  void kind_rows(const doc::Entity& e) {
    const doc::EntityKind& k = e.kind;
    if (const auto* line = k.get_if<doc::Line>()) {
      const double dx = line->b.x - line->a.x, dy = line->b.y - line->a.y;
      double a = std::atan2(dy, dx);
      a = std::isfinite(a) ? std::fmod(a, 2 * std::numbers::pi) : 0;
      // Brings the angle into 0 to 2 pi: a line straight down has atan2 of -pi/2, which becomes 3
      // pi/2 and shows as 270.
      if (a < 0) a += 2 * std::numbers::pi;
      // A tiny negative angle plus 2 pi can round to exactly 2 pi, which would show as 360 instead
      // of 0.
      if (a >= 2 * std::numbers::pi) a = 0;
      num_row("Length", "len", "length", std::hypot(dx, dy));
      num_row("Angle", "ang", "angle", a * kQpDegPerRad);
      return;
    }
    if (const auto* c = k.get_if<doc::Circle>()) {
      num_row("Center X", "cx", "cx", c->center.x);
      num_row("Center Y", "cy", "cy", c->center.y);
      num_row("Radius", "r", "radius", c->radius);
      num_row("Diameter", "d", "diameter", 2 * c->radius);
      ro_row("Area", palettes::fmt4(std::numbers::pi * c->radius * c->radius));
      // An edit of one coordinate is sent as a whole "center": with the centre at (3, 7), typing 5
      // for Center Y sends [3, 5]. The array is built before emplace, which destroys the old pair
      // it copies from.
      if (pending && (pending->first == "cx" || pending->first == "cy")) {
        const bool x = pending->first == "cx";
        JsonArray center{x ? pending->second : JsonValue(c->center.x), x ? JsonValue(c->center.y) : pending->second};
        pending.emplace("center", JsonValue(std::move(center)));
      }
      return;
    }
    if (const auto* a = k.get_if<doc::Arc>()) {
      num_row("Radius", "r", "radius", a->radius);
      num_row("Start angle", "sa", "startAngle", a->start * kQpDegPerRad);
      num_row("End angle", "ea", "endAngle", a->end * kQpDegPerRad);
      return;
    }
    if (const auto* p = k.get_if<doc::LwPolyline>()) {
      const geom::Polyline poly{p->vertices, p->closed};
      ro_row("Length", palettes::fmt4(poly.len()));
      if (p->closed) ro_row("Area", palettes::fmt4(std::fabs(poly.area())));
      num_row("Global width", "w", "width", p->const_width);
      return;
    }
    if (const auto* t = k.get_if<doc::Text>()) {
      text_row("Contents", "txt", "text", t->value);
      num_row("Height", "h", "height", t->height);
      num_row("Rotation", "rot", "rotation", t->rotation * kQpDegPerRad);
      return;
    }
    if (const auto* m = k.get_if<doc::MText>()) {
      text_row("Contents", "mtxt", "text", m->contents);
      num_row("Text height", "h", "height", m->height);
      return;
    }
    if (const auto* ins = k.get_if<doc::Insert>()) {
      ro_row("Name", ins->block);
      num_row("Rotation", "rot", "rotation", ins->rotation * kQpDegPerRad);
      num_row("Scale", "sc", "scale", ins->scale.x);
      return;
    }
    if (const auto* dim = k.get_if<doc::Dimension>()) {
      text_row("Text override", "dt", "textOverride", dim->text);
      return;
    }
  }
};

}  // namespace

void quick_properties(CadApp& app) {
  std::optional<QpState> stored = app.temp_store.get<QpState>(kStateKey);
  if (!shows(app)) {
    // Forgetting the handles makes the next appearance count as new, so even the same selection is
    // placed afresh. The emptiness test avoids storing again on each hidden frame.
    if (stored && !stored->handles.empty()) app.temp_store.set(kStateKey, QpState{});
    return;
  }
  const engine::DocState* state = app.session.state();
  if (!state) return;
  bool fresh = false;
  QpState qp;
  // The handles must match in order as well as content for the window to keep its place.
  if (stored && stored->handles == state->selection && stored->pos) {
    qp = std::move(*stored);
  } else {
    qp = QpState{state->selection, place(app)};
    fresh = true;
  }
  // Held for the frame: the drawing the rows read outlives the requests.
  const std::shared_ptr<const palettes::SelectionSummary> s = palettes::summary(app.temp_store, state);
  if (!s || s->found == 0) return;
  const engine::SharedDrawing held = s->drawing;
  const doc::Drawing& d = *held;

  Pending pending;
  bool close = false;
  // ImGui takes the window's identity from "###" onward, so a changed count or language does not
  // make a new window.
  const std::string title = window_title(*s) + "###" + std::string(kWindowId);
  // One window for every selection: a new selection moves it beside the
  // pointer instead of making another window.
  ImGui::SetNextWindowPos(ImVec2(qp.pos->first, qp.pos->second), fresh ? ImGuiCond_Always : ImGuiCond_Appearing);
  // A height of 0 lets the window fit its rows.
  ImGui::SetNextWindowSize(ImVec2(250, 0), ImGuiCond_Always);
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
    control::record_window(window_title(*s));
    // Read back so that a place the user dragged the window to is what gets stored.
    const ImVec2 moved = ImGui::GetWindowPos();
    qp.pos = std::pair<float, float>{moved.x, moved.y};
    const theme::Rgba sec = Tokens::get().text_secondary;
    Grid grid{app, *s, pending, IM_COL32(sec.r, sec.g, sec.b, sec.a)};
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 4));
    if (ImGui::BeginTable("qp_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 80);
      ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
      grid.label("Color");
      // Without a common colour the button shows ByLayer; nothing is sent until a colour is
      // picked.
      const doc::Color shown = s->common_color.value_or(doc::Color::by_layer());
      if (const auto c = layers::color_button(app.temp_store, palettes::field_id("qp_color", *s), shown,
                                              /*allow_by=*/true, 150)) {
        pending.emplace("color", JsonValue(c->name()));
      }
      std::vector<std::string> layer_names;
      for (const doc::Layer& l : d.layers.get()) layer_names.push_back(l.name);
      grid.list_row("Layer", "##qp_layer", s->layer, layer_names, "layer");
      std::vector<std::string> linetypes{"ByLayer", "ByBlock"};
      for (const doc::Linetype& lt : d.linetypes.get()) {
        // Both names are already at the head of the list, so the drawing's own entries for them
        // are skipped.
        if (lt.name != "ByLayer" && lt.name != "ByBlock") linetypes.push_back(lt.name);
      }
      grid.list_row("Linetype", "##qp_lt", s->linetype, linetypes, "linetype");
      if (s->single) grid.kind_rows(*s->single);
      ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
    const std::string_view close_text = i18n::t("Close");
    if (dialogs::literal_button(close_text, 1)) close = true;
    dialogs::tooltip(i18n::t("Turn Quick Properties off (QPMODE)"));
  }
  // ImGui requires End even when Begin returned false.
  ImGui::End();
  app.temp_store.set(kStateKey, std::move(qp));

  // The handles come from the summary the rows were drawn from, so the edit goes to the objects
  // that were shown.
  if (pending) {
    JsonObject params;
    params.set("handles", palettes::handle_texts(s->selection));
    params.set(pending->first, std::move(pending->second));
    (void)app.run("properties.set", JsonValue(std::move(params)));
  }
  // Runs after the edit, so a field committed in the same frame as the button press is still
  // applied.
  if (close) (void)app.run("qpmode", JsonObject{{"on", false}});
}

}  // namespace kavrel::ui::quick
