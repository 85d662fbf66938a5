// Widget observation and the interface inspection object.
#include "ui/control/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "ui/app/cad_app.hpp"

namespace kavrel::ui::control {

namespace {

// Keeps a per-frame list of the painted controls and turns it, together with the application's
// state, into JSON. The list hangs on the GUI context's UserData pointer, which attach_widget_list
// sets and current_list reads; with no list attached the record functions add nothing. begin_frame
// empties the list, the record functions fill it while the controls are laid out, and elements and
// inspect read it back, so these report what was recorded since the last begin_frame.
WidgetList* current_list() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<WidgetList*>(ImGui::GetIO().UserData);
}

// Steps whole characters with utf8_next, so a multi-byte one is not split: with n = 2, "aéb" gives
// the 3 bytes of "aé".
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < n; ++count) (void)utf8_next(text, pos);
  return std::string(text.substr(0, pos));
}

// JSON has no infinity or NaN, so those become null.
JsonValue number(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Sent as text because a JSON number read as a double loses exactness above 2^53; id 255 gives
// "00000000000000ff".
std::string hex_id(std::uint64_t id) { return fmt::format("{:016x}", id); }

}  // namespace

void WidgetList::record(Widget w) {
  // Plain labels have no id (0): each is its own entry.
  for (Widget& existing : widgets_) {
    if (w.id == 0) break;
    if (existing.id == w.id) {
      existing = std::move(w);
      return;
    }
  }
  // When the list is full a new id is silently left out, while an id already listed is still
  // updated by the loop above.
  if (widgets_.size() < kMaxWidgets) widgets_.push_back(std::move(w));
}

// Stores the bare pointer, so the list must outlive its attachment.
void attach_widget_list(WidgetList* list) {
  if (ImGui::GetCurrentContext()) ImGui::GetIO().UserData = list;
}

void begin_frame() {
  if (WidgetList* list = current_list()) list->clear();
}

namespace {

// Reads the toolkit's last-item data, so it must run straight after the control, before another
// item is laid out.
void record_any_widget(std::string_view label, std::string_view role, std::optional<bool> selected, bool detail) {
  WidgetList* list = current_list();
  if (!list) return;
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (!std::isfinite(min.x) || !std::isfinite(min.y) || !std::isfinite(max.x) || !std::isfinite(max.y) ||
      !(min.x < max.x) || !(min.y < max.y)) {
    return;
  }
  ImGuiContext& g = *GImGui;
  const ImRect clip = g.CurrentWindow ? g.CurrentWindow->ClipRect : ImRect(min, max);
  const bool skipped = g.CurrentWindow && g.CurrentWindow->SkipItems;
  Widget w;
  w.label = first_chars(label, kMaxLabel);
  w.id = ImGui::GetItemID();
  // role is a view, not a copy, so its text must outlive the list entry; string literals do.
  w.role = role;
  w.x = min.x;
  w.y = min.y;
  w.width = max.x - min.x;
  w.height = max.y - min.y;
  w.enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
  // Touching edges count: with a clip from 0 to 100, an item from 100 to 120 is visible and one
  // from 101 is not. An item scrolled out of view is still recorded, with visible false.
  w.visible = !skipped && g.Style.Alpha > 0 && max.x >= clip.Min.x && min.x <= clip.Max.x && max.y >= clip.Min.y &&
              min.y <= clip.Max.y;
  w.selected = selected;
  w.detail = detail;
  list->record(std::move(w));
}

}  // namespace

void record_widget(std::string_view label, std::string_view role, std::optional<bool> selected) {
  record_any_widget(label, role, selected, /*detail=*/false);
}

void record_detail(std::string_view label, std::string_view role, std::optional<bool> selected) {
  record_any_widget(label, role, selected, /*detail=*/true);
}

