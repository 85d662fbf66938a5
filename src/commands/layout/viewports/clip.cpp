// Clip boundaries: which object may clip a viewport and the rectangle the
// viewport then gets, polygonal and object viewports (MVIEW Polygonal and
// Object), and VPCLIP, which clips an existing viewport or removes its clip.
#include <cmath>

#include "base/json.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "doc/extents.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "render/clip.hpp"

namespace kavrel::commands::layout {

namespace {

// Gives a viewport a closed outline as its clip, either while creating the viewport or on an
// existing one. The outline comes from an object in the layout or from a list of points, which is
// turned into a closed polyline and added first. `check_boundary` then decides whether the object
// may clip and returns the rectangle the viewport takes. The commands edit a copy of the drawing
// and commit it as their last step, so an error on the way discards the boundary and the viewport
// together.
constexpr double kMaxBulge = 1'000'000;
// Applies to the box of the boundary, in the units of the sheet.
constexpr double kMaxClippedSide = 10'000'000;

bool finite_box(const geom::Bounds2& b) {
  return b.is_valid() && std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y);
}

// A viewport whose clip names itself counts as unclipped. Without that test `run_vpclip` would
// take the viewport for its own old boundary and remove it.
bool clipped(doc::Handle self, const doc::Viewport& vp) { return vp.clip && *vp.clip != self; }

// Adds a viewport fitted to and clipped by the boundary to `next`.
std::expected<doc::Handle, EngineError> add_clipped(doc::Drawing& next, const doc::Common& common,
                                                    const doc::Space& space, doc::Handle boundary) {
  // The boundary is looked up in `next`, so a new polyline has to be added before this call.
  auto box = check_boundary("mview", next, space, boundary);
  if (!box) return std::unexpected(box.error());
  doc::Viewport vp = new_viewport(next, *box, next_viewport_id(next));
  vp.clip = boundary;
  auto h = next.add(space, common, doc::EntityKind(std::move(vp)));
  if (!h) return std::unexpected(EngineError::message(h.error().display()));
  return *h;
}

// The boundary must go into the same space as the viewport, since `check_boundary` searches that
// one space.
std::expected<doc::Handle, EngineError> add_boundary(doc::Drawing& next, const doc::Common& common,
                                                     const doc::Space& space,
                                                     std::span<const geom::PolyVertex> vertices) {
  auto h = next.add(space, common, doc::EntityKind(boundary_polyline(vertices)));
  if (!h) return std::unexpected(EngineError::message(h.error().display()));
  return *h;
}

RunResult clipped_result(doc::Handle viewport, doc::Handle boundary) {
  return JsonValue(JsonObject{{"boundary", boundary.hex()}, {"viewport", viewport.hex()}});
}

}  // namespace

