// Constraint insertion with its redundancy and conflict tests, and the
// satisfaction and measurement queries.
#include "constraints/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "base/utf8.hpp"
#include "constraints/names.hpp"
#include "doc/drawing.hpp"

namespace kavrel::constraints {
namespace {

using Tag = doc::ConstraintKind::Tag;

// One entity kind for each SlotKind, with LwPolyline as Polyline and Insert as Rigid. A kind added
// to the model must be added here too, or validate() goes on refusing it.
bool modelled_kind(doc::KindId k) {
  switch (k) {
    case doc::KindId::Line:
    case doc::KindId::Point:
    case doc::KindId::Circle:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::LwPolyline:
    case doc::KindId::Spline:
    case doc::KindId::Insert: return true;
    default: return false;
  }
}

// Copies the Jacobian rows of the listed constraints except the two skipped, and sets m to the
// number copied. jac is row-major with k columns, its row blocks in list order. With blocks of 1,
// 2 and 1 rows and skip_a = 1, rows 0 and 3 are copied and m is 2.
std::vector<double> cat_rows(std::span<const Built* const> list, std::span<const double> jac, std::size_t k,
                             std::optional<std::size_t> skip_a, std::optional<std::size_t> skip_b, std::size_t& m) {
  std::vector<double> out;
  std::size_t row = 0;
  m = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t n = list[i]->rows;
    // An empty optional compares unequal to every index, so nullopt skips nothing.
    if (i != skip_a && i != skip_b) {
      for (std::size_t r = row; r < row + n; ++r) {
        for (std::size_t j = 0; j < k; ++j) {
          const std::size_t at = r * k + j;
          out.push_back(at < jac.size() ? jac[at] : 0.0);
        }
      }
      m += n;
    }
    // Skipped blocks advance the row too, or the blocks after them would be read from the wrong
    // place.
    row += n;
  }
  return out;
}

std::size_t balanced_rank(std::span<const double> jac, std::size_t m, std::size_t k) {
  // Leaving out both constraints of a list of two leaves no rows, which has rank 0.
  if (m == 0 || k == 0) return 0;
  return lm::qr(lm::balanced_rows(jac, m, k), 1e-7, 1e-12).rank;
}

// Compares handles and not the parts referred to, so constraints on the two ends of one line share
// an object.
bool shares_object(const Built& a, const Built& b) {
  for (const auto& r : a.refs) {
    for (const auto& q : b.refs) {
      if (r.handle == q.handle) return true;
    }
  }
  return false;
}

// Ids of the others in list (all but the last) that touch an object of the last.
std::vector<std::uint32_t> sharing(std::span<const Built* const> list) {
  std::vector<std::uint32_t> out;
  if (list.empty()) return out;
  const Built& last = *list.back();
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    if (shares_object(*list[i], last)) out.push_back(list[i]->id);
  }
  return out;
}

// The sizes that make an object what it is: a line's length, the length of
// each polyline segment, a circle's or an arc's radius, an ellipse's axes.
// Points, splines and block references have none here.
std::vector<double> sizes_of(const Slot& s, std::span<const double> x) {
  std::vector<double> out;
  const std::size_t o = s.offset;
  // A vector too short for the slot gives no sizes, and collapsed() then has nothing to compare
  // for it.
  if (o + s.len > x.size()) return out;
  // Takes the positions of two x coordinates; each y follows its x.
  const auto dist = [&](std::size_t i, std::size_t j) { return std::hypot(x[j] - x[i], x[j + 1] - x[i + 1]); };
  switch (s.kind) {
    case SlotKind::Line: out.push_back(dist(o, o + 2)); break;
    case SlotKind::Circle:
    // The radius can go negative during solving, so its magnitude is the size.
    case SlotKind::Arc: out.push_back(std::abs(x[o + 2])); break;
    case SlotKind::Ellipse: {
      // The slot holds the major axis as a vector after the centre, then the ratio of minor to
      // major, so the second size is their product.
      const double major = std::hypot(x[o + 2], x[o + 3]);
      out.push_back(major);
      out.push_back(major * std::abs(x[o + 4]));
      break;
    }
    case SlotKind::Polyline: {
      const std::size_t n = s.count;
      for (std::size_t i = 0; i + 1 < n; ++i) out.push_back(dist(o + 2 * i, o + 2 * (i + 1)));
      // With two vertices the closing segment would repeat the only one. A closed triangle gives
      // three sizes, an open one two.
      if (s.flag && n > 2) out.push_back(dist(o + 2 * (n - 1), o));
      break;
    }
    case SlotKind::Point:
    case SlotKind::Spline:
    case SlotKind::Rigid: break;
  }
  return out;
}

