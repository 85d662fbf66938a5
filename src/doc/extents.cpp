// Entity and drawing extents.
//
// [SECTION] Helpers
// [SECTION] Primitive kinds and polylines
// [SECTION] Block references, dimensions, multileaders, tables, tolerances
// [SECTION] Dispatch and spaces
#include "doc/extents.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "base/utf8.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/gdt.hpp"
#include "doc/hatch.hpp"
#include "doc/prims.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"

namespace kavrel::doc::extents {

using geom::Bounds2;

// [SECTION] Helpers

namespace {

bool finite_box(const Bounds2& b) noexcept {
  return b.is_valid() && std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y);
}

// Adds b to acc when b is a valid box of finite coordinates.
void merge(Bounds2& acc, const Bounds2& b) noexcept {
  if (finite_box(b)) acc = Bounds2::union_(acc, b);
}

Bounds2 moved(const Bounds2& b, Vec2 o) noexcept { return {b.min + o, b.max + o}; }

Vec2 rotated(Vec2 p, double c, double s) noexcept { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

}  // namespace

const LayerLookup& BlockCache::layers(const Drawing& drawing) {
  if (shared_ != nullptr) return *shared_;
  if (!own_) own_.emplace(*drawing.layers);
  return *own_;
}

// [SECTION] Primitive kinds and polylines

namespace {

void add_prim(Bounds2& b, const Prim& prim) {
  std::visit(
      [&b](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Prim::Seg>) {
          if (const geom::Line* l = p.seg.line()) {
            Bounds2 lb;
            lb.extend(l->start);
            lb.extend(l->end);
            merge(b, lb);
          } else {
            merge(b, p.seg.arc()->arc.bounds());
          }
        } else if constexpr (std::is_same_v<P, Prim::Circle>) {
          Bounds2 cb;
          cb.extend(p.center - Vec2{p.radius, p.radius});
          cb.extend(p.center + Vec2{p.radius, p.radius});
          merge(b, cb);
        } else if constexpr (std::is_same_v<P, Prim::Ellipse>) {
          merge(b, p.ellipse.bounds());
        } else if constexpr (std::is_same_v<P, Prim::Spline>) {
          merge(b, Bounds2::from_points(p.spline.tessellate(0.001)));
        } else if constexpr (std::is_same_v<P, Prim::Point>) {
          Bounds2 pb;
          pb.extend(p.p);
          merge(b, pb);
        } else if constexpr (std::is_same_v<P, Prim::Infinite>) {
          // Rays and construction lines never enlarge extents.
        } else {
          merge(b, Bounds2::from_points(p.points));
        }
      },
      prim.v);
}

Bounds2 prims_box(const EntityKind& kind) {
  Bounds2 b;
  // The commonest kinds without building their primitive list; the same
  // boxes as the list gives.
  switch (kind.id()) {
    case KindId::Line: {
      const Line& l = *kind.get_if<Line>();
      b.extend(l.a.xy());
      b.extend(l.b.xy());
      return finite_box(b) ? b : Bounds2{};
    }
    case KindId::Point:
      b.extend(kind.get_if<Point>()->p.xy());
      return b;
    case KindId::Circle: {
      const Circle& c = *kind.get_if<Circle>();
      const double r = std::fabs(c.radius);
      b.extend(c.center.xy() - Vec2{r, r});
      b.extend(c.center.xy() + Vec2{r, r});
      return finite_box(b) ? b : Bounds2{};
    }
    default:
      break;
  }
  for (const Prim& p : prims(kind)) add_prim(b, p);
  return b;
}

Bounds2 lwpolyline_box(const LwPolyline& pl) {
  Bounds2 out;
  merge(out, geom::Polyline{pl.vertices, pl.closed}.bounds());
  const std::size_t n = pl.vertices.size();
  if (n == 0) return out;
  const std::size_t segments = pl.closed ? n : n - 1;
  const auto half = [](double w) { return std::isfinite(w) && w > 0 ? w / 2 : 0.0; };
  std::vector<Vec2> pts;
  for (std::size_t i = 0; i < segments; ++i) {
    const geom::PolyVertex& v0 = pl.vertices[i];
    const geom::PolyVertex& v1 = pl.vertices[(i + 1) % n];
    double h0 = 0;
    double h1 = 0;
    if (pl.const_width > 0) {
      h0 = h1 = std::isfinite(pl.const_width) ? pl.const_width / 2 : 0.0;
    } else {
      h0 = half(v0.start_width);
      h1 = half(v0.end_width);
    }
    if (h0 == 0 && h1 == 0) continue;
    if (const auto arc = geom::bulge_to_arc(v0.p, v1.p, v0.bulge)) {
      const Vec2 c = arc->arc.center;
      const double r = arc->arc.radius;
      const double outer = r + std::fmax(h0, h1);
      const double t = 1e-4 * outer;
      geom::Arc wide = arc->arc;
      wide.radius = outer;
      pts.clear();
      wide.tessellate(pts, t);
      const std::size_t count = pts.size();
      const double denom = count < 3 ? 1.0 : static_cast<double>(count - 1);
      Bounds2 ab;
      for (std::size_t k = 0; k < count; ++k) {
        // Tessellation runs counter-clockwise; a clockwise span starts at
        // the arc's end.
        const double along = static_cast<double>(k) / denom;
        const double s = arc->ccw ? along : 1.0 - along;
        const double h = h0 + s * (h1 - h0);
        const Vec2 d = pts[k] - c;
        const double len = d.length();
        const Vec2 u = len > 1e-9 ? d / len : Vec2{0, 0};
        ab.extend(c + u * (r + h));
        ab.extend(c + u * (r - h));
      }
      if (ab.is_valid()) merge(out, ab.grown(t));
      continue;
    }
    const Vec2 d = v1.p - v0.p;
    const double len = d.length();
    if (!(len > 1e-9)) continue;
    const Vec2 nrm{d.y / len, -d.x / len};
    Bounds2 sb;
    sb.extend(v0.p + nrm * h0);
    sb.extend(v0.p - nrm * h0);
    sb.extend(v1.p + nrm * h1);
    sb.extend(v1.p - nrm * h1);
    merge(out, sb);
  }
  return out;
}

}  // namespace

