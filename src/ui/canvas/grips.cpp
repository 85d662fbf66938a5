// Canvas grips: hit-testing, hot grips, painting and the grip menu.
#include "ui/canvas/grips.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "commands/grips/griphot.hpp"
#include "doc/dimension.hpp"
#include "doc/grips.hpp"
#include "render/dim.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui::canvas {

using engine::grips::GripAction;

namespace {

// Lets the user pick, heat and edit the grip points of selected objects. One walk over the
// selection supplies the points to both hit-testing and painting, so both see the same positions
// and indices. A plain click or a menu answer fills the canvas's hot-grip list and starts the grip
// edit in the session; a shift click only changes the list. The painting step, run per frame, also
// clears that list once the edit has ended or another command runs.
constexpr const char* kGripMenuId = "###kavrel-grip-menu";

// Grips where the object shows them. A dimension whose text was never placed
// by hand keeps (0, 0) as its text point: its text grip goes where the text
// is drawn. A radius or diameter dimension does not use its first two
// definition points (left at the origin): their grips are neither shown nor
// picked. Indices stay as they are, since grip editing counts on them.
void shown_grips(const doc::Drawing& drawing, const doc::EntityKind& kind, std::vector<geom::Vec2>& points) {
  const doc::Dimension* d = kind.get_if<doc::Dimension>();
  // The code below writes to indices 0, 1 and 3, so a shorter list is left alone.
  if (d == nullptr || points.size() < 4) return;
  // NaN marks a grip that has no place: a distance that comes out as NaN fails every <= test.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  if (std::holds_alternative<doc::DimKind::Radius>(d->kind.v) ||
      std::holds_alternative<doc::DimKind::Diameter>(d->kind.v)) {
    points[0] = points[1] = geom::Vec2{kNone, kNone};
  }
  if (!d->user_text_pos) {
    const geom::Vec2 at = render::dimension_in(drawing, *d).text_pos;
    points[3] = at.is_finite() ? at : geom::Vec2{kNone, kNone};
  }
}

// The first selected objects, each with its grip points; stops at a handle
// that finds no object.
template <class F>
void for_grip_objects(const engine::Session& s, bool stop_at_missing, F&& each) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return;
  const std::vector<doc::Handle> sel = s.selection();
  // The limit applies to selected handles, not to objects found, so a missing handle uses up a
  // place. With 250 selected, the last 50 get no grips.
  const std::size_t n = std::min(sel.size(), kMaxGripObjects);
  for (std::size_t i = 0; i < n; ++i) {
    const doc::EntityRef e = d->entity(sel[i]);
    if (!e) {
      // The flag sets the policy: grip_at ends its search at a missing object, while paint_grips
      // passes over it and goes on.
      if (stop_at_missing) return;
      continue;
    }
    const doc::Layer* layer = d->layer(e->common.layer);
    // An object whose layer is not found counts as unlocked.
    const bool locked = layer && layer->locked;
    std::vector<geom::Vec2> points = doc::grips(e->kind);
    shown_grips(*d, e->kind, points);
    each(sel[i], points, locked);
  }
}

// These labels serve both as translation keys and as part of the menu items' ids, so changing one
// affects both.
std::string_view menu_label(GripAction a) {
  switch (a) {
    case GripAction::AddVertex: return "Add Vertex";
    case GripAction::RemoveVertex: return "Remove Vertex";
    case GripAction::ToArc: return "Convert to Arc";
    case GripAction::ToLine: return "Convert to Line";
    case GripAction::Lengthen: return "Lengthen";
    case GripAction::Radius: return "Radius";
  }
  return "";
}

}  // namespace

std::optional<GripKey> grip_at(const CadApp& app, const ScreenView& view, std::optional<ScreenPt> pointer) {
  if (!pointer || !app.session.has_document()) return std::nullopt;
  // The reach is a square around the grip, slightly larger than the painted box: with a grip size
  // of 5, a pointer up to 8 away on both axes hits.
  const double reach = app.session.settings.gripsize + 3;
  std::optional<GripKey> found;
  for_grip_objects(app.session, /*stop_at_missing=*/true,
                   [&](doc::Handle h, const std::vector<geom::Vec2>& points, bool locked) {
                     // The walk can't be stopped from inside the callback, so later objects are
                     // ignored once a grip is found. The first hit in selection order wins, not
                     // the nearest. Grips on locked layers are painted but can't be picked.
                     if (found || locked) return;
                     for (std::size_t i = 0; i < points.size(); ++i) {
                       const ScreenPt p = view.to_screen(points[i]);
                       if (std::abs(p.x - pointer->x) <= reach && std::abs(p.y - pointer->y) <= reach) {
                         found = GripKey{h, i};
                         return;
                       }
                     }
                   });
  return found;
}

void click_grip(CadApp& app, doc::Handle handle, std::size_t grip, bool shift) {
  std::vector<GripKey>& hot = app.canvas.hot_grips;
  const GripKey key{handle, grip};
  // Shift toggles a grip in or out of the hot set without starting an edit, so several can be
  // gathered before a plain click.
  if (shift) {
    if (auto it = std::ranges::find(hot, key); it != hot.end()) {
      hot.erase(it);
    } else {
      hot.push_back(key);
    }
    return;
  }
  // A plain click on a hot grip keeps the others and moves it to the front; on a cold one it drops
  // the rest. With A, B, C hot, clicking B gives B, A, C, and clicking D gives just D.
  if (std::ranges::find(hot, key) != hot.end()) {
    std::erase(hot, key);
  } else {
    hot.clear();
  }
  hot.insert(hot.begin(), key);
  // A copy, so the list given to the edit stays the same even if the canvas's hot grips change
  // during the call.
  const std::vector<GripKey> grips = hot;
  if (auto r = commands::griphot::start_grip_edit(app.session, grips); !r) {
    hot.clear();
    app.session.echo(r.error().display());
  }
}