// The objects a solution shrinks to nothing: a size that was there before
// and is a millionth of it or less after (a line become a point, a circle of
// radius zero). Such a solution satisfies the equations only by destroying
// what they were written about.
std::vector<Handle> collapsed(const Model& m, std::span<const double> before, std::span<const double> after) {
  std::vector<Handle> out;
  for (const Slot& s : m.slots) {
    const std::vector<double> was = sizes_of(s, before);
    const std::vector<double> now = sizes_of(s, after);
    for (std::size_t i = 0; i < was.size() && i < now.size(); ++i) {
      if (std::isfinite(was[i]) && was[i] > 0 && !(now[i] > 1e-6 * was[i])) {
        out.push_back(s.handle);
        break;
      }
    }
  }
  return out;
}

// A dimensional constraint of value zero asks for a size of zero.
bool asks_for_zero(const Comp& comp) {
  // Looks at the whole component and not just the new constraint, so one zero dimension anywhere
  // in it turns off the collapse test in add().
  return std::ranges::any_of(comp.builts, [](const Built& b) {
    return b.kind.is_dimensional() && std::abs(b.target) <= 1e-12;
  });
}

// A solve that must keep the sizes of some objects: a line made vertical
// from exactly horizontal can only be seen to shrink by the linearised
// equations, so the objects start turned a little about their first point
// and their sizes are held by extra equations. What converges so turns the
// objects; what cannot converge so contradicts the sizes the objects have.
class SizeKeeping {
 public:
  // Keeps a reference to comp and pointers to its slots, so comp must outlive this object and its
  // slots must not move.
  SizeKeeping(const Comp& comp, std::span<const Handle> objects) : comp_(comp), start_(comp.model.x) {
    constexpr double kTurn = 0.01;  // radians
    const double c = std::cos(kTurn), sn = std::sin(kTurn);
    for (const Slot& s : comp.model.slots) {
      if (std::ranges::find(objects, s.handle) == objects.end()) continue;
      slots_.push_back(&s);
      // Sizes come from the model's own values, not from the turned start. A turn keeps lengths,
      // so the start already meets the size equations up to rounding.
      sizes_.push_back(sizes_of(s, comp.model.x));
      std::size_t points = 0;
      if (s.kind == SlotKind::Line) points = 2;
      if (s.kind == SlotKind::Polyline) points = s.count;
      const std::size_t o = s.offset;
      // Circles, arcs and ellipses get no turn, but their sizes have been recorded above and are
      // still held.
      if (points == 0 || o + 2 * points > start_.size()) continue;
      const double px = start_[o], py = start_[o + 1];
      // Point 0 is the pivot and stays. A line from (0,0) to (10,0) starts with its second end
      // near (9.9995, 0.1), which gives the vertical equation a slope to turn it by.
      for (std::size_t k = 1; k < points; ++k) {
        const double dx = start_[o + 2 * k] - px, dy = start_[o + 2 * k + 1] - py;
        start_[o + 2 * k] = px + c * dx - sn * dy;
        start_[o + 2 * k + 1] = py + sn * dx + c * dy;
      }
    }
  }

  // Solves the component from the turned start with one more equation per recorded size. skip
  // leaves one constraint out, both its equations and the unknowns it freezes.
  lm::SolveResult run(std::optional<std::size_t> skip = std::nullopt) const {
    const lm::ResidualFn base = comp_.residual_fn(skip);
    const lm::ResidualFn fn = [this, base](std::span<const double> x, std::vector<double>& out) {
      base(x, out);
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        const std::vector<double> now = sizes_of(*slots_[i], x);
        // A size that cannot be read adds a zero, so the number of equations stays the same from
        // one evaluation to the next.
        for (std::size_t j = 0; j < sizes_[i].size(); ++j) out.push_back(j < now.size() ? now[j] - sizes_[i][j] : 0.0);
      }
    };
    return lm::solve(fn, start_, comp_.free(skip), comp_.weights, comp_.tol, kRetryIterations);
  }

 private:
  static constexpr unsigned kRetryIterations = 200;
  const Comp& comp_;
  std::vector<double> start_;
  std::vector<const Slot*> slots_;
  std::vector<std::vector<double>> sizes_;
};

