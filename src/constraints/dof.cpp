// Degree-of-freedom analysis: each component's Jacobian at the present
// geometry, its rank (and null space when small enough) giving the remaining
// freedom, the redundant equations and the freedom of every object.
//
// Call flow: dof → build → per component: size check → jacobian →
// null_space + slot_freedom (small) or rank_qr (large) → unconstrained
// objects asked for → status and message.
#include "constraints/dof.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/json.hpp"
#include "base/saturate.hpp"
#include "doc/drawing.hpp"

namespace kavrel::constraints::dof {

namespace {

std::string remaining(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " degree of freedom remaining" : " degrees of freedom remaining");
}

// An empty result stands for a handle without an entity, so the caller needs no separate check.
std::string type_of(const doc::Drawing& d, Handle h) {
  const doc::EntityRef e = d.entity(h);
  return e ? std::string(e->kind.type_name()) : std::string();
}

}  // namespace

std::string_view status_name(DofStatus s) noexcept {
  switch (s) {
    case DofStatus::Unconstrained: return "unconstrained";
    case DofStatus::Under: return "under";
    case DofStatus::Fully: return "fully";
    case DofStatus::Over: return "over";
    case DofStatus::Unknown: return "unknown";
  }
  return "unknown";
}

// For each component, equations minus rank are redundant and free unknowns minus rank are the
// remaining freedom. With 3 equations, 4 unknowns and rank 2, that is 1 redundant equation and 2
// degrees of freedom.
std::expected<DofReport, SolveError> dof(const doc::Drawing& d, std::span<const Handle> handles) {
  auto built = build(d, solvable(d), SolveOptions{});
  if (!built) return std::unexpected(built.error());
  const std::unordered_set<Handle> wanted(handles.begin(), handles.end());
  // Shared by both loops below, so a handle that is repeated in the request or found in several
  // components gets one record.
  std::unordered_set<Handle> listed;
  DofReport rep;
  std::uint64_t total = 0;
  bool known = true;
  bool analysed = false;
  for (const Comp& comp : built->comps) {
    const auto& slots = comp.model.slots;
    if (slots.empty()) continue;
    // A component is analysed whole as soon as it holds one wanted object, because its other
    // objects' equations affect that object's freedom. The totals therefore include objects that
    // were not asked for and are not listed.
    if (!wanted.empty() && std::ranges::none_of(slots, [&](const Slot& s) { return wanted.contains(s.handle); })) {
      continue;
    }
    analysed = true;
    rep.constraints = saturating_add<std::uint64_t>(rep.constraints, comp.builts.size());
    const std::size_t e = comp.row_count();
    const std::vector<std::size_t> free = comp.free();
    const std::size_t f = free.size();
    std::vector<std::optional<std::uint64_t>> per(slots.size());
    std::uint64_t redundant = 0;
    // The work estimate in floating point: a product of counts never wraps.
    const double work = double(e) * double(f) * double(std::min(e, f));
    // A component over a limit makes the overall freedom unknown, but the loop goes on, so
    // redundancy in other components is still found. For example, 800 equations with 700 unknowns
    // cost 3.92e8 and pass, while 800 with 800 cost 5.12e8 and do not.
    if (e > kMaxEquations || work > kMaxWork) {
      known = false;
    } else {
      const std::vector<double> jac = lm::jacobian(comp.residual_fn(), comp.model.x, free, e);
      std::size_t rank = 0;
      // Freedom per object needs the null-space basis. Above this limit only the rank is computed,
      // so the entries of `per` stay empty while the component totals are still exact counts from
      // that rank.
      if (f <= kMaxPerObject) {
        const lm::NullSpace ns = lm::null_space(jac, e, f);
        rank = ns.rank;
        std::vector<lm::SlotRange> ranges;
        ranges.reserve(slots.size());
        for (const Slot& s : slots) ranges.push_back({s.offset, s.len});
        const std::vector<std::size_t> counts = lm::slot_freedom(ranges, free, ns.basis);
        for (std::size_t i = 0; i < slots.size() && i < counts.size(); ++i) per[i] = counts[i];
      } else {
        rank = lm::rank_qr(jac, e, f);
      }
      // The counts are unsigned, so the comparison guards the subtraction against wrapping, here
      // and for the freedom below.
      redundant = e > rank ? e - rank : 0;
      rep.redundant = saturating_add<std::uint64_t>(rep.redundant, redundant);
      total = saturating_add<std::uint64_t>(total, f > rank ? f - rank : 0);
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Slot& s = slots[i];
      if (rep.objects.size() >= kMaxListed) break;
      if (!wanted.empty() && !wanted.contains(s.handle)) continue;
      if (!listed.insert(s.handle).second) continue;
      ObjectDof o;
      o.handle = s.handle.hex();
      o.type = type_of(d, s.handle);
      o.params = s.len;
      o.dof = per[i];
      // Redundancy is known per component, not per object, so it marks each object listed from
      // that component as over-constrained, even one whose own freedom is known.
      if (redundant > 0) {
        o.status = DofStatus::Over;
      } else if (!o.dof) {
        o.status = DofStatus::Unknown;
      } else {
        o.status = *o.dof == 0 ? DofStatus::Fully : DofStatus::Under;
      }
      rep.objects.push_back(std::move(o));
    }
  }
  // Handles asked for but not listed by the component loop. Each is modelled alone, and its whole
  // parameter count is taken as its freedom.
  bool loose = false;
  const std::size_t asked = std::min(handles.size(), kMaxListed);
  for (std::size_t i = 0; i < asked; ++i) {
    const Handle h = handles[i];
    if (listed.contains(h)) continue;
    const Handle one[] = {h};
    const Model m = Model::build(d, one);
    const Slot* s = m.slot_of(h);
    // Nothing to move: the handle gave no slot or one without parameters, so it gets no record.
    if (s == nullptr || s->len == 0) continue;
    listed.insert(h);
    loose = true;
    if (known) total = saturating_add<std::uint64_t>(total, s->len);
    // The cap limits only the list; the object's freedom has already been added to the total.
    if (rep.objects.size() >= kMaxListed) continue;
    rep.objects.push_back({h.hex(), type_of(d, h), s->len, s->len, DofStatus::Unconstrained});
  }
  if (known) rep.dof = total;
  // The order of the branches matters. A redundant equation found in one component decides the
  // status even if another was too large, in which case `dof` stays empty beside an Over status.
  if (rep.redundant > 0) {
    rep.status = DofStatus::Over;
    rep.message = "Over-constrained: " + std::to_string(rep.redundant) +
                  (rep.redundant == 1 ? " redundant equation" : " redundant equations");
  } else if (analysed && known) {
    rep.status = total > 0 ? DofStatus::Under : DofStatus::Fully;
    rep.message = total > 0 ? remaining(total) : "Fully constrained";
  } else if (analysed) {
    rep.status = DofStatus::Unknown;
    rep.message = "Too large to analyse";
  } else if (loose) {
    // Reached only when no component was analysed, so the total is the sum of the loose objects'
    // parameter counts.
    rep.status = DofStatus::Unconstrained;
    rep.message = remaining(total);
  } else {
    rep.status = DofStatus::Unconstrained;
    rep.message = "No constraints";
    rep.dof = 0;
  }
  return rep;
}

JsonValue to_json_value(const ObjectDof& o) {
  return JsonObject{
      {"handle", o.handle},
      {"type", o.type},
      {"params", o.params},
      {"dof", o.dof ? JsonValue(*o.dof) : JsonValue(nullptr)},
      {"status", status_name(o.status)},
  };
}

JsonValue to_json_value(const DofReport& r) {
  JsonArray objects;
  objects.reserve(r.objects.size());
  for (const ObjectDof& o : r.objects) objects.push_back(to_json_value(o));
  return JsonObject{
      {"dof", r.dof ? JsonValue(*r.dof) : JsonValue(nullptr)},
      {"status", status_name(r.status)},
      {"redundant", r.redundant},
      {"constraints", r.constraints},
      {"objects", std::move(objects)},
      {"message", r.message},
  };
}

}  // namespace kavrel::constraints::dof
