// FLATTEN: every object of model space and the layouts put into the plane
// z = 0, kind by kind; 3D polylines become lightweight polylines and
// helices their plan-view spline.
#include <cmath>
#include <string>

#include "base/json.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mline.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace flatten_impl {
namespace {

// Sets z to 0 throughout the geometry of an entity, or swaps the entity for a flat kind.
// run_flatten resolves the targets and reports the count, flatten loops over them, and
// flatten_kind handles one entity's geometry with the small helpers here. flatten edits its own
// copy of the drawing and commits it once at the end, so an error part way leaves the session's
// drawing as it was.
void zero(geom::Vec3& v) { v.z = 0; }

// The alignment point is optional and has a z of its own, so it is dropped to the plane along with
// the insertion point.
void zero_text(doc::Text& t) {
  zero(t.insert);
  if (t.align_pt) zero(*t.align_pt);
}

// The direction of a ray or construction line, in the plane and of unit
// length, or (0, 0, 0) when nothing is left of it.
void flatten_direction(geom::Vec3& d) {
  d.z = 0;
  // The remaining part is rescaled: (3, 4, 12) has a plan length of 5 and becomes (0.6, 0.8, 0),
  // while (0, 0, 1) leaves nothing.
  const double n = std::hypot(d.x, d.y);
  d = n > 1e-9 ? geom::Vec3{d.x / n, d.y / n, 0} : geom::Vec3{0, 0, 0};
}

// Keeps one vertex per point with straight, zero-width spans. Points that differ only in z end up
// as coinciding vertices.
doc::LwPolyline plan_of(const doc::Polyline3d& p) {
  doc::LwPolyline out;
  out.vertices.reserve(p.points.size());
  for (const auto& q : p.points) out.vertices.push_back(geom::PolyVertex{{q.x, q.y}, 0, 0, 0});
  out.closed = p.closed;
  return out;
}

}  // namespace
}  // namespace flatten_impl

