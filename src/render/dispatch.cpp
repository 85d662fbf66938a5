// Effective entity properties and the drawing of one entity by kind.
//
// [SECTION] Properties
// [SECTION] Curves and primitives
// [SECTION] Kinds drawn here
// [SECTION] Dispatch
#include "render/dispatch.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/leader_path.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mleader_style.hpp"
#include "doc/mline.hpp"
#include "doc/mline_ops.hpp"
#include "doc/prims.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "geom/spline.hpp"
#include "geom/tol.hpp"
#include "render/blocks.hpp"
#include "render/dim_arrow.hpp"
#include "render/dim.hpp"
#include "render/fill.hpp"
#include "render/figures.hpp"
#include "render/hatch.hpp"
#include "render/linetype.hpp"
#include "render/lookups.hpp"
#include "doc/ocs.hpp"
#include "render/plotstyle.hpp"
#include "render/point.hpp"
#include "render/table.hpp"
#include "render/space.hpp"
#include "render/text.hpp"

namespace kavrel::render {

// [SECTION] Properties

Ink ink(const Color& own, const Color& layer, const Color& block) {
  Ink k;
  k.rgb = own.resolve(layer, block);
  const Color& decides = own.kind() == Color::Kind::ByLayer ? layer
                         : own.kind() == Color::Kind::ByBlock ? block
                                                               : own;
  switch (decides.kind()) {
    case Color::Kind::Index:
      k.aci = decides.index();
      k.contrast = decides.index() == 7;
      break;
    case Color::Kind::True:
      k.aci = 0;
      k.contrast = false;
      break;
    case Color::Kind::ByLayer:
    case Color::Kind::ByBlock:
      k.aci = 7;
      k.contrast = true;
      break;
  }
  return k;
}

std::optional<Color> layer_color(const Builder& b, const Ctx& ctx, std::string_view layer) {
  return layer_color(ctx, layer, b.lookups().layer(layer));
}

std::optional<Color> layer_color(const Ctx& ctx, std::string_view layer, const doc::Layer* found) {
  for (const auto& [name, c] : ctx.vp_colors) {
    if (ascii_iequals(name, layer)) return c;
  }
  if (found) return found->color;
  return std::nullopt;
}

std::string_view effective_layer(const Ctx& ctx, const doc::Common& common) noexcept {
  if (common.layer == "0" && ctx.block_layer) return *ctx.block_layer;
  return common.layer;
}

ResolvedProps resolve_common(const Builder& b, const Ctx& ctx, const doc::Common& common, bool plot) {
  ResolvedProps r;
  const Lookups& lk = b.lookups();
  const std::string_view layer_name = effective_layer(ctx, common);
  const doc::Layer* layer = lk.layer(layer_name);
  r.visible = common.visible;
  if (layer && (!layer->on || layer->frozen || (plot && !layer->plot))) r.visible = false;
  for (const std::string& f : ctx.vp_frozen) {
    if (ascii_iequals(f, layer_name)) r.visible = false;
  }
  if (!r.visible) return r;

  Color lc = layer ? layer->color : Color::from_index(7);
  for (const auto& [name, c] : ctx.vp_colors) {
    if (ascii_iequals(name, layer_name)) {
      lc = c;
      break;
    }
  }
  r.ink = ink(common.color, lc, ctx.block_color);

  Lineweight lw = common.lineweight;
  if (lw.kind() == Lineweight::Kind::ByLayer) {
    lw = layer ? layer->lineweight : Lineweight::default_weight();
  } else if (lw.kind() == Lineweight::Kind::ByBlock) {
    lw = ctx.block_lineweight;
  }
  r.width = lw.kind() == Lineweight::Kind::Mm100 ? static_cast<float>(lw.width() / 100.0)
                                                 : static_cast<float>(lk.lwdefault_mm);

  std::string_view lt = common.linetype;
  if (ascii_iequals(lt, "bylayer")) {
    lt = layer ? std::string_view(layer->linetype) : std::string_view("Continuous");
  } else if (ascii_iequals(lt, "byblock")) {
    lt = ctx.block_linetype;
  }
  const doc::Linetype* found = lk.linetype(lt);
  r.linetype = found && !found->elements.empty() ? found : nullptr;
  r.ltscale = ctx.lt_scale * common.ltscale * lk.ltscale;
  return r;
}

double leader_scale(const doc::Drawing& drawing, const doc::DimStyle* style) {
  static const doc::DimStyle kDefault{};
  const doc::DimStyle& s = style ? *style : kDefault;
  if (std::isfinite(s.scale) && s.scale > 0) return s.scale;
  if (auto d = header_number(drawing, "DIMSCALE"); d && *d > 0) return *d;
  return 1.0;
}

namespace {

constexpr std::size_t kMostCircleParts = 4096;
// Points kept by a build's unit circles (16 bytes each).
constexpr std::size_t kKeptCirclePoints = std::size_t{1} << 17;

Vec2 unit_circle_point(std::size_t i, std::size_t n) {
  const double a = geom::kTau * static_cast<double>(i) / static_cast<double>(n);
  return {std::cos(a), std::sin(a)};
}

}  // namespace

const std::vector<Vec2>* UnitCircles::of(std::size_t n) {
  if (n == 0 || n > kMostCircleParts) return nullptr;
  if (const auto it = by_parts_.find(n); it != by_parts_.end()) return &it->second;
  if (kept_ + n + 1 > kKeptCirclePoints) return nullptr;
  std::vector<Vec2>& unit = by_parts_[n];
  unit.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) unit.push_back(unit_circle_point(i, n));
  kept_ += n + 1;
  return &unit;
}

