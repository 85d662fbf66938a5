// Object selection: candidates, hit outlines and distances, pick, window and
// crossing, fence, polygons, groups and the selection-mode sub-prompts.
//
// [SECTION] Candidates
// [SECTION] Hit outlines and distance
// [SECTION] Pick
// [SECTION] Window and crossing
// [SECTION] Edge sets, fences and polygons
// [SECTION] Groups
// [SECTION] Selection modes
#include "engine/select/select.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/ascii.hpp"
#include "base/memory.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/extents.hpp"
#include "doc/hatch.hpp"
#include "doc/ocs.hpp"
#include "doc/prims.hpp"
#include "doc/text.hpp"
#include "engine/select/hit_draw.hpp"
#include "geom/intersect.hpp"

namespace kavrel::engine::select {

using geom::Bounds2;
using geom::Vec2;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool is_unbounded(const doc::Entity& e) noexcept {
  const doc::KindId k = e.kind.id();
  return k == doc::KindId::Ray || k == doc::KindId::XLine;
}

bool overlaps(const Bounds2& a, const Bounds2& b) noexcept {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

bool contains_box(const Bounds2& outer, const Bounds2& inner) noexcept {
  return outer.min.x <= inner.min.x && inner.max.x <= outer.max.x && outer.min.y <= inner.min.y &&
         inner.max.y <= outer.max.y;
}

bool contains_point(const Bounds2& b, Vec2 p) noexcept {
  return b.min.x <= p.x && p.x <= b.max.x && b.min.y <= p.y && p.y <= b.max.y;
}

// Visibility over many entities: one layer lookup per walk, and the answer
// for the last layer name kept, since neighbours in draw order mostly share
// a layer.
class Visible {
 public:
  explicit Visible(const doc::Drawing& d) : d_(d), layers_(d.layers), any_hidden_(!d.hidden_objects->empty()) {}
  bool operator()(const doc::Entity& e) {
    if (!e.common.visible) return false;
    if (!has_last_ || e.common.layer != last_name_) {
      const doc::Layer* l = layers_.find(e.common.layer);
      last_shown_ = l == nullptr || (l->on && !l->frozen);
      last_name_ = e.common.layer;
      has_last_ = true;
    }
    return last_shown_ && !(any_hidden_ && d_.is_hidden_object(e.handle));
  }
  // Reads the entity only when the index did not say.
  bool operator()(const Candidate& c) {
    if (!c.shown) return (*this)(*c.entity);
    return *c.shown && !(any_hidden_ && d_.is_hidden_object(c.handle));
  }

 private:
  const doc::Drawing& d_;
  doc::LayerLookup layers_;
  std::string last_name_;
  bool any_hidden_;
  bool has_last_ = false;
  bool last_shown_ = true;
};

Bounds2 box_of(const doc::Drawing& d, const doc::Entity& e, const std::optional<Bounds2>& box) {
  return box ? *box : detail::drawn_bounds(d, e, doc::extents::entity_bounds(d, e, 0));
}

// The box a window must hold for the entity to lie inside it. A text is
// where it is drawn: the index's box also holds the estimate, which may run
// far past it (a fitted text's character count).
Bounds2 inside_box(const doc::Drawing& d, const doc::Entity& e, const std::optional<Bounds2>& box) {
  if (!detail::own_text(e)) return box_of(d, e, box);
  return detail::laid_out_box(d, e, doc::extents::entity_bounds(d, e, 0), detail::MTextBy::Picture);
}

}  // namespace

// [SECTION] Candidates

spatial::IndexRef index_for(const doc::Drawing& drawing, const doc::Space& space) {
  return spatial::index(drawing, space);
}

bool candidates(const doc::Drawing& drawing, const doc::Space& space, const spatial::SpatialIndex* index,
                const Bounds2& window, bool with_unbounded, bool topmost_first, CandidateSink visit) {
  if (index != nullptr) {
    auto one = [&](const spatial::Hit& h) { return visit(Candidate{h.entity, h.box, h.shown, h.handle}); };
    if (index->visit(window, with_unbounded, topmost_first, one)) return true;
  }
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return false;
  if (topmost_first) {
    const auto& chunks = store->chunks();
    for (auto c = chunks.rbegin(); c != chunks.rend(); ++c) {
      const auto& es = (*c)->entities();
      for (auto it = es.rbegin(); it != es.rend(); ++it) {
        if (!visit(Candidate{it->get(), std::nullopt, std::nullopt, (*it)->handle})) return true;
      }
    }
    return true;
  }
  for (const doc::EntityRef& e : store->iter()) {
    if (!visit(Candidate{e.get(), std::nullopt, std::nullopt, e->handle})) return true;
  }
  return true;
}

// [SECTION] Hit outlines and distance

bool is_filled_kind(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Solid:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
      return true;
    case doc::KindId::Hatch:
      return e.kind.get_if<doc::Hatch>()->solid;
    default:
      return false;
  }
}

