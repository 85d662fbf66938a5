// ISOLATEOBJECTS, HIDEOBJECTS and UNISOLATEOBJECTS: they change the drawing's
// hidden-object set, which is never saved, so a drawing that had no unsaved
// change before still has none afterwards (closing asks nothing); each
// change is still an undo step.
#include <string>
#include <unordered_set>

#include "base/json.hpp"
#include "commands/qselect/qselect.hpp"
#include "commands/selecttools/selecttools.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::selecttools {

namespace {

std::string hidden_message(std::size_t n) {
  return n == 1 ? "1 object hidden" : std::to_string(n) + " objects hidden";
}

// Runs a change of the hidden-object set. Only what is shown differs, and
// that is not written to the file: a drawing that wrote the saved file before
// still does, and so does the one undo brings back.
template <class F>
std::expected<void, EngineError> change_shown(Session& s, F&& change) {
  auto st = s.state_mut();
  if (!st) return std::unexpected(st.error());
  const SharedDrawing before = (*st)->drawing;
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  change(**w);
  (*st)->note_unwritten_change(before);
  return {};
}

}  // namespace

std::expected<std::size_t, EngineError> hide(Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> kept;
  std::unordered_set<std::uint64_t> seen;
  for (const doc::Handle h : handles) {
    if (d->is_hidden_object(h) || !seen.insert(h.value).second) continue;
    if (d->entity(h)) kept.push_back(h);
  }
  if (kept.empty()) {
    s.set_selection({});
    return std::size_t{0};
  }
  auto ok = change_shown(s, [&](doc::Drawing& w) {
    std::set<doc::Handle>& set = w.hidden_objects.mut();
    set.insert(kept.begin(), kept.end());
  });
  if (!ok) return std::unexpected(ok.error());
  s.set_selection({});
  return kept.size();
}

Run run_hide(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad("hideobjects", "select objects to hide"));
  auto n = hide(s, *handles);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"hidden", *n}, {"message", hidden_message(*n)}});
}

Run run_isolate(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "isolateobjects";
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad(id, "select objects to isolate"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (std::ranges::none_of(*handles, [&](doc::Handle h) { return bool(d->entity(h)); })) {
    return std::unexpected(bad(id, "none of the given objects exist"));
  }
  std::unordered_set<std::uint64_t> chosen;
  for (const doc::Handle h : *handles) chosen.insert(h.value);
  std::vector<doc::Handle> others;
  if (const doc::EntityStore* store = d->space(s.space())) {
    std::size_t n = 0;
    for (const doc::EntityRef& e : store->iter()) {
      if (n++ == qselect::kMaxScan) break;
      if (!chosen.contains(e->handle.value)) others.push_back(e->handle);
    }
  }
  auto n = hide(s, others);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"hidden", *n}, {"message", hidden_message(*n)}});
}

Run run_unisolate(Session& s, const JsonValue& /*params*/) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::size_t n = d->hidden_objects->size();
  if (n == 0) return JsonValue(JsonObject{{"message", "No objects are isolated or hidden."}, {"shown", 0}});
  auto ok = change_shown(s, [](doc::Drawing& w) { w.hidden_objects.mut().clear(); });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"message", n == 1 ? std::string("1 object shown") : std::to_string(n) + " objects shown"},
                              {"shown", n}});
}

}  // namespace kavrel::commands::selecttools
