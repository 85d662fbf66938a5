// Block references, dimension pictures and multileaders drawn for hit
// testing: their block contents placed by the reference's transform (every
// array cell, at most 16 block levels), and the multileader's lines. The
// display-list builder draws the same things for the screen; until hit tests
// can ask it, this walk stands in for it and reuses the same primitives.
#include "engine/select/hit_draw.hpp"

#include <algorithm>
#include <cmath>

#include "doc/dimension.hpp"
#include "doc/extents.hpp"
#include "doc/prims.hpp"
#include "doc/text.hpp"

namespace kavrel::engine::select::detail {

namespace {

// Block contents that are drawn: not attribute definitions, not hidden, and
// on a layer that is on and thawed (layer "0" always).
bool drawn_in_block(const doc::Drawing& d, const doc::Entity& e) {
  if (e.kind.id() == doc::KindId::AttDef || !e.common.visible) return false;
  if (e.common.layer == "0") return true;
  const doc::Layer* l = d.layer(e.common.layer);
  return l == nullptr || (l->on && !l->frozen);
}

void draw_block(const doc::Drawing& d, const doc::Insert& ins, double tolerance, unsigned depth, Budget& budget,
                HitPolylines& out) {
  if (depth >= doc::extents::kMaxDepth) return;
  const Cow<doc::Block>& block = d.block(ins.block);
  if (!block) return;
  const geom::Mat3 m = ins.transform(block->base.xy());
  // Flatten in block units so the placed outline keeps the tolerance.
  const double scale = std::max(std::fabs(ins.scale.x), std::fabs(ins.scale.y));
  const double t = scale > 0 && std::isfinite(scale) ? tolerance / scale : tolerance;
  HitPolylines local;
  for (const doc::EntityRef& e : block->entities.iter()) {
    if (budget.points == 0) break;
    if (drawn_in_block(d, *e)) outline(d, *e, t, depth + 1, budget, local);
  }
  const std::uint32_t cols = std::max<std::uint32_t>(ins.cols, 1);
  const std::uint32_t rows = std::max<std::uint32_t>(ins.rows, 1);
  const double c = std::cos(ins.rotation);
  const double s = std::sin(ins.rotation);
  std::size_t cells = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t k = 0; k < cols; ++k) {
      if (++cells > kMaxCells) return;
      const double ox = static_cast<double>(k) * ins.col_spacing;
      const double oy = static_cast<double>(r) * ins.row_spacing;
      const geom::Vec2 off{ox * c - oy * s, ox * s + oy * c};
      for (const Polyline& pl : local) {
        if (!budget.take(pl.size())) return;
        Polyline placed;
        placed.reserve(pl.size());
        for (const geom::Vec2& p : pl) placed.push_back(m.apply(p) + off);
        out.push_back(std::move(placed));
      }
    }
  }
}

// A dimension's picture block (also a kept dimension kind's), drawn where it
// stands: no transform.
void draw_picture(const doc::Drawing& d, const std::string& name, double tolerance, unsigned depth, Budget& budget,
                  HitPolylines& out) {
  if (depth >= doc::extents::kMaxDepth) return;
  const Cow<doc::Block>& block = d.block(name);
  if (!block) return;
  for (const doc::EntityRef& sub : block->entities.iter()) {
    if (budget.points == 0) return;
    if (drawn_in_block(d, *sub)) outline(d, *sub, tolerance, depth + 1, budget, out);
  }
}

}  // namespace

void draw_entity(const doc::Drawing& d, const doc::Entity& e, double tolerance, unsigned depth, Budget& budget,
                 HitPolylines& out) {
  switch (e.kind.id()) {
    case doc::KindId::Insert: {
      const doc::Insert& ins = *e.kind.get_if<doc::Insert>();
      draw_block(d, ins, tolerance, depth, budget, out);
      for (const doc::Attrib& a : ins.attribs) {
        if (a.invisible) continue;
        const geom::Bounds2 b = doc::extents::text_box(a.text);
        if (!b.is_valid() || !budget.take(5)) continue;
        out.push_back({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}, b.min});
      }
      return;
    }
    case doc::KindId::Dimension: {
      const doc::Dimension& dim = *e.kind.get_if<doc::Dimension>();
      if (dim.block) draw_picture(d, *dim.block, tolerance, depth, budget, out);
      return;
    }
    case doc::KindId::Unknown: {
      const std::string block = doc::kept_dimension_block(*e.kind.get_if<doc::Unknown>());
      if (!block.empty()) draw_picture(d, block, tolerance, depth, budget, out);
      return;
    }
    case doc::KindId::MLeader: {
      const doc::MLeader& ml = *e.kind.get_if<doc::MLeader>();
      for (const doc::Prim& p : doc::prims(e.kind)) {
        const auto* seg = std::get_if<doc::Prim::Seg>(&p.v);
        if (seg == nullptr) continue;
        Polyline pl;
        seg->seg.tessellate(pl, tolerance);
        if (!budget.take(pl.size())) return;
        out.push_back(std::move(pl));
      }
      if (ml.block) draw_block(d, *ml.block, tolerance, depth, budget, out);
      return;
    }
    case doc::KindId::Line:
    case doc::KindId::Point:
    case doc::KindId::Circle:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::LwPolyline:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::MLine:
    case doc::KindId::Leader:
    case doc::KindId::Hatch:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Face3d:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Image:
    case doc::KindId::Wipeout:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
      return;
  }
}

}  // namespace kavrel::engine::select::detail