bool is_boxed_kind(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::MLeader:
    case doc::KindId::Image:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
      return true;
    case doc::KindId::Unknown:
      return !doc::kept_dimension_block(*e.kind.get_if<doc::Unknown>()).empty();
    default:
      return false;
  }
}

namespace {

Polyline circle_points(Vec2 c, double radius, double t) {
  const double r = std::fabs(radius);
  std::size_t n = 1;
  if (r > 1e-9 && std::isfinite(r)) {
    const double s = std::clamp(t, r * 1e-6, r);  // NaN t stays NaN: the finest step
    const double a = 2 * std::acos(std::clamp(1 - s / r, -1.0, 1.0));
    if (!(a > 1e-6)) {
      n = 4096;
    } else {
      n = std::clamp<std::size_t>(saturating_cast<std::size_t>(std::ceil(2 * std::numbers::pi / a)), 1, 4096);
    }
  }
  Polyline out;
  out.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const double ang = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    out.push_back({c.x + r * std::cos(ang), c.y + r * std::sin(ang)});
  }
  return out;
}

Polyline prim_polyline(const doc::Prim& prim, double t) {
  Polyline out;
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, doc::Prim::Seg>) {
          p.seg.tessellate(out, t);
        } else if constexpr (std::is_same_v<T, doc::Prim::Circle>) {
          out = circle_points(p.center, p.radius, t);
        } else if constexpr (std::is_same_v<T, doc::Prim::Ellipse>) {
          p.ellipse.tessellate(out, t);
        } else if constexpr (std::is_same_v<T, doc::Prim::Spline>) {
          out = p.spline.tessellate(t);
        } else if constexpr (std::is_same_v<T, doc::Prim::Point>) {
          out = {p.p, p.p};
        } else if constexpr (std::is_same_v<T, doc::Prim::Infinite>) {
          // Through the base: a point near it is measured without the
          // rounding of a segment 1e9 long.
          const Vec2 far = p.dir * 1e9;
          out = p.ray ? Polyline{p.base, p.base + far} : Polyline{p.base - far, p.base, p.base + far};
        } else {
          static_assert(std::is_same_v<T, doc::Prim::Polygon>);
          if (p.points.empty()) return;
          out = p.points;
          out.push_back(p.points.front());
        }
      },
      prim.v);
  return out;
}

