// The pass after every modifying command: infers constraints for the objects
// the command drew (CONSTRAINTINFER), drops the constraints whose objects are
// gone, and re-solves the components that hold an object the command moved,
// holding that object where the command put it so the others follow.
//
// Call flow: after_command → infer_after → purge_and_solve (touched →
// selective purge → components of the changed objects → solve of those
// alone), or the whole-list purge and solve when the command itself changed
// the constraints or parameters.
#include "commands/constraints/constraints.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "constraints/infer.hpp"
#include "constraints/queries.hpp"
#include "constraints/solve.hpp"
#include "doc/drawing.hpp"
#include "doc/extents.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;
using geom::Vec2;

namespace pass_detail {

constexpr std::size_t kMaxFresh = 50;
constexpr std::size_t kMaxPointsPerObject = 1000;
constexpr std::size_t kMaxExamined = 50000;
constexpr std::size_t kMaxNeighbours = 150;
constexpr std::size_t kMaxTried = 200;

bool inferable(const doc::Entity& e) {
  const auto& k = e.kind;
  return k.get_if<doc::Line>() || k.get_if<doc::Point>() || k.get_if<doc::Circle>() || k.get_if<doc::Arc>() ||
         k.get_if<doc::Ellipse>() || k.get_if<doc::LwPolyline>() || k.get_if<geom::Spline>() ||
         k.get_if<doc::Insert>();
}

// Changed by the command: gone, new, or another record that is not equal.
bool differs(const doc::EntityRef& now, const doc::EntityRef& then) {
  if (!now || !then) return true;
  return now.get() != then.get() && !(*now == *then);
}

bool same_list(const doc::Drawing& a, const doc::Drawing& b) {
  if (a.constraints.ptr() == b.constraints.ptr()) return true;
  return *a.constraints == *b.constraints;
}

void infer_after(Session& s, const doc::Drawing& before) {
  const doc::Drawing& d = *s.drawing();
  const doc::ParametricSettings& set = d.parametric->settings;
  if (!set.infer || !same_list(d, before)) return;
  const doc::EntityStore* store = d.space(s.space());
  if (store == nullptr) return;

  std::vector<Handle> fresh;
  std::unordered_set<Handle> fresh_set;
  for (const doc::EntityRef& e : store->iter()) {
    if (!inferable(*e)) continue;
    if (!differs(e, before.entity(e->handle))) continue;
    fresh.push_back(e->handle);
    fresh_set.insert(e->handle);
    if (fresh.size() > kMaxFresh) return;
  }
  if (fresh.empty()) return;

  static constexpr std::string_view kKinds[] = {"Coincident", "Tangent", "Perpendicular",
                                                "Parallel",   "Horizontal", "Vertical"};
  kc::inference::InferOptions opts;
  for (const std::string_view k : kKinds) {
    if (std::ranges::any_of(set.auto_types, [&](const std::string& t) { return ascii_iequals(t, k); })) {
      opts.auto_types.emplace_back(k);
    }
  }
  if (opts.auto_types.empty()) return;

  std::vector<Vec2> points;
  std::vector<Vec2> dirs;
  for (const Handle h : fresh) {
    const doc::Entity* e = find_entity(d, h);
    if (e == nullptr) continue;
    std::size_t taken = 0;
    for (const auto& [sub, p] : object_points(d, *e)) {
      if (taken == kMaxPointsPerObject) break;
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      points.push_back(p);
      ++taken;
    }
    if (const auto* l = e->kind.get_if<doc::Line>()) {
      const Vec2 dir = geom::Line{{l->a.x, l->a.y}, {l->b.x, l->b.y}}.dir();
      if (std::abs(dir.x) > 1e-9 && std::abs(dir.y) > 1e-9) dirs.push_back(dir);
    }
  }
  double big = 1;
  for (const Vec2 p : points) big = std::max({big, std::abs(p.x), std::abs(p.y)});
  const double tol = 1e-9 * big;
  const Vec2 ref = points.empty() ? Vec2{0, 0} : points.front();

  std::vector<Handle> neighbours;
  std::optional<Handle> best_line;
  double best_dist = 0;
  std::size_t examined = 0;
  for (const doc::EntityRef& e : store->iter()) {
    if (examined++ == kMaxExamined) break;
    if (fresh_set.contains(e->handle) || !inferable(*e) || !d.is_visible(*e)) continue;
    geom::Bounds2 box = doc::extents::entity_bounds(d, *e, 0);
    bool holds = false;
    if (box.is_valid()) {
      box.min = {box.min.x - tol, box.min.y - tol};
      box.max = {box.max.x + tol, box.max.y + tol};
      holds = std::ranges::any_of(points, [&](Vec2 p) {
        return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
      });
    }
    if (holds) {
      if (neighbours.size() < kMaxNeighbours) neighbours.push_back(e->handle);
      continue;
    }
    const auto* l = e->kind.get_if<doc::Line>();
    if (l == nullptr || dirs.empty()) continue;
    const geom::Line seg{{l->a.x, l->a.y}, {l->b.x, l->b.y}};
    const Vec2 dir = seg.dir();
    const bool parallel = std::ranges::any_of(dirs, [&](Vec2 o) { return std::abs(dir.x * o.y - dir.y * o.x) <= 1e-9; });
    if (!parallel) continue;
    const double dd = seg.dist(ref);
    if (std::isfinite(dd) && (!best_line || dd < best_dist)) {
      best_line = e->handle;
      best_dist = dd;
    }
  }
  if (best_line) neighbours.push_back(*best_line);

  opts.distance_tolerance = tol;
  opts.angle_tolerance = 1e-7;
  const std::vector<doc::Constraint> cands = kc::inference::infer_placed(d, fresh, neighbours, opts);
  if (cands.empty()) return;
  doc::Drawing copy = d;
  kc::SolveOptions so;
  so.hold = neighbours;
  so.adjust = fresh;
  bool added = false;
  for (std::size_t i = 0; i < cands.size() && i < kMaxTried; ++i) {
    doc::Drawing trial = copy;
    if (kc::add(trial, cands[i], so)) {
      copy = std::move(trial);
      added = true;
    }
  }
  if (added) adopt(s, std::move(copy));
}

// The handles of the constraints' objects in list order, each once, that the
// command changed (both present and different) or removed (gone now).
struct Touched {
  std::vector<Handle> changed;
  bool any_gone = false;
  std::unordered_set<Handle> set;  // changed and gone
};

Touched touched_objects(const doc::Drawing& now, const doc::Drawing& before) {
  Touched t;
  std::unordered_map<Handle, bool> seen;
  for (const doc::Constraint& c : *now.constraints) {
    for (const GeomRef& r : c.refs) {
      auto [it, fresh] = seen.try_emplace(r.handle, false);
      if (!fresh) continue;
      const doc::EntityRef a = now.entity(r.handle);
      const doc::EntityRef b = before.entity(r.handle);
      if (!a) {
        t.any_gone = true;
        t.set.insert(r.handle);
        continue;
      }
      if (!b || !differs(a, b)) continue;
      t.changed.push_back(r.handle);
      t.set.insert(r.handle);
    }
  }
  return t;
}

// Objects changed by the command that the remaining constraints reference.
std::vector<Handle> changed_objects(const doc::Drawing& now, const doc::Drawing& before) {
  std::vector<Handle> out;
  std::unordered_set<Handle> seen;
  for (const doc::Constraint& c : *now.constraints) {
    for (const GeomRef& r : c.refs) {
      if (!seen.insert(r.handle).second) continue;
      const doc::EntityRef a = now.entity(r.handle);
      const doc::EntityRef b = before.entity(r.handle);
      if (a && b && differs(a, b)) out.push_back(r.handle);
    }
  }
  return out;
}

struct Outcome {
  std::optional<doc::Drawing> drawing;  // the corrected copy, when any
  std::size_t removed = 0;
  std::optional<std::string> failure;
};

// The whole list, as when the command itself changed constraints or
// parameters (their own commands solved already, so this is mostly a check).
Outcome whole_list(const doc::Drawing& now, const doc::Drawing& before) {
  Outcome o;
  doc::Drawing purged = now;
  o.removed = kc::purge_invalid(purged).size();
  const bool ok = kc::all_satisfied(purged);
  if (o.removed == 0 && ok) return o;
  if (!ok) {
    doc::Drawing solved = purged;
    kc::SolveOptions so;
    so.hold = changed_objects(purged, before);
    auto r = kc::solve(solved, so);
    if (r) {
      purged = std::move(solved);
    } else {
      o.failure = r.error().display();
    }
  }
  o.drawing = std::move(purged);
  return o;
}

// Only the constraints that hold a touched object: a command that moved
// nothing constrained costs a hash lookup per referenced object.
Outcome touched_only(const doc::Drawing& now, const doc::Drawing& before, const Touched& t) {
  Outcome o;
  doc::Drawing purged = now;
  if (t.any_gone || !t.changed.empty()) {
    // Validity depends only on the referenced objects, so only constraints
    // on touched objects can have become invalid.
    std::vector<bool> keep(now.constraints->size(), true);
    for (std::size_t i = 0; i < keep.size(); ++i) {
      const doc::Constraint& c = (*now.constraints)[i];
      const bool hit = std::ranges::any_of(c.refs, [&](const GeomRef& r) { return t.set.contains(r.handle); });
      if (hit && kc::validate(now, c)) {
        keep[i] = false;
        ++o.removed;
      }
    }
    if (o.removed > 0) {
      std::vector<doc::Constraint> kept;
      kept.reserve(keep.size() - o.removed);
      for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) kept.push_back((*now.constraints)[i]);
      }
      purged.constraints = doc::Shared<std::vector<doc::Constraint>>(std::move(kept));
    }
  }
  const std::vector<Handle> changed = changed_objects(purged, before);
  const std::unordered_set<Handle> changed_set(changed.begin(), changed.end());
  // The components that hold a changed object, as a drawing of their own: the
  // names of the other dimensional constraints become parameters of it, so
  // expressions that use them still evaluate.
  const std::span<const doc::Constraint> list = kc::solvable(purged);
  std::vector<doc::Constraint> subset;
  std::vector<bool> in_subset(list.size(), false);
  for (const auto& group : kc::partition(list)) {
    const bool hit = std::ranges::any_of(group, [&](std::size_t i) {
      return std::ranges::any_of(list[i].refs, [&](const GeomRef& r) { return changed_set.contains(r.handle); });
    });
    if (!hit) continue;
    for (const std::size_t i : group) in_subset[i] = true;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (in_subset[i]) subset.push_back(list[i]);
  }
  bool ok = true;
  std::optional<doc::Drawing> part;
  if (!subset.empty()) {
    part = purged;
    doc::Parametric params = *purged.parametric;
    for (const doc::Constraint& c : *purged.constraints) {
      if (c.kind.is_dimensional() && !c.name.empty() &&
          std::ranges::find(subset, c.id, &doc::Constraint::id) == subset.end()) {
        params.parameters.push_back({c.name, c.expr, {}});
      }
    }
    part->constraints = doc::Shared<std::vector<doc::Constraint>>(std::move(subset));
    part->parametric = doc::Shared<doc::Parametric>(std::move(params));
    ok = kc::all_satisfied(*part);
  }
  if (o.removed == 0 && ok) return o;
  if (!ok) {
    kc::SolveOptions so;
    so.hold = changed;
    auto r = kc::solve(*part, so);
    if (r) {
      part->constraints = purged.constraints;
      part->parametric = purged.parametric;
      purged = std::move(*part);
    } else {
      o.failure = r.error().display();
    }
  }
  o.drawing = std::move(purged);
  return o;
}

