// Object transforms and erase, and the scripted forms of ERASE, MOVE, COPY,
// ROTATE, SCALE and MIRROR built on them. Every change is built on a copy of
// the drawing and committed whole, so a refused call leaves nothing behind
// and a call that changes nothing records no undo step.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/work.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::Handle;
using geom::Mat3;
using geom::Vec2;

constexpr std::string_view kNoHandleLeft = "no handle left: the drawing's handle seed is used up";

bool locked(const doc::LayerLookup& layers, const doc::Entity& e) {
  const doc::Layer* l = layers.find(e.common.layer);
  return l != nullptr && l->locked;
}

// Clones of the objects, transformed, appended to each source's own space.
std::expected<std::vector<Handle>, EngineError> copy_in(doc::Drawing& d, std::span<const Handle> handles,
                                                        const Mat3& m) {
  std::vector<Handle> out;
  out.reserve(handles.size());
  for (const Handle h : handles) {
    const auto space = d.space_of(h);
    if (!space) continue;
    const doc::EntityStore* store = d.space(*space);
    if (store == nullptr) continue;
    const doc::EntityRef e = store->get(h);
    if (!e) continue;
    const auto fresh = d.take_handle();
    if (!fresh) return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
    doc::Entity clone = *e;
    clone.handle = *fresh;
    clone.kind.transform(m);
    d.space_mut(*space)->push(std::move(clone));
    out.push_back(*fresh);
  }
  return out;
}

// Whether layers are locked, by the name's shared text, for one walk:
// objects mostly come in runs on one layer, and a case-blind look-up of
// the name for each of a whole drawing's objects costs more than moving
// it. Equal names share their text, so its address stands for the spelling.
class LockedByName {
 public:
  explicit LockedByName(const doc::LayerLookup& layers) : layers_(layers) {}
  bool locked(const doc::Entity& e) {
    const std::string* key = &e.common.layer.str();
    Slot& s = slots_[(std::bit_cast<std::uintptr_t>(key) >> 5) % slots_.size()];
    if (s.key != key) {
      const doc::Layer* l = layers_.find(e.common.layer);
      s = {key, l != nullptr && l->locked};
    }
    return s.locked;
  }

 private:
  struct Slot {
    const std::string* key = nullptr;
    bool locked = false;
  };
  const doc::LayerLookup& layers_;
  std::array<Slot, 32> slots_{};
};

// The handles of the list that `taken` holds, each once, in list order.
// `taken` holds each handle once, in any order, and only handles of the
// list.
std::vector<Handle> in_list_order(std::span<const Handle> handles, std::vector<Handle> taken) {
  // As many handles taken as the list holds, each of them in it: the list
  // names each of them once and nothing else, so it is the answer as it
  // stands (the common case, a selection of everything movable).
  if (taken.size() == handles.size()) return std::vector<Handle>(handles.begin(), handles.end());
  std::ranges::sort(taken);
  std::vector<Handle> out;
  out.reserve(taken.size());
  std::vector<bool> named(taken.size(), false);
  for (const Handle h : handles) {
    const auto at = std::ranges::lower_bound(taken, h);
    if (at == taken.end() || *at != h) continue;
    const auto k = static_cast<std::size_t>(at - taken.begin());
    if (named[k]) continue;
    named[k] = true;
    out.push_back(h);
  }
  return out;
}

// The objects themselves, each once, locked ones left alone. The identity
// changes nothing, so it only names the objects it would have moved. Each
// chunk holding one is rewritten once, rather than every object looked up
// by its handle again and again.
std::expected<std::vector<Handle>, EngineError> transform_in(doc::Drawing& d, std::span<const Handle> handles,
                                                             const Mat3& m) {
  const doc::LayerLookup layers(d.layers);
  LockedByName locks(layers);
  const bool identity = m == Mat3::identity();
  // Model space's in draw order, then each layout's.
  std::vector<Handle> taken;
  taken.reserve(handles.size());
  (void)work::modify_each(d, handles, [&](doc::Entity& x) {
    if (locks.locked(x)) return false;
    taken.push_back(x.handle);
    if (identity) return false;
    x.kind.transform(m);
    return true;
  });
  return in_list_order(handles, std::move(taken));
}

// [SECTION] Parameters

// The whole parameter object is checked before anything is read: a
// misspelt key must never let the call fall back to the current selection.
std::expected<void, EngineError> known_keys(std::string_view id, const JsonValue& p,
                                            std::initializer_list<std::string_view> keys) {
  if (p.is_null()) return {};
  const JsonObject* o = p.if_object();
  if (o == nullptr) return std::unexpected(bad(id, "parameters must be a JSON object"));
  for (const auto& member : *o) {
    if (std::find(keys.begin(), keys.end(), member.key) == keys.end()) {
      return std::unexpected(bad(id, "unknown key `" + member.key + "`"));
    }
  }
  return {};
}

// `delta` when it reads as a point, else `to` − `from` (both required).
std::expected<Vec2, EngineError> displacement(std::string_view id, const JsonValue& p) {
  if (const auto d = point_param(p, "delta")) return *d;
  auto from = point_req(id, p, "from");
  if (!from) return std::unexpected(from.error());
  auto to = point_req(id, p, "to");
  if (!to) return std::unexpected(to.error());
  return *to - *from;
}

// `count`: a non-negative integer, 0 meaning 1 and at most 10000; anything
// else means 1.
std::uint64_t copy_count(const JsonValue& p) {
  const JsonValue* v = p.find("count");
  if (v == nullptr) return 1;
  const auto n = v->as_u64();
  if (!n) return 1;
  return std::clamp<std::uint64_t>(*n, 1, kMaxCopyCount);
}