// The shape of an entity: the display's picture for kinds drawn as more
// than their curves, the box of texts, tables and images, and otherwise the
// curves themselves.
void outline(const doc::Drawing& d, const doc::Entity& e, double t, detail::Budget& budget, detail::HitShape& out) {
  // An object in a leaning plane is hit where it is drawn: its outline taken
  // flat from its stored values, then seen from above.
  if (const auto plan = doc::ocs::plan_map(e)) {
    doc::Entity flat = e;
    if (const doc::MText* m = e.kind.get_if<doc::MText>()) {
      if (auto written = doc::ocs::as_written(*m, e.common.extrusion())) flat.kind = std::move(*written);
    }
    flat.common.set_extrusion({0, 0, 1});
    const std::size_t first_line = out.lines.size();
    const std::size_t first_area = out.areas.size();
    outline(d, flat, t, budget, out);
    for (std::size_t i = first_line; i < out.lines.size(); ++i) {
      for (Vec2& p : out.lines[i]) p = plan->apply(p);
    }
    for (std::size_t i = first_area; i < out.areas.size(); ++i) {
      for (Vec2& p : out.areas[i]) p = plan->apply(p);
    }
    return;
  }
  if (detail::drawn_for_hits(e)) {
    detail::draw(d, e, t, budget, out);
    // Boundaries, points and the centre lines of bands, leaders and
    // multilines stay hit where they lie, whatever the picture leaves out.
    const doc::KindId k = e.kind.id();
    if (k != doc::KindId::Hatch && k != doc::KindId::Point && k != doc::KindId::LwPolyline &&
        k != doc::KindId::Leader && k != doc::KindId::MLine) {
      return;
    }
  } else if (const doc::Viewport* vp = e.kind.get_if<doc::Viewport>()) {
    // The sheet's own viewport draws no frame, nor does one clipped by an
    // object: that object is the frame on the sheet, picked as itself.
    if (vp->id == 1 || (vp->clip && d.entity(*vp->clip))) return;
  } else if (is_boxed_kind(e)) {
    const Bounds2 b = detail::text_box(d, e, doc::extents::entity_bounds(d, e, 0));
    if (!b.is_valid() || !budget.take(5)) return;
    out.lines.push_back({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}, b.min});
    return;
  }
  // A straight polyline is its chain of vertices, taken as far as the
  // budget goes: its primitives, made first, would cost some 300 bytes a
  // vertex (3 GB for one of ten million points under the pointer).
  if (const doc::LwPolyline* pl = e.kind.get_if<doc::LwPolyline>();
      pl != nullptr && std::all_of(pl->vertices.begin(), pl->vertices.end(),
                                   [](const geom::PolyVertex& v) { return v.bulge == 0; })) {
    const std::size_t n = pl->vertices.size();
    if (n < 2) return;
    const std::size_t want = pl->closed ? n + 1 : n;
    const std::size_t take = std::min(want, budget.points);
    if (take < 2 || !budget.take(take)) return;
    Polyline chain;
    chain.reserve(take);
    for (std::size_t i = 0; i < take; ++i) chain.push_back(pl->vertices[i < n ? i : 0].p);
    out.lines.push_back(std::move(chain));
    return;
  }
  // One with arcs, its spans made a stretch of vertices at a time, each
  // span as its primitive would be, until the budget runs out.
  if (const doc::LwPolyline* pl = e.kind.get_if<doc::LwPolyline>()) {
    constexpr std::size_t kStretch = 4'096;
    const std::size_t n = pl->vertices.size();
    const std::size_t spans = n == 0 ? 0 : (pl->closed ? n : n - 1);
    std::vector<geom::PolyVertex> stretch;
    for (std::size_t first = 0; first < spans; first += kStretch) {
      const std::size_t last = std::min(first + kStretch, spans);  // spans [first, last)
      stretch.clear();
      for (std::size_t i = first; i <= last; ++i) stretch.push_back(pl->vertices[i % n]);
      for (const geom::Segment& sg : geom::Polyline{stretch, false}.segments()) {
        Polyline line;
        sg.tessellate(line, t);
        if (!budget.take(line.size())) return;
        out.lines.push_back(std::move(line));
      }
    }
    return;
  }
  for (const doc::Prim& p : doc::prims(e.kind)) {
    Polyline pl = prim_polyline(p, t);
    if (!budget.take(pl.size())) return;
    out.lines.push_back(std::move(pl));
  }
}

detail::HitShape shape_of(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance) {
  detail::HitShape out;
  detail::Budget budget;
  outline(drawing, entity, tolerance, budget, out);
  return out;
}

}  // namespace

HitPolylines hit_polylines(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance) {
  detail::HitShape shape = shape_of(drawing, entity, tolerance);
  HitPolylines out = std::move(shape.lines);
  // A fill's triangles cut across it: a window inside a filled hatch does
  // not cross it.
  if (entity.kind.id() == doc::KindId::Hatch) return out;
  out.reserve(out.size() + shape.areas.size());
  for (Polyline& a : shape.areas) {
    if (a.empty()) continue;
    a.push_back(a.front());
    out.push_back(std::move(a));
  }
  return out;
}