void record_area(std::string_view label, std::string_view role, std::string_view key, std::uint64_t part, float x0,
                 float y0, float x1, float y1) {
  WidgetList* list = current_list();
  ImGuiContext& g = *GImGui;
  if (!list || !g.CurrentWindow) return;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  ImRect r(x0, y0, x1, y1);
  // The reported rectangle is only the part inside the clip: 10 to 50 under a clip ending at 30
  // gives a width of 20. Unlike a laid-out item, an area wholly outside the clip is not recorded.
  r.ClipWith(g.CurrentWindow->ClipRect);
  if (!(r.Min.x < r.Max.x) || !(r.Min.y < r.Max.y)) return;
  const ImGuiID base = ImHashStr(key.data(), key.size(), g.CurrentWindow->ID);
  Widget w;
  w.label = first_chars(label, kMaxLabel);
  // Hashing part on top of the window and key tells apart areas that share a key, and the id stays
  // the same between frames while all three do.
  w.id = ImHashData(&part, sizeof part, base);
  w.role = role;
  w.x = r.Min.x;
  w.y = r.Min.y;
  w.width = r.Max.x - r.Min.x;
  w.height = r.Max.y - r.Min.y;
  w.visible = !g.CurrentWindow->SkipItems && g.Style.Alpha > 0;
  list->record(std::move(w));
}

void record_window(std::string_view title) {
  WidgetList* list = current_list();
  ImGuiContext& g = *GImGui;
  if (!list || !g.CurrentWindow) return;
  ImGuiWindow* window = g.CurrentWindow;
  const ImRect bar = window->TitleBarRect();
  // A window without a title bar has a bar of zero height and is left out.
  if (!(bar.Min.x < bar.Max.x) || !(bar.Min.y < bar.Max.y)) return;
  Widget w;
  w.label = first_chars(title, kMaxLabel);
  w.id = window->ID;
  w.role = "window";
  w.x = bar.Min.x;
  w.y = bar.Min.y;
  w.width = bar.Max.x - bar.Min.x;
  w.height = bar.Max.y - bar.Min.y;
  w.visible = !window->Hidden;
  w.detail = true;
  list->record(std::move(w));
}

std::vector<Widget> widgets() {
  const WidgetList* list = current_list();
  return list ? list->widgets() : std::vector<Widget>{};
}

std::optional<std::uint64_t> focused_id() {
  if (!ImGui::GetCurrentContext()) return std::nullopt;
  const ImGuiContext& g = *GImGui;
  if (g.ActiveId != 0) return g.ActiveId;
  // The navigation target counts only while its highlight shows, so a hidden one is not reported
  // as focused.
  if (g.NavId != 0 && g.NavDisableHighlight == false) return g.NavId;
  return std::nullopt;
}

// An empty focused equals no id, so "focused" is then false; "selected" is null for a control
// recorded without such a state.
JsonValue widget_json(const Widget& w, std::optional<std::uint64_t> focused) {
  return JsonObject{
      {"enabled", w.enabled},
      {"focused", focused == w.id},
      {"id", hex_id(w.id)},
      {"label", w.label},
      {"rect", JsonArray{number(w.x), number(w.y), number(w.width), number(w.height)}},
      {"role", std::string(w.role)},
      {"selected", w.selected ? JsonValue(*w.selected) : JsonValue(nullptr)},
      {"visible", w.visible},
  };
}

// A widget must pass all the filters given, and a filter of the wrong JSON type is ignored instead
// of matching nothing. Text must match exactly, against labels already cut to kMaxLabel
// characters, so a longer label filter finds nothing. "focused": false lists the controls without
// focus.
JsonValue elements(const JsonValue& params) {
  const std::optional<std::uint64_t> focused = focused_id();
  const JsonValue* label = params.is_object() ? params.find("label") : nullptr;
  const JsonValue* role = params.is_object() ? params.find("role") : nullptr;
  const JsonValue* want_focus = params.is_object() ? params.find("focused") : nullptr;
  const JsonValue* all = params.is_object() ? params.find("all") : nullptr;
  const bool with_detail = all && all->as_bool() == true;
  JsonArray out;
  for (const Widget& w : widgets()) {
    if (w.detail && !with_detail) continue;
    if (label && label->is_string() && *label->if_string() != w.label) continue;
    if (role && role->is_string() && *role->if_string() != w.role) continue;
    if (want_focus && want_focus->is_bool() && *want_focus->as_bool() != (focused == w.id)) continue;
    out.push_back(widget_json(w, focused));
  }
  return out;
}