// The objects of model space and the layouts among the handles.
std::size_t copyable(const doc::Drawing& d, std::span<const Handle> handles) {
  return static_cast<std::size_t>(
      std::count_if(handles.begin(), handles.end(), [&](Handle h) { return d.entity(h) != nullptr; }));
}

Run handles_result(const std::expected<std::vector<Handle>, EngineError>& r) {
  if (!r) return std::unexpected(r.error());
  return draw::added_all(*r);
}

}  // namespace

// [SECTION] Matrices

Mat3 scale_about(Vec2 base, double factor) {
  return Mat3{factor, 0, 0, factor, base.x - factor * base.x, base.y - factor * base.y};
}

Mat3 mirror_about(Vec2 p1, Vec2 p2) { return Mat3::mirror(p1.x, p1.y, p2.x, p2.y); }

// [SECTION] Transforms and erase

std::expected<std::vector<Handle>, EngineError> transform_entities(Session& s, std::span<const Handle> handles,
                                                                   const Mat3& m, bool copy) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing work = *current;
  auto out = copy ? copy_in(work, handles, m) : transform_in(work, handles, m);
  if (!out) return out;
  const bool changed = !out->empty() && (copy || m != Mat3::identity());
  if (changed) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    **d = std::move(work);
  }
  return out;
}

std::expected<std::size_t, EngineError> erase(Session& s, std::span<const Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing work = *current;
  std::vector<Handle> gone;
  {
    const doc::LayerLookup layers(work.layers);
    for (const Handle h : handles) {
      const doc::EntityRef e = work.entity(h);
      if (e && !locked(layers, *e)) gone.push_back(h);
    }
  }
  const std::size_t n = work.remove_entities(gone);
  if (n > 0) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    **d = std::move(work);
  }
  s.set_selection({});
  return n;
}

// [SECTION] Scripted forms

Run run_erase(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("erase", p, {"handles", "handle"}); !ok) return std::unexpected(ok.error());
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto n = erase(s, *targets);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"erased", JsonValue(static_cast<std::uint64_t>(*n))}});
}

Run run_move(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("move", p, {"handles", "handle", "delta", "from", "to"}); !ok) {
    return std::unexpected(ok.error());
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto d = displacement("move", p);
  if (!d) return std::unexpected(d.error());
  auto moved = transform_entities(s, *targets, Mat3::translate(*d), /*copy=*/false);
  if (!moved) return std::unexpected(moved.error());
  return JsonValue(JsonObject{{"moved", JsonValue(static_cast<std::uint64_t>(moved->size()))}});
}

Run run_copy(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("copy", p, {"handles", "handle", "delta", "from", "to", "count"}); !ok) {
    return std::unexpected(ok.error());
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto d = displacement("copy", p);
  if (!d) return std::unexpected(d.error());
  const std::uint64_t count = copy_count(p);
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Bounded like an array, before anything is made.
  const std::uint64_t objects = copyable(*current, *targets);
  const std::uint64_t total = objects > 0 && count > UINT64_MAX / objects ? UINT64_MAX : objects * count;
  if (total > s.settings.maxarray) {
    return std::unexpected(EngineError::message("The copy would create " + std::to_string(total) +
                                                " objects; the limit is " + std::to_string(s.settings.maxarray) +
                                                " (MAXARRAY). Use a smaller count or select fewer objects."));
  }
  doc::Drawing work = *current;
  std::vector<Handle> made;
  made.reserve(static_cast<std::size_t>(total));
  for (std::uint64_t i = 1; i <= count; ++i) {
    const double k = static_cast<double>(i);
    auto r = copy_in(work, *targets, Mat3::translate(*d * k));
    if (!r) return std::unexpected(r.error());
    made.insert(made.end(), r->begin(), r->end());
  }
  if (!made.empty()) {
    auto dm = s.doc_mut();
    if (!dm) return std::unexpected(dm.error());
    **dm = std::move(work);
  }
  return draw::added_all(made);
}

Run run_rotate(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("rotate", p, {"handles", "handle", "base", "angle", "copy"}); !ok) {
    return std::unexpected(ok.error());
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto base = point_req("rotate", p, "base");
  if (!base) return std::unexpected(base.error());
  auto angle = f64_req("rotate", p, "angle");
  if (!angle) return std::unexpected(angle.error());
  const bool copy = bool_or(p, "copy", false);
  return handles_result(
      transform_entities(s, *targets, Mat3::rotate_about(base->x, base->y, *angle * kRadiansPerDegree), copy));
}

Run run_scale(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("scale", p, {"handles", "handle", "base", "factor", "copy"}); !ok) {
    return std::unexpected(ok.error());
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto base = point_req("scale", p, "base");
  if (!base) return std::unexpected(base.error());
  auto factor = f64_req("scale", p, "factor");
  if (!factor) return std::unexpected(factor.error());
  if (*factor <= 0) return std::unexpected(bad("scale", "factor must be positive"));
  const bool copy = bool_or(p, "copy", false);
  return handles_result(transform_entities(s, *targets, scale_about(*base, *factor), copy));
}

Run run_mirror(Session& s, const JsonValue& p) {
  if (auto ok = known_keys("mirror", p, {"handles", "handle", "p1", "p2", "erase"}); !ok) {
    return std::unexpected(ok.error());
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto p1 = point_req("mirror", p, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = point_req("mirror", p, "p2");
  if (!p2) return std::unexpected(p2.error());
  if (p1->dist(*p2) <= 1e-12) return std::unexpected(bad("mirror", "mirror line points coincide"));
  const bool erase_source = bool_or(p, "erase", false);
  return handles_result(transform_entities(s, *targets, mirror_about(*p1, *p2), /*copy=*/!erase_source));
}

}  // namespace kavrel::commands::modify
