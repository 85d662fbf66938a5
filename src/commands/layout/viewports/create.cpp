// Rectangular viewports: tiling an area into one to four viewports, their
// numbers and first view, and the scripted MVIEW entry with its options.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "commands/view/vports/vports.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::layout {

namespace {

// Fills an area of a layout with one to four rectangular viewports, each with its own number and a
// first view fitted to the model. `run_mview` lets `mview_option` answer first; if that declines,
// `mview` takes the area from two corner points or from the sheet's printable part.
// `add_viewports` checks the area, splits it and adds a viewport per tile to a copy of the
// drawing, which is committed once at the end. The helpers for numbers and first views also serve
// clipped viewports.
constexpr double kMinViewportSide = 1e-6;
constexpr double kMaxViewportSide = 10'000'000;

// Accepts two opposite corners in either order, so a user may pick them from any side.
geom::Bounds2 box_of(geom::Vec2 a, geom::Vec2 b) {
  return geom::Bounds2{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// The limits corner a header point gives, else the default.
geom::Vec2 limit_point(const doc::Drawing& drawing, std::string_view name, geom::Vec2 def) {
  // A missing variable and one that holds no point both lead to the default.
  const doc::HVal* v = drawing.header->get(name);
  const geom::Vec3* p = v != nullptr ? v->if_point() : nullptr;
  return p != nullptr ? geom::Vec2{p->x, p->y} : def;
}

// Collects the layers marked to start frozen in new viewports; later changes to that mark do not
// reach viewports already made.
std::vector<std::string> frozen_for_new(const doc::Drawing& drawing) {
  std::vector<std::string> out;
  for (const doc::Layer& l : *drawing.layers) {
    if (l.vp_freeze_new) out.push_back(l.name);
  }
  return out;
}

// A count parameter: a non-negative integer, none/null meaning one.
std::expected<std::uint64_t, EngineError> count_param(const JsonValue& params) {
  const JsonValue* c = params.is_object() ? params.find("count") : nullptr;
  if (c == nullptr || c->is_null()) return 1;
  // Fractions and negative numbers are refused here, but not large ones: 7 passes and is turned
  // down by `add_viewports`.
  if (const JsonNumber* n = c->if_number(); n != nullptr && n->is_integer()) {
    if (const std::optional<std::uint64_t> v = n->as_u64()) return *v;
  }
  return std::unexpected(commands::bad("mview", "count must be 1, 2, 3 or 4"));
}

}  // namespace

// Cuts the area into tiles, with y growing upwards. For three tiles, "above" on an area 12 wide
// and 8 high gives one tile of 12 by 4 at the top and two of 6 by 4 below. Four tiles ignore the
// arrangement, and a count outside 2 to 4 returns the whole area.
std::vector<geom::Bounds2> split(const geom::Bounds2& area, std::uint64_t count, std::string_view arrangement) {
  const std::string a = ascii_lowercase(arrangement);
  const double x0 = area.min.x;
  const double y0 = area.min.y;
  const double x1 = area.max.x;
  const double y1 = area.max.y;
  // Neighbouring tiles use the same middle values, so their edges meet exactly.
  const double mx = (x0 + x1) / 2;
  const double my = (y0 + y1) / 2;
  const auto b = [](double ax, double ay, double bx, double by) { return box_of({ax, ay}, {bx, by}); };
  switch (count) {
    case 2:
      // For two tiles the first letter decides: "h" stacks them, top one first, and other text
      // puts them side by side.
      if (a.starts_with('h')) return {b(x0, my, x1, y1), b(x0, y0, x1, my)};
      return {b(x0, y0, mx, y1), b(mx, y0, x1, y1)};
    case 3:
      if (a == "a" || a == "above") return {b(x0, my, x1, y1), b(x0, y0, mx, my), b(mx, y0, x1, my)};
      if (a == "b" || a == "below") return {b(x0, y0, x1, my), b(x0, my, mx, y1), b(mx, my, x1, y1)};
      if (a == "l" || a == "left") return {b(x0, y0, mx, y1), b(mx, my, x1, y1), b(mx, y0, x1, my)};
      if (a == "v" || a == "vertical") {
        // For x from 0 to 12 the cuts fall at 4 and 8.
        const double c1 = x0 + (x1 - x0) / 3;
        const double c2 = x0 + (x1 - x0) * 2 / 3;
        return {b(x0, y0, c1, y1), b(c1, y0, c2, y1), b(c2, y0, x1, y1)};
      }
      if (a == "h" || a == "horizontal") {
        // `r1` is the upper cut, since the rows are returned from top to bottom: for y from 0 to 9
        // it is 6 and `r2` is 3.
        const double r1 = y0 + (y1 - y0) * 2 / 3;
        const double r2 = y0 + (y1 - y0) / 3;
        return {b(x0, r1, x1, y1), b(x0, r2, x1, r1), b(x0, y0, x1, r2)};
      }
      // The large tile goes on the right. An empty or unknown arrangement ends up here too.
      return {b(x0, my, mx, y1), b(x0, y0, mx, my), b(mx, y0, x1, y1)};
    case 4:
      return {b(x0, my, mx, y1), b(mx, my, x1, y1), b(x0, y0, mx, my), b(mx, y0, x1, my)};
    default:
      return {area};
  }
}

// Returns the view centre and view height that show the whole model with a 2% margin. In a
// viewport of 200 by 100 the aspect is 2; a model 300 wide and 100 high needs max(100, 300 / 2) =
// 150, so the view height is 153.
std::pair<geom::Vec2, double> fit_view(const doc::Drawing& drawing, double width, double height) {
  geom::Bounds2 box = drawing.extents(doc::Space::model());
  // An empty model has no extents, so the drawing limits are shown instead, or 12 by 9 if those
  // are missing.
  if (!box.is_valid()) {
    box = box_of(limit_point(drawing, "LIMMIN", {0, 0}), limit_point(drawing, "LIMMAX", {12, 9}));
  }
  const double aspect = std::max(width / std::max(height, 1e-12), 1e-12);
  // The lower bound keeps the height above zero for a model that is a single point, as the
  // viewport's scale divides by it.
  const double view_height = std::max(std::max(box.height(), box.width() / aspect) * 1.02, 1e-9);
  const geom::Vec2 center = box.center();
  // Extents large enough to overflow fall back to a plain view at the origin.
  if (!std::isfinite(view_height) || !std::isfinite(center.x) || !std::isfinite(center.y)) return {{0, 0}, 1.0};
  return {center, view_height};
}

doc::Viewport new_viewport(const doc::Drawing& drawing, const geom::Bounds2& rect, std::uint32_t id) {
  doc::Viewport vp;
  if (rect.is_valid()) {
    vp.width = rect.width();
    vp.height = rect.height();
  }
  const geom::Vec2 c = rect.center();
  vp.center = {c.x, c.y, 0};
  // Needs the width and height set above, because the fit depends on their ratio.
  const auto [view_center, view_height] = fit_view(drawing, vp.width, vp.height);
  vp.view_center = view_center;
  vp.view_height = view_height;
  vp.id = id;
  vp.frozen_layers = frozen_for_new(drawing);
  return vp;
}

// Searches the viewports of every layout, so a new number is unique across the drawing and not
// just on one sheet. Starting from 1 makes 2 the first number given out.
std::uint32_t next_viewport_id(const doc::Drawing& drawing) {
  std::uint32_t highest = 1;
  for (const doc::Layout& l : *drawing.layouts) {
    for (const auto& e : l.entities.iter()) {
      if (const auto* vp = e->kind.get_if<doc::Viewport>()) highest = std::max(highest, vp->id);
    }
  }
  // At the largest value the number is repeated, as adding one would wrap to 0.
  return highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
}

// Edits `next` directly. After an error it may already hold some of the tiles, so the caller has
// to discard it.
std::expected<std::vector<doc::Handle>, EngineError> add_viewports(doc::Drawing& next, const doc::Common& common,
                                                                   const doc::Space& space,
                                                                   const geom::Bounds2& area, std::uint64_t count,
                                                                   std::string_view arrangement) {
  if (count < 1 || count > 4) return std::unexpected(commands::bad("mview", "count must be 1, 2, 3 or 4"));
  const bool finite = std::isfinite(area.min.x) && std::isfinite(area.min.y) && std::isfinite(area.max.x) &&
                      std::isfinite(area.max.y);
  // Checks the whole area before the split, so a bad area adds no viewport at all.
  if (!finite || !area.is_valid() || area.width() < kMinViewportSide || area.height() < kMinViewportSide) {
    return std::unexpected(commands::bad("mview", "the viewport has no area"));
  }
  if (area.width() > kMaxViewportSide || area.height() > kMaxViewportSide) {
    return std::unexpected(commands::bad("mview", "the viewport is too large"));
  }
  std::vector<doc::Handle> out;
  for (const geom::Bounds2& tile : split(area, count, arrangement)) {
    // The number is worked out again for each tile, after the previous one was added; in a drawing
    // without viewports, three tiles get 2, 3 and 4.
    doc::Viewport vp = new_viewport(next, tile, next_viewport_id(next));
    auto h = next.add(space, common, doc::EntityKind(std::move(vp)));
    if (!h) return std::unexpected(EngineError::message(h.error().display()));
    out.push_back(*h);
  }
  return out;
}

RunResult mview(Session& session, const JsonValue& params, std::uint64_t count, std::string_view id) {
  const DocState* doc = session.state();
  // No open document counts as the Model tab as well.
  const bool model_tab = doc == nullptr || !doc->layout;
  // Naming a `layout` sends "vports" on to the sheet even while the Model tab is current.
  if (id == "vports" && model_tab && !(params.is_object() && params.find("layout") != nullptr)) {
    // The Model tab is tiled by the view commands.
    return view::vports::tile_model(session, params, count);
  }
  auto name = target_layout(session, id, params);
  if (!name) return std::unexpected(name.error());
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  geom::Bounds2 area;
  const std::optional<geom::Vec2> p1 = commands::point_param(params, "p1");
  const std::optional<geom::Vec2> p2 = commands::point_param(params, "p2");
  // One point alone is not enough; it is ignored and the printable area is used.
  if (p1 && p2) {
    area = box_of(*p1, *p2);
  } else {
    const std::optional<render::Sheet> sheet = render::paper::sheet(*d, *name);
    if (!sheet) return std::unexpected(commands::bad("mview", "no layout `" + *name + "`"));
    area = sheet->printable;
  }
  const std::string arrangement(commands::str_param(params, "arrangement").value_or(""));
  doc::Drawing next = *d;
  auto made = add_viewports(next, session.current_common(), doc::Space::paper(*name), area, count, arrangement);
  if (!made) return std::unexpected(made.error());
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"viewports", handles_json(*made)}});
}