// Reads `points` and the optional `bulges`, paired by index, and drops repeated neighbours and a
// repeated closing point. For example (0,0), (10,0), (10,0), (10,5), (0,0) gives three vertices:
// the second (10,0) is skipped and the last (0,0) is removed. Fewer than three left is an error.
std::expected<std::vector<geom::PolyVertex>, EngineError> vertices_param(std::string_view id,
                                                                         const JsonValue& params) {
  const JsonValue* points = params.is_object() ? params.find("points") : nullptr;
  if (points == nullptr) return std::unexpected(commands::bad(id, "`points` ([[x, y], …], at least three) is required"));
  const JsonArray* list = points->if_array();
  // Tested before reading, so an oversized list is refused without converting its points.
  if (list != nullptr && list->size() > kMaxPolygonPoints) {
    return std::unexpected(commands::bad(id, "at most " + std::to_string(kMaxPolygonPoints) + " points"));
  }
  if (list == nullptr) return std::unexpected(commands::bad(id, "`points` must be [[x, y], …]"));
  std::vector<geom::Vec2> read;
  read.reserve(list->size());
  for (const JsonValue& v : *list) {
    const std::optional<geom::Vec2> p = commands::point_value(v);
    if (!p) return std::unexpected(commands::bad(id, "`points` must be [[x, y], …]"));
    read.push_back(*p);
  }
  std::vector<double> bulges;
  // Absent or null `bulges` means straight edges throughout.
  if (const JsonValue* b = params.find("bulges"); b != nullptr && !b->is_null()) {
    const JsonArray* arr = b->if_array();
    if (arr == nullptr) return std::unexpected(commands::bad(id, "`bulges` must be an array of numbers"));
    // Entries past the point limit are not read, so they are not validated either.
    for (std::size_t i = 0; i < arr->size() && i < kMaxPolygonPoints; ++i) {
      const std::optional<double> v = (*arr)[i].as_f64();
      // A bulge is the tangent of a quarter of the arc's angle: 0 is a straight edge and 1 a half
      // circle, so huge values stand for arcs that are almost full circles.
      if (!v || !std::isfinite(*v) || std::abs(*v) > kMaxBulge) {
        return std::unexpected(commands::bad(id, "`bulges` must be finite numbers"));
      }
      bulges.push_back(*v);
    }
  }
  std::vector<geom::PolyVertex> out;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The comparison is with the last vertex kept, so a run of equal points shrinks to its first
    // one.
    if (!out.empty() && out.back().p.dist(read[i]) <= 1e-12) continue;
    // The bulge is taken by the position in `points`, not in `out`, so a skipped point does not
    // shift the bulges of later ones. Vertices past the end of `bulges` get 0.
    out.push_back(geom::PolyVertex{read[i], i < bulges.size() ? bulges[i] : 0.0, 0, 0});
  }
  // The polyline is closed by its flag; a repeated start point would add an edge of no length.
  if (out.size() > 1 && out.back().p.dist(out.front().p) <= 1e-12) out.pop_back();
  // Counts points, not area: three points on one line get past this test, and the commands test
  // the outline separately.
  if (out.size() < 3) return std::unexpected(commands::bad(id, "a polygonal viewport needs at least three distinct points"));
  return out;
}

// Writes the shape that `vertices_param` reads. A coordinate that is not finite becomes null,
// while such a bulge becomes 0, a straight edge.
JsonValue points_json(std::span<const geom::PolyVertex> vertices) {
  JsonArray points;
  JsonArray bulges;
  for (const geom::PolyVertex& v : vertices) {
    points.push_back(JsonValue(JsonArray{std::isfinite(v.p.x) ? JsonValue(v.p.x) : JsonValue(nullptr),
                                         std::isfinite(v.p.y) ? JsonValue(v.p.y) : JsonValue(nullptr)}));
    bulges.emplace_back(std::isfinite(v.bulge) ? v.bulge : 0.0);
  }
  return JsonValue(JsonObject{{"bulges", std::move(bulges)}, {"points", std::move(points)}});
}

doc::LwPolyline boundary_polyline(std::span<const geom::PolyVertex> vertices) {
  doc::LwPolyline pl;
  pl.vertices.assign(vertices.begin(), vertices.end());
  // Callers may pass vertices that carry widths; the boundary is a bare line.
  for (geom::PolyVertex& v : pl.vertices) v.start_width = v.end_width = 0;
  // Needed because the closing edge is not stored: `vertices_param` removes a repeated start
  // point.
  pl.closed = true;
  return pl;
}

// Returns nothing for a kind that has no clip outline, which `check_boundary` reports as an
// unsuitable object.
std::optional<geom::Bounds2> boundary_bounds(const doc::EntityKind& kind) {
  const auto outline = render::clip::boundary_polygon(kind);
  if (!outline) return std::nullopt;
  geom::Bounds2 box;
  for (const geom::Vec2& p : *outline) box.extend(p);
  return box;
}

