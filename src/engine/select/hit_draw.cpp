// The picture the display draws for one entity, turned into what a pick
// measures: its strokes become lines and its filled triangles areas. Built
// continuous (a pick in the gap of a dash still hits the object) and with
// fills and text on, as the screen shows them.
#include "engine/select/hit_draw.hpp"

#include <limits>

#include "doc/extents.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "render/space.hpp"

namespace kavrel::engine::select::detail {

namespace {

bool has_width(const doc::LwPolyline& pl) {
  if (pl.const_width != 0) return true;
  for (const geom::PolyVertex& v : pl.vertices) {
    if (v.start_width != 0 || v.end_width != 0) return true;
  }
  return false;
}

void take_list(const render::DisplayList& list, Budget& budget, HitShape& out) {
  for (const render::DPrim& p : list.prims) {
    const std::span<const geom::Vec2> v = list.vertices(p);
    switch (p.kind) {
      case render::PrimKind::Polyline:
      case render::PrimKind::Point:
        if (v.empty() || !budget.take(v.size())) return;
        out.lines.emplace_back(v.begin(), v.end());
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray: {
        if (v.size() < 2 || !budget.take(2)) return;
        const geom::Vec2 far = v[1] * 1e9;
        out.lines.push_back({p.kind == render::PrimKind::Ray ? v[0] : v[0] - far, v[0] + far});
        break;
      }
      case render::PrimKind::Triangles:
        for (std::size_t i = 0; i + 3 <= v.size(); i += 3) {
          if (!budget.take(3)) return;
          out.areas.push_back({v[i], v[i + 1], v[i + 2]});
        }
        break;
      case render::PrimKind::Mask:
        // The background colour: what it hides is not the object.
        break;
    }
  }
}

}  // namespace

bool drawn_for_hits(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::Leader:
    case doc::KindId::MLeader:
    case doc::KindId::MLine:
    case doc::KindId::Hatch:
    case doc::KindId::Point:
    case doc::KindId::Wipeout:
      return true;
    case doc::KindId::LwPolyline:
      return has_width(*e.kind.get_if<doc::LwPolyline>());
    case doc::KindId::Unknown:
      return !doc::kept_dimension_block(*e.kind.get_if<doc::Unknown>()).empty();
    case doc::KindId::Line:
    case doc::KindId::Circle:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Image:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
      return false;
  }
  return false;
}

void draw(const doc::Drawing& d, const doc::Entity& e, double tolerance, Budget& budget, HitShape& out) {
  render::BuildOptions opts;
  // A NaN or non-positive tolerance flattens at the display's own default.
  if (tolerance > 0 && std::isfinite(tolerance)) opts.tolerance = tolerance;
  opts.min_pattern = std::numeric_limits<double>::infinity();
  opts.vertex_budget = budget.points;
  opts.block_cache = false;
  opts.parallel_from = std::numeric_limits<std::uint64_t>::max();
  // Whatever the layer or flag says, the object itself was asked for.
  doc::Entity shown = e;
  shown.common.visible = true;
  take_list(render::build_entity(d, shown, opts), budget, out);
  // Attributes are hit anywhere on their text box, as texts are.
  if (const doc::Insert* ins = e.kind.get_if<doc::Insert>()) {
    for (const doc::Attrib& a : ins->attribs) {
      if (a.invisible) continue;
      const geom::Bounds2 b = doc::extents::text_box(a.text);
      if (!b.is_valid() || !budget.take(4)) continue;
      out.areas.push_back({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}});
    }
  }
}

}  // namespace kavrel::engine::select::detail
