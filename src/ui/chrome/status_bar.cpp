// The status bar: drawn anew each frame from the application's state; every
// change it makes goes out as a named request through the application.
#include "ui/chrome/status_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/chrome/bar_widgets.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/chrome/vpscale.hpp"
#include "ui/control/widgets.hpp"
#include "ui/icons/icons.hpp"
#include "ui/menus/shortcut_menus.hpp"

namespace kavrel::ui::chrome {

// Lays out the bar from both ends: layout tabs grow from the left, while the toggles and scale
// controls take fixed room on the right. status_bar carries two bounds, xs and right, which close
// in on each other, and the message, progress or coordinates get what is left between them. Layout
// commands run partway through the frame, so the session state is fetched again after them; the
// chosen toggle is started at the very end. The helpers read settings and drawing headers and
// supply fallbacks where a value is missing.
const std::array<StatusToggle, 14> kStatusToggles{{
    {"grid", "Grid (F7)", 94},
    {"snap", "Snap Mode (F9)", 95},
    {"ortho", "Ortho Mode (F8)", 96},
    {"polar", "Polar Tracking (F10)", 97},
    {"isodraft", "Isometric Drafting", 102},
    {"otrack", "Object Snap Tracking (F11)", 99},
    {"osnap", "Object Snap (F3)", 98},
    {"lwdisplay", "Show/Hide Lineweight", 100},
    {"transparencydisplay", "Show/Hide Transparency", 101},
    {"dynmode", "Dynamic Input (F12)", 103},
    {"qpmode", "Quick Properties", 104},
    {"annovisible.toggle", "Annotation Visibility", 106},
    {"ui.noop", "Workspace Switching", 107},
    {"ui.dialog.dsettings", "Drafting Settings", 105},
}};

namespace {

// Empty for no drawing, an absent variable or a value that does not read as an integer, so callers
// can use one fallback for all three.
std::optional<std::int64_t> header_int(const doc::Drawing* drawing, std::string_view name) {
  if (!drawing) return std::nullopt;
  const doc::HVal* v = drawing->header->get(name);
  return v ? v->as_i64() : std::nullopt;
}

// Tests the item submitted last, so it must be called straight after the region it describes.
void status_tooltip(std::string_view text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// Model comes first, then the layouts by tab_order; the stable sort keeps stored order for equal
// values. The names are copies, so the caller can go on using them after a command has changed the
// layouts.
std::vector<std::string> tab_names(const CadApp& app) {
  std::vector<std::string> names{"Model"};
  const doc::Drawing* drawing = app.session.drawing();
  if (!drawing) return names;
  std::vector<const doc::Layout*> layouts;
  for (const doc::Layout& l : *drawing->layouts) layouts.push_back(&l);
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
  for (const doc::Layout* l : layouts) names.push_back(l->name);
  return names;
}


}  // namespace

// The indices follow the row order of kStatusToggles, so moving a row means moving its case too.
// The last two rows run actions without a state and fall to the default, off.
bool toggle_on(const CadApp& app, std::size_t index) {
  const engine::Settings& s = app.session.settings;
  switch (index) {
    case 0: return s.gridmode;
    case 1: return s.snapmode;
    case 2: return s.orthomode;
    case 3: return s.polarmode;
    case 4: return s.isodraft;
    case 5: return s.otrack;
    // Bit 16384 turns the toggle off while the other bits stay stored: 4133 shows as on, 4133 +
    // 16384 = 20517 as off.
    case 6: return s.osmode != 0 && (s.osmode & 16384u) == 0;
    case 7: return s.lwdisplay;
    case 8: return s.transparencyDisplay;
    case 9: return s.dynmode;
    case 10: return s.qpmode;
    case 11: {
      if (!app.session.has_document()) return false;
      const doc::HVal* v = app.session.drawing() ? app.session.drawing()->header->get("ANNOALLVISIBLE") : nullptr;
      const std::optional<std::int64_t> n = v ? v->as_i64() : std::nullopt;
      // A missing or unreadable value counts as on; a stored 0 shows as off.
      return !n || *n != 0;
    }
    default: return false;
  }
}

std::string coordinates_text(const CadApp& app, double x, double y) {
  const doc::Drawing* drawing = app.session.drawing();
  // Clamped while still 64 bits wide, because a plain cast could wrap: 4294967298 would turn into
  // 2, but becomes 99 here. Without a header value the units are 2 and the precision 4.
  const int lunits = static_cast<int>(std::clamp<std::int64_t>(header_int(drawing, "LUNITS").value_or(2), -1, 99));
  const int luprec = static_cast<int>(std::clamp<std::int64_t>(header_int(drawing, "LUPREC").value_or(4), -1, 99));
  return engine::units::format_distance(lunits, luprec, x) + ", " + engine::units::format_distance(lunits, luprec, y) +
         ", " + engine::units::format_distance(lunits, luprec, 0);
}

void status_bar(CadApp& app, const Rect& area) {
  const Tokens tokens = Tokens::get();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(im(area.x0, area.y0), im(area.x1, area.y1), col(tokens.surface));
  const float L = area.x0, T = area.y0, R = area.x1, B = area.y1;
  const float cy = (T + B) / 2;
  ImGui::PushID("qz_status");

  // 1. The message shows for 5 s; a repaint then brings the coordinates back.
  const std::int64_t now = now_ms();
  const bool message = !app.status.text.empty() && now - app.status.at_ms < kStatusShownMs;
  // The request is a delay, and min keeps an earlier one. A message set at 1000 and drawn at 3500
  // asks for a repaint in 1000 + 5000 - 3500 = 2500 ms.
  if (message) app.repaint_request_ms = std::min(app.repaint_request_ms.value_or(INT64_MAX), app.status.at_ms + kStatusShownMs - now);

  // 2 and 3. New layout and the layout list.
  if (icon_button(dl, "sbNew layout", {L + 8, T + 4, L + 26, T + 22}, 112, "New layout", tokens)) {
    (void)app.run("layout.new", JsonObject{});
  }
  (void)icon_button(dl, "sbLayout list", {L + 30, T + 4, L + 48, T + 22}, 116, "Layout list", tokens);

  // 4. Layout tabs.
  const engine::DocState* doc = app.session.state();
  const std::vector<std::string> names = tab_names(app);
  std::optional<std::string> active;
  // A document without a layout is in model space. The untranslated name is kept for comparing
  // with `names`; translation touches the label alone.
  if (doc) active = doc->layout ? *doc->layout : std::string("Model");
  std::optional<std::string> chosen;
  float x = L + (app.ui_state.show_toolsets ? 232.0f : 60.0f);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string label = i == 0 ? std::string(i18n::t("Model")) : names[i];
    const float w = text_size(12, label).x;
    const Rect r{x, T + 1, x + w + 26, B - 1};
    const bool is_active = active && *active == names[i];
    ImGui::PushID("lt");
    // The position makes the ID unique, so two tabs with the same label do not share one.
    ImGui::PushID(static_cast<int>(i));
    if (region("tab", im(r.x0, r.y0), im(r.x1, r.y1))) chosen = names[i];
    const bool hovered = ImGui::IsItemHovered();
    control::record_widget(label, "tab", is_active);
    const std::string& name = names[i];
    menus::shortcut_menus::attach(
        app, [name](const CadApp& a) { return menus::shortcut_menus::layout_tab_entries(a, name); });
    ImGui::PopID();
    ImGui::PopID();
    // The fill depends on the hover state, known once the region is submitted, and must be painted
    // before the text to lie beneath it.
    if (is_active) {
      dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1), col(tokens.surface_highlight), 2);
    } else if (hovered) {
      dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1), col(scaled(tokens.control, 0.5f)), 2);
    }
    text_at(dl, 12, x + 13, (r.y0 + r.y1) / 2, is_active ? tokens.text : tokens.text_secondary, label);
    x += w + 26 + 2;
    if (i == 0) {
      if (icon_button(dl, "layout_plus", {x, T + 5, x + 16, T + 21}, 112, "New layout", tokens)) {
        auto reply = app.run("layout.new", JsonObject{});
        // The name in the reply becomes the choice, so the new layout is opened by layout.set
        // below. Without a name the current layout stays. `names` was read earlier, so the new tab
        // appears on a later frame.
        if (reply && reply->is_object()) {
          if (const JsonValue* n = reply->find("name"); n && n->is_string()) chosen = *n->as_string();
        }
      }
      x += 22;
    }
  }
  // Sent after the loop, so one switch goes out per frame at most, for the last choice made.
  if (chosen) (void)app.run("layout.set", JsonObject{{"name", *chosen}});
  const float tabs_end = x;

  // 5. The right-hand cluster; toggle states are read before anything is sent.
  const float xt = R - 8 - 336;
  std::array<bool, kStatusToggles.size()> on{};
  for (std::size_t k = 0; k < on.size(); ++k) on[k] = toggle_on(app, k);
  float right = annoscale::status(app, xt - 8, cy);
  // layout.new or layout.set may have run since `doc` was read, so the pointer and its layout are
  // taken afresh.
  doc = app.session.state();
  if (doc && doc->layout) {
    const Rect sw{xt - 60, cy - 9, xt - 6, cy + 9};
    // The label names the space in use and the click sends the opposite command: MODEL sends
    // pspace, PAPER sends mspace.
    const bool through_viewport = doc->active_vp.has_value();
    const std::string_view label = i18n::t(through_viewport ? "MODEL" : "PAPER");
    const bool clicked = region("mspace_toggle", im(sw.x0, sw.y0), im(sw.x1, sw.y1));
    const bool hovered = ImGui::IsItemHovered();
    status_tooltip(i18n::t("Switch between model space in a viewport and paper space"));
    control::record_widget(label, "button");
    dl.AddRectFilled(im(sw.x0, sw.y0), im(sw.x1, sw.y1),
                     col(hovered ? tokens.control_hover : scaled(tokens.accent_alt, 0.25f)), 3);
    const ImVec2 ts = text_size(11.5f, label);
    text_at(dl, 11.5f, (sw.x0 + sw.x1) / 2 - ts.x / 2, cy, tokens.text, label);
    if (clicked) {
      (void)app.run(through_viewport ? "pspace" : "mspace", JsonObject{});
      // Drops the display list built for the space being left. It is then empty for the rest of
      // this function, which is why the notice code tests it first.
      app.canvas.list.reset();
    }
    right = vpscale::status(app, xt - 66, cy) - 10;
  }

  // 6. The message or the coordinates; a display limit the canvas reached
  // (or a grid too dense to draw) stands before the coordinates until the
  // list is whole again.
  float xs = tabs_end + 8;
  std::string text;
  theme::Rgba colour = tokens.text;
  // A DWG file converting: what it is doing and a Cancel that stops it now.
  if (const std::optional<std::string> progress = app.dwg_open_progress()) {
    const std::string_view cancel = i18n::t("Cancel");
    const float bw = text_size(12, cancel).x + 16;
    const Rect b{xs, cy - 10, xs + bw, cy + 10};
    const bool clicked = region("dwg_cancel", im(b.x0, b.y0), im(b.x1, b.y1));
    const bool hovered = ImGui::IsItemHovered();
    control::record_widget(cancel, "button");
    dl.AddRectFilled(im(b.x0, b.y0), im(b.x1, b.y1), col(hovered ? tokens.control_hover : tokens.control), 3);
    text_at(dl, 12, b.x0 + 8, cy, tokens.text, cancel);
    if (clicked) app.cancel_dwg_open();
    xs = b.x1 + 10;
    // A pulse that moves while the converter works, so a long conversion is
    // seen to be alive.
    const float pw = 60;
    // The 16-point block travels 60 - 16 = 44 points every 1.2 s and then starts over: 600 ms into
    // a cycle it stands 22 points in.
    const float phase = static_cast<float>(now % 1200) / 1200.0f;
    dl.AddRectFilled(im(xs, cy - 3), im(xs + pw, cy + 3), col(scaled(tokens.control, 0.8f)), 3);
    dl.AddRectFilled(im(xs + phase * (pw - 16), cy - 3), im(xs + phase * (pw - 16) + 16, cy + 3), col(tokens.accent_alt), 3);
    xs += pw + 10;
    text = *progress;
    // Keeps frames coming at least every 100 ms, without which the pulse would stand still when
    // there is no input.
    app.repaint_request_ms = std::min<std::int64_t>(app.repaint_request_ms.value_or(INT64_MAX), 100);
  } else if (message) {
    text = app.status.text;
    colour = tokens.amber_text;
  } else if (app.session.has_document()) {
    text = coordinates_text(app, app.session.cursor.x, app.session.cursor.y);
    auto notice = app.canvas.list ? canvas::limit_notice(*app.canvas.list) : std::nullopt;
    if (app.canvas.grid_left_out) notice = notice ? *notice + ' ' + canvas::kGridLeftOut : canvas::kGridLeftOut;
    // The notice comes first; the coordinates keep what room is left.
    float notice_room = right - xs - text_size(12, text).x - 16;
    if (notice && notice_room < text_size(12, *notice).x) {
      notice_room = right - xs;
      text.clear();
    }
    if (notice && notice_room > 24) {
      const std::string shown = fitted(*notice, 12, notice_room);
      text_at(dl, 12, xs, cy, tokens.amber_text, shown);
      (void)region("status_limit", im(xs, T), im(xs + notice_room, B));
      // Shows the full notice, since the painted one may be cut.
      status_tooltip(*notice);
      control::record_widget(*notice, "text");
      xs += notice_room + 16;
    }
  }
  // After a notice that took all the room, xs lies 16 beyond `right`; max turns that into 0 and
  // nothing more is drawn.
  const float room = std::max(0.0f, right - xs);
  if (room > 4 && !text.empty()) {
    const std::string shown = fitted(text, 12, room);
    const float w = text_size(12, shown).x;
    // Messages and progress start at the left bound, while coordinates end at the right one, next
    // to the controls.
    text_at(dl, 12, message || app.dwg_opening ? xs : right - w, cy, colour, shown);
    (void)region("status_readout", im(xs, T), im(right, B));
    status_tooltip(text);
    if (app.dwg_opening) control::record_widget(text, "text");
  }

  // 7. The drafting toggles; the rightmost click of the frame is started.
  std::optional<std::string_view> clicked_toggle;
  for (std::size_t k = 0; k < kStatusToggles.size(); ++k) {
    const StatusToggle& row = kStatusToggles[k];
    const float tx = xt + 24 * static_cast<float>(k);
    const Rect r{tx, cy - 10, tx + 20, cy + 10};
    ImGui::PushID("tg");
    // Each button uses the ID "toggle", so the row's id tells them apart. Both ends are passed
    // because a string_view need not end in a null.
    ImGui::PushID(row.id.data(), row.id.data() + row.id.size());
    if (region("toggle", im(r.x0, r.y0), im(r.x1, r.y1))) clicked_toggle = row.id;
    const bool hovered = ImGui::IsItemHovered();
    const std::string_view label = i18n::t(row.label);
    status_tooltip(label);
    // Uses the state read before the controls above ran, so the record and the highlight agree
    // within the frame.
    control::record_widget(label, "button", on[k]);
    ImGui::PopID();
    ImGui::PopID();
    if (on[k]) {
      dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1), col(scaled(tokens.accent_alt, 0.35f)), 3);
      dl.AddLine(im(tx + 4, cy + 9), im(tx + 16, cy + 9), col(tokens.accent_alt), 1.5f);
    } else if (hovered) {
      dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1), col(scaled(tokens.control_hover, 0.5f)), 3);
    }
    icons::paint(dl, {r.x0 + 2.5f, r.y0 + 2.5f, r.x1 - 2.5f, r.y1 - 2.5f}, *icons::icon(row.icon), false);
  }
  ImGui::PopID();
  // The stored view points into kStatusToggles, which lives as long as the program, so it is still
  // valid here. Starting after the loop keeps a command from running between two half-drawn
  // toggles.
  if (clicked_toggle) app.start(*clicked_toggle);
}

}  // namespace kavrel::ui::chrome