void paint_grips(CadApp& app, ImDrawList& painter, const ScreenView& view, std::optional<ScreenPt> pointer) {
  CanvasState& st = app.canvas;
  const engine::Session& s = app.session;
  const bool idle = !s.running;
  const bool grip_edit = s.running && s.running->id == "grip";
  // The flag still holds the previous frame's state here, so this catches the frame in which a
  // grip edit has ended. It must be read before the next line updates it. Grips gathered with
  // shift while idle survive, since no edit was seen.
  if ((idle && st.grip_edit_seen) || s.selection().empty()) st.hot_grips.clear();
  st.grip_edit_seen = grip_edit;
  // Another command hides the grips and forgets the hot ones.
  if (!idle && !grip_edit) {
    st.hot_grips.clear();
    return;
  }
  const Tokens t = Tokens::get();
  const float g = static_cast<float>(s.settings.gripsize);
  const ScreenRect& r = view.rect;
  for_grip_objects(s, /*stop_at_missing=*/false, [&](doc::Handle h, const std::vector<geom::Vec2>& points, bool) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto on_canvas = clip_point(view.to_screen_exact(points[i]), r, 0);
      if (!on_canvas) continue;
      const ScreenPt p = *on_canvas;
      std::uint32_t fill = col(t.highlight_strong);
      // A hot grip keeps its colour even under the pointer; the hover colour applies only to cold
      // ones.
      if (std::ranges::find(st.hot_grips, GripKey{h, i}) != st.hot_grips.end()) {
        fill = col(t.error);
      } else if (pointer && std::abs(pointer->x - p.x) <= g + 2 && std::abs(pointer->y - p.y) <= g + 2) {
        fill = rgb(0xff7f9f);
      }
      box_filled(painter, {p.x - g, p.y - g}, {p.x + g, p.y + g}, fill);
      box_outline(painter, {p.x - g, p.y - g}, {p.x + g, p.y + g}, rgb(0x103080), 0, 1);
    }
  });
}

std::vector<GripMenuEntry> grip_menu_entries(const std::vector<GripAction>& actions) {
  std::vector<GripMenuEntry> out;
  // A grip whose vertex can be removed is taken as a vertex, and the stretch entry is worded to
  // match.
  const bool vertex = std::ranges::find(actions, GripAction::RemoveVertex) != actions.end();
  out.push_back({vertex ? "Stretch Vertex" : "Stretch", kGripMenuStretch});
  // The action's numeric value is the answer, and answer_grip_menu casts it back. No action may
  // therefore share its value with kGripMenuStretch.
  for (const GripAction a : actions) out.push_back({std::string(menu_label(a)), static_cast<std::uint8_t>(a)});
  return out;
}

std::vector<GripAction> grip_actions_of(const CadApp& app, GripKey grip) {
  const doc::Drawing* d = app.session.drawing();
  if (d == nullptr) return {};
  const doc::EntityRef e = d->entity(grip.first);
  // With the object gone the list is empty, and the menu still offers its stretch entry.
  if (!e) return {};
  return engine::grips::grip_actions(e->kind, grip.second);
}

void grip_menu(CadApp& app, bool open_now) {
  CanvasState& st = app.canvas;
  if (!st.grip_menu_for) return;
  if (open_now) ImGui::OpenPopup(kGripMenuId);
  // BeginPopup returns false once the popup has been closed, for instance by a click outside it.
  // The request is then dropped, so the menu does not linger in the state.
  if (!ImGui::BeginPopup(kGripMenuId)) {
    st.grip_menu_for.reset();
    return;
  }
  const GripKey key = *st.grip_menu_for;
  std::optional<std::uint8_t> answer;
  for (const GripMenuEntry& e : grip_menu_entries(grip_actions_of(app, key))) {
    const std::string_view shown = i18n::t(e.label);
    // ImGui hashes only the part from ### on and does not show it. The id is built from the
    // untranslated label, so it stays the same when the language changes.
    const std::string label = std::string(shown) + "###grip-" + e.label;
    if (ImGui::Selectable(label.c_str())) answer = e.answer;
    control::record_widget(shown, "menuitem");
  }
  if (answer) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  // Acted on only after EndPopup, so the session's work runs outside the popup's scope.
  if (answer) answer_grip_menu(app, key, *answer);
}

void answer_grip_menu(CadApp& app, GripKey grip, std::uint8_t answer) {
  CanvasState& st = app.canvas;
  st.grip_menu_for.reset();
  // The menu works on one grip: hot grips gathered before are replaced, not added to.
  st.hot_grips = {grip};
  const std::vector<GripKey> one = {grip};
  if (auto r = commands::griphot::start_grip_edit(app.session, one); !r) {
    st.hot_grips.clear();
    app.session.echo(r.error().display());
    return;
  }
  // Stretch needs no keyword, since the edit has just been started. Other answers need the running
  // edit to receive theirs, hence the order.
  if (answer == kGripMenuStretch) return;
  const auto action = static_cast<GripAction>(answer);
  const std::string word(engine::grips::action_label(action));
  // If the keyword is refused, the message is echoed and the hot grip is kept.
  if (auto r = app.session.input(engine::Input::keyword(word)); !r) app.session.echo(r.error().display());
}

}  // namespace kavrel::ui::canvas
