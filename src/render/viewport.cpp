// Layout viewports: clip regions, clipped copies and the viewport step.
#include "render/viewport.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/saturate.hpp"
#include "doc/extents.hpp"
#include "doc/hatch.hpp"
#include "render/lookups.hpp"
#include "render/pen.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {

// Draws model space through a layout viewport onto the sheet. layout_viewport rejects viewports
// that cannot be drawn, builds the visible model entities into a separate list, gives that list
// its pens, and has append_clipped copy it into the sheet's list. Text records move to the sheet's
// list before the clipping, and the upper half of a primitive's owner carries the link to its
// record. complete_copies must therefore run after the copy: it reads those links and then clears
// them.
bool finite_positive(double v) noexcept { return std::isfinite(v) && v > 0; }

// Boxes that only touch count as meeting. Only w is tested for validity, so the caller checks a.
bool meets(const Bounds2& a, const Bounds2& w) noexcept {
  return w.is_valid() && a.min.x <= w.max.x && w.min.x <= a.max.x && a.min.y <= w.max.y && w.min.y <= a.max.y;
}

// The tolerance grows with the coordinate: about 1e-9 near zero and 1e-6 near 1000.
bool near(Vec2 a, Vec2 b) noexcept {
  return std::fabs(a.x - b.x) <= (1 + std::fabs(b.x)) * 1e-9 && std::fabs(a.y - b.y) <= (1 + std::fabs(b.y)) * 1e-9;
}

// Links the primitives copied in from a viewport to their layers (plots) and
// glyph records, then clears their owners. A glyph the clip cut keeps its
// record with the clip outline, so a writer draws it whole, clipped.
void complete_copies(DisplayList& l, std::size_t first, bool layers,
                     const std::shared_ptr<const std::vector<Vec2>>& outline) {
  for (std::size_t j = first; j < l.prims.size(); ++j) {
    DPrim& p = l.prims[j];
    // The lower half of the owner is the layer id; one is added for each copied primitive, in the
    // same order.
    if (layers) l.layer_ids.push_back(static_cast<std::uint32_t>(p.owner & 0xFFFFFFFFu));
    // The upper half is the record's index plus one, so 0 means that no text belongs to the
    // primitive.
    const std::uint64_t k = p.owner >> 32;
    if (k >= 1 && k - 1 < l.texts.size()) {
      PlotText& t = l.texts[k - 1];
      const Bounds2 box = Bounds2::from_points(l.vertices(p));
      // A record can point to one run of triangles only. A second primitive with the same link, or
      // one of another kind, marks it as clipped without an outline.
      if (t.prim != PlotText::kUnmatched || p.kind != PrimKind::Triangles) {
        t.prim = PlotText::kClipped;
        t.clip.reset();
      } else {
        t.prim = static_cast<std::uint32_t>(j);
        // A changed corner count or box shows that the clip cut the glyph; an untouched glyph gets
        // no outline.
        if (p.count != t.count || !near(box.min, t.bounds.min) || !near(box.max, t.bounds.max)) t.clip = outline;
      }
    }
    p.owner = 0;
  }
}

// The sheet outline of a viewport's clip area.
std::shared_ptr<const std::vector<Vec2>> area_outline(const ClipArea& area) {
  // The vertices are copied because the region belongs to the caller, while text records keep
  // sharing the outline.
  if (area.region != nullptr) return std::make_shared<const std::vector<Vec2>>(area.region->vertices());
  const Bounds2& r = area.rect;
  return std::make_shared<const std::vector<Vec2>>(
      std::vector<Vec2>{r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}});
}

}  // namespace

std::optional<PolyClip> viewport_clip(const doc::Drawing& drawing, doc::Handle handle, const doc::Viewport& vp) {
  // A viewport naming itself as its boundary counts as having none. For every empty result
  // layout_viewport falls back to the plain rectangle.
  if (!vp.clip || *vp.clip == handle) return std::nullopt;
  const doc::EntityRef boundary = drawing.entity(*vp.clip);
  if (!boundary) return std::nullopt;
  const auto outline = clip::boundary_polygon(boundary->kind);
  if (!outline) return std::nullopt;
  return PolyClip::make(*outline);
}

