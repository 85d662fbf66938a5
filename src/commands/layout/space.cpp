// Switching between the sheet and model space seen through one of its
// viewports. Neither changes the drawing.
#include <algorithm>

#include "base/json.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

// Moves between the two spaces by setting or resetting `active_vp` in the document state.
// `run_mspace` picks the viewport from the handle, then the point, then the last active one, then
// the first in the layout; `run_pspace` needs a current layout and resets the field. Both clear
// the selection and touch the session.
RunResult run_mspace(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "mspace";
  auto candidates = layout_viewports(session);
  if (!candidates) return std::unexpected(candidates.error());
  const auto is_candidate = [&](doc::Handle h) {
    return std::ranges::any_of(*candidates, [&](const ViewportRef& v) { return v.first == h; });
  };
  std::optional<doc::Handle> pick;
  if (params.is_object()) {
    std::optional<doc::Handle> named;
    if (const JsonValue* h = params.find("handle")) named = curves::handle_value(*h);
    if (named) {
      if (!is_candidate(*named)) return std::unexpected(commands::bad(id, "`handle` is not a viewport in this layout"));
      pick = named;
    } else if (const JsonValue* at = params.find("at")) {
      const JsonArray* a = at->if_array();
      // An `at` without two leading numbers is ignored and the default choice applies; [10, 20, 0]
      // is read as the point 10, 20.
      if (a != nullptr && a->size() >= 2 && (*a)[0].is_number() && (*a)[1].is_number()) {
        pick = viewport_at(session, {*(*a)[0].as_f64(), *(*a)[1].as_f64()});
        if (!pick) return std::unexpected(commands::bad(id, "no viewport at that point"));
      }
    }
  }
  if (!pick) {
    const DocState* doc = session.state();
    // The remembered handle is checked again, so one that is not among this layout's viewports is
    // passed over for the first candidate.
    if (doc->active_vp && is_candidate(*doc->active_vp)) {
      pick = doc->active_vp;
    } else if (!candidates->empty()) {
      pick = candidates->front().first;
    }
  }
  if (!pick) return std::unexpected(commands::bad(id, "There are no active model space viewports."));
  DocState& doc = **session.state_mut();
  doc.active_vp = pick;
  // Objects picked before the switch must not stay selected in the other space.
  doc.selection.clear();
  // The canvas redraws on a new revision: the view now goes through the viewport.
  session.touch();
  session.echo("MSPACE");
  return JsonValue(JsonObject{{"viewport", pick->hex()}});
}

RunResult run_pspace(Session& session, const JsonValue& /*params*/) {
  const DocState* state = session.state();
  if (state == nullptr || !state->layout) {
    return std::unexpected(commands::bad("pspace", "** Command not allowed in Model Tab **"));
  }
  DocState& doc = **session.state_mut();
  doc.active_vp.reset();
  doc.selection.clear();
  session.touch();
  return JsonValue(JsonObject{{"space", "paper"}});
}

}  // namespace kavrel::commands::layout