void circle_points(Vec2 c, double r, double tolerance, std::vector<Vec2>& pts, UnitCircles* units) {
  const double rho = std::fabs(r);
  std::size_t n = 1;
  if (rho > 1e-9 && std::isfinite(r)) {
    const double t = std::min(std::max(tolerance, 1e-6 * rho), rho);
    const double alpha = std::acos(std::clamp(1 - t / rho, -1.0, 1.0));
    if (2 * alpha <= 1e-6) {
      n = kMostCircleParts;
    } else {
      n = std::clamp<std::size_t>(saturating_cast<std::size_t>(std::ceil(geom::kTau / (2 * alpha))), 1,
                                  kMostCircleParts);
    }
  }
  pts.reserve(pts.size() + n + 1);
  if (const std::vector<Vec2>* unit = units != nullptr ? units->of(n) : nullptr) {
    for (const Vec2 u : *unit) pts.push_back(c + u * r);
    return;
  }
  for (std::size_t i = 0; i <= n; ++i) pts.push_back(c + unit_circle_point(i, n) * r);
}

namespace {

// What one entity is drawn with, worked out once before the kind's drawing.
struct Parts {
  Builder& b;
  const Ctx& ctx;
  const doc::Entity& e;
  ResolvedProps props;
  float width = 0;
  double tol = 0;
  double min = 0;  // shortest pattern drawn dashed, entity units
};

// [SECTION] Curves and primitives

bool has_texts(const doc::Linetype& lt) {
  return std::any_of(lt.elements.begin(), lt.elements.end(), [](const doc::DashElement& e) { return e.text.has_value(); });
}

// One flattened curve with the entity's linetype: dash pieces as polylines,
// dots as points, then the pattern's texts.
void curve(Parts& p, std::span<const Vec2> pts) {
  if (!p.props.linetype) {
    p.b.polyline(p.ctx, p.props.ink, pts, p.width);
    return;
  }
  const doc::Linetype& lt = *p.props.linetype;
  p.b.dashed(p.ctx, p.props.ink, pts, lt, p.props.ltscale, p.min, p.width);
  if (!p.b.options.text || !has_texts(lt)) return;
  for (const fonts::Shaped& t : linetype_text::texts(*p.ctx.drawing, pts, lt, p.props.ltscale, p.min)) {
    p.b.shaped(p.ctx, p.props.ink, t, p.width);
  }
}

void segment(Parts& p, const geom::Segment& s, std::vector<Vec2>& scratch) {
  scratch.clear();
  s.tessellate(scratch, p.tol);
  curve(p, scratch);
}

void prim(Parts& p, const doc::Prim& pr, std::vector<Vec2>& scratch) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          segment(p, v.seg, scratch);
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          scratch.clear();
          circle_points(v.center, v.radius, p.tol, scratch, &p.b.circles);
          curve(p, scratch);
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          scratch.clear();
          v.ellipse.tessellate(scratch, p.tol);
          curve(p, scratch);
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          const auto pts = v.spline.tessellate(p.tol);
          curve(p, pts);
        } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
          p.b.point(p.ctx, p.props.ink, v.p);
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          p.b.infinite(p.ctx, p.props.ink, v.base, v.dir, v.ray);
        } else {
          const auto tri = fill::triangulate_evenodd(std::span(&v.points, 1));
          p.b.tris(p.ctx, p.props.ink, tri);
        }
      },
      pr.v);
}

