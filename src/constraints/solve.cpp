// Build and solve of a drawing's constraint components.
#include "constraints/solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "constraints/names.hpp"
#include "doc/drawing.hpp"

namespace kavrel::constraints {
namespace {

constexpr unsigned kMaxIterations = 200;
constexpr unsigned kFitIterations = 60;
constexpr std::size_t kRootSteps = 100000;
// Finding the culprits by leaving one out costs a whole solve per constraint, so larger components
// go straight to the residual test in conflicts.
constexpr std::size_t kBlameLimit = 48;

std::string param_name(const doc::Constraint& c) {
  return c.name.empty() ? "#" + std::to_string(c.id) : c.name;
}

double largest_abs(std::span<const double> x) {
  double big = 0;
  for (double v : x) big = std::max(big, std::abs(v));
  return big;
}

double max_abs_residual(std::span<const double> r) {
  double big = 0;
  for (double v : r) {
    // std::max would keep the old value when compared with a NaN and so hide a broken row;
    // infinity makes it count as violated.
    if (!std::isfinite(v)) return std::numeric_limits<double>::infinity();
    big = std::max(big, std::abs(v));
  }
  return big;
}

std::vector<std::size_t> held_indices(const Model& m, const SolveOptions& opts) {
  std::vector<std::size_t> out;
  if (opts.hold.empty()) return out;
  const std::unordered_set<Handle> hold(opts.hold.begin(), opts.hold.end());
  for (const Slot& s : m.slots) {
    if (!hold.contains(s.handle)) continue;
    for (std::size_t i = s.offset; i < s.offset + s.len && i < m.x.size(); ++i) out.push_back(i);
  }
  // run_held looks these up by binary search, so they must be sorted.
  std::sort(out.begin(), out.end());
  return out;
}

// The higher the weight, the more an unknown resists being moved: held objects give way last and
// adjusted ones first. A handle in both lists counts as held.
std::vector<double> weights_of(const Model& m, const SolveOptions& opts) {
  std::vector<double> w(m.x.size(), 1.0);
  const std::unordered_set<Handle> hold(opts.hold.begin(), opts.hold.end());
  const std::unordered_set<Handle> adjust(opts.adjust.begin(), opts.adjust.end());
  const auto& x = m.x;
  auto val = [&](std::size_t i, double fallback) { return i < x.size() ? x[i] : fallback; };
  auto mul = [&](std::size_t i, double f) {
    if (i < w.size()) w[i] *= f;
  };
  for (const Slot& s : m.slots) {
    const double base = hold.contains(s.handle) ? 10000.0 : adjust.contains(s.handle) ? 0.01 : 1.0;
    for (std::size_t i = s.offset; i < s.offset + s.len && i < w.size(); ++i) w[i] = base;
    const std::size_t o = s.offset;
    switch (s.kind) {
      case SlotKind::Arc: {
        // Angles step in radians; scaled by r² they move like lengths.
        const double r = val(o + 2, 1.0);
        // With radius 10 the factor is 100, so a turn of 0.1 rad weighs 100 · 0.01 = 1, like a
        // shift of one unit. The floor keeps a zero radius from leaving the angles with no weight
        // at all.
        const double f = o + 2 < x.size() ? std::max(r * r, 1e-6) : 1.0;
        mul(o + 3, f);
        mul(o + 4, f);
        break;
      }
      case SlotKind::Ellipse: {
        const double a = o + 2 < x.size() ? std::max(x[o + 2] * x[o + 2], 1e-6) : 1.0;
        const double b = o + 3 < x.size() ? std::max(x[o + 3] * x[o + 3], 1e-6) : 1.0;
        const double f = std::max(a + b, 1e-6);
        mul(o + 4, f);
        if (s.flag) {
          mul(o + 5, f);
          mul(o + 6, f);
        }
        break;
      }
      case SlotKind::Rigid: {
        double f = 1.0;
        // The factor is the largest squared length among the body's stored points, and at least 1,
        // so it grows with how far the body reaches.
        if (const auto it = m.rigid.find(s.handle); it != m.rigid.end()) {
          for (const Vec2 p : it->second) f = std::max(f, p.length_sq());
        }
        mul(o + 2, f);
        break;
      }
      case SlotKind::Line:
      case SlotKind::Circle:
      case SlotKind::Polyline:
      case SlotKind::Point:
      case SlotKind::Spline: break;
    }
  }
  // Unknowns behind the slots are the ones interpret appended. They belong to no object, so they
  // get a small weight and can follow the geometry easily.
  for (std::size_t i = m.slots_end(); i < w.size(); ++i) w[i] = 0.001;
  return w;
}

}  // namespace

// [SECTION] Errors

std::string SolveError::display() const {
  switch (kind_) {
    case Kind::Param: return "parameter `" + text_ + "`: " + expr::to_string(expr_);
    case Kind::Invalid: return "constraint " + std::to_string(ids_.empty() ? 0u : ids_[0]) + ": " + text_;
    case Kind::Conflict: return "constraints conflict: " + ids_text(ids_);
    case Kind::Redundant: return "constraint would over-constrain the geometry (redundant with " + ids_text(ids_) + ")";
    case Kind::TooLarge: return "constraint system too large to solve";
    case Kind::Other: return text_;
  }
  return text_;
}

// [SECTION] Environment and values

expr::Env env(const doc::Drawing& d) {
  expr::Env e;
  // Parameters and named dimensions go into one environment, so an expression can use either. An
  // unnamed dimension cannot be referred to; constraint_value evaluates its expression directly.
  for (const doc::Parameter& p : d.parametric->parameters) e.insert(p.name, p.expr);
  for (const doc::Constraint& c : *d.constraints) {
    if (c.kind.is_dimensional() && !c.name.empty()) e.insert(c.name, c.expr);
  }
  return e;
}

std::expected<double, SolveError> constraint_value(expr::Env& e, const doc::Constraint& c) {
  std::expected<double, expr::ExprError> v = std::unexpected(expr::ExprError::not_finite());
  if (!c.name.empty()) {
    v = e.value(c.name);
    // Falls back only when the missing name is the constraint's own, as for one that is not in the
    // drawing's list. For d1 = w*2 an unknown d1 is evaluated from its expression, while an
    // unknown w is reported.
    if (!v && v.error().kind == expr::ExprError::Kind::UnknownParameter && v.error().detail == c.name) {
      v = e.eval(c.expr);
    }
  } else {
    v = e.eval(c.expr);
  }
  if (!v) return std::unexpected(SolveError::param(param_name(c), v.error()));
  return *v;
}

std::span<const doc::Constraint> solvable(const doc::Drawing& d) {
  const auto& list = *d.constraints;
  // A view into the drawing's own list, valid only while that list is unchanged. Constraints past
  // kMaxConstraints take no part.
  return std::span<const doc::Constraint>(list).first(std::min(list.size(), kMaxConstraints));
}

std::vector<Handle> referenced(std::span<const doc::Constraint> list) {
  std::vector<Handle> out;
  for (const auto& c : list) {
    for (const auto& r : c.refs) out.push_back(r.handle);
  }
  return out;
}

// [SECTION] Interpretation

std::expected<Built, std::string> interpret(const doc::Constraint& c, Model& m, double value) {
  const std::vector<double> x = m.x;
  auto b = Built::make(c, m, x, value);
  if (!b) return b;
  if (b->extra.empty()) return b;
  if (m.x.size() + b->extra.size() > kMaxUnknowns) return std::unexpected(std::string("constraint system too large"));
  // Must be read before the insertion, as the old size is the index of the first new unknown.
  b->extra_at = m.x.size();
  m.x.insert(m.x.end(), b->extra.begin(), b->extra.end());
  // Only the new contact parameters are free, so the fit slides them along the curves without
  // moving the geometry. Its result is kept even if it did not converge, as a start for the
  // component's solve.
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < b->extra.size(); ++i) free.push_back(b->extra_at + i);
  const Built& one = *b;
  const lm::ResidualFn fn = [&one, &m](std::span<const double> v, std::vector<double>& out) { one.eval(m, v, out); };
  auto fit = lm::solve(fn, m.x, free, {}, 1e-14, kFitIterations);
  m.x = std::move(fit.x);
  return b;
}

