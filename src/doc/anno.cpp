/*
 * Supplies the scale lists, the name test, the on/off switch and the resized copy used for
 * annotative objects. An entity's scale list, held in its common properties, is the shared state:
 * set_annotative fills or empties it and supports_scale searches it. anno_scaled does not look at
 * that list; it works from the factor it is given and returns a copy, so the entity passed in
 * keeps its stored sizes.
 */
#include "doc/anno.hpp"

#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {

bool supports_scale(const Common& common, std::string_view name) noexcept {
  for (const AnnoScale& s : common.anno_scales()) {
    if (s.name.size() == name.size() && ascii_iequals(s.name, name)) return true;
  }
  return false;
}

namespace anno {

std::vector<AnnoScale> metric_scales() {
  return {
      {"1:1", 1, 1},   {"1:2", 1, 2},   {"1:4", 1, 4},   {"1:5", 1, 5},     {"1:8", 1, 8},   {"1:10", 1, 10},
      {"1:16", 1, 16}, {"1:20", 1, 20}, {"1:30", 1, 30}, {"1:40", 1, 40},   {"1:50", 1, 50}, {"1:100", 1, 100},
      {"2:1", 2, 1},   {"4:1", 4, 1},   {"8:1", 8, 1},   {"10:1", 10, 1},   {"100:1", 100, 1},
  };
}

std::vector<AnnoScale> imperial_scales() {
  std::vector<AnnoScale> out = metric_scales();
  // Paper inches per foot of drawing (drawing units 12 are one foot).
  const std::pair<const char*, double> feet[] = {
      {"1/128\" = 1'-0\"", 0.0078125}, {"1/64\" = 1'-0\"", 0.015625}, {"1/32\" = 1'-0\"", 0.03125},
      {"1/16\" = 1'-0\"", 0.0625},     {"3/32\" = 1'-0\"", 0.09375},  {"1/8\" = 1'-0\"", 0.125},
      {"3/16\" = 1'-0\"", 0.1875},     {"1/4\" = 1'-0\"", 0.25},      {"3/8\" = 1'-0\"", 0.375},
      {"1/2\" = 1'-0\"", 0.5},         {"3/4\" = 1'-0\"", 0.75},      {"1\" = 1'-0\"", 1},
      {"1-1/2\" = 1'-0\"", 1.5},       {"3\" = 1'-0\"", 3},           {"6\" = 1'-0\"", 6},
      {"1'-0\" = 1'-0\"", 12},
  };
  // Paper inches are paired with 12 drawing units, so the quarter-inch scale becomes 0.25:12, a
  // ratio of 1 to 48, and the last entry becomes 12:12, full size.
  for (const auto& [name, paper] : feet) out.emplace_back(name, paper, 12.0);
  return out;
}

namespace {

// c + f·(p − c) in all three coordinates.
Vec3 scale_about(Vec3 p, Vec3 c, double f) noexcept { return c + (p - c) * f; }

}  // namespace

bool is_annotative_kind(KindId id) noexcept {
  switch (id) {
    case KindId::Text:
    case KindId::MText:
    case KindId::Insert:
    case KindId::Dimension:
    case KindId::MLeader:
    case KindId::Hatch:
      return true;
    default:
      return false;
  }
}

void set_annotative(Entity& entity, Annotative state, const AnnoScale& scale) {
  if (state == Annotative::Off) {
    entity.common.anno_scales_mut().clear();
    return;
  }
  // An entity that already has scales keeps them: switching on again with another scale neither
  // adds nor replaces one.
  if (!is_annotative_kind(entity.kind.id()) || !entity.common.anno_scales().empty()) return;
  entity.common.set_anno_scales({scale});
}

Entity anno_scaled(const Entity& entity, double factor) {
  const double f = std::isfinite(factor) && factor > 0 ? factor : 1.0;
  Entity out = entity;
  EntityKind& k = out.kind;
  if (auto* t = k.get_if<Text>()) {
    t->height *= f;
  } else if (auto* m = k.get_if<MText>()) {
    m->height *= f;
    m->width *= f;
  } else if (auto* ins = k.get_if<Insert>()) {
    ins->scale = ins->scale * f;
    ins->col_spacing *= f;
    ins->row_spacing *= f;
    for (Attrib& a : ins->attribs) {
      // The insertion point stays fixed and the attributes spread from it. With the insert at (10,
      // 0) and a factor of 2, text at (12, 1) moves to (14, 2).
      a.text.insert = scale_about(a.text.insert, ins->insert, f);
      if (a.text.align_pt) a.text.align_pt = scale_about(*a.text.align_pt, ins->insert, f);
      a.text.height *= f;
    }
  } else if (auto* d = k.get_if<Dimension>()) {
    // This replaces a scale override already present instead of multiplying it: a factor of 2 over
    // a stored 3 gives 2. Only the copy loses its block.
    d->overrides.insert_or_assign("scale", JsonValue(f));
    d->block.reset();
  } else if (auto* ml = k.get_if<MLeader>()) {
    ml->arrow_size *= f;
    ml->dogleg *= f;
    if (ml->landing_gap) *ml->landing_gap *= f;
    if (ml->text) {
      // The landing itself is not moved, so content keeps its direction from it while the distance
      // grows by the factor.
      ml->text->insert = scale_about(ml->text->insert, ml->landing, f);
      ml->text->height *= f;
      ml->text->width *= f;
    }
    if (ml->block) {
      ml->block->insert = scale_about(ml->block->insert, ml->landing, f);
      ml->block->scale = ml->block->scale * f;
    }
  } else if (auto* h = k.get_if<Hatch>()) {
    if (!h->solid) h->scale *= f;
  }
  return out;
}

}  // namespace anno
}  // namespace kavrel::doc
