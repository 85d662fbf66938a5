// Associativity objects of dimensions: planning and output.
#include "io/dxf_write/assoc.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/layout.hpp"
#include "io/dxf_raw.hpp"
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

std::optional<doc::Handle> handle_in(const doc::RawTag& t) { return doc::Handle::parse_hex(trim_white_space(t.value)); }

// The groups a file gave for a dimension's associations, less the point
// references (each from its code 1 group to the next) that name an entity
// no longer in the drawing, and the flags of their points with them; none
// when no reference is left.
template <class Exists>
std::optional<AssocObj> kept_refs(std::span<const doc::RawTag> given,
                                  std::span<const doc::FileAssocVertex> vertices, const Exists& exists) {
  std::size_t first = 0;
  while (first < given.size() && given[first].code != 1) ++first;
  std::int64_t flags = 0;
  for (std::size_t i = 0; i < first; ++i) {
    if (given[i].code == 90) flags = parse_int<std::int64_t>(trim_white_space(given[i].value)).value_or(0);
  }
  std::vector<std::span<const doc::RawTag>> refs;
  for (std::size_t i = first; i < given.size();) {
    std::size_t j = i + 1;
    while (j < given.size() && given[j].code != 1) ++j;
    refs.push_back(given.subspan(i, j - i));
    i = j;
  }
  // The references follow the set flags in order; the flag of a dropped one
  // is cleared when the two agree.
  std::vector<std::int64_t> bits;
  for (int b = 0; b < 62; ++b) {
    if (flags & (std::int64_t{1} << b)) bits.push_back(std::int64_t{1} << b);
  }
  AssocObj obj;
  obj.kept.assign(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(first));
  std::int64_t kept_flags = flags;
  std::size_t left = 0;
  for (std::size_t k = 0; k < refs.size(); ++k) {
    const bool present = std::all_of(refs[k].begin(), refs[k].end(), [&exists](const doc::RawTag& t) {
      if (t.code != 331 && t.code != 332) return true;
      const auto h = handle_in(t);
      return h && exists(*h);
    });
    if (!present) {
      if (bits.size() == refs.size()) kept_flags &= ~bits[k];
      continue;
    }
    const auto from = static_cast<std::size_t>(refs[k].data() - given.data());
    for (const doc::FileAssocVertex& v : vertices) {
      if (v.at < from || v.at >= from + refs[k].size() || given[v.at].code != 331) continue;
      const auto h = handle_in(given[v.at]);
      if (h) obj.vertices.push_back({obj.kept.size() + (v.at - from), h->value, v.index});
    }
    obj.kept.insert(obj.kept.end(), refs[k].begin(), refs[k].end());
    ++left;
  }
  if (left == 0) return std::nullopt;
  for (doc::RawTag& t : obj.kept) {
    if (t.code == 90) t.value = std::to_string(kept_flags);
  }
  return obj;
}

}  // namespace

AssocPlan plan_assoc(W& w, const doc::Drawing& d, const KindsHeld& kinds) {
  AssocPlan plan;
  if (!kinds.has(doc::KindId::Dimension)) return plan;
  // A file's references may name entities of blocks: their handles are
  // gathered once, when first asked for.
  std::optional<std::unordered_set<std::uint64_t>> block_entities;
  const auto exists = [&](doc::Handle h) {
    if (d.entity(h)) return true;
    if (!block_entities) {
      block_entities.emplace();
      for (const auto& [name, b] : *d.blocks) {
        for (const doc::EntityRef& e : b->entities.iter()) block_entities->insert(e->handle.value);
      }
    }
    return block_entities->contains(h.value);
  };
  const auto visit = [&](const doc::EntityStore& store, bool in_block) {
    for (const doc::EntityRef& e : store.iter()) {
      const auto* dim = e->kind.get_if<doc::Dimension>();
      // A record without a handle gets one only as it is written.
      if (!dim || (dim->assoc.empty() && dim->file_assoc.empty()) || e->handle.value == 0) continue;
      // The program's own associations are those of model space and the
      // layouts; a file's are kept wherever the file put them.
      if (in_block && dim->file_assoc.empty()) continue;
      if (dim->assoc.empty() || in_block) {
        auto kept = kept_refs(dim->file_assoc, dim->file_assoc_vertices, exists);
        if (!kept) continue;
        for (const AssocObj::Vertex& v : kept->vertices) w.vertices_named.insert(v.polyline);
        kept->xdict = w.take();
        kept->dimassoc = w.take();
        plan.insert_or_assign(e->handle.value, std::move(*kept));
        continue;
      }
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
  visit(*d.model, false);
  for (const doc::Layout& l : *d.layouts) visit(l.entities, false);
  for (const auto& [name, b] : *d.blocks) visit(b->entities, true);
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
    if (!obj.kept.empty()) {
      std::size_t next = 0;  // in obj.vertices, which rise with `at`
      for (std::size_t i = 0; i < obj.kept.size(); ++i) {
        if (next < obj.vertices.size() && obj.vertices[next].at == i) {
          const AssocObj::Vertex& v = obj.vertices[next++];
          const auto it = w.vertex_handles.find(v.polyline);
          if (it != w.vertex_handles.end() && v.index < it->second.size()) {
            w.s(331, it->second[static_cast<std::size_t>(v.index)]);
            continue;
          }
        }
        const dxf::Tag g = dxf_raw::tag(obj.kept[i]);
        w.add(g.code, g.value);
      }
      continue;
    }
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
