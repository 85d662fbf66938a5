// Pointer input and snapping on the canvas.
#include "ui/canvas/pointer.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <new>

#include "engine/select/select.hpp"
#include "engine/snap/osnap.hpp"
#include "engine/snap/pointmod.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/dyninput.hpp"
#include "ui/canvas/grip_dyn.hpp"
#include "ui/canvas/grips.hpp"
#include "ui/menus/context_menu.hpp"

namespace kavrel::ui::canvas {

using geom::Vec2;

namespace {

// How soon the next frame looks again while the spatial index is built.
constexpr std::int64_t kWarmupRepaintMs = 15;

void echo_error(CadApp& app, const engine::Result& r) {
  if (!r) app.session.echo(r.error().display());
}

// A one-shot snap override typed for the next point.
std::optional<std::uint32_t> pending_override(const engine::Session& s) {
  // Only the innermost frame is looked at, so a snap override lying under another frame has no
  // effect until that frame is gone.
  if (!s.running || s.frames.empty()) return std::nullopt;
  const engine::pointmod::Frame& f = s.frames.back();
  if (f.kind != engine::pointmod::Frame::Kind::Snap) return std::nullopt;
  return f.mask;
}

}  // namespace

// The last pointer event of the batch wins. The position outlives the frame, so read_pointer must
// check that it still matches the toolkit's before using it.
void note_pointer_events(CanvasState& state, std::span<const InputEvent> events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::PointerMove || e.kind == InputEvent::Kind::PointerButton) {
      state.pointer_exact = ScreenPt{e.x, e.y};
    }
  }
}

// Advances press_on_canvas and drag_seen as it reads, so it belongs once in a frame: a second call
// would miss the drag start or the release that the first one used up.
PointerFrame read_pointer(CanvasState& state, bool hovered, const ScreenRect& active) {
  const ImGuiIO& io = ImGui::GetIO();
  PointerFrame in;
  if (ImGui::IsMousePosValid()) {
    in.mouse = ScreenPt{io.MousePos.x, io.MousePos.y};
    // The toolkit rounds the pointer down to a whole point; the same pointer
    // is taken where it really is.
    if (const auto& exact = state.pointer_exact;
        exact && std::floor(exact->x) == io.MousePos.x && std::floor(exact->y) == io.MousePos.y) {
      // With the toolkit at 100 and the noted position at 100.6, the floor agrees and 100.6 is
      // taken. A leftover 99.4 floors to 99 and the toolkit's 100 stays.
      in.mouse = *exact;
    }
  }
  in.hovered = hovered;
  in.over = hovered && in.mouse && active.contains(*in.mouse);
  in.shift = io.KeyShift;
  in.ctrl = io.KeyCtrl;
  in.middle_down = io.MouseDown[ImGuiMouseButton_Middle];
  in.secondary_click = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  in.press_origin = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Remembers that the press began here: a button pressed over another widget and released over
    // the canvas makes neither a click nor a drag.
    state.press_on_canvas = true;
    state.drag_seen = false;
  }
  if (state.press_on_canvas && io.MouseDown[ImGuiMouseButton_Left] && !state.drag_seen &&
      ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    state.drag_seen = true;
    in.drag_started = true;
  }
  if (state.press_on_canvas && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // A press ends as a drag or as a click, not both. The end of a drag is reported even off the
    // canvas, so a window can be finished there, while a click needs the pointer still over it.
    if (state.drag_seen) {
      in.drag_stopped = true;
    } else {
      in.primary_click = hovered;
    }
    state.press_on_canvas = false;
    state.drag_seen = false;
  }
  return in;
}

bool prompt_wants_point(const CadApp& app) {
  if (!app.session.running) return false;
  const std::optional<engine::Prompt> p = app.session.current_prompt();
  // Object-picking prompts can accept a point too; they are kept out here so that picking is not
  // pulled to snap points.
  return p && p->accept.point && !p->accept.select && !p->text.starts_with("Select");
}