namespace {

double segment_distance(Vec2 a, Vec2 b, Vec2 q) noexcept {
  const Vec2 ab = b - a;
  const double len2 = ab.dot(ab);
  double u = len2 <= 1e-18 ? 0.0 : (q - a).dot(ab) / len2;
  u = std::clamp(u, 0.0, 1.0);
  return (a + ab * u - q).length();
}

double polyline_distance(const Polyline& pl, Vec2 q, bool closed) {
  if (pl.size() == 1) return (pl[0] - q).length();
  double best = kInf;
  for (std::size_t i = 1; i < pl.size(); ++i) {
    const double dd = segment_distance(pl[i - 1], pl[i], q);
    if (dd < best) best = dd;  // NaN never wins
  }
  if (closed && pl.size() > 2) {
    const double dd = segment_distance(pl.back(), pl.front(), q);
    if (dd < best) best = dd;
  }
  return best;
}

double shape_distance(const detail::HitShape& shape, Vec2 q) {
  for (const Polyline& a : shape.areas) {
    if (point_in_polygon(q, a)) return 0;
  }
  double best = kInf;
  for (const Polyline& pl : shape.lines) best = std::fmin(best, polyline_distance(pl, q, /*closed=*/false));
  for (const Polyline& a : shape.areas) best = std::fmin(best, polyline_distance(a, q, /*closed=*/true));
  return best;
}

}  // namespace

double entity_distance(const doc::Drawing& drawing, const doc::Entity& entity, double x, double y, double tolerance) {
  const Vec2 q{x, y};
  // A hatch's fill is hit where it is drawn, not over its whole box.
  if (is_filled_kind(entity) && entity.kind.id() != doc::KindId::Hatch) {
    const Bounds2 b = detail::text_box(drawing, entity, doc::extents::entity_bounds(drawing, entity, 0));
    if (b.is_valid() && contains_point(b, q)) return 0;
  }
  return shape_distance(shape_of(drawing, entity, tolerance), q);
}

// [SECTION] Pick

std::optional<doc::Handle> pick(const doc::Drawing& drawing, const doc::Space& space, double x, double y,
                                double tolerance) {
  const double t = tolerance;
  Bounds2 pick_box{{x - t, y - t}, {x + t, y + t}};
  if (std::isnan(x) || std::isnan(y)) pick_box = Bounds2{{x, y}, {x, y}};
  const Bounds2 window = pick_box.is_valid() ? pick_box.grown(t) : pick_box;
  const spatial::IndexRef index = index_for(drawing, space);
  Visible visible(drawing);
  std::optional<doc::Handle> best;
  double best_d = kInf;
  auto visit = [&](const Candidate& c) {
    if (!visible(c)) return true;
    const doc::Entity& e = *c.entity;
    if (!is_unbounded(e)) {
      Bounds2 b = box_of(drawing, e, c.box);
      if (b.is_valid()) b = b.grown(t);
      if (!b.is_valid() || !overlaps(b, pick_box)) return true;
    }
    const double d = entity_distance(drawing, e, x, y, t / 4);
    // Also refuses everything under a NaN or negative tolerance.
    if (!(d <= t)) return true;
    if (!best || d < best_d - 1e-12) {
      best = e.handle;
      best_d = d;
    }
    return best_d != 0;
  };
  candidates(drawing, space, index.get(), window, /*with_unbounded=*/true, /*topmost_first=*/true, visit);
  return best;
}

// [SECTION] Window and crossing