void generic(Parts& p) {
  std::vector<Vec2> scratch;
  for (const doc::Prim& pr : doc::prims(p.e.kind)) prim(p, pr, scratch);
}

// [SECTION] Kinds drawn here

bool filling(const Parts& p) { return p.b.options.fill && p.b.lookups().fillmode; }

// Whether a span of the polyline has a width: an open polyline's last
// vertex starts none, so its widths draw nothing.
bool is_wide(const doc::LwPolyline& pl) {
  const std::size_t n = pl.vertices.size();
  const std::size_t spans = pl.closed ? n : (n == 0 ? 0 : n - 1);
  for (std::size_t i = 0; i < spans; ++i) {
    if (fill::span_is_wide(pl, i)) return true;
  }
  return false;
}

// Whether a and b lie more than kLenTol apart, as a.dist(b) > kLenTol says:
// told from the larger difference when that alone settles it (the distance
// is never below it), else from the distance itself.
bool apart(Vec2 a, Vec2 b) noexcept {
  const double dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
  if (dx > geom::kLenTol || dy > geom::kLenTol) return true;
  return a.dist(b) > geom::kLenTol;
}

// What geom::Polyline::tessellate gives a polyline whose bulges are all
// zero, made in `out` without the segments in between: each span that is
// longer than kLenTol and has finite ends adds its ends, a start that meets
// the point before it only once. False (and `out` untouched) when a bulge
// is not zero.
bool straight_flattening(const doc::LwPolyline& pl, std::vector<Vec2>& out) {
  const std::vector<geom::PolyVertex>& v = pl.vertices;
  for (const geom::PolyVertex& q : v) {
    if (q.bulge != 0) return false;
  }
  out.clear();
  const std::size_t n = v.size();
  if (n == 0) return true;
  const std::size_t spans = pl.closed ? n : n - 1;
  for (std::size_t i = 0; i < spans; ++i) {
    const Vec2 p0 = v[i].p, p1 = v[i + 1 < n ? i + 1 : 0].p;
    if (!apart(p0, p1) || !p0.is_finite() || !p1.is_finite()) continue;
    if (out.empty() || apart(p0, out.back())) out.push_back(p0);
    out.push_back(p1);
  }
  if (out.empty()) out.push_back(v.front().p);
  return true;
}

// A long straight continuous polyline at the top level of a build for a
// view, drawn as its runs of spans that touch the view's box; false (and
// nothing drawn) when it is drawn whole. A dashed one keeps its pattern's
// phase only drawn whole.
bool cut_to_region(Parts& p, std::span<const Vec2> pts) {
  const std::optional<geom::Bounds2>& box = p.b.options.cut_region;
  if (!box || pts.size() < kCutPolylineFrom || p.props.linetype || p.ctx.depth != 0 || p.ctx.transform != geom::Mat3::identity()) {
    return false;
  }
  const auto touches = [&](Vec2 a, Vec2 b) {
    return std::max(a.x, b.x) >= box->min.x && std::min(a.x, b.x) <= box->max.x && std::max(a.y, b.y) >= box->min.y &&
           std::min(a.y, b.y) <= box->max.y;
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 1 < pts.size();) {
    if (!touches(pts[i], pts[i + 1])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end + 1 < pts.size() && touches(pts[end], pts[end + 1])) ++end;
    curve(p, pts.subspan(i, end - i + 1));
    kept += end - i + 1;
    i = end;
  }
  if (kept < pts.size()) p.b.list.cut_polylines = saturating_add(p.b.list.cut_polylines, std::uint64_t{1});
  return true;
}