RunResult run_mview(Session& session, const JsonValue& params) {
  // Comes before the count is read, so an invalid `count` does not matter to options such as "on"
  // or "lock".
  if (std::optional<RunResult> answered = mview_option(session, params)) return std::move(*answered);
  auto count = count_param(params);
  if (!count) return std::unexpected(count.error());
  return mview(session, params, *count, "mview");
}

// An empty result means the request is for plain rectangular viewports and `run_mview` should go
// on. An error counts as an answer and ends the call.
std::optional<RunResult> mview_option(Session& session, const JsonValue& params) {
  const std::optional<std::string_view> raw = commands::str_param(params, "option");
  if (!raw) return std::nullopt;
  const std::string option = ascii_lowercase(trim_white_space(*raw));
  // These choices need no handling of their own, since `mview` tells them apart by whether `p1`
  // and `p2` are present.
  if (option.empty() || option == "f" || option == "fit" || option == "corners") return std::nullopt;
  if (option == "on") return mview_on(session, params, true);
  if (option == "off") return mview_on(session, params, false);
  if (option == "l" || option == "lock") return mview_lock(session, params);
  if (option == "o" || option == "object") return mview_object(session, params);
  if (option == "p" || option == "polygonal") return mview_polygonal(session, params);
  if (option == "r" || option == "restore") {
    return std::unexpected(commands::bad("mview", "named viewport configurations are not available yet"));
  }
  return std::unexpected(commands::bad("mview", "option must be fit, polygonal, object, on, off, lock or restore"));
}

}  // namespace kavrel::commands::layout
