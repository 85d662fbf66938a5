// Finding viewports (among handles, under a point) and the ON, OFF and Lock
// options of MVIEW.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "engine/session.hpp"
#include "render/viewport.hpp"

namespace kavrel::commands::layout {

namespace {

// The handles' viewports in the request's layout, or the "nothing chosen"
// refusal.
std::expected<std::vector<doc::Handle>, EngineError> chosen_in_layout(
    const Session& session, const JsonValue& params) {
  // The layout is resolved first, so a request with no usable layout is refused before its handles
  // are looked at.
  auto name = target_layout(session, "mview", params);
  if (!name) return std::unexpected(name.error());
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto handles = commands::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  // Handles that lead to no viewport drop out here. Only when nothing at all is left does the call
  // fail, so a mixed selection of lines and viewports still works.
  std::vector<doc::Handle> out = viewports_in(*d, doc::Space::paper(*name), *handles);
  if (out.empty()) return std::unexpected(commands::bad("mview", "no viewport given (pass `handles` or select viewports)"));
  return out;
}

// Writes one field of each chosen viewport in a copy of the drawing.
template <class F>
std::expected<void, EngineError> change_viewports(Session& session, std::span<const doc::Handle> list, F&& change) {
  // The drawing pointer is dereferenced unchecked, so callers must have obtained `list` through
  // `chosen`, which refuses a session without a document.
  const doc::Drawing& before = *session.drawing();
  // Every edit goes into this copy and is committed once at the end. An error at any handle
  // returns early and leaves the session's drawing as it was, never half changed.
  doc::Drawing next = before;
  for (const doc::Handle h : list) {
    const doc::EntityRef e = before.entity(h);
    if (!e) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    const auto* old = e->kind.get_if<doc::Viewport>();
    if (old == nullptr) continue;
    doc::Viewport vp = *old;
    change(vp);
    auto ok = next.modify_entity(h, [&](doc::Entity& en) { en.kind = doc::EntityKind(std::move(vp)); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  return commit(session, std::move(next));
}

}  // namespace

// Maps handles to viewports in two ways: a viewport stands for itself unless its id is 1, and any
// other entity stands for the viewport it clips. The result keeps the order of `handles`, without
// duplicates.
std::vector<doc::Handle> viewports_in(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const doc::Handle> handles) {
  std::vector<doc::Handle> out;
  const doc::EntityStore* store = drawing.space(space);
  if (store == nullptr) return out;
  const auto add = [&](doc::Handle h) {
    // A viewport and its own clip object may both be among the handles; this check keeps the
    // viewport from being listed twice.
    if (std::ranges::find(out, h) == out.end()) out.push_back(h);
  };
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = store->get(h);
    if (!e) continue;
    if (const auto* vp = e->kind.get_if<doc::Viewport>(); vp != nullptr && vp->id != 1) {
      add(h);
      continue;
    }
    // Reached for handles that are not directly usable viewports. The scan stops at the first
    // viewport whose clip is this handle, so one boundary contributes at most one viewport.
    for (const auto& other : store->iter()) {
      const auto* vp = other->kind.get_if<doc::Viewport>();
      if (vp != nullptr && vp->clip == h) {
        add(other->handle);
        break;
      }
    }
  }
  return out;
}

std::expected<std::vector<doc::Handle>, EngineError> chosen(const Session& session, const JsonValue& params) {
  return chosen_in_layout(session, params);
}

// A clipped viewport is tested against its clip region alone; the plain rectangle counts only when
// there is no region.
bool contains(const doc::Drawing& drawing, doc::Handle handle, const doc::Viewport& vp, geom::Vec2 p) {
  if (const std::optional<render::PolyClip> region = render::viewport_clip(drawing, handle, vp)) {
    return region->contains(p);
  }
  // Edges count as inside. With center (10, 5), width 8 and height 4, the point (14, 7) gives 4 <=
  // 4 and 2 <= 2 and is contained, while (14.1, 7) is not.
  return std::abs(p.x - vp.center.x) <= vp.width / 2 && std::abs(p.y - vp.center.y) <= vp.height / 2;
}

std::optional<doc::Handle> viewport_at(const Session& session, geom::Vec2 p) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::nullopt;
  auto list = layout_viewports(session);
  if (!list) return std::nullopt;
  // Walks the list backwards, so where viewports overlap the one listed last wins.
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (contains(*d, it->first, it->second, p)) return it->first;
  }
  return std::nullopt;
}

std::optional<doc::Handle> any_viewport_at(const doc::Drawing& drawing, const doc::EntityStore& store, geom::Vec2 p) {
  std::optional<doc::Handle> out;
  for (const auto& e : store.iter()) {
    const auto* vp = e->kind.get_if<doc::Viewport>();
    // There is no early exit: each later match overwrites `out`, which gives the last match in
    // store order, the same preference as the reverse walk in `viewport_at`.
    if (vp != nullptr && vp->id != 1 && contains(drawing, e->handle, *vp, p)) out = e->handle;
  }
  return out;
}

RunResult mview_on(Session& session, const JsonValue& params, bool on) {
  auto list = chosen(session, params);
  if (!list) return std::unexpected(list.error());
  if (auto ok = change_viewports(session, *list, [&](doc::Viewport& vp) { vp.on = on; }); !ok) {
    return std::unexpected(ok.error());
  }
  // Runs only after the commit succeeded, so a failed change keeps the active viewport. A viewport
  // that has just been turned off must not stay active; turning viewports on never activates one.
  if (DocState* doc = *session.state_mut(); !on && doc->active_vp && std::ranges::find(*list, *doc->active_vp) != list->end()) {
    doc->active_vp.reset();
  }
  return JsonValue(JsonObject{{"on", on}, {"viewports", handles_json(*list)}});
}

RunResult mview_lock(Session& session, const JsonValue& params) {
  const JsonValue* raw = params.is_object() ? params.find("locked") : nullptr;
  // Optional, because false is a valid request (unlock) and has to be told apart from a missing or
  // unreadable value.
  std::optional<bool> locked;
  if (raw != nullptr) {
    if (const std::optional<bool> b = raw->as_bool()) {
      locked = b;
    } else if (const std::optional<std::string_view> t = raw->as_string()) {
      // Typed words are accepted in any case, so "ON" locks and "Off" unlocks. Another word such
      // as "yes" leaves `locked` empty and is refused below, before any viewport is looked up.
      if (ascii_iequals(*t, "on")) locked = true;
      if (ascii_iequals(*t, "off")) locked = false;
    }
  }
  if (!locked) return std::unexpected(commands::bad("mview", "`locked` (true/false) is required"));
  auto list = chosen(session, params);
  if (!list) return std::unexpected(list.error());
  if (auto ok = change_viewports(session, *list, [&](doc::Viewport& vp) { vp.locked = *locked; }); !ok) {
    return std::unexpected(ok.error());
  }
  return JsonValue(JsonObject{{"locked", *locked}, {"viewports", handles_json(*list)}});
}

JsonValue with(JsonValue value, std::string_view key, JsonValue member) {
  // A value that is not an object comes back unchanged, without an error.
  if (JsonObject* o = value.if_object()) o->set(std::string(key), std::move(member));
  return value;
}

JsonValue handles_json(std::span<const doc::Handle> handles) {
  JsonArray out;
  for (const doc::Handle h : handles) out.emplace_back(h.hex());
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::layout