void lw_polyline(Parts& p, const doc::LwPolyline& pl, std::vector<Vec2>& scratch) {
  const bool wide = is_wide(pl);
  if (!wide && (pl.plinegen || !p.props.linetype) && straight_flattening(pl, scratch)) {
    if (!cut_to_region(p, scratch)) curve(p, scratch);
    return;
  }
  const geom::Polyline gp{pl.vertices, pl.closed};
  if (wide) {
    if (filling(p)) {
      // The spans without width are lines of the entity's lineweight.
      if (!p.props.linetype) {
        const fill::WideBand band = fill::wide_polyline(pl, p.tol);
        p.b.tris(p.ctx, p.props.ink, band.tris);
        for (const auto& line : band.lines) p.b.polyline(p.ctx, p.props.ink, line, p.width);
        return;
      }
      const auto [tri, strokes] = wide::dashed(pl, *p.props.linetype, p.tol, p.props.ltscale, p.min);
      p.b.tris(p.ctx, p.props.ink, tri);
      for (const auto& d : strokes) {
        if (d.size() == 1) {
          p.b.point(p.ctx, p.props.ink, d[0]);
        } else {
          p.b.polyline(p.ctx, p.props.ink, d, p.width);
        }
      }
      return;
    }
    curve(p, gp.tessellate(p.tol));
    return;
  }
  if (!pl.plinegen && p.props.linetype) {
    // The pattern restarts at every vertex.
    std::vector<Vec2> scratch;
    for (const geom::Segment& s : gp.segments()) segment(p, s, scratch);
    return;
  }
  curve(p, gp.tessellate(p.tol));
}

void solid(Parts& p, const std::array<geom::Vec3, 4>& c) {
  const Vec2 c0 = c[0].xy(), c1 = c[1].xy(), c2 = c[2].xy(), c3 = c[3].xy();
  if (filling(p)) {
    const Vec2 tri[] = {c0, c1, c3, c0, c3, c2};
    p.b.tris(p.ctx, p.props.ink, tri);
    return;
  }
  const Vec2 outline[] = {c0, c1, c3, c2, c0};
  p.b.polyline(p.ctx, p.props.ink, outline, p.width);
}

void image(Parts& p, const doc::Image& im) {
  const Vec2 p0 = im.insert.xy();
  const Vec2 u = im.u.xy() * im.size.x;
  const Vec2 v = im.v.xy() * im.size.y;
  const Vec2 frame[] = {p0, p0 + u, p0 + u + v, p0 + v, p0};
  p.b.polyline(p.ctx, p.props.ink, frame, p.width);
  const Vec2 d1[] = {p0, p0 + u + v};
  const Vec2 d2[] = {p0 + u, p0 + v};
  p.b.polyline(p.ctx, p.props.ink, d1, p.width);
  p.b.polyline(p.ctx, p.props.ink, d2, p.width);
}

void wipeout(Parts& p, const doc::Wipeout& w) {
  if (p.b.options.fill) {
    const auto tri = fill::triangulate_evenodd(std::span(&w.boundary, 1));
    const std::size_t before = p.b.list.prims.size();
    p.b.tris(p.ctx, p.props.ink, tri);
    if (p.b.list.prims.size() > before) p.b.list.prims.back().kind = PrimKind::Mask;
  }
  const std::int64_t frame = p.b.lookups().wipeoutframe;
  if (frame == 0 || (frame == 2 && p.b.plot) || w.boundary.empty()) return;
  std::vector<Vec2> closed = w.boundary;
  closed.push_back(w.boundary.front());
  p.b.polyline(p.ctx, p.props.ink, closed, p.width);
}

// An arrowhead at a leader's first point, pointing back along its path.
void leader_arrow(Parts& p, Arrowhead kind, std::span<const Vec2> path, double size) {
  if (path.size() < 2 || !(size > 0) || !std::isfinite(size)) return;
  const Vec2 tip = path[0];
  // The direction from the first point that lies beyond the arrow's reach.
  Vec2 toward = path[1];
  for (const Vec2 q : path) {
    toward = q;
    if (q.dist(tip) >= size) break;
  }
  if (!(toward.dist(tip) > 1e-12)) return;
  const dim::ArrowGeom g = dim::arrowhead(kind, tip, (tip - toward).unit(), size);
  for (const auto& stroke : g.strokes) p.b.polyline(p.ctx, p.props.ink, stroke, p.width);
  if (!g.fill.empty()) p.b.tris(p.ctx, p.props.ink, g.fill);
}

