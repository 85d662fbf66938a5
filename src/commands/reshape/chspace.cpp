// CHSPACE: moves objects between model space and a layout's sheet, scaled
// and shifted through a viewport so they keep their place and size on the
// sheet. The objects keep their handles and land on top of the target's
// draw order.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/hatch.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

using geom::Mat3;

namespace chspace_impl {
namespace {

EngineError layout_not_found(std::string_view name) {
  return other("Layout \"" + std::string(name) + "\" not found.");
}

// The layout a move from model space goes to: the named one (ASCII case
// ignored), else the first by tab order.
std::expected<std::string, EngineError> target_layout(const doc::Drawing& d, std::optional<std::string_view> target) {
  if (target && !ascii_iequals(*target, "model")) {
    const doc::Layout* l = d.layout(*target);
    if (l == nullptr) return std::unexpected(layout_not_found(*target));
    return l->name;
  }
  const auto& layouts = *d.layouts;
  if (layouts.empty()) return std::unexpected(other("No layout to move objects to."));
  const auto first = std::min_element(layouts.begin(), layouts.end(), [](const doc::Layout& a, const doc::Layout& b) {
    return a.tab_order < b.tab_order;
  });
  return first->name;
}

bool usable(const doc::Viewport& v) { return v.height > 1e-12 && v.view_height > 1e-12 && v.id != 1; }

// The given viewport when it is one; else the first usable viewport of the
// layout (exact name) in draw order.
std::optional<doc::Viewport> viewport_for(const doc::Drawing& d, std::optional<doc::Handle> given,
                                          const std::string& layout) {
  if (given) {
    const doc::EntityRef e = d.entity(*given);
    if (e) {
      if (const auto* v = e->kind.get_if<doc::Viewport>()) return *v;
    }
  }
  const auto& layouts = *d.layouts;
  const auto l = std::find_if(layouts.begin(), layouts.end(), [&](const doc::Layout& x) { return x.name == layout; });
  if (l == layouts.end()) return std::nullopt;
  for (const auto& e : l->entities.iter()) {
    const auto* v = e->kind.get_if<doc::Viewport>();
    if (v != nullptr && usable(*v)) return *v;
  }
  return std::nullopt;
}

// Model to sheet: p ↦ C + s·(p − V). A viewport named by handle is taken as
// it is, so a scale that is not a finite positive number keeps the objects
// where they are rather than sending them to infinity.
Mat3 model_to_sheet(const doc::Viewport& v) {
  const double s = v.height / v.view_height;
  if (!std::isfinite(s) || !(s > 0)) return Mat3::identity();
  return Mat3{s, 0, 0, s, v.center.x - s * v.view_center.x, v.center.y - s * v.view_center.y};
}

Mat3 sheet_to_model(const doc::Viewport& v) {
  const Mat3 m = model_to_sheet(v);
  const double n = m.a * m.d;
  if (!std::isfinite(n) || std::fabs(n) < 1e-300) return Mat3::identity();
  const double k = 1 / m.a;
  return Mat3{k, 0, 0, k, -(k * m.tx), -(k * m.ty)};
}

}  // namespace
}  // namespace chspace_impl

std::expected<SpaceMove, EngineError> chspace(Session& s, std::span<const doc::Handle> handles,
                                              std::optional<std::string_view> target,
                                              std::optional<doc::Handle> viewport) {
  using namespace chspace_impl;
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  SpaceMove r;
  r.from = s.space();
  std::string layout;
  if (r.from.is_model()) {
    auto named = target_layout(*current, target);
    if (!named) return std::unexpected(named.error());
    layout = std::move(*named);
    r.to = doc::Space::paper(layout);
  } else {
    layout = r.from.layout();
    r.to = doc::Space::model();
  }
  const auto vp = viewport_for(*current, viewport, layout);
  Mat3 m = Mat3::identity();
  if (vp) m = r.from.is_model() ? model_to_sheet(*vp) : sheet_to_model(*vp);

  doc::Drawing w = *current;
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = w.entity(h);
    if (!e || modify::work::locked(w, *e)) continue;
    if (w.space_of(h) != r.from || e->kind.id() == doc::KindId::Viewport) continue;
    doc::Entity moved = *e;
    moved.kind.transform(m);
    doc::EntityStore* store = w.space_mut(r.to);
    if (store == nullptr) return std::unexpected(other("no such space"));
    (void)w.remove_entity(h);
    w.space_mut(r.to)->push(std::move(moved));
    ++r.moved;
  }
  if (r.moved > 0) {
    if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  }
  s.set_selection({});
  return r;
}

std::expected<JsonValue, EngineError> run_chspace(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  std::optional<std::string_view> to;
  std::optional<doc::Handle> viewport;
  if (p.if_object() != nullptr) {
    if (const JsonValue* t = p.find("to"); t != nullptr && t->if_string() != nullptr) to = *t->if_string();
    if (const JsonValue* v = p.find("viewport"); v != nullptr) viewport = curves::handle_value(*v);
  }
  auto r = chspace(s, *targets, to, viewport);
  if (!r) return std::unexpected(r.error());
  return JsonValue(JsonObject{{"moved", JsonValue(static_cast<std::uint64_t>(r->moved))},
                              {"to", JsonValue(r->to.is_model() ? std::string("model") : r->to.layout())}});
}

}  // namespace kavrel::commands::reshape
