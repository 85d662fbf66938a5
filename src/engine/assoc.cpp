// Associative dimensions: evaluating, finding and following associations.
#include "engine/assoc.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "doc/shapes.hpp"
#include "engine/chunk_memo.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"
#include "geom/intersect.hpp"
#include "geom/tol.hpp"

namespace kavrel::engine::assoc {

namespace {

constexpr std::size_t kMaxPolyVertices = 10'000;

double find_tol(double x, double y) { return (std::max(std::abs(x), std::abs(y)) + 1) * 1e-6; }

Vec2 arc_mid(const ArcGeom& g) {
  const double sweep = geom::norm_angle(g.end - g.start);
  const double m = sweep <= geom::kLenTol ? g.start + geom::kPi : g.start + sweep / 2;
  return g.center + Vec2::polar(m) * g.radius;
}

std::size_t priority_of(const doc::AssocSnap& snap, std::size_t i) {
  if (std::holds_alternative<doc::AssocSnap::Mid>(snap.v)) return 100 + i;
  if (std::holds_alternative<doc::AssocSnap::Center>(snap.v)) return 50 + i;
  return i == 0 ? 0 : 1;
}

// Each entity of a space in draw order; false when the space is missing.
template <class F>
bool for_each_in(const doc::Drawing& drawing, const doc::Space& space, F&& f) {
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return false;
  for (const doc::EntityRef& e : store->iter()) f(*e);
  return true;
}

// Each entity of a space that may offer a point within `tol` of `at`, with
// its position in draw order: through the spatial index when the space has
// one (the boxes near the point, then the points no box holds), else every
// entity of the space.
template <class F>
void for_each_near(const doc::Drawing& drawing, const doc::Space& space, Vec2 at, double tol, F&& f) {
  if (const spatial::IndexRef index = spatial::index(drawing, space); index && at.is_finite() && tol >= 0) {
    const geom::Bounds2 window{{at.x - tol, at.y - tol}, {at.x + tol, at.y + tol}};
    auto in_box = [&](const spatial::Hit& h) {
      f(std::uint64_t{h.pos}, *h.entity);
      return true;
    };
    // Neither visit refuses a finite window after visiting anything.
    if (index->visit(window, /*with_unbounded=*/false, /*topmost_first=*/false, in_box)) {
      (void)index->visit_off_box(at, tol, f);
      return;
    }
  }
  std::uint64_t pos = 0;
  for_each_in(drawing, space, [&](const doc::Entity& e) { f(pos++, e); });
}

bool follows_geometry(const doc::Entity& e) {
  const auto* dim = e.kind.get_if<doc::Dimension>();
  return dim != nullptr && !dim->assoc.empty();
}

ChunkMemo dim_memo;

// Every associative dimension of the drawing, model first, then each
// layout, in draw order.
std::vector<doc::EntityRef> associative_dims(const doc::Drawing& d) {
  return dim_memo.collect(d, doc::kind_bit(doc::KindId::Dimension), follows_geometry);
}

// The geometry an association follows changed: it existed before and is now
// gone, or is another shared entity with different kind data.
bool entity_changed(const doc::Drawing& after, const doc::Drawing& before, doc::Handle h) {
  const doc::EntityRef b = before.entity(h);
  if (!b) return false;
  const doc::EntityRef a = after.entity(h);
  if (!a) return true;
  if (a == b) return false;
  return !(a->kind == b->kind);
}

bool assoc_changed(const doc::Drawing& after, const doc::Drawing& before, const doc::DimAssoc& as) {
  if (entity_changed(after, before, as.handle)) return true;
  if (const auto* x = std::get_if<doc::AssocSnap::Intersection>(&as.snap.v)) {
    return entity_changed(after, before, x->other);
  }
  return false;
}

// Whether an entity of `before`'s store is changed or gone in `after`. Chunks
// `after` still shares with `before` are unchanged as a whole (a shared chunk
// is copied before any write), so only the others are looked at entity by
// entity: a command that only added objects costs a set of chunk addresses.
bool store_lost_or_changed(const doc::EntityStore& before_store, const doc::EntityStore* after_store,
                           const doc::Drawing& after) {
  const auto& then = before_store.chunks();
  // An edit in place keeps every other chunk at its position: compared
  // there first. The few chunks an edit rewrote are read entity by entity
  // (cheaper than any list of chunks); only after a shift (many misses) is
  // the sorted list of the others built.
  constexpr std::size_t kReadMisses = 8;
  std::size_t misses = 0;
  std::vector<const doc::Chunk*> now;
  bool sorted = false;
  const auto still_held = [&](std::size_t i) {
    if (after_store == nullptr) return false;
    const auto& chunks = after_store->chunks();
    if (i < chunks.size() && chunks[i].get() == then[i].get()) return true;
    if (++misses <= kReadMisses) return false;
    if (!sorted) {
      now.reserve(chunks.size());
      for (const Cow<doc::Chunk>& c : chunks) now.push_back(c.get());
      std::sort(now.begin(), now.end(), std::less<const doc::Chunk*>());
      sorted = true;
    }
    return std::binary_search(now.begin(), now.end(), then[i].get(), std::less<const doc::Chunk*>());
  };
  for (std::size_t i = 0; i < then.size(); ++i) {
    if (still_held(i)) continue;
    for (const doc::EntityRef& e : then[i]->entities()) {
      if (after.entity(e->handle) != e) return true;
    }
  }
  return false;
}

// Whether any entity of model space or a layout in `before` is changed or
// gone in `after`; only then can an association have something to follow.
bool any_lost_or_changed(const doc::Drawing& before, const doc::Drawing& after) {
  if (store_lost_or_changed(*before.model, &*after.model, after)) return true;
  if (before.layouts.ptr() == after.layouts.ptr()) return false;
  const doc::LayoutList& then = *before.layouts;
  const doc::LayoutList& now = *after.layouts;
  // A command that changes layouts leaves the others where they were: each
  // is looked for at its own position first, and only a layout found
  // elsewhere builds the index of names. (The store found only spares
  // reading chunks it shares; entities are judged through `after`.)
  std::unordered_map<std::string_view, std::size_t> by_name;
  const auto find_now = [&](std::size_t i) -> std::optional<std::size_t> {
    if (i < now.size() && now[i].name == then[i].name) return i;
    if (by_name.empty()) {
      by_name.reserve(now.size());
      for (std::size_t j = 0; j < now.size(); ++j) by_name.try_emplace(now[j].name, j);
    }
    const auto it = by_name.find(then[i].name);
    if (it == by_name.end()) return std::nullopt;
    return it->second;
  };
  for (std::size_t i = 0; i < then.size(); ++i) {
    // A layout both versions share holds what it held.
    if (i < now.size() && now.ptr(i) == then.ptr(i)) continue;
    const std::optional<std::size_t> j = find_now(i);
    if (store_lost_or_changed(then[i].entities, j ? &now[*j].entities : nullptr, after)) return true;
  }
  return false;
}

bool is_def_name(std::string_view name) {
  return name == "defpt" || name == "p13" || name == "p14" || name == "p15" || name == "p16" || name == "text";
}

bool near(Vec2 p, Vec2 q, double tol) { return p.dist(q) <= tol; }

}  // namespace

// [SECTION] Definition points

doc::Vec3* def_point_mut(doc::Dimension& dim, std::string_view name) {
  if (name == "defpt") return &dim.defpt;
  if (name == "p13") return &dim.p13;
  if (name == "p14") return &dim.p14;
  if (name == "p15") return &dim.p15;
  if (name == "p16") return &dim.p16;
  return nullptr;
}

std::optional<Vec2> def_point(const doc::Dimension& dim, std::string_view name) {
  if (name == "text") return dim.text_mid.xy();
  if (doc::Vec3* p = def_point_mut(const_cast<doc::Dimension&>(dim), name)) return p->xy();
  return std::nullopt;
}

// [SECTION] Evaluating

ArcGeom arc_geom(const doc::Arc& arc) {
  return {arc.center.xy(), std::abs(arc.radius), geom::norm_angle(arc.start), geom::norm_angle(arc.end)};
}

std::optional<Vec2> snap_point(const doc::Drawing& drawing, const doc::DimAssoc& as) {
  const doc::EntityRef e = drawing.entity(as.handle);
  if (!e) return std::nullopt;
  const auto& s = as.snap.v;
  if (const auto* l = e->kind.get_if<doc::Line>()) {
    const Vec2 a = l->a.xy();
    const Vec2 b = l->b.xy();
    if (std::holds_alternative<doc::AssocSnap::Start>(s)) return a;
    if (std::holds_alternative<doc::AssocSnap::End>(s)) return b;
    if (std::holds_alternative<doc::AssocSnap::Mid>(s)) return a + (b - a) * 0.5;
    if (const auto* x = std::get_if<doc::AssocSnap::Intersection>(&s)) {
      const doc::EntityRef o = drawing.entity(x->other);
      const auto* ol = o ? o->kind.get_if<doc::Line>() : nullptr;
      if (ol == nullptr) return std::nullopt;
      const auto hit = geom::intersect::line_line_infinite(a, b, ol->a.xy(), ol->b.xy());
      if (!hit) return std::nullopt;
      return hit->p;
    }
    return std::nullopt;
  }
  if (const auto* p = e->kind.get_if<doc::Point>()) {
    if (std::holds_alternative<doc::AssocSnap::Start>(s) || std::holds_alternative<doc::AssocSnap::Center>(s)) {
      return p->p.xy();
    }
    return std::nullopt;
  }
  if (const auto* c = e->kind.get_if<doc::Circle>()) {
    if (std::holds_alternative<doc::AssocSnap::Center>(s)) return c->center.xy();
    if (const auto* on = std::get_if<doc::AssocSnap::OnCircle>(&s)) {
      return c->center.xy() + Vec2::polar(on->angle) * c->radius;
    }
    return std::nullopt;
  }
  if (const auto* arc = e->kind.get_if<doc::Arc>()) {
    const ArcGeom g = arc_geom(*arc);
    if (std::holds_alternative<doc::AssocSnap::Start>(s)) return g.center + Vec2::polar(g.start) * g.radius;
    if (std::holds_alternative<doc::AssocSnap::End>(s)) return g.center + Vec2::polar(g.end) * g.radius;
    if (std::holds_alternative<doc::AssocSnap::Mid>(s)) {
      return geom::Arc{g.center, g.radius, g.start, g.end}.mid_point();
    }
    if (std::holds_alternative<doc::AssocSnap::Center>(s)) return g.center;
    if (const auto* on = std::get_if<doc::AssocSnap::OnCircle>(&s)) return g.center + Vec2::polar(on->angle) * g.radius;
    return std::nullopt;
  }
  if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
    const auto& v = pl->vertices;
    if (v.empty()) return std::nullopt;
    if (std::holds_alternative<doc::AssocSnap::Start>(s)) return v.front().p;
    if (std::holds_alternative<doc::AssocSnap::End>(s)) return v.back().p;
    if (const auto* vx = std::get_if<doc::AssocSnap::Vertex>(&s); vx != nullptr && vx->index < v.size()) {
      return v[static_cast<std::size_t>(vx->index)].p;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Candidate> candidates(const doc::EntityKind& kind) {
  using S = doc::AssocSnap;
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a = l->a.xy();
    const Vec2 b = l->b.xy();
    return {{S{S::Start{}}, a}, {S{S::End{}}, b}, {S{S::Mid{}}, a + (b - a) * 0.5}};
  }
  if (const auto* p = kind.get_if<doc::Point>()) return {{S{S::Start{}}, p->p.xy()}};
  if (const auto* c = kind.get_if<doc::Circle>()) return {{S{S::Center{}}, c->center.xy()}};
  if (const auto* arc = kind.get_if<doc::Arc>()) {
    const ArcGeom g = arc_geom(*arc);
    return {{S{S::Start{}}, g.center + Vec2::polar(g.start) * g.radius},
            {S{S::End{}}, g.center + Vec2::polar(g.end) * g.radius},
            {S{S::Center{}}, g.center},
            {S{S::Mid{}}, arc_mid(g)}};
  }
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) {
    std::vector<Candidate> out;
    const std::size_t n = std::min(pl->vertices.size(), kMaxPolyVertices);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back({S{S::Vertex{i}}, pl->vertices[i].p});
    return out;
  }
  return {};
}

// [SECTION] Finding

std::optional<Found> find_snap(const doc::Drawing& drawing, const doc::Space& space, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double tol = find_tol(x, y);
  const Vec2 at{x, y};
  // Ranked by priority, then draw order, as a walk over the space finds
  // them: an index answer is not in draw order across its two sources.
  std::optional<Found> best;
  std::pair<std::size_t, std::uint64_t> best_rank{0, 0};
  const auto consider = [&](std::uint64_t pos, const doc::Entity& e) {
    const auto cands = candidates(e.kind);
    for (std::size_t i = 0; i < cands.size(); ++i) {
      if (!(cands[i].point.dist(at) <= tol)) continue;
      const std::pair<std::size_t, std::uint64_t> rank{priority_of(cands[i].snap, i), pos};
      if (best && !(rank < best_rank)) continue;
      best = Found{e.handle, cands[i].snap};
      best_rank = rank;
    }
  };
  // Every candidate lies in its entity's box except an arc's centre and the
  // raw points of a tilted entity, which the index lists apart.
  for_each_near(drawing, space, at, tol, consider);
  return best;
}

SnapIndex::SnapIndex(const doc::Drawing& drawing, const doc::Space& space) {
  for_each_in(drawing, space, [&](const doc::Entity& e) {
    const auto cands = candidates(e.kind);
    for (std::size_t i = 0; i < cands.size(); ++i) {
      if (!cands[i].point.is_finite()) continue;
      records_.push_back({cands[i].point, priority_of(cands[i].snap, i), records_.size(), e.handle, cands[i].snap});
    }
  });
  // By x, and points of one x by y: a column of points sharing an x (a
  // grid, a row of equal parts) is then searched, not read through.
  std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
    return a.point.x < b.point.x || (a.point.x == b.point.x && a.point.y < b.point.y);
  });
  points_.reserve(records_.size());
  for (const Record& r : records_) points_.push_back(r.point);
}