void leader(Parts& p, const doc::Leader& l) {
  std::vector<Vec2> pts;
  pts.reserve(l.vertices.size());
  for (const geom::Vec3& v : l.vertices) pts.push_back(v.xy());
  if (l.spline && pts.size() >= 3) {
    const geom::Spline s = geom::Spline::fit_with(pts, /*closed=*/false, geom::FitOptions{});
    pts = s.tessellate(p.tol);
  }
  curve(p, pts);
  if (!l.arrow) return;
  const doc::DimStyle* style = p.ctx.drawing->dim_style(l.style);
  static const doc::DimStyle kDefault{};
  const doc::DimStyle& st = style ? *style : kDefault;
  const std::string& block = st.leader_arrow_block.empty() ? st.arrow_block : st.leader_arrow_block;
  leader_arrow(p, Arrowhead::parse(block), pts, st.arrow_size * leader_scale(*p.ctx.drawing, style));
}

// The frame of a multileader's text: the box of the text's strokes and
// outlines, turned with it, one landing gap away from them on every side:
// the multileader's own when its file gives one (the file's frame is drawn
// there), else its style's.
void text_frame(Parts& p, const doc::MLeader& m) {
  doc::MText flat = *m.text;
  flat.insert = {};
  flat.rotation = 0;
  geom::Bounds2 box;
  for (const auto& line : layout_mtext_entity(*p.ctx.drawing, flat).outlines()) {
    for (const Vec2 v : line) box.extend(v);
  }
  if (!box.is_valid()) return;
  static const doc::MLeaderStyle kStandard{};
  const doc::MLeaderStyle* found = p.ctx.drawing->mleader_style(m.style);
  const doc::MLeaderStyle& style = found ? *found : kStandard;
  const double given = m.landing_gap.value_or(style.landing_gap);
  const double gap = std::isfinite(given) ? std::fabs(given) : 0.0;
  const double r = std::isfinite(m.text->rotation) ? m.text->rotation : 0.0;
  const Vec2 x{std::cos(r), std::sin(r)}, at = m.text->insert.xy();
  const auto corner = [&](double u, double v) { return at + x * u + x.perp() * v; };
  const double x0 = box.min.x - gap, x1 = box.max.x + gap, y0 = box.min.y - gap, y1 = box.max.y + gap;
  const Vec2 frame[] = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1), corner(x0, y0)};
  p.b.polyline(p.ctx, p.props.ink, frame, p.width);
}

void mleader(Parts& p, const doc::MLeader& m) {
  std::size_t paths = 0;
  for (const auto& pts : doc::leader_paths(m)) {
    p.b.polyline(p.ctx, p.props.ink, pts, p.width);
    if (pts.size() < 2) continue;
    ++paths;
    const Vec2 p0 = pts[0];
    const Vec2 d = p0.dist(pts[1]) <= 1e-9 ? Vec2{} : (p0 - pts[1]).unit();
    const double a = m.arrow_size;
    const Vec2 base = p0 - d * a;
    const Vec2 e = d.perp() * (a / 6);
    const Vec2 tri[] = {p0, base + e, base - e};
    p.b.tris(p.ctx, p.props.ink, tri);
  }
  const Vec2 landing = m.landing.xy();
  if (m.text) {
    const double sign = landing.x <= m.text->insert.x ? 1.0 : -1.0;
    const Vec2 line[] = {landing, landing + Vec2{sign * m.dogleg, 0}};
    p.b.polyline(p.ctx, p.props.ink, line, p.width);
    mtext(p.b, p.ctx, *m.text, p.props.ink, p.width);
    if (m.text_frame) text_frame(p, m);
  } else if (m.block) {
    if (m.dogleg > 0 && paths > 0) {
      const double sign = landing.x <= m.block->insert.x ? 1.0 : -1.0;
      const Vec2 line[] = {landing, landing + Vec2{sign * m.dogleg, 0}};
      p.b.polyline(p.ctx, p.props.ink, line, p.width);
    }
    insert(p.b, p.ctx, p.e, *m.block, p.props.ink);
  }
}