void append_clipped(Builder& target, const DisplayList& source, const ClipArea& area) {
  std::vector<Vec2> scratch;
  for (const DPrim& p : source.prims) {
    const auto run = source.corners(p, scratch);
    const std::vector<Vec2> pts(run.begin(), run.end());
    switch (p.kind) {
      case PrimKind::Polyline: {
        // One polyline can leave and enter the area again, so each piece becomes a primitive of
        // its own.
        const auto pieces = area.region ? area.region->clip_polyline(pts) : clip::clip_polyline(pts, area.rect);
        for (const auto& piece : pieces) push_raw(target, p, PrimKind::Polyline, piece);
        break;
      }
      case PrimKind::Triangles:
      case PrimKind::Mask:
      case PrimKind::Glyph: {
        // The clip needs corners: a glyph is stored here as its triangles.
        const auto tri = area.region ? area.region->clip_triangles(pts) : clip::clip_triangles(pts, area.rect);
        push_raw(target, p, p.kind, tri);
        break;
      }
      case PrimKind::Point: {
        if (pts.empty()) break;
        const bool in = area.region ? area.region->contains(pts[0]) : clip::inside(area.rect, pts[0]);
        if (in) push_raw(target, p, PrimKind::Point, pts);
        break;
      }
      case PrimKind::XLine:
      case PrimKind::Ray: {
        if (pts.size() < 2) break;
        // An endless line is first cut to a box, which gives it two ends; a region then cuts that
        // segment to its real shape. The result is stored as a polyline.
        const Bounds2& box = area.region ? area.region->bounds() : area.rect;
        const auto seg = clip::clip_infinite(p.kind == PrimKind::Ray, box, pts[0], pts[1]);
        if (!seg) break;
        const std::vector<Vec2> line{seg->first, seg->second};
        if (!area.region) {
          push_raw(target, p, PrimKind::Polyline, line);
          break;
        }
        for (const auto& piece : area.region->clip_polyline(line)) push_raw(target, p, PrimKind::Polyline, piece);
        break;
      }
    }
  }
}

