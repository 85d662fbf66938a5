// Viewport projections for snapping through paper-space viewports.
#include "engine/snap/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::engine::snap::viewport {

using geom::Vec2;

namespace {

// Maps object snaps between a layout sheet and the model space its viewports show. near walks a
// layout's entities, has make turn each candidate viewport into a Projection and keeps those whose
// sheet rectangle touches the cursor square. to_paper and to_model are inverse mappings about the
// two centres, and hit uses the first to bring a model-space result onto the sheet. The mappings
// rely on make having refused sizes and scales that are not finite and positive.
Rect normalised(Vec2 a, Vec2 b) {
  return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::optional<Projection> Projection::make(doc::Handle handle, const doc::Viewport& vp) {
  if (vp.id == 1) return std::nullopt;
  const Vec2 c = vp.center.xy();
  if (!c.is_finite() || !vp.view_center.is_finite()) return std::nullopt;
  if (!positive(vp.width) || !positive(vp.height) || !positive(vp.view_height)) return std::nullopt;
  // A viewport 100 high that shows 200 model units gets scale 0.5. The reciprocal must be finite
  // too, because to_model multiplies by it.
  const double scale = vp.height / vp.view_height;
  if (!positive(scale) || !std::isfinite(1 / scale)) return std::nullopt;
  const Vec2 half{vp.width / 2, vp.height / 2};
  const Vec2 mhalf{vp.width / 2 / scale, vp.height / 2 / scale};
  Projection p{vp, handle, scale, normalised(vp.view_center - mhalf, vp.view_center + mhalf), normalised(c - half, c + half)};
  if (!finite(p.model) || !finite(p.paper)) return std::nullopt;
  return p;
}

Vec2 Projection::to_paper(Vec2 m) const { return record.center.xy() + (m - record.view_center) * scale; }
Vec2 Projection::to_model(Vec2 p) const { return record.view_center + (p - record.center.xy()) * (1 / scale); }

std::optional<SnapHit> Projection::hit(const SnapHit& h) const {
  const Vec2 p = to_paper(h.point);
  // Points exactly on the viewport's edge still count as inside.
  if (!p.is_finite() || p.x < paper.x0 || p.x > paper.x1 || p.y < paper.y0 || p.y > paper.y1) return std::nullopt;
  SnapHit out = h;
  out.point = p;
  out.via = ViewportVia{h.point, handle, scale};
  // The deferred geometry moves to paper with the point, so that the later solution works in one
  // coordinate system; a radius only scales.
  if (h.deferred) {
    DeferredSnap d = *h.deferred;
    if (auto* l = std::get_if<DeferredGeom::Line>(&d.geometry.shape)) {
      l->a = to_paper(l->a);
      l->b = to_paper(l->b);
      if (!l->a.is_finite() || !l->b.is_finite()) return std::nullopt;
    } else if (auto* c = std::get_if<DeferredGeom::Circle>(&d.geometry.shape)) {
      c->center = to_paper(c->center);
      c->radius *= scale;
      if (!c->center.is_finite() || !positive(c->radius)) return std::nullopt;
    }
    d.at = p;
    out.deferred = d;
  }
  return out;
}

std::vector<Projection> near(const doc::Drawing& drawing, const doc::Space& space, Vec2 cursor, double aperture) {
  std::vector<Projection> out;
  if (space.is_model()) return out;
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return out;
  const Rect square{cursor.x - aperture, cursor.y - aperture, cursor.x + aperture, cursor.y + aperture};
  std::size_t seen = 0;
  for (const doc::EntityRef& e : store->iter()) {
    const auto* vp = e->kind.get_if<doc::Viewport>();
    if (vp == nullptr) continue;
    // Counted before the visibility and layer tests, so hidden viewports use up the limit too.
    if (++seen > kMaxViewports) break;
    if (!e->common.visible) continue;
    // An entity whose layer is not found is kept.
    if (const doc::Layer* l = drawing.layer(e->common.layer); l != nullptr && l->frozen) continue;
    const auto p = Projection::make(e->handle, *vp);
    if (!p) continue;
    if (p->paper.x0 <= square.x1 && square.x0 <= p->paper.x1 && p->paper.y0 <= square.y1 && square.y0 <= p->paper.y1) {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace kavrel::engine::snap::viewport