// [SECTION] Block references, dimensions, multileaders, tables, tolerances

namespace {

// Whether an entity of a block's content counts.
bool counts_in_block(const Entity& e, const LayerLookup& layers) {
  if (e.kind.id() == KindId::AttDef) return false;
  if (!e.common.visible) return false;
  if (e.common.layer == "0") return true;
  const Layer* l = layers.find(e.common.layer);
  return l == nullptr || (l->on && !l->frozen);
}

Bounds2 attrib_box(const Attrib& a) { return text_box(a.text, utf8_length(a.text.value)); }

Bounds2 insert_box(const Drawing& d, const Insert& ins, unsigned depth, BlockCache& cache) {
  if (depth >= kMaxDepth) return {};
  const Cow<Block>& block = d.block(ins.block);
  if (!block) return {};

  Bounds2 local;
  if (const auto it = cache.boxes.find(block->name); it != cache.boxes.end()) {
    local = it->second;
  } else {
    const LayerLookup& layers = cache.layers(d);
    for (const EntityRef& e : block->entities.iter()) {
      if (counts_in_block(*e, layers)) merge(local, bounds_in(d, *e, depth + 1, cache));
    }
    cache.boxes.insert_or_assign(block->name, local);
  }

  Bounds2 out;
  if (local.is_valid()) {
    const double c = std::cos(ins.rotation);
    const double s = std::sin(ins.rotation);
    const Vec2 base = block->base.xy();
    const Vec2 at = ins.insert.xy();
    const std::array<Vec2, 4> corners{local.min, Vec2{local.max.x, local.min.y}, local.max,
                                      Vec2{local.min.x, local.max.y}};
    Bounds2 placed;
    for (const Vec2& p : corners) {
      placed.extend(at + rotated(Vec2{ins.scale.x * (p.x - base.x), ins.scale.y * (p.y - base.y)}, c, s));
    }
    merge(out, placed);
    if (ins.cols >= 2 || ins.rows >= 2) {
      const Vec2 o = rotated(Vec2{static_cast<double>(ins.cols - 1) * ins.col_spacing,
                                  static_cast<double>(ins.rows - 1) * ins.row_spacing},
                             c, s);
      if (finite_box(placed) && o.is_finite()) merge(out, moved(placed, o));
    }
  }
  for (const Attrib& a : ins.attribs) {
    if (!a.invisible) merge(out, attrib_box(a));
  }
  return out;
}

Bounds2 dimension_box(const Drawing& d, const Dimension& dim, unsigned depth, BlockCache& cache) {
  Bounds2 pts;
  const auto add = [&pts](const Vec3& p) { pts.extend(p.xy()); };
  switch (dim.kind.v.index()) {
    case 0:  // linear
    case 1:  // aligned
    case 7:  // arc length
      add(dim.defpt), add(dim.p13), add(dim.p14);
      break;
    case 2:  // angular
      add(dim.defpt), add(dim.p13), add(dim.p14), add(dim.p15), add(dim.p16);
      break;
    case 3:  // angular, three points
      add(dim.defpt), add(dim.p13), add(dim.p14), add(dim.p15);
      break;
    case 4:  // diameter
    case 5:  // radius
      add(dim.defpt), add(dim.p15);
      break;
    case 6:  // ordinate
      add(dim.p13), add(dim.p14);
      break;
    default:
      break;
  }
  if (dim.user_text_pos) add(dim.text_mid);

  const double dimscale = d.header->f64("DIMSCALE", 1.0);
  const bool header_scale = std::isfinite(dimscale) && dimscale > 0;
  double m = 0;
  if (const DimStyle* style = d.dim_style(dim.style)) {
    const DimStyle eff = style->with_overrides(dim.overrides);
    const double s = std::isfinite(eff.scale) && eff.scale > 0 ? eff.scale : header_scale ? dimscale : 1.0;
    m = 2.5 * eff.text_height * s;
  } else if (const HVal* v = d.header->get("DIMSCALE"); v != nullptr && v->as_f64() && std::isfinite(*v->as_f64())) {
    m = 2.5 * 0.18 * std::fmax(*v->as_f64(), 1e-9);
  } else {
    m = 2.5 * 0.18;
  }
  // A margin that is not finite would make the box depend on it.
  if (!std::isfinite(m)) m = 0;

  Bounds2 out;
  if (pts.is_valid()) merge(out, pts.grown(m));
  if (dim.block && depth <= kMaxDepth - 1) {
    if (const Cow<Block>& block = d.block(*dim.block)) {
      const LayerLookup& layers = cache.layers(d);
      for (const EntityRef& e : block->entities.iter()) {
        if (counts_in_block(*e, layers)) merge(out, bounds_in(d, *e, depth + 1, cache));
      }
    }
  }
  return out;
}

Bounds2 mleader_box(const Drawing& d, const Entity& e, const MLeader& ml, unsigned depth, BlockCache& cache) {
  Bounds2 out;
  Bounds2 pts;
  for (const auto& leader : ml.leaders) {
    for (const Vec3& p : leader) pts.extend(p.xy());
  }
  pts.extend(ml.landing.xy());
  merge(out, pts);
  if (ml.text) {
    Bounds2 at;
    at.extend(ml.text->insert.xy());
    merge(out, at);
    if (!blank(ml.text->contents)) merge(out, mtext_box(*ml.text));
  }
  if (ml.block) {
    const Entity content{EntityKind(*ml.block), e.common, e.handle};
    merge(out, bounds_in(d, content, depth, cache));
  }
  return out;
}

Bounds2 table_box(const Table& t) {
  if (t.breaks && t.breaks->enabled) {
    bool limited = std::isfinite(t.breaks->height) && t.breaks->height > 0;
    for (double h : t.breaks->heights) limited = limited || (std::isfinite(h) && h > 0);
    if (limited) return bounds(t);
  }
  double w = 0;
  for (double c : t.col_widths) w += c;
  double h = 0;
  for (double r : t.row_heights) h += r;
  const double x0 = t.insert.x;
  const double y0 = t.insert.y;
  const Bounds2 b{{std::fmin(x0, x0 + w), std::fmin(y0 - h, y0)}, {std::fmax(x0, x0 + w), std::fmax(y0 - h, y0)}};
  return finite_box(b) ? b : Bounds2{};
}

Bounds2 tolerance_box(const Drawing& d, const Tolerance& tol) {
  const StyleView view{*d.dim_styles, *d.text_styles, &*d.header};
  const auto [height, gap] = text_size(tol, view);
  double angle = 0;
  if (tol.dir.is_finite() && tol.dir.xy().length() > 1e-12) {
    angle = std::atan2(tol.dir.y, tol.dir.x);
    if (angle < 0) angle += 2 * std::numbers::pi;
    if (angle >= 2 * std::numbers::pi) angle = 0;
  }
  const gdt::MeasureText measure_fn = [](double h, std::string_view text) { return measure(h, text); };
  return gdt::layout_frame(tol.text, measure_fn, tol.insert.x, tol.insert.y, angle, height, gap).bounds;
}

Bounds2 image_box(const Image& img) {
  Bounds2 b;
  const Vec2 at = img.insert.xy();
  const Vec2 u = img.u.xy() * img.size.x;
  const Vec2 v = img.v.xy() * img.size.y;
  b.extend(at);
  b.extend(at + u);
  b.extend(at + v);
  b.extend(at + u + v);
  return b;
}

}  // namespace