void layout_viewport(Builder& b, const doc::Entity& e, const doc::Viewport& vp, std::size_t& seen) {
  if (seen >= kMaxViewports) return;
  // Counted before the tests below, so hidden and frozen viewports use up the limit too.
  ++seen;
  const doc::Drawing& d = *b.lookups().drawing;
  if (vp.id == 1 || !e.common.visible || d.is_hidden_object(e.handle)) return;
  if (const doc::Layer* l = b.lookups().layer(e.common.layer); l && l->frozen) return;

  const std::optional<PolyClip> region = viewport_clip(d, e.handle, vp);
  // The viewport's own entity is drawn only when no clip region applies, and also when the
  // viewport is switched off, since that test follows.
  if (!region) entity(b, Ctx::top(d, e.handle.value), e);

  if (b.list.expanded > kExpandLimit - 1 || !vp.on) return;
  if (!finite_positive(vp.width) || !finite_positive(vp.height) || !finite_positive(vp.view_height)) return;
  const Vec2 center = vp.center.xy();
  if (!center.is_finite() || !vp.view_center.is_finite()) return;
  const double s = vp.height / vp.view_height;
  // The quotient of two valid heights can still overflow or sink to zero.
  if (!finite_positive(s)) return;

  const Bounds2 sheet_window = region ? region->bounds()
                                      : Bounds2{center - Vec2{vp.width / 2, vp.height / 2},
                                                center + Vec2{vp.width / 2, vp.height / 2}};
  // Scales by s and puts the view center on the viewport's center. With s = 2, view center (10, 0)
  // and center (100, 50), the shift is (80, 50), so model point (12, 0) lands on (104, 50).
  const Mat3 view{s, 0, 0, s, center.x - s * vp.view_center.x, center.y - s * vp.view_center.y};

  double hw = 0, hh = 0;
  if (sheet_window.is_valid() && 2 * s != 0) {
    hw = sheet_window.width() / (2 * s);
    hh = sheet_window.height() / (2 * s);
  }
  // The sheet window is taken back into model space to skip entities early. A window of 200 by 100
  // at s = 2 has half sizes 50 and 25 and grows by 5 on each side; the exact cut comes later.
  const Vec2 wc = vp.view_center + (sheet_window.center() - center) / s;
  Bounds2 window{wc - Vec2{hw, hh}, wc + Vec2{hw, hh}};
  if (window.is_valid()) window = window.grown(0.1 * std::max(hw, hh));

  Ctx ctx = Ctx::top(d, 0);
  ctx.vp_frozen = vp.frozen_layers;
  ctx.vp_colors = vp.layer_colors;
  ctx.transform = view;
  ctx.lt_scale = b.lookups().psltscale ? 1.0 / s : 1.0;

  const bool records = b.plot || b.options.glyph_records;
  Builder vb = b.fresh();
  const std::uint64_t used = b.list.vertex_count();
  // The viewport gets what the sheet's list has left of the budget; the comparison keeps the
  // unsigned difference from wrapping.
  vb.vertex_budget = b.vertex_budget > used ? b.vertex_budget - used : 0;
  doc::extents::BlockCache cache;
  for (const doc::EntityRef& m : d.model->iter()) {
    const doc::KindId id = m->kind.id();
    if (id == doc::KindId::Viewport) continue;
    // Rays and construction lines have no finite box and always go on; so does an entity whose box
    // is invalid.
    if (id != doc::KindId::Ray && id != doc::KindId::XLine) {
      const Bounds2 box = doc::extents::entity_bounds(d, *m, 0, cache);
      if (box.is_valid() && !meets(box, window)) continue;
    }
    // Each model entity drawn through a viewport counts against the list's
    // expansion budget, so many viewports of a big model cannot stall a build.
    vb.list.expanded = saturating_add<std::uint64_t>(vb.list.expanded, 1);
    // The sheet's own count is raised only after the loop, so both counts are added here.
    if (saturating_add(b.list.expanded, vb.list.expanded) > kExpandLimit) {
      vb.list.truncated = true;
      break;
    }
    const std::size_t texts_before = vb.list.texts.size();
    entity(vb, ctx, *m);
    if (!records) continue;
    for (std::size_t i = texts_before; i < vb.list.texts.size(); ++i) {
      PlotText& t = vb.list.texts[i];
      if (t.prim >= vb.list.prims.size() || b.list.texts.size() >= PlotText::kClipped) continue;
      // The link uses the index the record is about to get, so it must be set before the push: the
      // third record, index 2, is stored as 3.
      vb.list.prims[t.prim].owner |= (static_cast<std::uint64_t>(b.list.texts.size()) + 1) << 32;
      // Lets complete_copies recognize the first piece that arrives for this record.
      t.prim = PlotText::kUnmatched;
      b.list.texts.push_back(std::move(t));
    }
    vb.list.texts.resize(texts_before);
  }
  if (vb.list.truncated) b.list.truncated = true;
  b.list.omitted_copies = saturating_add(b.list.omitted_copies, vb.list.omitted_copies);
  b.list.cut_texts = saturating_add(b.list.cut_texts, vb.list.cut_texts);
  b.list.expanded = saturating_add(b.list.expanded, vb.list.expanded);

  // Runs on the viewport's list alone, before the copy, so primitives already on the sheet are not
  // processed again.
  pen::apply(vb.list, paper::paper_unit_mm(d));
  const std::size_t first = b.list.prims.size();
  ClipArea area;
  // Points into the local region, so the area must not outlive this call.
  area.region = region ? &*region : nullptr;
  area.rect = sheet_window;
  append_clipped(b, vb.list, area);
  if (records) complete_copies(b.list, first, b.plot, area_outline(area));
}

}  // namespace kavrel::render