void purge_and_solve(Session& s, const doc::Drawing& before, std::vector<std::string>& messages) {
  const doc::Drawing& now = *s.drawing();
  if (now.constraints->empty()) return;
  Outcome o;
  const bool own = now.constraints.ptr() == before.constraints.ptr() &&
                   now.parametric.ptr() == before.parametric.ptr();
  if (own) {
    const Touched t = touched_objects(now, before);
    if (t.set.empty()) return;
    o = touched_only(now, before, t);
  } else {
    o = whole_list(now, before);
  }
  if (!o.drawing) return;
  if (o.removed > 0) messages.push_back(std::to_string(o.removed) + " constraint(s) removed with their objects.");
  if (o.failure) messages.push_back("Constraints could not be satisfied: " + *o.failure);
  adopt(s, std::move(*o.drawing));
}

}  // namespace pass_detail

void after_command(Session& s, const SharedDrawing* before, bool modified) {
  if (!modified || before == nullptr || *before == nullptr) return;
  const DocState* st = s.state();
  if (st == nullptr || st->drawing == nullptr || st->drawing == *before) return;
  const doc::Drawing& now = *st->drawing;
  if (now.constraints->empty() && !now.parametric->settings.infer) return;
  // The drawing before stays alive through `before` while the document's
  // drawing is replaced.
  const doc::Drawing& then = **before;
  std::vector<std::string> messages;
  pass_detail::infer_after(s, then);
  if (s.state()->drawing != *before) pass_detail::purge_and_solve(s, then, messages);
  for (std::string& m : messages) s.echo(std::move(m));
}

}  // namespace kavrel::commands::constraints