// The constraints besides the new one (at pos) that leave no room for the
// objects' sizes: those whose removal lets the rest converge with the sizes
// kept, else those on a collapsed object.
std::vector<std::uint32_t> collapse_blame(const Comp& comp, std::size_t pos, const SizeKeeping& keeping,
                                          std::span<const Handle> objects) {
  std::vector<std::uint32_t> blamed;
  constexpr std::size_t kSearchLimit = 48;
  // The search costs one solve for every other constraint, so a larger component goes straight to
  // the test by object below. The same test serves when no single removal helps.
  if (comp.builts.size() <= kSearchLimit) {
    for (std::size_t i = 0; i < comp.builts.size(); ++i) {
      if (i != pos && keeping.run(i).converged) blamed.push_back(comp.builts[i].id);
    }
    if (!blamed.empty()) return blamed;
  }
  for (std::size_t i = 0; i < comp.builts.size(); ++i) {
    if (i == pos) continue;
    const bool on_one = std::ranges::any_of(comp.builts[i].refs, [&](const GeomRef& r) {
      return std::ranges::find(objects, r.handle) != objects.end();
    });
    if (on_one) blamed.push_back(comp.builts[i].id);
  }
  return blamed;
}

// An empty list gives 1, and ids 2 and 7 give 8: gaps are left alone until the largest id is
// taken.
std::uint32_t next_id(const std::vector<doc::Constraint>& list) {
  std::uint32_t top = 0;
  for (const auto& c : list) top = std::max(top, c.id);
  // Adding one to the largest value would wrap round to 0.
  if (top < std::numeric_limits<std::uint32_t>::max()) return top + 1;
  // The largest id is taken: the smallest unused one keeps ids unique.
  std::set<std::uint32_t> used;
  for (const auto& c : list) used.insert(c.id);
  std::uint32_t id = 1;
  while (used.contains(id)) ++id;
  return id;
}

NameKind name_kind(doc::ConstraintKind k) {
  switch (k.tag()) {
    case Tag::Distance: return NameKind::Distance;
    case Tag::Angular: return NameKind::Angular;
    case Tag::Radius: return NameKind::Radius;
    case Tag::Diameter: return NameKind::Diameter;
    default: return NameKind::Other;
  }
}

}  // namespace

// Returns the reason the constraint cannot apply to its objects, or nothing when it can. Objects
// and their kinds are checked before the model is built, because the model silently skips what it
// cannot hold and the message would be lost.
std::optional<std::string> validate(const doc::Drawing& d, const doc::Constraint& c) {
  std::vector<Handle> handles;
  for (const auto& r : c.refs) {
    const doc::EntityRef e = d.entity(r.handle);
    if (!e) return "no such object " + r.handle.hex();
    if (!modelled_kind(e->kind.id())) return std::string(e->kind.type_name()) + " objects cannot be constrained";
    handles.push_back(r.handle);
  }
  Model m = Model::build(d, handles);
  // The value 1.0 stands in for the expression, which is not evaluated here, so a failing
  // expression is not reported.
  auto b = interpret(c, m, 1.0);
  if (!b) return std::move(b.error());
  return std::nullopt;
}

// Every constraint is judged before the list changes, and keep runs parallel to the list, so
// moving records out cannot disturb a verdict. A drawing with nothing to remove is not touched.
std::vector<std::uint32_t> purge_invalid(doc::Drawing& d) {
  std::vector<std::uint32_t> removed;
  if (d.constraints->empty()) return removed;
  std::vector<bool> keep;
  for (const auto& c : *d.constraints) {
    const bool ok = !validate(d, c).has_value();
    keep.push_back(ok);
    if (!ok) removed.push_back(c.id);
  }
  if (removed.empty()) return removed;
  auto& list = d.constraints.mut();
  std::vector<doc::Constraint> kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(list[i]));
  }
  list = std::move(kept);
  return removed;
}