std::optional<Found> SnapIndex::find(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double tol = find_tol(x, y);
  const Vec2 at{x, y};
  const auto lo = std::lower_bound(points_.begin(), points_.end(), x - tol,
                                   [](const Vec2& p, double v) { return p.x < v; });
  const auto hi = std::upper_bound(lo, points_.end(), x + tol, [](double v, const Vec2& p) { return v < p.x; });
  // Within each run of one x, the points from y - 2 tol on: wider than the
  // distance test needs, so no rounding of it can pass over a point.
  const Record* best = nullptr;
  for (auto run = lo; run < hi;) {
    const double run_x = run->x;
    const auto run_end = std::upper_bound(run, hi, run_x, [](double v, const Vec2& p) { return v < p.x; });
    auto it = std::lower_bound(run, run_end, y - 2 * tol, [](const Vec2& p, double v) { return p.y < v; });
    for (; it < run_end && it->y <= y + 2 * tol; ++it) {
      if (!(it->dist(at) <= tol)) continue;
      const Record& r = records_[static_cast<std::size_t>(it - points_.begin())];
      if (best == nullptr || std::pair(r.priority, r.seq) < std::pair(best->priority, best->seq)) best = &r;
    }
    run = run_end;
  }
  if (best == nullptr) return std::nullopt;
  return Found{best->handle, best->snap};
}