// Works the cursor out in layers, each overriding the one before: raw pointer, running snap and
// tracking, typed values, grip constraint, then a snap override or Tab cycling. handle_clicks
// sends what is left in st.snap and st.cursor, so it has to run after this.
void compute_cursor(CadApp& app, const PointerFrame& in) {
  CanvasState& st = app.canvas;
  engine::Session& s = app.session;
  st.cursor.reset();
  st.snap.reset();
  st.track.reset();
  st.raw.reset();
  const std::optional<dyninput::Frame> dyn_frame = dyninput::frame(app);
  if (!in.over || !st.view) return;
  const ScreenView& view = *st.view;
  const Vec2 raw = view.to_world(*in.mouse);
  st.raw = raw;
  Vec2 cursor = raw;
  const bool wants_point = prompt_wants_point(app);
  const bool window = s.implied_window.has_value();
  // A screen distance turned into drawing units: an aperture of 10 at scale 2 reaches 5 units, so
  // the reach on screen is the same at every zoom.
  const double aperture = s.settings.aperture / view.scale;
  const std::optional<engine::Prompt> prompt = s.current_prompt();
  // wants_point is true only when there is a current prompt, which is what makes the prompt
  // dereferences here and further down valid.
  if (wants_point && !window) {
    engine::CursorContext ctx;
    ctx.base = prompt->base;
    ctx.aperture = aperture;
    ctx.track_tolerance = 6 / view.scale;
    ctx.time = ImGui::GetTime();
    ctx.deferred = prompt->with_snap;
    ctx.acquire = in.shift;
    const engine::CursorSnap r = s.snap_cursor(ctx, raw);
    cursor = r.point;
    st.snap = r.hit;
    st.track = r.track;
    // Only ever brings the next repaint nearer: no request becomes 100 ms, and one of 15 ms stays
    // 15.
    if (r.hover_pending) app.repaint_request_ms = std::min<std::int64_t>(app.repaint_request_ms.value_or(100), 100);
  } else if (!wants_point) {
    // Tracking points belong to the point being asked for; left in place, they would carry over
    // into the next point prompt.
    s.tracker.acquired.clear();
    s.tracker.hovered.reset();
    s.tracker.current.reset();
  }
  // Typed dynamic-input values hold the cursor.
  bool typed_entry = false;
  if (dyn_frame) {
    if (auto parsed = dyninput::parse(app.command_line.input, *dyn_frame);
        parsed && parsed->separator && dyninput::first_is_distance(*parsed)) {
      cursor = dyninput::constrain(*parsed, *dyn_frame, dyninput::second_locked(app), cursor);
      // The snap has to go as well: handle_clicks prefers st.snap to st.cursor and would send the
      // snapped point in place of the typed one.
      st.snap.reset();
      st.track.reset();
      typed_entry = true;
    }
  }
  if (auto g = grip_dyn::constrain(app, cursor)) {
    cursor = *g;
    st.snap.reset();
  }
  st.cursor = cursor;
  s.cursor = cursor;
  if (typed_entry) return;

  // A typed snap override, or Tab cycling through the candidates.
  const std::optional<std::uint32_t> override_mask = pending_override(s);
  // An override replaces the running modes rather than adding to them; the hatch mode is then
  // added to either when its setting is on.
  std::uint32_t modes = override_mask.value_or(s.settings.osmode);
  if (s.settings.osnaphatch) modes |= engine::kSnapModeHatch;
  // Taken and cleared in one step, so one key press moves on by one candidate and not by one each
  // frame.
  const bool request = std::exchange(st.cycle_request, false);
  // Moving more than an aperture from where cycling began ends it. This comes before the request
  // is handled, so a Tab pressed after such a move starts a new cycle at the new place.
  if (st.cycle_anchor && (raw - *st.cycle_anchor).length() > aperture) st.cycle_anchor.reset();
  if (request) {
    // Starts at 1, past candidate 0: with three candidates, repeated requests give 1, 2, 0 through
    // the modulo below.
    st.cycle_index = st.cycle_anchor ? st.cycle_index + 1 : 1;
    if (!st.cycle_anchor) st.cycle_anchor = raw;
  }
  const bool cycling = st.cycle_anchor.has_value();
  const doc::Drawing* d = s.drawing();
  if (!wants_point || window || d == nullptr || !(override_mask || cycling)) return;
  const doc::Space space = s.space();
  std::optional<engine::SnapHit> hit;
  if (cycling) {
    const std::vector<engine::SnapHit> all =
        engine::pointmod::snap_candidates(*d, space, modes, prompt->base, prompt->with_snap, raw, aperture);
    if (!all.empty()) hit = all[st.cycle_index % all.size()];
  } else {
    hit = engine::snap::osnap(*d, space, modes, prompt->base, prompt->with_snap, raw, aperture);
  }
  if (hit) {
    st.snap = hit;
    st.cursor = hit->point;
  } else {
    st.snap.reset();
    // On a miss the cursor returns to the raw pointer, so a point found earlier under the running
    // modes does not stand in for the one asked for.
    st.cursor = raw;
  }
  s.cursor = *st.cursor;
}