namespace {

// The four edges of a box: bottom, right, top, left.
std::array<geom::Line, 4> box_edges(const Bounds2& w) {
  const Vec2 a = w.min, b{w.max.x, w.min.y}, c = w.max, d{w.min.x, w.max.y};
  return {geom::Line{a, b}, geom::Line{b, c}, geom::Line{c, d}, geom::Line{d, a}};
}

bool outline_touches(const HitPolylines& pls, const Bounds2& w) {
  const auto edges = box_edges(w);
  for (const Polyline& pl : pls) {
    for (const Vec2& p : pl) {
      if (contains_point(w, p)) return true;
    }
    for (std::size_t i = 1; i < pl.size(); ++i) {
      const geom::Line s{pl[i - 1], pl[i]};
      for (const geom::Line& e : edges) {
        if (geom::intersect::line_line(s, e)) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool in_window(const doc::Drawing& drawing, const doc::Entity& entity, std::optional<Bounds2> box,
               const Bounds2& w, bool crossing, double tolerance) {
  if (is_unbounded(entity)) {
    if (!crossing) return false;
    return outline_touches(hit_polylines(drawing, entity, tolerance), w);
  }
  const Bounds2 b = inside_box(drawing, entity, box);
  if (!b.is_valid()) return false;
  if (contains_box(w, b)) return true;
  if (!crossing) return false;
  if (!w.is_valid() || !overlaps(w, b)) return false;
  if (outline_touches(hit_polylines(drawing, entity, tolerance), w)) return true;
  if (!w.is_valid() || !contains_point(b, w.min) || !contains_point(b, w.max)) return false;
  switch (entity.kind.id()) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::Insert:
      return true;
    case doc::KindId::Solid:
    case doc::KindId::Trace: {
      const std::array<Vec2, 4> corners{w.min, Vec2{w.max.x, w.min.y}, w.max, Vec2{w.min.x, w.max.y}};
      for (const doc::Prim& p : doc::prims(entity.kind)) {
        const auto* poly = std::get_if<doc::Prim::Polygon>(&p.v);
        if (poly == nullptr || poly->points.size() < 3) continue;
        if (std::ranges::all_of(corners, [&](Vec2 c) { return point_in_polygon(c, poly->points); })) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

namespace {

// The answer takes about the room it will need at once: a window over
// most of a large drawing would otherwise double its way up through fresh
// memory, and each page of it faulted in costs more than the handles written
// there (on huge pages, 512 times fewer faults). Each chunk counts with the
// share of its envelope the window covers (all of it when inside).
void reserve_for_window(std::vector<doc::Handle>& out, const spatial::SpatialIndex* index, const Bounds2& w) {
  if (index == nullptr || !w.is_valid()) return;
  double room = 0;
  for (const spatial::SpatialIndex::Entry& e : index->chunks) {
    const Bounds2& env = e.ix->envelope;
    if (e.ix->count == 0 || !env.is_valid() || !overlaps(w, env)) continue;
    const double count = e.ix->count;
    const double area = (env.max.x - env.min.x) * (env.max.y - env.min.y);
    if (contains_box(w, env) || !(area > 0)) {
      room += count;
      continue;
    }
    const double cut = (std::min(w.max.x, env.max.x) - std::max(w.min.x, env.min.x)) *
                       (std::min(w.max.y, env.max.y) - std::max(w.min.y, env.min.y));
    // Areas past the double range make no share (infinity over infinity).
    if (const double share = cut / area; share > 0) room += count * std::min(share, 1.0);
  }
  const auto n = static_cast<std::size_t>(room);
  out.reserve(n);
  advise_huge_pages(out.data(), n * sizeof(doc::Handle));
}

}  // namespace

std::vector<doc::Handle> select_window(const doc::Drawing& drawing, const doc::Space& space, const Bounds2& w,
                                       bool crossing) {
  const double t = (w.is_valid() ? std::max((w.max.x - w.min.x) + (w.max.y - w.min.y), 1e-9) : 1e-9) / 2000;
  const spatial::IndexRef index = index_for(drawing, space);
  Visible visible(drawing);
  std::vector<doc::Handle> out;
  reserve_for_window(out, index.get(), w);
  auto visit = [&](const Candidate& c) {
    if (!visible(c)) return true;
    // A cached box is valid only for bounded entities and holds the
    // entity's box: wholly inside it, or wholly outside a window, is decided
    // without reading the entity; in between its exact box decides.
    if (c.box && c.box->is_valid()) {
      if (contains_box(w, *c.box)) {
        out.push_back(c.handle);
        return true;
      }
      if (!w.is_valid() || !overlaps(w, *c.box)) return true;
    }
    if (in_window(drawing, *c.entity, std::nullopt, w, crossing, t)) out.push_back(c.handle);
    return true;
  };
  candidates(drawing, space, index.get(), w, /*with_unbounded=*/crossing, /*topmost_first=*/false, visit);
  // Chunks without area (objects along one line) count whole: an answer
  // kept as the selection holds no more than twice the room it uses.
  if (out.capacity() > 2 * out.size() + 4096) out.shrink_to_fit();
  return out;
}

// [SECTION] Edge sets, fences and polygons

namespace {

// The edges of a fence or polygon bucketed into horizontal bands, so a
// segment or point test looks only at the edges near it: a large polygon
// against a large drawing stays far from edges × entities work.
class EdgeSet {
 public:
  EdgeSet(std::span<const Vec2> pts, bool closed) {
    const std::size_t n = pts.size();
    const std::size_t count = closed ? n : (n == 0 ? 0 : n - 1);
    for (std::size_t k = 0; k < count; ++k) {
      // Closed: edge k joins the vertex before k (wrapping) to vertex k.
      const Vec2 a = closed ? pts[(k + n - 1) % n] : pts[k];
      const Vec2 b = closed ? pts[k] : pts[k + 1];
      edges_.push_back({a, b});
    }
    for (const auto& e : edges_) {
      if (e.a.is_finite() && e.b.is_finite()) {
        span_.extend_finite(e.a);
        span_.extend_finite(e.b);
      }
    }
    if (!span_.is_valid()) return;
    bands_ = std::clamp<std::size_t>(edges_.size() / 4, 1, 256);
    per_band_.resize(bands_);
    for (std::uint32_t i = 0; i < edges_.size(); ++i) {
      const auto& e = edges_[i];
      if (!e.a.is_finite() || !e.b.is_finite()) continue;  // never meets anything
      const double y0 = std::min(e.a.y, e.b.y), y1 = std::max(e.a.y, e.b.y);
      const double sl = slack(0, 0, y0, y1);
      const std::size_t lo = band(y0 - sl);
      const std::size_t hi = band(y1 + sl);
      for (std::size_t k = lo; k <= hi; ++k) per_band_[k].push_back(i);
    }
  }

  // A segment meets an edge by the rule of intersect::line_line (whose
  // parameters may overshoot by 1e-9, hence the slack of the filters).
  bool crosses(Vec2 a, Vec2 b) const {
    if (!span_.is_valid()) return false;
    const double xlo = std::fmin(a.x, b.x), xhi = std::fmax(a.x, b.x);
    const double ylo = std::fmin(a.y, b.y), yhi = std::fmax(a.y, b.y);
    const double sl = slack(xlo, xhi, ylo, yhi);
    if (!(yhi + sl >= span_.min.y) || !(ylo - sl <= span_.max.y)) return false;
    const geom::Line s{a, b};
    const std::size_t lo = band(ylo - sl), hi = band(yhi + sl);
    for (std::size_t k = lo; k <= hi; ++k) {
      for (const std::uint32_t i : per_band_[k]) {
        const auto& e = edges_[i];
        const double ex = slack(std::fmin(e.a.x, e.b.x), std::fmax(e.a.x, e.b.x), 0, 0);
        if (std::fmax(e.a.x, e.b.x) + ex < xlo - sl || std::fmin(e.a.x, e.b.x) - ex > xhi + sl) continue;
        if (geom::intersect::line_line(s, geom::Line{e.a, e.b})) return true;
      }
    }
    return false;
  }

  // Even-odd rule over the closed polygon's edges.
  bool inside(Vec2 p) const {
    if (!span_.is_valid() || !(p.y >= span_.min.y) || !(p.y <= span_.max.y)) return false;
    bool in = false;
    for (const std::uint32_t i : per_band_[band(p.y)]) {
      const Vec2 pj = edges_[i].a, pi = edges_[i].b;
      if ((p.y < pj.y) != (p.y < pi.y) && p.x < pj.x + (p.y - pj.y) * (pi.x - pj.x) / (pi.y - pj.y)) in = !in;
    }
    return in;
  }

 private:
  struct Edge {
    Vec2 a, b;
  };
  // Generous against the 1e-9 parameter overshoot of line_line.
  static double slack(double x0, double x1, double y0, double y1) noexcept {
    return (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1) + (x1 - x0) + (y1 - y0)) * 1e-8 + 1e-300;
  }
  std::size_t band(double y) const noexcept {
    const double h = span_.max.y - span_.min.y;
    if (!(h > 0)) return 0;
    const double f = (y - span_.min.y) / h * static_cast<double>(bands_);
    return std::min(saturating_cast<std::size_t>(std::fmax(f, 0.0)), bands_ - 1);
  }

  std::vector<Edge> edges_;
  Bounds2 span_;
  std::size_t bands_ = 1;
  std::vector<std::vector<std::uint32_t>> per_band_;
};

std::span<const Vec2> capped(std::span<const Vec2> pts) {
  return pts.size() > kMaxShapePoints ? pts.first(kMaxShapePoints) : pts;
}

bool polylines_cross(const HitPolylines& pls, const EdgeSet& edges) {
  for (const Polyline& pl : pls) {
    for (std::size_t i = 1; i < pl.size(); ++i) {
      if (edges.crosses(pl[i - 1], pl[i])) return true;
    }
  }
  return false;
}

}  // namespace

bool point_in_polygon(Vec2 p, std::span<const Vec2> g) {
  if (g.size() < 3) return false;
  bool in = false;
  for (std::size_t i = 0, j = g.size() - 1; i < g.size(); j = i++) {
    if ((p.y < g[j].y) != (p.y < g[i].y) && p.x < g[j].x + (p.y - g[j].y) * (g[i].x - g[j].x) / (g[i].y - g[j].y)) {
      in = !in;
    }
  }
  return in;
}

std::vector<doc::Handle> select_fence(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const Vec2> points) {
  points = capped(points);
  const Bounds2 fbox = Bounds2::from_points(points);
  const double t = (fbox.is_valid() ? std::max(fbox.width() + fbox.height(), 1e-9) : 1e-9) / 2000;
  const Bounds2 window = fbox.grown(t);
  std::vector<doc::Handle> out;
  if (points.size() < 2) return out;
  const EdgeSet edges(points, /*closed=*/false);
  const spatial::IndexRef index = index_for(drawing, space);
  Visible visible(drawing);
  auto visit = [&](const Candidate& c) {
    if (!visible(c)) return true;
    const doc::Entity& e = *c.entity;
    if (!is_unbounded(e)) {
      const Bounds2 b = box_of(drawing, e, c.box);
      if (!b.is_valid() || !overlaps(b, window)) return true;
    }
    if (polylines_cross(hit_polylines(drawing, e, t), edges)) out.push_back(e.handle);
    return true;
  };
  candidates(drawing, space, index.get(), window, /*with_unbounded=*/true, /*topmost_first=*/false, visit);
  return out;
}

std::vector<doc::Handle> select_polygon(const doc::Drawing& drawing, const doc::Space& space,
                                        std::span<const Vec2> points, bool crossing) {
  std::vector<doc::Handle> out;
  points = capped(points);
  if (points.size() < 3) return out;
  const Bounds2 gbox = Bounds2::from_points(points);
  const double t = (gbox.is_valid() ? std::max(gbox.width() + gbox.height(), 1e-9) : 1e-9) / 2000;
  const EdgeSet edges(points, /*closed=*/true);
  const spatial::IndexRef index = index_for(drawing, space);
  Visible visible(drawing);
  auto visit = [&](const Candidate& c) {
    if (!visible(c)) return true;
    const doc::Entity& e = *c.entity;
    if (!is_unbounded(e)) {
      Bounds2 b = box_of(drawing, e, c.box);
      if (!b.is_valid()) return true;
      // The cached box may be slightly larger than the entity's own, and a
      // text's holds its estimate too.
      if (!crossing && (c.box || detail::own_text(e)) && !contains_box(gbox, b)) b = inside_box(drawing, e, std::nullopt);
      if (crossing ? !overlaps(b, gbox) : !contains_box(gbox, b)) return true;
    } else if (!crossing) {
      return true;
    }
    const HitPolylines pls = hit_polylines(drawing, e, t);
    if (pls.empty()) return true;
    if (polylines_cross(pls, edges)) {
      if (crossing) out.push_back(e.handle);
      return true;
    }
    for (const Polyline& pl : pls) {
      for (const Vec2& p : pl) {
        const bool in = edges.inside(p);
        if (crossing && in) {
          out.push_back(e.handle);
          return true;
        }
        if (!crossing && !in) return true;
      }
    }
    if (!crossing) out.push_back(e.handle);
    return true;
  };
  candidates(drawing, space, index.get(), gbox, /*with_unbounded=*/crossing, /*topmost_first=*/false, visit);
  return out;
}

// [SECTION] Groups

std::optional<std::vector<doc::Handle>> select_group(const doc::Drawing& drawing, const doc::Space& space,
                                                     std::string_view name) {
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return std::nullopt;
  name = trim_white_space(name);
  for (const doc::Group& g : *drawing.groups) {
    if (!ascii_iequals(g.name, name)) continue;
    std::vector<doc::Handle> out;
    for (const doc::Handle h : g.members) {
      const doc::EntityRef e = store->get(h);
      if (e && drawing.is_visible(*e)) out.push_back(h);
    }
    return out;
  }
  return std::nullopt;
}

// [SECTION] Selection modes

std::optional<SelectMode> SelectMode::from_keyword(std::string_view word) {
  const std::string w = ascii_lowercase(trim_white_space(word));
  const auto make = [](Kind k) { return SelectMode{{}, k}; };
  if (w == "w" || w == "window") return make(Kind::Window);
  if (w == "c" || w == "crossing") return make(Kind::Crossing);
  if (w == "f" || w == "fence") return make(Kind::Fence);
  if (w == "wp" || w == "wpolygon") return make(Kind::WPolygon);
  if (w == "cp" || w == "cpolygon") return make(Kind::CPolygon);
  if (w == "box") return make(Kind::Box);
  if (w == "g" || w == "group") return make(Kind::Group);
  return std::nullopt;
}

Prompt SelectMode::prompt() const {
  Accept acc;
  acc.point = true;
  acc.enter = true;
  const bool any = !points.empty();
  Prompt p;
  switch (kind) {
    case Kind::Window:
    case Kind::Crossing:
    case Kind::Box:
      p = Prompt::ask(any ? "Specify opposite corner" : "Specify first corner", acc);
      break;
    case Kind::Fence:
      p = Prompt::ask(any ? "Specify next fence point" : "Specify first fence point", acc);
      if (any) p.keywords = {"Undo"};
      break;
    case Kind::WPolygon:
    case Kind::CPolygon:
      p = Prompt::ask(any ? "Specify endpoint of line" : "Specify first polygon point", acc);
      if (any) p.keywords = {"Undo"};
      break;
    case Kind::Group: {
      Accept text;
      text.text = true;
      text.enter = true;
      return Prompt::ask("Enter group name", text);
    }
  }
  if (any) p.base = points.back();
  return p;
}

std::optional<std::vector<doc::Handle>> SelectMode::select(const doc::Drawing& drawing,
                                                           const doc::Space& space) const {
  if (points.size() < 2) return std::nullopt;
  const Vec2 a = points[0], b = points[1];
  const Bounds2 box{{std::fmin(a.x, b.x), std::fmin(a.y, b.y)}, {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}};
  switch (kind) {
    case Kind::Window:
      return select_window(drawing, space, box, /*crossing=*/false);
    case Kind::Crossing:
      return select_window(drawing, space, box, /*crossing=*/true);
    case Kind::Box:
      return select_window(drawing, space, box, /*crossing=*/a.x > b.x);
    case Kind::Fence:
      return select_fence(drawing, space, points);
    case Kind::WPolygon:
    case Kind::CPolygon:
      if (points.size() == 2) return std::nullopt;
      return select_polygon(drawing, space, points, /*crossing=*/kind == Kind::CPolygon);
    case Kind::Group:
      return std::nullopt;
  }
  std::unreachable();
}

}  // namespace kavrel::engine::select