// [SECTION] Dispatch and spaces

Bounds2 bounds_in(const Drawing& d, const Entity& e, unsigned depth, BlockCache& cache) {
  Bounds2 out;
  switch (e.kind.id()) {
    case KindId::LwPolyline:
      return lwpolyline_box(*e.kind.get_if<LwPolyline>());
    case KindId::Text: {
      const Text& t = *e.kind.get_if<Text>();
      if (blank(t.value)) return {};
      merge(out, text_box(t, utf8_length(t.value)));
      return out;
    }
    case KindId::MText: {
      const MText& m = *e.kind.get_if<MText>();
      if (blank(m.contents)) return {};
      merge(out, mtext_box(m));
      return out;
    }
    case KindId::AttDef: {
      const Attrib& a = *e.kind.get_if<Attrib>();
      merge(out, text_box(a.text, utf8_length(a.tag)));
      return out;
    }
    case KindId::Insert:
      return insert_box(d, *e.kind.get_if<Insert>(), depth, cache);
    case KindId::Dimension:
      return dimension_box(d, *e.kind.get_if<Dimension>(), depth, cache);
    case KindId::MLeader:
      return mleader_box(d, e, *e.kind.get_if<MLeader>(), depth, cache);
    case KindId::Image:
      return image_box(*e.kind.get_if<Image>());
    case KindId::Table:
      return table_box(*e.kind.get_if<Table>());
    case KindId::Tolerance:
      merge(out, tolerance_box(d, *e.kind.get_if<Tolerance>()));
      return out;
    default:
      return prims_box(e.kind);
  }
}