// Also works without a GUI context: the focus id is then null and the window size 0 by 0. Values
// that do not exist yet, such as the cursor or the snap, are set to null so that the keys stay the
// same.
JsonValue inspect(const CadApp& app) {
  JsonObject o;
  o.set("ui", ui_state_json(app.ui_state));
  o.set("theme", app.ui_state.theme == ThemePref::Light ? "light" : "dark");

  const std::optional<std::uint64_t> focused = focused_id();
  JsonValue focus_label = nullptr;
  JsonValue focus_role = nullptr;
  if (focused) {
    // The focused control may not have recorded itself; its id is then given with a null label and
    // role.
    for (const Widget& w : widgets()) {
      if (w.id != *focused) continue;
      focus_label = w.label;
      focus_role = std::string(w.role);
    }
  }
  const bool keyboard = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
  o.set("focus", JsonObject{{"id", focused ? JsonValue(hex_id(*focused)) : JsonValue(nullptr)},
                            {"keyboardInput", keyboard},
                            {"label", std::move(focus_label)},
                            {"role", std::move(focus_role)}});
  JsonValue canvas_rect = nullptr;  // until the canvas is laid out
  if (const auto& r = app.canvas.canvas_rect) {
    canvas_rect = JsonArray{number(r->min.x), number(r->min.y), number(r->width()), number(r->height())};
  }
  o.set("canvasRect", std::move(canvas_rect));
  const ImVec2 size = ImGui::GetCurrentContext() ? ImGui::GetIO().DisplaySize : ImVec2(0, 0);
  o.set("window", JsonArray{number(size.x), number(size.y)});

  JsonValue view = nullptr;
  // The view shown: a drawing whose space has no stored view yet (a template
  // whose limits gave none) shows the default one.
  if (const engine::DocState* doc = app.session.state()) {
    const engine::View v = doc->view();
    view = JsonObject{{"center", JsonArray{number(v.center.x), number(v.center.y)}}, {"height", number(v.height)}};
  }
  o.set("view", std::move(view));
  const canvas::CanvasState& canvas = app.canvas;
  o.set("cursor", canvas.cursor ? JsonValue(JsonArray{number(canvas.cursor->x), number(canvas.cursor->y)})
                                : JsonValue(nullptr));
  JsonValue snap = nullptr;
  if (canvas.snap) {
    snap = JsonObject{{"mode", std::string(canvas.snap->label)},
                      {"point", JsonArray{number(canvas.snap->point.x), number(canvas.snap->point.y)}}};
  }
  o.set("snap", std::move(snap));

  o.set("session", app.session.summary());
  // The drawing the closing prompt asks about while it shows.
  JsonValue close_prompt = nullptr;
  if (app.close_flow && app.close_flow->step == CloseFlow::Step::Asking) {
    if (const engine::DocState* doc = app.asked_document()) close_prompt = doc->title;
  }
  o.set("closePrompt", std::move(close_prompt));
  const canvas::CanvasState& cs = app.canvas;
  // "prims" is null without a list, which differs from a list that holds 0 of them.
  o.set("perf", JsonObject{{"buildMs", number(cs.list_ms)},
                           {"drawMs", number(cs.paint_ms)},
                           {"frameMs", number(app.last_frame_ms)},
                           {"frames", number(static_cast<double>(app.frames_drawn))},
                           {"meshMs", number(cs.mesh_ms)},
                           {"prims", cs.list ? JsonValue(static_cast<double>(cs.list->prims.size())) : JsonValue(nullptr)},
                           {"renderer", cs.renderer ? "gpu" : "cpu"}});
  return o;
}

}  // namespace kavrel::ui::control