// Gives one entry per solvable constraint, in that list's order: the largest magnitude among its
// residuals, or nothing if it cannot be evaluated. Residuals 0.2 and -0.5 give 0.5; a constraint
// without residuals gives 0.
std::vector<std::pair<std::uint32_t, std::optional<double>>> residuals(const doc::Drawing& d) {
  std::vector<std::pair<std::uint32_t, std::optional<double>>> out;
  const auto list = solvable(d);
  if (list.empty()) return out;
  expr::Env e = env(d);
  // One model per component, as the solver builds them: a single model of
  // every constrained object would run out of room in a large drawing and
  // leave the constraints past it unevaluated.
  std::vector<std::optional<double>> worst(list.size());
  std::vector<double> r;
  for (const auto& group : partition(list)) {
    std::vector<Handle> handles;
    for (const std::size_t i : group) {
      for (const auto& ref : list[i].refs) handles.push_back(ref.handle);
    }
    Model m = Model::build(d, handles);
    for (const std::size_t i : group) {
      const doc::Constraint& c = list[i];
      double value = 0.0;
      if (c.kind.is_dimensional()) {
        auto v = constraint_value(e, c);
        // Leaving the loop step here keeps the entry empty, which all_satisfied() reads as not
        // satisfied.
        if (!v) continue;
        value = *v;
      }
      auto b = interpret(c, m, value);
      if (!b) continue;
      r.clear();
      b->eval(m, m.x, r);
      double big = 0;
      // Infinity stands for any residual that is not finite and survives the later max calls. A
      // NaN kept as it is would compare false with every tolerance and pass as satisfied.
      for (double v : r) big = std::isfinite(v) ? std::max(big, std::abs(v)) : std::numeric_limits<double>::infinity();
      worst[i] = big;
    }
  }
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i].id, worst[i]);
  return out;
}

// Gives one tolerance per solvable constraint, in the same order as residuals(). It grows with the
// largest unknown of the component, since rounding does too: 5000 gives 0.00005, and anything up
// to 1 gives 0.00000001.
std::vector<double> satisfaction_tolerances(const doc::Drawing& d) {
  const auto list = solvable(d);
  std::vector<double> tol(list.size(), 1e-8);
  if (list.empty()) return tol;
  const Model m = Model::build(d, referenced(*d.constraints));
  for (const auto& group : partition(list)) {
    double big = 0;
    std::unordered_set<Handle> seen;
    for (const std::size_t i : group) {
      for (const auto& r : list[i].refs) {
        if (!seen.insert(r.handle).second) continue;
        const Slot* s = m.slot_of(r.handle);
        if (s == nullptr) continue;
        for (std::size_t j = s->offset; j < s->offset + s->len; ++j) big = std::max(big, std::abs(m.x[j]));
      }
    }
    for (const std::size_t i : group) tol[i] = 10 * 1e-9 * std::max(1.0, big);
  }
  return tol;
}

bool all_satisfied(const doc::Drawing& d) {
  if (d.constraints->empty()) return true;
  const auto res = residuals(d);
  const auto tol = satisfaction_tolerances(d);
  for (std::size_t i = 0; i < res.size() && i < tol.size(); ++i) {
    // A constraint that cannot be evaluated (its objects no longer fit it,
    // its expression fails) is not known to hold, so it is not satisfied.
    if (!res[i].second || *res[i].second > tol[i]) return false;
  }
  return true;
}

// Reads the present value through a temporary constraint that has just a kind and references; its
// value of 1.0 is a filler to let interpret() run.
std::expected<double, std::string> measure(const doc::Drawing& d, doc::ConstraintKind kind,
                                           std::span<const GeomRef> refs) {
  doc::Constraint c;
  c.kind = kind;
  c.refs.assign(refs.begin(), refs.end());
  std::vector<Handle> handles;
  for (const auto& r : refs) handles.push_back(r.handle);
  Model m = Model::build(d, handles);
  auto b = interpret(c, m, 1.0);
  if (!b) return std::unexpected(std::move(b.error()));
  return b->measure(m, m.x);
}