// Relies on the cursor, snap and raw point that compute_cursor left for this frame. Returns true
// only when this right click fell on a grip that has actions, with st.grip_menu_for set to that
// grip.
bool handle_clicks(CadApp& app, const PointerFrame& in, const ScreenRect& active) {
  CanvasState& st = app.canvas;
  engine::Session& s = app.session;
  if (!st.view) return false;
  const ScreenView& view = *st.view;
  if (in.primary_click) {
    bool taken = false;
    if (st.dyn.menu) {
      // A click on a row of the keyword popup picks it; any other closes it.
      for (const auto& [r, text] : st.dyn.rows) {
        if (in.mouse && in.mouse->x >= r.min.x && in.mouse->x <= r.max.x && in.mouse->y >= r.min.y &&
            in.mouse->y <= r.max.y) {
          // Copied because text refers into st.dyn.rows, and the copy stays valid whatever the
          // calls below do to the rows.
          const std::string option = text;
          st.dyn.menu.reset();
          app.command_line.input.clear();
          echo_error(app, s.input(engine::Input::keyword(option)));
          taken = true;
          break;
        }
      }
      st.dyn.menu.reset();
    }
    if (!taken && !in.middle_down && in.hovered && st.cursor && st.raw) {
      if (!s.running) {
        // With no command running a grip under the pointer goes before picking an object, and the
        // pick uses the raw point, not the snapped cursor.
        if (auto g = grip_at(app, view, in.mouse)) {
          click_grip(app, g->first, g->second, in.shift);
        } else {
          echo_error(app, s.idle_click(in.shift, st.raw->x, st.raw->y));
        }
      } else {
        // Sent ahead of the point, so that the point of this same click already falls under the
        // Copy option.
        if (in.ctrl && s.running->id == "grip") echo_error(app, s.input(engine::Input::keyword("Copy")));
        if (const auto f = dyninput::frame(app)) {
          if (auto p = dyninput::parse(app.command_line.input, *f); p && p->separator && dyninput::first_is_distance(*p)) {
            // The typed values are already worked into st.cursor. Left in the input, the text
            // would be parsed again next frame and hold the following point too.
            app.command_line.input.clear();
          }
        }
        if (st.snap) {
          engine::CursorSnap pick;
          pick.hit = st.snap;
          pick.track = st.track;
          pick.point = st.snap->point;
          pick.shift = in.shift;
          echo_error(app, s.input_snapped(pick));
        } else {
          echo_error(app, s.input(engine::Input::point(*st.cursor).with_shift(in.shift)));
        }
      }
    }
  }
  if (in.drag_started && !in.middle_down && !s.implied_window) {
    const ScreenPt origin = in.press_origin;
    // The window starts where the button went down, since the pointer has moved on by the time a
    // drag is recognised. window_drag records whether begin_window succeeded, so a release
    // finishes only a window that a drag opened.
    if (active.contains(origin) && !grip_at(app, view, origin)) st.window_drag = s.begin_window(view.to_world(origin));
  }
  if (st.window_drag && in.drag_stopped) {
    st.window_drag = false;
    if (s.implied_window && in.mouse) {
      const Vec2 p = view.to_world(*in.mouse);
      if (!s.running) {
        echo_error(app, s.idle_click(in.shift, p.x, p.y));
      } else {
        echo_error(app, s.input(engine::Input::point(p)));
      }
    }
  }
  bool open_menu = false;
  if (in.secondary_click) {
    st.snap_menu = in.ctrl || in.shift;
    app.context_menus.snap_menu = st.snap_menu;
  }
  // A Shift or Ctrl right click asks for the object-snap menu instead.
  if (st.snap_menu) st.grip_menu_for.reset();
  if (!s.running) {
    if (in.secondary_click && !st.snap_menu) {
      st.grip_menu_for.reset();
      if (auto g = grip_at(app, view, in.mouse); g && s.state() && !grip_actions_of(app, *g).empty()) {
        st.grip_menu_for = g;
        open_menu = true;
      }
    }
  } else {
    st.grip_menu_for.reset();
  }
  // Decided before a quick right click ends the command: the release that
  // gave Enter must not also open the idle menu.
  const bool canvas_menu = st.snap_menu || (!s.running && !st.grip_menu_for);
  const bool released = in.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  if (menus::context_menu::in_command(app, in.hovered, released)) (void)s.input(engine::Input::enter());
  if (canvas_menu) menus::context_menu::show(app, in.hovered);
  return open_menu;
}

