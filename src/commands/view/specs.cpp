// The view family's registry rows: zoom and its sub-commands, pan and its
// steps, regeneration, the view and layout switches, named views and the
// Model tab's tiled viewports.
#include <vector>

#include "base/json.hpp"
#include "commands/rows.hpp"
#include "commands/view/machines.hpp"
#include "commands/view/named_views/named_views.hpp"
#include "commands/view/view.hpp"
#include "commands/view/vports/vports.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::view {

namespace {

// Builds the view family's command table once and hands out a span over it. Most zoom rows reach
// the one zoom function through small adapters that differ only in the mode they set: this one
// keeps the caller's other parameters, zoom_fixed drops them, and zoom_object passes on just the
// handles. A row pairs a run function for scripted calls with an optional factory for the
// interactive form. The rows of named views and tiled viewports are copied in after the family's
// own.
template <const char* Mode>
RunResult zoom_as(Session& session, const JsonValue& params) {
  return zoom(session, with_mode(params, Mode, std::nullopt));
}

// For modes that need no further input; whatever the caller passes is ignored, so stray keys
// cannot alter the zoom.
template <const char* Mode>
RunResult zoom_fixed(Session& session, const JsonValue& /*params*/) {
  return zoom(session, JsonValue(JsonObject{{"mode", Mode}}));
}

// The object is built anew, so other keys of the caller do not get through. Missing handles are
// passed as an explicit null, which leaves the decision about them to zoom.
RunResult zoom_object(Session& session, const JsonValue& params) {
  const JsonValue* h = params.is_object() ? params.find("handles") : nullptr;
  return zoom(session, JsonValue(JsonObject{{"handles", h != nullptr ? *h : JsonValue(nullptr)}, {"mode", "object"}}));
}

// Asks for the objects, or takes the ones already selected, then zooms to them.
MachineResult make_zoom_object(const Session& /*session*/) {
  // The first text is the id of the zoom.object row in build(); change the two together.
  return std::make_unique<SelectRun>("zoom.object", "ZOOM");
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. The texts are the mode names zoom receives, so they must match the ones
// listed in kZoomParams.
constexpr char kWindow[] = "window";
constexpr char kRealtime[] = "realtime";
constexpr char kDynamic[] = "dynamic";
constexpr char kPrevious[] = "previous";
constexpr char kIn[] = "in";
constexpr char kOut[] = "out";
constexpr char kAll[] = "all";
constexpr char kExtents[] = "extents";

constexpr std::string_view kZoomParams =
    "{mode: extents|all|window|previous|in|out|center|dynamic|scale|realtime|object, p1?, p2?, center?, height?, "
    "factor?, xp?: bool (scale relative to paper space: in a viewport, `factor` paper units per model unit), "
    "limits?: bool (scale relative to the limits)} (center/dynamic: `center` + `height`, or `factor` with "
    "`xp`/`limits`; realtime: `factor` about the view centre; typed: Enter at the first prompt starts Realtime)";

// Fills in what the rows have in common. A null factory marks a row without an interactive
// machine, such as zoom.in or pan.left, and an empty menu one without a menu path, such as
// view.get.
CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::vector<std::string_view> aliases, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run, bool transparent) {
  // No row built here is marked as modifying, since these commands move the camera, switch the tab
  // or redraw. A command that edits the drawing must not be added through this helper.
  CommandSpec r = family_row(id, label, std::move(menu), std::move(aliases), params, factory, run, /*modifies=*/false);
  // Set afterwards because it is not among the arguments of family_row. The zoom and pan rows and
  // redraw pass true; regen, regenall, view.set, view.get and layout.set pass false.
  r.transparent = transparent;
  return r;
}

std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // The order here is the order in which specs() lists the rows, so a new row belongs next to its
  // menu neighbours.
  std::vector<CommandSpec> rows{
      row("zoom", "Zoom", {}, {"z"}, kZoomParams, make_zoom, zoom, true),
      row("zoom.realtime", "Zoom Realtime", V{"View", "Zoom", "Realtime"}, {},
          "{factor} (> 1 zooms in, about the view centre); interactive: drag up to zoom in, down to zoom out, Esc "
          "or Enter ends",
          make_zoom_realtime, zoom_as<kRealtime>, true),
      row("zoom.dynamic", "Zoom Dynamic", V{"View", "Zoom", "Dynamic"}, {},
          "{center, height}; interactive: a view box over the drawing extents, a point places it, the next sizes "
          "it, Enter accepts",
          make_zoom_dynamic, zoom_as<kDynamic>, true),
      row("zoom.previous", "Zoom Previous", V{"View", "Zoom", "Previous"}, {}, "", nullptr, zoom_fixed<kPrevious>,
          true),
      row("zoom.window", "Zoom Window", V{"View", "Zoom", "Window"}, {}, "{p1, p2}", make_zoom_window,
          zoom_as<kWindow>, true),
      row("zoom.in", "Zoom In", V{"View", "Zoom", "In"}, {}, "", nullptr, zoom_fixed<kIn>, true),
      row("zoom.out", "Zoom Out", V{"View", "Zoom", "Out"}, {}, "", nullptr, zoom_fixed<kOut>, true),
      row("zoom.all", "Zoom All", V{"View", "Zoom", "All"}, {}, "", nullptr, zoom_fixed<kAll>, true),
      row("zoom.extents", "Zoom Extents", V{"View", "Zoom", "Extents"}, {}, "", nullptr, zoom_fixed<kExtents>, true),
      row("zoom.object", "Zoom Object", V{"View", "Zoom", "Object"}, {}, "{handles?}", make_zoom_object, zoom_object,
          true),
      row("pan", "Pan", V{"View", "Pan", "Realtime"}, {"p"}, "{delta: [dx,dy]} | {from, to} | {center}", make_pan,
          run_pan, true),
      row("pan.left", "Pan Left", V{"View", "Pan", "Left"}, {}, "", nullptr, run_pan_left, true),
      row("pan.right", "Pan Right", V{"View", "Pan", "Right"}, {}, "", nullptr, run_pan_right, true),
      row("pan.up", "Pan Up", V{"View", "Pan", "Up"}, {}, "", nullptr, run_pan_up, true),
      row("pan.down", "Pan Down", V{"View", "Pan", "Down"}, {}, "", nullptr, run_pan_down, true),
      row("regen", "Regen", V{"View", "Regen"}, {"re"}, "", nullptr, run_regen, false),
      row("regenall", "Regen All", V{"View", "Regen All"}, {"rea"}, "", nullptr, run_regenall, false),
      row("redraw", "Redraw", V{"View", "Redraw"}, {"r"}, "", nullptr, run_redraw, true),
      row("view.set", "Set View", {}, {}, "{center: [x,y], height}", nullptr, run_view_set, false),
      row("view.get", "Get View", {}, {}, "", nullptr, run_view_get, false),
      row("layout.set", "Switch Layout", {}, {}, "{name: \"Model\" | layout name}", nullptr, run_layout_set, false),
  };
  // These rows are copied as they come and do not pass through row(), so their flags are set where
  // they are defined.
  for (const CommandSpec& r : named_views::specs()) rows.push_back(r);
  for (const CommandSpec& r : vports::specs()) rows.push_back(r);
  return rows;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built on the first call and kept until the program ends, which keeps the returned span valid.
  // The vector is const, so no later change can move the rows away from under a caller.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::view