std::vector<doc::DimAssoc> SnapIndex::auto_assoc(std::span<const std::pair<std::string, Vec2>> points) const {
  std::vector<doc::DimAssoc> out;
  for (const auto& [name, p] : points) {
    if (auto f = find(p.x, p.y)) out.push_back({name, f->handle, f->snap});
  }
  return out;
}

std::vector<doc::DimAssoc> auto_assoc(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const std::pair<std::string, Vec2>> points) {
  std::vector<doc::DimAssoc> out;
  for (const auto& [name, p] : points) {
    if (auto f = find_snap(drawing, space, p.x, p.y)) out.push_back({name, f->handle, f->snap});
  }
  return out;
}

std::vector<doc::DimAssoc> reassociate(const doc::Drawing& drawing, const doc::Space& space,
                                       const doc::Dimension& dim) {
  using K = doc::DimKind;
  std::vector<std::string_view> names;
  const auto& k = dim.kind.v;
  if (std::holds_alternative<K::Linear>(k) || std::holds_alternative<K::Aligned>(k)) {
    names = {"p13", "p14"};
  } else if (std::holds_alternative<K::Angular>(k)) {
    names = {"p13", "p14", "defpt", "p15"};
  } else if (std::holds_alternative<K::Angular3P>(k) || std::holds_alternative<K::ArcLength>(k)) {
    names = {"p13", "p14", "p15"};
  } else if (std::holds_alternative<K::Ordinate>(k)) {
    names = {"p13"};
  }
  if (!names.empty()) {
    std::vector<std::pair<std::string, Vec2>> pts;
    for (std::string_view n : names) pts.emplace_back(std::string(n), *def_point(dim, n));
    return auto_assoc(drawing, space, pts);
  }
  // Radius and diameter: the circle or arc the dimension measures.
  const bool radius = std::holds_alternative<K::Radius>(k);
  const Vec2 d = dim.defpt.xy();
  const Vec2 p15 = dim.p15.xy();
  const Vec2 centre = radius ? d : d + (p15 - d) * 0.5;
  const double r = radius ? d.dist(p15) : d.dist(p15) / 2;
  std::optional<doc::Handle> match;
  std::uint64_t match_pos = 0;
  const auto consider = [&](std::uint64_t pos, const doc::Entity& e) {
    if (match && match_pos <= pos) return;
    Vec2 c;
    double er = 0;
    if (const auto* ci = e.kind.get_if<doc::Circle>()) {
      c = ci->center.xy();
      er = ci->radius;
    } else if (const auto* a = e.kind.get_if<doc::Arc>()) {
      c = a->center.xy();
      er = std::abs(a->radius);
    } else {
      return;
    }
    if (c.dist(centre) <= find_tol(c.x, c.y) && std::abs(er - r) <= (std::abs(r) + 1) * 1e-6) {
      match = e.handle;
      match_pos = pos;
    }
  };
  // A circle's box holds its centre; arcs' centres are listed apart. The
  // reach is wide enough for the tolerance taken at the candidate's centre.
  for_each_near(drawing, space, centre, find_tol(centre.x, centre.y) * 2, consider);
  if (!match) return {};
  using S = doc::AssocSnap;
  const auto on = [&](Vec2 p) { return S{S::OnCircle{geom::norm_angle((p - centre).angle())}}; };
  if (radius) return {{"defpt", *match, S{S::Center{}}}, {"p15", *match, on(p15)}};
  return {{"defpt", *match, on(d)}, {"p15", *match, on(p15)}};
}

