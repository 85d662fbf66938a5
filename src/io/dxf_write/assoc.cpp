// Associativity objects of dimensions: planning and output.
#include "io/dxf_write/assoc.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "doc/dimension.hpp"
#include "io/dxf_write/ctx.hpp"

namespace kavrel::io::dxf_write {

namespace {

// The definition points a kind's associations are kept for, in flag order.
std::vector<std::string_view> point_names(const doc::DimKind& k) {
  if (std::holds_alternative<doc::DimKind::Linear>(k.v) || std::holds_alternative<doc::DimKind::Aligned>(k.v)) {
    return {"p13", "p14"};
  }
  if (std::holds_alternative<doc::DimKind::Ordinate>(k.v)) return {"p13"};
  return {};
}

// The reference for the association, or none when what it follows is gone.
std::optional<AssocPointRef> point_ref(const doc::Drawing& d, const doc::Dimension& dim, const doc::DimAssoc& a) {
  const doc::EntityRef target = d.entity(a.handle);
  if (!target) return std::nullopt;
  AssocPointRef r;
  r.entity = a.handle;
  r.point = a.point == "p13" ? dim.p13 : dim.p14;
  const auto& s = a.snap.v;
  if (std::holds_alternative<doc::AssocSnap::Mid>(s)) {
    r.snap_type = 2;
  } else if (std::holds_alternative<doc::AssocSnap::Center>(s)) {
    r.snap_type = target->kind.id() == doc::KindId::Point ? 4 : 3;
  } else if (const auto* on = std::get_if<doc::AssocSnap::OnCircle>(&s)) {
    r.snap_type = 10;
    r.param = on->angle;
  } else if (const auto* x = std::get_if<doc::AssocSnap::Intersection>(&s)) {
    if (!d.entity(x->other)) return std::nullopt;
    r.snap_type = 6;
    r.has_second = true;
    r.second = x->other;
  }
  // Start, end and a vertex are end points (1).
  return r;
}

}  // namespace

AssocPlan plan_assoc(W& w, const doc::Drawing& d, const KindsHeld& kinds) {
  AssocPlan plan;
  if (!kinds.has(doc::KindId::Dimension)) return plan;
  const auto visit = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      const auto* dim = e->kind.get_if<doc::Dimension>();
      // A record without a handle gets one only as it is written.
      if (!dim || dim->assoc.empty() || e->handle.value == 0) continue;
      AssocObj obj;
      const auto names = point_names(dim->kind);
      for (std::size_t i = 0; i < names.size(); ++i) {
        const auto a = std::find_if(dim->assoc.begin(), dim->assoc.end(),
                                    [&](const doc::DimAssoc& x) { return x.point == names[i]; });
        if (a == dim->assoc.end()) continue;
        auto ref = point_ref(d, *dim, *a);
        if (!ref) continue;
        obj.refs.push_back(*ref);
        obj.flags |= std::int64_t{1} << i;
      }
      if (obj.refs.empty()) continue;
      obj.xdict = w.take();
      obj.dimassoc = w.take();
      plan.insert_or_assign(e->handle.value, std::move(obj));
    }
  };
  visit(*d.model);
  for (const doc::Layout& l : *d.layouts) visit(l.entities);
  return plan;
}

void assoc_objects(W& w, const AssocPlan& plan) {
  std::vector<std::uint64_t> order;
  order.reserve(plan.size());
  for (const auto& [h, obj] : plan) order.push_back(h);
  std::sort(order.begin(), order.end());
  for (const std::uint64_t h : order) {
    const AssocObj& obj = plan.at(h);
    const std::string dim = doc::Handle(h).hex();
    w.s(0, "DICTIONARY");
    w.s(5, obj.xdict);
    w.group("ACAD_REACTORS", 330, dim);
    w.s(330, dim);
    w.s(100, "AcDbDictionary");
    w.i(280, 1);
    w.i(281, 1);
    w.s(3, "ACAD_DIMASSOC");
    w.s(360, obj.dimassoc);

    w.s(0, "DIMASSOC");
    w.s(5, obj.dimassoc);
    w.group("ACAD_REACTORS", 330, obj.xdict);
    w.s(330, obj.xdict);
    w.s(100, "AcDbDimAssoc");
    w.s(330, dim);
    w.i(90, obj.flags);
    w.i(70, 0);
    w.i(71, 0);
    for (const AssocPointRef& r : obj.refs) {
      w.s(1, "AcDbOsnapPointRef");
      w.i(72, r.snap_type);
      w.s(331, r.entity.hex());
      w.i(73, 0);
      w.i(91, 0);
      w.s(301, "");
      w.f(40, r.param);
      w.p(10, r.point);
      if (r.has_second) {
        w.s(332, r.second.hex());
        w.i(74, 0);
        w.i(92, 0);
        w.s(302, "");
      }
      w.i(75, 0);
    }
  }
}

}  // namespace kavrel::io::dxf_write