// [SECTION] Components

std::vector<std::vector<std::size_t>> partition(std::span<const doc::Constraint> list) {
  // Union-find over constraints, joined when they share a handle. With constraint 0 on A and B, 1
  // on C and 2 on B and D, 2 meets 0 through B, giving the groups {0, 2} and {1}. Each group keeps
  // list order.
  std::vector<std::size_t> parent(list.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto root = [&](std::size_t i) {
    for (std::size_t steps = 0; parent[i] != i && steps < kRootSteps; ++steps) {
      const std::size_t next = parent[i];
      parent[i] = parent[next];
      i = next;
    }
    return i;
  };
  std::unordered_map<Handle, std::size_t> first;
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (const auto& r : list[i].refs) {
      const auto [it, fresh] = first.try_emplace(r.handle, i);
      if (fresh) continue;
      const std::size_t a = root(i);
      const std::size_t b = root(it->second);
      if (a != b) parent[a] = b;
    }
  }
  std::unordered_map<std::size_t, std::size_t> group_of_root;
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> groups;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t r = root(i);
    const auto [it, fresh] = group_of_root.try_emplace(r, groups.size());
    if (fresh) groups.push_back({r, {}});
    groups[it->second].second.push_back(i);
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<std::size_t>> out;
  out.reserve(groups.size());
  for (auto& g : groups) out.push_back(std::move(g.second));
  return out;
}