Bounds2 entity_bounds(const Drawing& d, const Entity& e, unsigned depth, BlockCache& cache) {
  if (depth > 0) return bounds_in(d, e, depth, cache);
  const AnnoDraw how = d.anno_draw(e);
  switch (how.kind) {
    case AnnoDraw::Kind::Hidden:
      return {};
    case AnnoDraw::Kind::Scaled:
      return bounds_in(d, anno::anno_scaled(e, how.factor), 0, cache);
    case AnnoDraw::Kind::AsStored:
      return bounds_in(d, e, 0, cache);
  }
  std::unreachable();
}

Bounds2 entity_bounds(const Drawing& d, const Entity& e, unsigned depth) {
  BlockCache cache;
  return entity_bounds(d, e, depth, cache);
}

}  // namespace kavrel::doc::extents

namespace kavrel::doc {

geom::Bounds2 Drawing::extents(const Space& s) const {
  geom::Bounds2 out;
  const EntityStore* store = space(s);
  if (store == nullptr) return out;
  const LayerLookup layer_lookup(*layers);
  for (const EntityRef& e : store->iter()) {
    if (!is_visible(*e, layer_lookup)) continue;
    // A fresh block cache per entity: a block changed between two calls can
    // never leave a stale box behind, and results do not depend on order.
    extents::BlockCache cache(&layer_lookup);
    extents::merge(out, extents::entity_bounds(*this, *e, 0, cache));
  }
  return out;
}

}  // namespace kavrel::doc