// The edges of a 3D face whose invisible-edge bit is clear; edge i runs from
// corner i to the next.
void face3d(Parts& p, const doc::Face3d& f) {
  for (std::size_t i = 0; i < 4; ++i) {
    if ((f.hidden_edges >> i) & 1u) continue;
    const Vec2 a = f.corners[i].xy(), b = f.corners[(i + 1) % 4].xy();
    if (a == b) continue;
    const Vec2 edge[] = {a, b};
    curve(p, edge);
  }
}

// A dimension's picture block, drawn where it stands (no transform).
void picture(Parts& p, const doc::Block& block) {
  if (p.ctx.depth > kMaxDepth) return;
  Ctx sub = sub_ctx(p.b, p.ctx, p.e.common, Mat3::identity());
  sub.dim_picture = true;
  for (const doc::EntityRef& member : block.entities.iter()) {
    p.b.list.expanded = saturating_add<std::uint64_t>(p.b.list.expanded, 1);
    if (p.b.list.expanded > kExpandLimit) {
      p.b.list.truncated = true;
      return;
    }
    entity(p.b, sub, *member);
  }
}

// The points a picture marks the definition points with, drawn as that
// picture's points are: on the layer Defpoints (shown, never plotted) where
// the drawing has it, in the colour of the dimension (ByBlock).
void defpoint_marks(Parts& p, const doc::Dimension& d) {
  if (p.ctx.depth > kMaxDepth) return;
  const doc::Layer* layer = p.ctx.drawing->layer("Defpoints");
  doc::Entity mark;
  mark.common.layer = layer ? layer->name : p.e.common.layer;
  mark.common.color = doc::Color::by_block();
  Ctx sub = sub_ctx(p.b, p.ctx, p.e.common, Mat3::identity());
  sub.dim_picture = true;
  for (const Vec2 at : dim::defpoints(d)) {
    mark.kind = doc::Point{{at.x, at.y, 0}};
    entity(p.b, sub, mark);
  }
}

void dimension(Parts& p, const doc::Dimension& d) {
  // Without its picture block a dimension is drawn from its own geometry,
  // marked as its saved picture will be.
  const doc::Block* block = p.ctx.drawing->dimension_picture(d);
  if (!block) {
    render::dimension(p.b, p.ctx, p.e.common, d, p.props.linetype, p.props.ltscale, p.width);
    defpoint_marks(p, d);
    return;
  }
  picture(p, *block);
}

// A record the program does not model draws nothing of its own, except the
// kept dimension kinds, which draw their picture block.
void unknown(Parts& p, const doc::Unknown& u) {
  const std::string name = doc::kept_dimension_block(u);
  if (name.empty()) {
    generic(p);
    return;
  }
  if (const auto& block = p.ctx.drawing->block(name)) picture(p, *block);
}

void point_figure(Parts& p, const doc::Point& pt) {
  if (p.ctx.dim_picture) {
    p.b.point(p.ctx, p.props.ink, pt.p.xy());
    return;
  }
  const Lookups& lk = p.b.lookups();
  double size = lk.pdsize;
  if (!(std::isfinite(size) && size > 0)) {
    const double share = size < 0 ? std::fabs(size) / 100 : 0.05;
    size = share * p.b.options.point_height / p.ctx.scale();
  }
  const Vec2 at = pt.p.xy();
  const point::Figure f = point::figure(lk.pdmode, size, at.x, at.y, pt.angle, p.tol);
  if (f.dot) p.b.point(p.ctx, p.props.ink, at);
  for (const auto& pl : f.polylines) p.b.polyline(p.ctx, p.props.ink, pl, p.width);
}

// [SECTION] Dispatch