// [SECTION] Following

doc::Dimension recompute(const doc::Dimension& dim, const doc::Dimension* old, const doc::Drawing& before,
                         const doc::Drawing& after) {
  doc::Dimension n = dim;
  const doc::Dimension& ref = old != nullptr ? *old : dim;
  struct Kept {
    std::string name;
    Vec2 to;
  };
  std::vector<Kept> kept;
  std::vector<doc::DimAssoc> survivors;
  for (const doc::DimAssoc& as : n.assoc) {
    if (!is_def_name(as.point)) continue;
    if (const auto s = snap_point(before, as)) {
      const auto r = def_point(ref, as.point);
      if (!r || !near(*s, *r, find_tol(s->x, s->y))) continue;
    }
    const auto now = snap_point(after, as);
    if (!now) continue;
    survivors.push_back(as);
    kept.push_back({as.point, *now});
  }
  n.assoc = std::move(survivors);
  std::vector<Vec2> deltas;
  for (const Kept& k : kept) deltas.push_back(k.to - *def_point(dim, k.name));
  for (const Kept& k : kept) {
    if (doc::Vec3* p = def_point_mut(n, k.name)) {
      p->x = k.to.x;
      p->y = k.to.y;
    }
  }
  if (!deltas.empty()) {
    const Vec2 d = deltas.front();
    const double tol = (d.length() + 1) * 1e-9;
    const bool rigid = d.length() > 0 && std::all_of(deltas.begin(), deltas.end(),
                                                     [&](Vec2 x) { return x.dist(d) <= tol; });
    if (rigid) {
      using K = doc::DimKind;
      const auto followed = [&](std::string_view name) {
        return std::any_of(kept.begin(), kept.end(), [&](const Kept& k) { return k.name == name; });
      };
      const auto shift = [&](std::string_view name) {
        if (followed(name)) return;
        doc::Vec3* p = def_point_mut(n, name);
        p->x += d.x;
        p->y += d.y;
      };
      const auto& kind = n.kind.v;
      const bool linear = std::holds_alternative<K::Linear>(kind) || std::holds_alternative<K::Aligned>(kind);
      if (!std::holds_alternative<K::Ordinate>(kind)) shift("defpt");
      if (!linear) {
        shift("p13");
        shift("p14");
      }
      shift("p15");
      shift("p16");
      n.text_mid.x += d.x;
      n.text_mid.y += d.y;
    }
  }
  if (!(n == dim)) n.block.reset();
  return n;
}