// Names the constraints that already say what the last one in the list says. One is blamed if,
// with it left out, the last constraint's rows are all independent of the rest. With old rows
// (1,0) and (0,1) and new row (1,0), leaving out the first gives rank 2 = 1 + 1, so it is blamed;
// leaving out the second gives 1, not 1 + 1, so it is not.
std::vector<std::uint32_t> redundant_with(std::span<const Built* const> list, std::span<const double> jac,
                                          std::size_t k) {
  const std::size_t n = list.size();
  // Each candidate needs two factorisations, so long lists fall back to the constraints that share
  // an object.
  if (n >= 2 && n < 50) {
    const std::size_t last = n - 1;
    const std::size_t new_rows = list[last]->rows;
    std::vector<std::uint32_t> blamed;
    for (std::size_t s = 0; s < last; ++s) {
      if (list[s]->rows == 0) continue;
      std::size_t m1 = 0, m2 = 0;
      const auto a = cat_rows(list, jac, k, s, std::nullopt, m1);
      const auto b = cat_rows(list, jac, k, s, last, m2);
      if (balanced_rank(a, m1, k) == balanced_rank(b, m2, k) + new_rows) blamed.push_back(list[s]->id);
    }
    if (!blamed.empty()) return blamed;
  }
  return sharing(list);
}

