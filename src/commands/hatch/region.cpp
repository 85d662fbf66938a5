// BOUNDARY from JSON (closed polylines along the loops around points) and
// REGION (closed objects turned into regions in place).
#include "base/json.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/region.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::hatch {

// Serves two commands that turn closed shapes into objects. run_boundary has boundary_at make the
// polylines around each point in turn and collects their handles, while run_region swaps the kind
// of existing entities, which therefore keep their handles. An error ends either loop at that
// item, with the earlier items already done.
std::expected<JsonValue, EngineError> run_boundary(Session& s, const JsonValue& params) {
  const auto points = commands::points_param(params, "points");
  if (!points) return std::unexpected(commands::bad(kBoundaryId, "`points` is required"));
  JsonArray handles;
  for (const Vec2& p : *points) {
    auto made = boundary_at(s, p);
    if (!made) return std::unexpected(made.error());
    for (doc::Handle h : *made) handles.emplace_back(h.hex());
  }
  const std::size_t n = handles.size();
  JsonObject out;
  out.set("handles", JsonValue(std::move(handles)));
  out.set("message", JsonValue("BOUNDARY created " + std::to_string(n) + " polyline(s)"));
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_region(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  // The loop dereferences drawing(), so a document is needed once there are targets. An empty list
  // skips the loop and reports 0 regions.
  if (!targets->empty() && !s.has_document()) return std::unexpected(EngineError::no_document());
  std::size_t made = 0;
  for (doc::Handle h : *targets) {
    const doc::EntityRef e = s.drawing()->entity(h);
    if (!e) continue;
    auto loop = closed_loop(e->kind);
    // Objects without a closed loop are passed over silently: three targets of which one is open
    // give "2 Region(s) created."
    if (!loop) continue;
    doc::Region r;
    r.loops.push_back(doc::HatchLoop{std::move(*loop), /*outer=*/true, {}});
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    // The loop was taken from the entity beforehand, so its old kind can be overwritten; the
    // callback moves r away and leaves it spent.
    auto ok = (*d)->modify_entity(h, [&](doc::Entity& ent) { ent.kind = doc::EntityKind(std::move(r)); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    ++made;
  }
  JsonObject out;
  out.set("message", JsonValue(std::to_string(made) + " Region(s) created."));
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::hatch