// Works in place, except that 3D polylines and helices are replaced by another kind. Pointers into
// the old kind must not be used after those cases.
void flatten_kind(doc::EntityKind& kind) {
  using namespace flatten_impl;
  switch (kind.id()) {
    case doc::KindId::Line: {
      auto* l = kind.get_if<doc::Line>();
      zero(l->a);
      zero(l->b);
      return;
    }
    case doc::KindId::Point: zero(kind.get_if<doc::Point>()->p); return;
    case doc::KindId::Circle: zero(kind.get_if<doc::Circle>()->center); return;
    case doc::KindId::Arc: zero(kind.get_if<doc::Arc>()->center); return;
    case doc::KindId::Ellipse: {
      auto* e = kind.get_if<doc::Ellipse>();
      zero(e->center);
      // The axis is projected, not rescaled, so a tilted ellipse shrinks to its plan: (3, 0, 4) of
      // length 5 becomes (3, 0, 0).
      zero(e->major);
      return;
    }
    case doc::KindId::LwPolyline: kind.get_if<doc::LwPolyline>()->elevation = 0; return;
    // The new polyline is complete before the assignment replaces the object it was read from.
    case doc::KindId::Polyline3d: kind = doc::EntityKind(plan_of(*kind.get_if<doc::Polyline3d>())); return;
    case doc::KindId::Spline: return;
    case doc::KindId::Helix: kind = doc::EntityKind(doc::spline3(*kind.get_if<doc::Helix>()).spline); return;
    case doc::KindId::Ray: {
      auto* r = kind.get_if<doc::Ray>();
      zero(r->base);
      flatten_direction(r->dir);
      return;
    }
    case doc::KindId::XLine: {
      auto* r = kind.get_if<doc::XLine>();
      zero(r->base);
      flatten_direction(r->dir);
      return;
    }
    case doc::KindId::Text: zero_text(*kind.get_if<doc::Text>()); return;
    case doc::KindId::AttDef: zero_text(kind.get_if<doc::Attrib>()->text); return;
    case doc::KindId::MText: zero(kind.get_if<doc::MText>()->insert); return;
    case doc::KindId::Insert: {
      auto* ins = kind.get_if<doc::Insert>();
      zero(ins->insert);
      // Attributes carry their own text positions, so moving the insertion point alone would leave
      // them off the plane.
      for (auto& a : ins->attribs) zero_text(a.text);
      return;
    }
    case doc::KindId::Dimension: {
      auto* d = kind.get_if<doc::Dimension>();
      for (geom::Vec3* p : {&d->defpt, &d->text_mid, &d->p13, &d->p14, &d->p15, &d->p16}) zero(*p);
      // The dimension also lets go of its block, even when its points were already at z = 0.
      d->block.reset();
      return;
    }
    case doc::KindId::MLine:
      for (auto& v : kind.get_if<doc::MLine>()->vertices) zero(v.p);
      return;
    case doc::KindId::Leader:
      for (auto& v : kind.get_if<doc::Leader>()->vertices) zero(v);
      return;
    case doc::KindId::MLeader: {
      auto* m = kind.get_if<doc::MLeader>();
      for (auto& line : m->leaders) {
        for (auto& v : line) zero(v);
      }
      zero(m->landing);
      if (m->block) zero(m->block->insert);
      return;
    }
    case doc::KindId::Hatch: kind.get_if<doc::Hatch>()->elevation = 0; return;
    case doc::KindId::Solid:
      for (auto& c : kind.get_if<doc::Solid>()->corners) zero(c);
      return;
    case doc::KindId::Trace:
      for (auto& c : kind.get_if<doc::Trace>()->corners) zero(c);
      return;
    case doc::KindId::Face3d:
      for (auto& c : kind.get_if<doc::Face3d>()->corners) zero(c);
      return;
    case doc::KindId::Image: {
      auto* im = kind.get_if<doc::Image>();
      zero(im->insert);
      // Both image vectors are projected like an ellipse axis, so a tilted image gets smaller.
      zero(im->u);
      zero(im->v);
      return;
    }
    case doc::KindId::Table: zero(kind.get_if<doc::Table>()->insert); return;
    case doc::KindId::Tolerance: {
      auto* t = kind.get_if<doc::Tolerance>();
      zero(t->insert);
      // Unlike the direction of a ray, this one is not brought back to unit length.
      zero(t->dir);
      return;
    }
    // Nothing changes in the geometry of these kinds, yet flatten still counts them and clears
    // their thickness.
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Wipeout:
    case doc::KindId::Unknown: return;
  }
  // The switch has no default, and reaching this point is undefined behaviour, so a new KindId
  // needs a case above.
  std::unreachable();
}

// Returns how many handles were found on unlocked objects, changed or not. A handle listed twice
// counts twice.
std::expected<std::size_t, EngineError> flatten(Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing w = *current;
  std::size_t n = 0;
  bool changed = false;
  for (const doc::Handle h : handles) {
    // Model space and the layouts only: objects inside block definitions
    // are never flattened.
    const doc::EntityRef e = w.entity(h);
    if (!e || modify::work::locked(w, *e)) continue;
    ++n;
    doc::Entity flat = *e;
    flatten_kind(flat.kind);
    // Thickness lifts an object off the plane as well, but is stored outside the kind, where
    // flatten_kind cannot reach it.
    if (flat.common.thickness() != 0) flat.common.set_thickness(0);
    // Every object found counts, but only a real change takes a write.
    if (flat == *e) continue;
    auto ok = w.modify_entity(h, [&](doc::Entity& x) { x = std::move(flat); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    changed = true;
  }
  // Without a real change there is no commit; otherwise all the changes go in as one.
  if (!changed) return n;
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return n;
}

std::expected<JsonValue, EngineError> run_flatten(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto n = flatten(s, *targets);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"flattened", JsonValue(static_cast<std::uint64_t>(*n))}});
}

}  // namespace kavrel::commands::reshape