// A dimension whose value cannot be evaluated ends the whole build, while a constraint that cannot
// be interpreted is only set aside in skipped with its reason. Each model holds just the objects
// its own group refers to.
std::expected<Components, SolveError> build(const doc::Drawing& d, std::span<const doc::Constraint> list,
                                            const SolveOptions& opts) {
  Components out;
  if (list.empty()) return out;
  expr::Env e = env(d);
  for (const auto& group : partition(list)) {
    std::vector<Handle> handles;
    for (const std::size_t i : group) {
      for (const auto& r : list[i].refs) handles.push_back(r.handle);
    }
    Comp comp;
    comp.model = Model::build(d, handles);
    for (const std::size_t i : group) {
      const doc::Constraint& c = list[i];
      double value = 0.0;
      if (c.kind.is_dimensional()) {
        auto v = constraint_value(e, c);
        if (!v) return std::unexpected(std::move(v.error()));
        value = *v;
      }
      auto b = interpret(c, comp.model, value);
      if (!b) {
        out.skipped.emplace_back(c.id, std::move(b.error()));
        continue;
      }
      comp.builts.push_back(std::move(*b));
    }
    if (comp.builts.empty()) continue;
    // Weights and tolerance wait until the whole group is interpreted, because interpret may
    // append unknowns and the weights must match the final length of model.x.
    comp.weights = weights_of(comp.model, opts);
    comp.held = held_indices(comp.model, opts);
    // The tolerance grows with the largest value in the component: 5000 gives 5e-6, and below 1 it
    // stays at 1e-9.
    comp.tol = 1e-9 * std::max(1.0, largest_abs(comp.model.x));
    out.comps.push_back(std::move(comp));
  }
  return out;
}

std::size_t Comp::row_count(std::optional<std::size_t> skip) const {
  std::size_t rows = 0;
  for (std::size_t i = 0; i < builts.size(); ++i) {
    // An empty skip differs from each index, so nothing is left out. row_count, residual_fn and
    // free must be given the same skip, or rows and unknowns would describe different systems.
    if (i != skip) rows += builts[i].rows;
  }
  return rows;
}

lm::ResidualFn Comp::residual_fn(std::optional<std::size_t> skip) const {
  // The closure holds a pointer to this component, so the component must stay alive and in place
  // while it is used.
  return [this, skip](std::span<const double> x, std::vector<double>& out) {
    for (std::size_t i = 0; i < builts.size(); ++i) {
      if (i != skip) builts[i].eval(model, x, out);
    }
  };
}