void draw_kind(Parts& p) {
  const doc::EntityKind& k = p.e.kind;
  // Flattening buffer of this entity; kept by the builder between entities
  // (a nested reference drawn meanwhile takes a buffer of its own).
  struct Scratch {
    Builder& b;
    std::vector<Vec2> v;
    explicit Scratch(Builder& owner) : b(owner), v(std::move(owner.scratch)) { v.clear(); }
    ~Scratch() { b.scratch = std::move(v); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
  } guard(p.b);
  std::vector<Vec2>& scratch = guard.v;
  switch (k.id()) {
    case doc::KindId::Line: {
      const auto& l = *k.get_if<doc::Line>();
      const Vec2 pts[] = {l.a.xy(), l.b.xy()};
      curve(p, pts);
      return;
    }
    case doc::KindId::Circle: {
      const auto& c = *k.get_if<doc::Circle>();
      scratch.clear();
      circle_points(c.center.xy(), c.radius, p.tol, scratch, &p.b.circles);
      curve(p, scratch);
      return;
    }
    case doc::KindId::Arc: {
      const auto& a = *k.get_if<doc::Arc>();
      const geom::Arc ga{a.center.xy(), a.radius, geom::norm_angle(a.start), geom::norm_angle(a.end)};
      ga.tessellate(scratch, p.tol);
      curve(p, scratch);
      return;
    }
    case doc::KindId::Point:
      point_figure(p, *k.get_if<doc::Point>());
      return;
    case doc::KindId::LwPolyline:
      lw_polyline(p, *k.get_if<doc::LwPolyline>(), scratch);
      return;
    case doc::KindId::Text: {
      if (!p.b.options.text) return;
      const auto& t = *k.get_if<doc::Text>();
      draw_text(p.b, p.ctx, p.props.ink, t, t.value, p.width);
      return;
    }
    case doc::KindId::MText: {
      if (!p.b.options.text) return;
      const auto& m = *k.get_if<doc::MText>();
      const auto written = doc::ocs::as_written(m, p.e.common.extrusion());
      mtext(p.b, p.ctx, written ? *written : m, p.props.ink, p.width);
      return;
    }
    case doc::KindId::AttDef: {
      const auto& a = *k.get_if<doc::Attrib>();
      draw_text(p.b, p.ctx, p.props.ink, a.text, a.tag, p.width);
      return;
    }
    case doc::KindId::Insert:
      insert(p.b, p.ctx, p.e, *k.get_if<doc::Insert>(), p.props.ink);
      return;
    case doc::KindId::Dimension:
      dimension(p, *k.get_if<doc::Dimension>());
      return;
    case doc::KindId::MLine:
      mline::draw(p.b, p.ctx, p.e, *k.get_if<doc::MLine>(), p.props.ink, p.width, p.tol);
      return;
    case doc::KindId::Leader:
      leader(p, *k.get_if<doc::Leader>());
      return;
    case doc::KindId::MLeader:
      mleader(p, *k.get_if<doc::MLeader>());
      return;
    case doc::KindId::Hatch:
      hatch::draw(p.width, p.tol, p.b, p.ctx, p.e, *k.get_if<doc::Hatch>(), p.props.ink);
      return;
    case doc::KindId::Solid:
      solid(p, k.get_if<doc::Solid>()->corners);
      return;
    case doc::KindId::Trace:
      solid(p, k.get_if<doc::Trace>()->corners);
      return;
    case doc::KindId::Image:
      image(p, *k.get_if<doc::Image>());
      return;
    case doc::KindId::Wipeout:
      wipeout(p, *k.get_if<doc::Wipeout>());
      return;
    case doc::KindId::Table:
      table::draw(p.b, p.ctx, *k.get_if<doc::Table>(), p.props.ink, p.width);
      return;
    case doc::KindId::Tolerance:
      tolerance::draw(p.b, p.ctx, p.e, *k.get_if<doc::Tolerance>(), p.width, p.tol);
      return;
    case doc::KindId::Face3d:
      face3d(p, *k.get_if<doc::Face3d>());
      return;
    case doc::KindId::Ellipse:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
      generic(p);
      return;
    case doc::KindId::Unknown:
      unknown(p, *k.get_if<doc::Unknown>());
      return;
  }
}

// The scaled copy an annotative entity is drawn as in a viewport, or none
// when it has no scale matching the viewport's and ANNOALLVISIBLE is off.
std::optional<double> viewport_anno_factor(const Builder& b, const Ctx& ctx, const doc::Entity& e) {
  const double s = 1.0 / ctx.scale();
  for (const doc::AnnoScale& sc : e.common.anno_scales()) {
    const double f = sc.factor();
    if (std::fabs(f - s) <= std::max({f, s, 1e-12}) * 1e-9) return f;
  }
  if (b.lookups().drawing->header->i64("ANNOALLVISIBLE", 1) == 0) return std::nullopt;
  return e.common.anno_scales().front().factor();
}

// Inherited values are the top-level defaults and no viewport overrides
// apply: the properties depend on the entity's own values alone.
bool top_level(const Ctx& ctx) noexcept { return ctx.depth == 0 && ctx.vp_frozen.empty() && ctx.vp_colors.empty(); }

ResolvedProps memo_resolve(Builder& b, const Ctx& ctx, const doc::Common& c) {
  // The slot of the layer's held text: one spelling, one address.
  // Held texts lie a few dozen bytes apart: the address is mixed by a
  // multiplication and its top bits pick the slot, so a handful of layers
  // made one after another take slots of their own (shifts of the address
  // alone gave eight of them four slots, each shared by two in turn).
  const auto held = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&c.layer.str()));
  constexpr int kSlotBits = std::countr_zero(Lookups::kPropsSlots);
  Lookups::PropsMemo& m = b.lookups_mut().props_memo[(held * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
  if (m.valid && m.visible == c.visible && m.color == c.color && m.lineweight == c.lineweight &&
      m.ltscale == c.ltscale && m.ctx_lt_scale == ctx.lt_scale && m.layer == c.layer && m.linetype == c.linetype) {
    return m.result;
  }
  m.result = resolve_common(b, ctx, c, b.plot);
  m.valid = true;
  m.visible = c.visible;
  m.color = c.color;
  m.lineweight = c.lineweight;
  m.ltscale = c.ltscale;
  m.ctx_lt_scale = ctx.lt_scale;
  m.layer = c.layer;
  m.linetype = c.linetype;
  return m.result;
}

// Draws the entity's parts with its resolved properties in `ctx`.
[[gnu::noinline]] void draw_parts(Builder& b, const Ctx& ctx, const doc::Entity& e, const ResolvedProps& props) {
  Parts p{b, ctx, e, props};
  plotstyle::override_linetype(b, p.props);
  const double k = p.ctx.scale();
  p.tol = b.options.tolerance / k;
  p.min = b.options.min_pattern / k;
  p.width = b.options.lineweights ? p.props.width : 0.0f;
  draw_kind(p);
}

}  // namespace