// Picks again only when something the answer depends on has changed. Wherever the outline is
// dropped the probe goes with it, so the next frame that may pick does so even with the pointer at
// rest.
void update_hover_pick(CadApp& app, const PointerFrame& in) {
  CanvasState& st = app.canvas;
  const engine::Session& s = app.session;
  const bool on = s.picking_objects() && !s.implied_window && in.hovered;
  if (!on || !in.mouse || !st.view) {
    st.hover_pick.reset();
    st.hover_probe.reset();
    return;
  }
  // A document's first list comes first: looking for the object under the
  // pointer before it would build a large drawing's spatial index (tenths of
  // a second) ahead of the first frame that shows the drawing.
  const engine::DocState* shown = s.state();
  if (shown == nullptr || !st.list_stamp || st.list_stamp->doc_uid != shown->uid) {
    st.hover_pick.reset();
    st.hover_probe.reset();
    return;
  }
  // Nor before the list shows an edit made since (the index would be
  // measured anew ahead of it), nor while the index is being built beside
  // the canvas: the next frames look again.
  if (st.list_stamp->drawing_id != reinterpret_cast<std::uintptr_t>(shown->drawing.get())) {
    st.hover_pick.reset();
    st.hover_probe.reset();
    // Asks for another frame soon, since with the pointer at rest nothing here would otherwise
    // bring one to look again.
    app.repaint_request_ms = std::min<std::int64_t>(app.repaint_request_ms.value_or(kWarmupRepaintMs), kWarmupRepaintMs);
    return;
  }
  if (st.index_warmup.valid()) {
    // A zero wait only polls, so the frame is not held up by the build. The get() below empties
    // the future, and later frames skip this block.
    if (st.index_warmup.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      st.hover_pick.reset();
      st.hover_probe.reset();
      app.repaint_request_ms = std::min<std::int64_t>(app.repaint_request_ms.value_or(kWarmupRepaintMs), kWarmupRepaintMs);
      return;
    }
    st.index_warmup.get();
  }
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return;
  const doc::Space space = s.space();
  // Holds all that the pick depends on, so an edit, a zoom or a change of layout makes it differ
  // as a pointer move does. A pickbox of 3 at scale 2 gives a tolerance of 3 * 1.5 / 2 = 2.25
  // units; a setting below 1 counts as 1.
  HoverProbe probe{*in.mouse,
                   st.view->to_world(*in.mouse),
                   std::max(s.settings.pickbox, 1.0) * 1.5 / st.view->scale,
                   shown->uid,
                   shown->revision,
                   shown->generation,
                   space.is_model() ? std::nullopt : std::optional<std::string>(space.layout())};
  if (st.hover_probe == probe) return;
  try {
    st.hover_pick = engine::select::pick(*d, space, probe.at.x, probe.at.y, probe.tolerance);
  } catch (const std::bad_alloc&) {
    // Nothing is outlined under the pointer; the same probe is not tried again.
    st.hover_pick.reset();
  }
  st.hover_probe = std::move(probe);
}

}  // namespace kavrel::ui::canvas