std::vector<std::size_t> Comp::free(std::optional<std::size_t> skip) const {
  std::vector<bool> frozen(model.x.size(), false);
  for (std::size_t i = 0; i < builts.size(); ++i) {
    // A lock that is left out gives its unknowns back, which lets conflicts test locks like other
    // constraints.
    if (i == skip || builts[i].form.tag != FormTag::Locked) continue;
    for (const auto& r : builts[i].refs) {
      const auto idx = model.lock_indices(r);
      if (!idx) continue;
      for (const std::size_t j : *idx) {
        if (j < frozen.size()) frozen[j] = true;
      }
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < frozen.size(); ++j) {
    if (!frozen[j]) out.push_back(j);
  }
  return out;
}

std::expected<lm::SolveResult, SolveError> Comp::run(std::optional<std::size_t> skip) const {
  const std::vector<std::size_t> fr = free(skip);
  const std::size_t rows = row_count(skip);
  const double r = static_cast<double>(rows);
  // The work estimate is rows squared times unknowns, taken in floating point so that the product
  // cannot wrap.
  if (rows > lm::kMaxResiduals || r * r * static_cast<double>(fr.size()) > kMaxWork) {
    return std::unexpected(SolveError::too_large());
  }
  return lm::solve(residual_fn(skip), model.x, fr, weights, tol, kMaxIterations);
}

std::optional<std::expected<lm::SolveResult, SolveError>> Comp::run_held() const {
  // Nothing is held, so there is no stricter solve to try. The caller falls back to run for this,
  // for an error and for a result that did not converge.
  if (held.empty()) return std::nullopt;
  std::vector<std::size_t> fr;
  for (const std::size_t j : free()) {
    if (!std::binary_search(held.begin(), held.end(), j)) fr.push_back(j);
  }
  const std::size_t rows = row_count();
  const double r = static_cast<double>(rows);
  if (rows > lm::kMaxResiduals || r * r * static_cast<double>(fr.size()) > kMaxWork) {
    return std::unexpected(SolveError::too_large());
  }
  return lm::solve(residual_fn(), model.x, fr, weights, tol, kMaxIterations);
}

std::vector<std::uint32_t> Comp::conflicts(std::span<const double> x) const {
  std::vector<std::uint32_t> blamed;
  if (!builts.empty() && builts.size() <= kBlameLimit) {
    for (std::size_t i = 0; i < builts.size(); ++i) {
      // A constraint is blamed when the rest can be solved without it. Lengths of 10 and 12 on one
      // line blame both, as dropping either one helps.
      const auto res = run(i);
      if (res && res->converged) blamed.push_back(builts[i].id);
    }
    if (!blamed.empty()) return blamed;
  }
  // Reached when the component is too big or no single removal helps, as with two separate
  // conflicts. Then the constraints still off by more than ten tolerances at x are named; locks
  // have no rows and are passed over.
  std::vector<double> r;
  for (const Built& b : builts) {
    if (b.rows == 0) continue;
    r.clear();
    b.eval(model, x, r);
    if (max_abs_residual(r) > 10 * tol) blamed.push_back(b.id);
  }
  return blamed;
}

// [SECTION] Solve

std::expected<SolveReport, SolveError> solve(doc::Drawing& d, const SolveOptions& opts) {
  SolveReport report;
  const auto list = solvable(d);
  if (list.empty()) return report;
  auto built = build(d, list, opts);
  if (!built) return std::unexpected(std::move(built.error()));
  // Solutions are gathered first and written only once each component has one, so a failed solve
  // returns before the drawing is changed. Both ways through the loop push one vector, which keeps
  // the indices in step with comps.
  std::vector<std::vector<double>> solutions;
  for (const Comp& c : built->comps) {
    // The objects a command just moved stay exactly where it put them when
    // the others can follow; only when they cannot do they give way (by
    // their weight).
    if (auto exact = c.run_held(); exact && *exact && (*exact)->converged) {
      solutions.push_back(std::move((*exact)->x));
      continue;
    }
    auto res = c.run();
    if (!res) return std::unexpected(std::move(res.error()));
    if (!res->converged) return std::unexpected(SolveError::conflict(c.conflicts(res->x)));
    solutions.push_back(std::move(res->x));
  }
  for (std::size_t i = 0; i < built->comps.size(); ++i) {
    for (const Handle h : built->comps[i].model.write_back(d, solutions[i])) report.moved.push_back(h);
  }
  report.skipped = std::move(built->skipped);
  return report;
}

}  // namespace kavrel::constraints