// Tests run from cheap to costly: fields and geometry, then the solve, then collapse and
// redundancy. They work on a copy, and d is replaced at the end, so a refused constraint leaves no
// trace.
std::expected<std::uint32_t, SolveError> add(doc::Drawing& d, doc::Constraint c, const SolveOptions& opts) {
  if (d.constraints->size() >= kMaxConstraints) return std::unexpected(SolveError::other("too many constraints"));
  // The id is set before the first test that needs one to report.
  c.id = next_id(*d.constraints);
  if (auto msg = validate(d, c)) return std::unexpected(SolveError::invalid(c.id, std::move(*msg)));
  if (c.kind.is_dimensional()) {
    if (c.name.empty()) {
      std::vector<std::string> params, names;
      for (const auto& p : d.parametric->parameters) params.push_back(p.name);
      for (const auto& o : *d.constraints) names.push_back(o.name);
      c.name = next_name(params, names, name_kind(c.kind));
    }
    if (!expr::valid_name(c.name)) return std::unexpected(SolveError::other("invalid parameter name `" + c.name + "`"));
    // User parameters and constraints share one set of names, because set_parameter() finds either
    // by name alone.
    const bool taken = std::any_of(d.parametric->parameters.begin(), d.parametric->parameters.end(),
                                   [&](const doc::Parameter& p) { return p.name == c.name; }) ||
                       std::any_of(d.constraints->begin(), d.constraints->end(),
                                   [&](const doc::Constraint& o) { return o.name == c.name; });
    if (taken) return std::unexpected(SolveError::other("parameter name `" + c.name + "` is already used"));
    // A blank expression takes the present measurement, so the new dimension keeps the size as it
    // is, up to the six decimals of the text: a third becomes 0.333333.
    if (trim_white_space(c.expr).empty()) {
      auto v = measure(d, c.kind, c.refs);
      if (!v) return std::unexpected(SolveError::invalid(c.id, std::move(v.error())));
      c.expr = format_value(*v);
    }
  } else {
    c.name.clear();
    c.expr.clear();
  }
  doc::Drawing copy = d;
  const std::uint32_t id = c.id;
  copy.constraints.mut().push_back(std::move(c));
  auto built = build(copy, *copy.constraints, opts);
  if (!built) return std::unexpected(std::move(built.error()));
  // Other skipped constraints do not stop the insertion; the new one being skipped does.
  for (const auto& [sid, msg] : built->skipped) {
    if (sid == id) return std::unexpected(SolveError::invalid(id, msg));
  }
  // Points into built, which must stay alive and unchanged until the solution is written back.
  const Comp* comp = nullptr;
  std::size_t pos = 0;
  for (const Comp& cp : built->comps) {
    for (std::size_t i = 0; i < cp.builts.size() && comp == nullptr; ++i) {
      if (cp.builts[i].id == id) {
        comp = &cp;
        pos = i;
      }
    }
    if (comp != nullptr) break;
  }
  if (comp == nullptr) return std::unexpected(SolveError::invalid(id, "could not be interpreted"));
  auto res = comp->run();
  if (!res) return std::unexpected(std::move(res.error()));
  if (!res->converged) {
    // The new constraint comes first in the report and is filtered from the rest, so it is not
    // listed twice.
    std::vector<std::uint32_t> ids{id};
    for (const std::uint32_t o : comp->conflicts(res->x)) {
      if (o != id) ids.push_back(o);
    }
    return std::unexpected(SolveError::conflict(std::move(ids)));
  }
  // Converged by collapsing an object (unless a value of zero asked for
  // that): solved again keeping the objects' sizes, the objects turn where
  // they can; where they cannot, the new constraint contradicts the others
  // (a line held horizontal made vertical too).
  if (const auto gone = collapsed(comp->model, comp->model.x, res->x); !gone.empty() && !asks_for_zero(*comp)) {
    const SizeKeeping keeping(*comp, gone);
    auto kept = keeping.run();
    // The second solve must converge and must not collapse anything itself, as objects left out of
    // the first finding have no size equations.
    if (!kept.converged || !collapsed(comp->model, comp->model.x, kept.x).empty()) {
      std::vector<std::uint32_t> ids{id};
      for (const std::uint32_t o : collapse_blame(*comp, pos, keeping, gone)) ids.push_back(o);
      return std::unexpected(SolveError::conflict(std::move(ids)));
    }
    // The rank tests and the write-back below must use the solution that kept the sizes.
    res->x = std::move(kept.x);
  }
  const Built& fresh = comp->builts[pos];
  std::vector<const Built*> list;
  for (std::size_t i = 0; i < comp->builts.size(); ++i) {
    if (i != pos) list.push_back(&comp->builts[i]);
  }
  // The new constraint goes last: the split into old and new rows, redundant_with() and sharing()
  // all rely on it.
  list.push_back(&fresh);
  // The function keeps a view of the pointers, not a copy, so list must not grow or go away while
  // it is in use.
  auto list_fn = [comp](std::span<const Built* const> bs) -> lm::ResidualFn {
    return [bs, comp](std::span<const double> x, std::vector<double>& out) {
      for (const Built* b : bs) b->eval(comp->model, x, out);
    };
  };
  if (fresh.rows > 0) {
    const auto fr = comp->free();
    std::size_t rows = 0;
    for (const Built* b : list) rows += b->rows;
    const auto jac = lm::jacobian(list_fn(list), res->x, fr, rows);
    const std::size_t old_rows = rows - fresh.rows;
    const std::size_t r_all = lm::rank_qr(jac, rows, fr.size());
    const std::size_t r_old = lm::rank_qr(std::span<const double>(jac).first(old_rows * fr.size()), old_rows, fr.size());
    // The solve converged, so the new equations agree with the old ones; here they must also add
    // something. With old rank 3 and one new row the total must reach 4, and a total of 3 means
    // the row repeats what already holds.
    if (r_all < r_old + fresh.rows) return std::unexpected(SolveError::redundant(redundant_with(list, jac, fr.size())));
  } else if (fresh.form.tag == FormTag::Locked) {
    // A lock without equations works by freezing unknowns, so what it adds is the difference
    // between the free unknowns without it and with it.
    const auto without = comp->free(pos);
    const auto all = comp->free();
    const std::unordered_set<std::size_t> still(all.begin(), all.end());
    std::vector<std::size_t> locked;
    for (std::size_t j = 0; j < without.size(); ++j) {
      // Stores the position in the free list, which is the Jacobian column, not the index in the
      // full vector.
      if (!still.contains(without[j])) locked.push_back(j);
    }
    const auto others = std::span<const Built* const>(list).first(list.size() - 1);
    std::size_t rows = 0;
    for (const Built* b : others) rows += b->rows;
    const std::size_t k = without.size();
    auto jac = lm::jacobian(list_fn(others), res->x, without, rows);
    const std::size_t rank0 = lm::rank_qr(jac, rows, k);
    bool accepted = false;
    if (!locked.empty()) {
      // Each frozen unknown becomes a row with a single 1 in its column, which puts the lock in
      // the same terms as the equations.
      for (const std::size_t j : locked) {
        for (std::size_t col = 0; col < k; ++col) jac.push_back(col == j ? 1.0 : 0.0);
      }
      // Every lock row must raise the rank. If the others have rank 2 and the lock freezes two
      // unknowns, 4 is needed; 3 means one was already determined. A lock that freezes nothing new
      // is refused as well.
      accepted = lm::rank_qr(jac, rows + locked.size(), k) >= rank0 + locked.size();
    }
    if (!accepted) return std::unexpected(SolveError::redundant(sharing(list)));
  }
  // Writes just this component's solution, and before the copy replaces d, so the constraint and
  // the moved geometry arrive together.
  comp->model.write_back(copy, res->x);
  d = std::move(copy);
  return id;
}

}  // namespace kavrel::constraints