ResolvedProps resolve_entity(Builder& b, const Ctx& ctx, const doc::Common& common) {
  return top_level(ctx) ? memo_resolve(b, ctx, common) : resolve_common(b, ctx, common, b.plot);
}

void entity_parts(Builder& b, const Ctx& ctx, const doc::Entity& e) {
  if (ctx.depth == 0 && !e.common.anno_scales().empty() && doc::anno::is_annotative_kind(e.kind.id())) {
    std::optional<double> factor;
    if (ctx.owner != 0) {
      const doc::AnnoDraw ad = ctx.drawing->anno_draw(e);
      switch (ad.kind) {
        case doc::AnnoDraw::Kind::Hidden:
          return;
        case doc::AnnoDraw::Kind::AsStored:
          break;
        case doc::AnnoDraw::Kind::Scaled:
          factor = ad.factor;
          break;
      }
    } else {
      factor = viewport_anno_factor(b, ctx, e);
      if (!factor) return;
    }
    if (factor) {
      doc::Entity scaled = doc::anno::anno_scaled(e, *factor);
      scaled.common.anno_scales_mut().clear();
      entity_parts(b, ctx, scaled);
      return;
    }
  }
  // The entity's named plot style holds for its parts; a nested entity drawn
  // meanwhile sets its own and the parent's comes back after it.
  struct NamedStyle {
    Builder& b;
    std::optional<std::size_t> saved;
    ~NamedStyle() { b.named_style = saved; }
  } restore{b, b.named_style};
  if (b.styler) b.named_style = b.styler->named_index(b, ctx, e.common);
  const ResolvedProps props = resolve_entity(b, ctx, e.common);
  if (!props.visible) return;
  // An object in a leaning plane is drawn flat from its stored values, then
  // seen from above. Only such an object gets a context of its own: an
  // empty optional one made for every entity was cleared in full each time.
  if (const auto plan = doc::ocs::plan_map(e)) {
    Ctx leaning = ctx;
    leaning.transform = ctx.transform.then_before(*plan);
    draw_parts(b, leaning, e, props);
    return;
  }
  draw_parts(b, ctx, e, props);
}

}  // namespace kavrel::render