std::size_t update(doc::Drawing& after, const doc::Drawing& before) {
  if (!any_lost_or_changed(before, after)) return 0;
  std::vector<std::pair<doc::Handle, doc::Dimension>> changes;
  for (const doc::EntityRef& e : associative_dims(after)) {
    const auto* dim = e->kind.get_if<doc::Dimension>();
    const bool changed = std::any_of(dim->assoc.begin(), dim->assoc.end(),
                                     [&](const doc::DimAssoc& as) { return assoc_changed(after, before, as); });
    if (!changed) continue;
    const doc::EntityRef old = before.entity(e->handle);
    const doc::Dimension* old_dim = old ? old->kind.get_if<doc::Dimension>() : nullptr;
    doc::Dimension n = recompute(*dim, old_dim, before, after);
    if (!(n == *dim)) changes.emplace_back(e->handle, std::move(n));
  }
  std::size_t count = 0;
  for (auto& [h, dim] : changes) {
    auto ok = after.modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(dim)); });
    if (ok) ++count;
  }
  return count;
}

// [SECTION] The after-command pass

void warm_after_command(const doc::Drawing& d) {
  (void)associative_dims(d);
  warm_hatch_upkeep(d);
}

void after_command(Session& session, const SharedDrawing* before, bool check_document, std::uint64_t uid) {
  if (!session.has_document()) ChunkMemo::forget_all();
  if (before == nullptr || !*before || !session.has_document()) return;
  const DocState& state = *session.state();
  if (check_document && state.uid != uid) return;
  if (state.drawing == *before) return;
  doc::Drawing work = *state.drawing;
  const std::size_t dims = update(work, **before);
  HatchUpkeep hatches = hatch_upkeep(**before, work);
  for (auto& [h, hatch] : hatches.changed) {
    (void)work.modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(hatch)); });
  }
  if (dims > 0 || !hatches.changed.empty()) {
    if (auto d = session.doc_mut()) **d = std::move(work);
  }
  for (std::string& m : hatches.messages) session.echo(std::move(m));
}

}  // namespace kavrel::engine::assoc