// Requires an object that lies in this space, is not a viewport, clips no viewport yet and has a
// closed outline. Returns its box and changes nothing.
std::expected<geom::Bounds2, EngineError> check_boundary(std::string_view id, const doc::Drawing& drawing,
                                                         const doc::Space& space, doc::Handle handle) {
  const doc::EntityStore* store = drawing.space(space);
  // A missing space and a missing object both give an empty reference, and so the same error.
  const doc::EntityRef e = store != nullptr ? store->get(handle) : doc::EntityRef();
  if (!e) return std::unexpected(commands::bad(id, "object " + handle.hex() + " is not in this layout"));
  if (e->kind.get_if<doc::Viewport>() != nullptr) {
    return std::unexpected(commands::bad(id, "a viewport can't be a clip boundary"));
  }
  for (const auto& other : store->iter()) {
    const auto* vp = other->kind.get_if<doc::Viewport>();
    // A boundary belongs to one viewport. Were it shared, unclipping one viewport would delete the
    // object that the other still refers to.
    if (vp != nullptr && vp->clip == handle) {
      return std::unexpected(commands::bad(id, "the object already clips a viewport"));
    }
  }
  const std::optional<geom::Bounds2> outline = boundary_bounds(e->kind);
  if (!outline) return std::unexpected(commands::bad(id, "the object must be a closed polyline, circle, ellipse or spline"));
  geom::Bounds2 box = *outline;
  // The outline is a polygon, so a curved object's own extent can differ from it. The union covers
  // both, and an extent that is not finite is left out.
  const geom::Bounds2 own = doc::extents::entity_bounds(drawing, *e, 0);
  if (finite_box(own)) box = box.is_valid() ? geom::Bounds2::union_(box, own) : own;
  if (box.width() > kMaxClippedSide || box.height() > kMaxClippedSide) {
    return std::unexpected(commands::bad(id, "the viewport is too large"));
  }
  return box;
}

// Adds two entities, the polyline and then the viewport: the viewport stores the polyline's
// handle, so the order can't be swapped.
RunResult mview_polygonal(Session& session, const JsonValue& params) {
  auto name = target_layout(session, "mview", params);
  if (!name) return std::unexpected(name.error());
  auto vertices = vertices_param("mview", params);
  if (!vertices) return std::unexpected(vertices.error());
  // Tested on a temporary polyline before the drawing is copied, which also gives a clearer
  // message than the general one in `check_boundary`.
  if (!render::clip::boundary_polygon(doc::EntityKind(boundary_polyline(*vertices)))) {
    return std::unexpected(commands::bad("mview", "the polygon has no area"));
  }
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing next = *d;
  const doc::Space space = doc::Space::paper(*name);
  // Shared by both entities, so boundary and viewport start with the same common properties.
  const doc::Common common = session.current_common();
  auto boundary = add_boundary(next, common, space, *vertices);
  if (!boundary) return std::unexpected(boundary.error());
  auto viewport = add_clipped(next, common, space, *boundary);
  if (!viewport) return std::unexpected(viewport.error());
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return clipped_result(*viewport, *boundary);
}

// Uses an object already in the layout as the boundary and leaves the object itself unchanged;
// just the viewport is added.
RunResult mview_object(Session& session, const JsonValue& params) {
  auto name = target_layout(session, "mview", params);
  if (!name) return std::unexpected(name.error());
  const JsonValue* raw = params.is_object() ? params.find("object") : nullptr;
  // A missing `object` and one that can't be read as a handle end in the same error below.
  const std::optional<doc::Handle> object = raw != nullptr ? curves::handle_value(*raw) : std::nullopt;
  if (!object) return std::unexpected(commands::bad("mview", "`object` (a closed object's handle) is required"));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing next = *d;
  auto viewport = add_clipped(next, session.current_common(), doc::Space::paper(*name), *object);
  if (!viewport) return std::unexpected(viewport.error());
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return clipped_result(*viewport, *object);
}

// Works on one viewport. With `delete` it drops the clip and removes the old boundary; otherwise
// it finds or adds a new boundary, fits the viewport to it and then removes the old one.
RunResult run_vpclip(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "vpclip";
  auto name = target_layout(session, id, params);
  if (!name) return std::unexpected(name.error());
  const DocState* doc = session.state();
  const doc::Drawing* d = session.drawing();
  if (doc == nullptr || d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Space space = doc::Space::paper(*name);
  auto targets = commands::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<doc::Handle> candidates = viewports_in(*d, space, *targets);
  // With no viewport among the targets the active one is used, unless `handle` was given: a wrong
  // handle should fail, not clip another viewport.
  if (candidates.empty() && !(params.is_object() && params.find("handle") != nullptr)) {
    if (const std::optional<ActiveViewport> active = doc->active_viewport()) candidates.push_back(active->handle);
  }
  if (candidates.empty()) return std::unexpected(commands::bad(id, "no viewport given (pass `handle` or select a viewport)"));
  // Further candidates are ignored.
  const doc::Handle vh = candidates.front();
  const doc::EntityRef ve = d->entity(vh);
  const auto* current = ve ? ve->kind.get_if<doc::Viewport>() : nullptr;
  if (current == nullptr) return std::unexpected(commands::bad(id, doc::DocError::no_such_entity(vh).display()));
  doc::Viewport vp = *current;
  const bool was_clipped = clipped(vh, vp);
  // Kept now because `vp.clip` is overwritten or reset further down.
  const doc::Handle old_boundary = was_clipped ? *vp.clip : doc::Handle{};
  doc::Drawing next = *d;

  // Tested first, so `delete` wins when `object` or `points` are sent along.
  if (commands::bool_or(params, "delete", false)) {
    if (!was_clipped) return std::unexpected(commands::bad(id, "the viewport is not clipped"));
    // The viewport keeps the rectangle it had while clipped. The reset is written before the
    // boundary is removed, so the viewport does not refer to an object that is gone.
    vp.clip.reset();
    auto ok = next.modify_entity(vh, [&](doc::Entity& e) { e.kind = doc::EntityKind(vp); });
    if (!ok) return std::unexpected(commands::bad(id, ok.error().display()));
    (void)next.remove_entity(old_boundary);
    if (auto written = commit(session, std::move(next)); !written) return std::unexpected(written.error());
    return JsonValue(JsonObject{{"clip", nullptr}, {"viewport", vh.hex()}});
  }

  doc::Handle boundary;
  // `object` takes precedence over `points` when both are present.
  if (const JsonValue* object = params.find("object")) {
    const std::optional<doc::Handle> h = curves::handle_value(*object);
    if (!h) return std::unexpected(commands::bad(id, "`object` must be an object handle"));
    boundary = *h;
  } else if (params.find("points") != nullptr) {
    auto vertices = vertices_param(id, params);
    if (!vertices) return std::unexpected(vertices.error());
    if (!render::clip::boundary_polygon(doc::EntityKind(boundary_polyline(*vertices)))) {
      return std::unexpected(commands::bad(id, "the polygon has no area"));
    }
    // Added to `next`, where `check_boundary` looks for it below.
    auto added = add_boundary(next, session.current_common(), space, *vertices);
    if (!added) return std::unexpected(added.error());
    boundary = *added;
  } else {
    return std::unexpected(commands::bad(id, "pass `object`, `points` or `delete`"));
  }
  auto box = check_boundary(id, next, space, boundary);
  if (!box) return std::unexpected(box.error());

  // The viewport takes the boundary's box; the model keeps its scale and its
  // place on the sheet.
  const double k = vp.view_height / std::max(vp.height, 1e-12);
  const geom::Vec2 old_center{vp.center.x, vp.center.y};
  const geom::Vec2 new_center = box->center();
  const double new_height = box->height();
  // `k` is drawing units per sheet unit. A viewport 100 high with a view height of 5000 has k =
  // 50. If its new box is 60 high and its centre lies 20 further right, the view centre moves by
  // 1000 and the view height becomes 3000, which is still 1:50.
  const geom::Vec2 view_center{vp.view_center.x + (new_center.x - old_center.x) * k,
                               vp.view_center.y + (new_center.y - old_center.y) * k};
  const double view_height = new_height * k;
  // A box has no height above the sheet, so z is carried over.
  vp.center = {new_center.x, new_center.y, vp.center.z};
  vp.width = box->width();
  vp.height = new_height;
  // A flat box gives a view height of 0, and a tiny old height can make `k` overflow. In such
  // cases the old view stays, although the rectangle has changed.
  if (std::isfinite(view_center.x) && std::isfinite(view_center.y) && std::isfinite(view_height) && view_height > 0) {
    vp.view_center = view_center;
    vp.view_height = view_height;
  }
  vp.clip = boundary;
  auto ok = next.modify_entity(vh, [&](doc::Entity& e) { e.kind = doc::EntityKind(vp); });
  if (!ok) return std::unexpected(commands::bad(id, ok.error().display()));
  // Runs after the viewport has been pointed at the new boundary. The result is ignored, so an old
  // boundary that can't be removed does not fail the call.
  if (was_clipped && old_boundary != boundary) (void)next.remove_entity(old_boundary);
  if (auto written = commit(session, std::move(next)); !written) return std::unexpected(written.error());
  return JsonValue(JsonObject{{"clip", boundary.hex()}, {"viewport", vh.hex()}});
}

}  // namespace kavrel::commands::layout
