// The scales of annotative objects: OBJECTSCALE (scripted and typed), the
// commands that add or remove the current scale, ANNORESET and ANNOUPDATE.
//
// Call flow of ObjectScaleM:
//   begin ─► (PICKFIRST selection ─► take) | selecting ─► take ─► options
//   options ─► Add ─► name ─► run_objectscale | Delete ─► name ─► … | ? | Enter ─► Done
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/annoscale/annoscale.hpp"
#include "commands/modify/work.hpp"
#include "commands/select_feed.hpp"
#include "doc/anno.hpp"
#include "engine/prompt.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annoscale {

namespace {

// Changes which annotation scales objects carry and turns annotative behaviour on or off to match
// their styles. An object counts as annotative only if its kind allows it and its scale list is
// not empty, so the removal paths refuse to take away the last scale. run_objectscale does the
// main work: the typed dialogue and the two current-scale commands build parameters for it instead
// of editing objects themselves. Changes are worked out against the unmodified drawing first, and
// write access is requested only when there is something to write.
constexpr std::string_view kObjectScaleId = "objectscale";

// The kinds run_annoupdate compares with their style; others in the selection are skipped and not
// counted.
bool updatable_kind(doc::KindId k) {
  switch (k) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::MLeader:
      return true;
    default:
      return false;
  }
}

// Turns a settled selection into the `handles` parameter, so run_objectscale works on exactly
// these objects.
JsonArray hex_list(std::span<const doc::Handle> handles) {
  JsonArray out;
  out.reserve(handles.size());
  for (const doc::Handle h : handles) out.emplace_back(h.hex());
  return out;
}

// The list with `scale` appended; none when it holds it or is full.
std::optional<std::vector<doc::AnnoScale>> with_scale(const std::vector<doc::AnnoScale>& list,
                                                      const doc::AnnoScale& scale) {
  for (const doc::AnnoScale& a : list) {
    // Only names are compared, without regard to ASCII case. An object that has the name keeps its
    // own units even if `scale` defines others.
    if (ascii_iequals(a.name, scale.name)) return std::nullopt;
  }
  if (list.size() >= kMaxScales) return std::nullopt;
  auto out = list;
  out.push_back(scale);
  return out;
}

}  // namespace

// Both conditions are needed: a leftover list on an unsuitable kind does not count, nor does a
// suitable kind with an empty list.
bool is_annotative_target(const doc::Entity& e) {
  return !e.common.anno_scales().empty() && doc::anno::is_annotative_kind(e.kind.id());
}

// Objects that are not annotative are filtered out, not refused, so the result can hold no handles
// at all. Only an empty selection is an error.
std::expected<Targets, EngineError> annotative_targets(const Session& s, const JsonValue& params,
                                                       std::string_view id) {
  auto handles = commands::targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad(id, "nothing selected"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  Targets out;
  // Counts the whole selection before filtering, so that callers can report how many objects were
  // left out.
  out.given = handles->size();
  for (const doc::Handle h : *handles) {
    const doc::EntityRef e = d->entity(h);
    // A handle that no longer resolves to an entity is dropped here, but it still counts in
    // `given`.
    if (e && is_annotative_target(*e)) out.handles.push_back(h);
  }
  return out;
}

// False covers several cases alike: the object is missing or not annotative, it has the scale
// already, its list is full, or the write failed.
bool add_scale(doc::Drawing& d, doc::Handle h, const doc::AnnoScale& scale) {
  const doc::EntityRef e = d.entity(h);
  if (!e || !is_annotative_target(*e)) return false;
  auto list = with_scale(e->common.anno_scales(), scale);
  if (!list) return false;
  return d.modify_entity(h, [&](doc::Entity& w) { w.common.set_anno_scales(std::move(*list)); }).has_value();
}

Removal remove_scale(doc::Drawing& d, doc::Handle h, std::string_view name) {
  const doc::EntityRef e = d.entity(h);
  // A scale the object does not support is reported as not applicable, which keeps it apart from a
  // scale that could not go because it was the last.
  if (!e || !is_annotative_target(*e) || !doc::supports_scale(e->common, name)) return Removal::NotApplicable;
  const auto& list = e->common.anno_scales();
  // The remaining scales go into a new vector, so the entity is untouched until it is known that
  // something is left.
  std::vector<doc::AnnoScale> kept;
  for (const doc::AnnoScale& a : list) {
    if (!ascii_iequals(a.name, name)) kept.push_back(a);
  }
  // Writing an empty list would stop the object from being annotative, so its last scale stays.
  // With only 1:50 carried, removing 1:50 ends here.
  if (kept.empty()) return Removal::KeptAsOnly;
  (void)d.modify_entity(h, [&](doc::Entity& w) { w.common.set_anno_scales(std::move(kept)); });
  return Removal::Removed;
}

JsonValue objects_json(const doc::Drawing& d, std::span<const doc::Handle> handles) {
  JsonArray out;
  // The cap applies to positions in `handles`, so a handle that resolves to nothing still uses up
  // a place.
  for (std::size_t i = 0; i < handles.size() && i < kMaxListedObjects; ++i) {
    const doc::EntityRef e = d.entity(handles[i]);
    if (!e) continue;
    JsonArray names;
    for (const doc::AnnoScale& a : e->common.anno_scales()) names.emplace_back(a.name);
    out.emplace_back(JsonObject{{"handle", JsonValue(e->handle.hex())}, {"scales", JsonValue(std::move(names))}});
  }
  return out;
}

// [SECTION] Scripted forms

Run run_objectscale(Session& s, const JsonValue& params) {
  auto targets = annotative_targets(s, params, kObjectScaleId);
  if (!targets) return std::unexpected(targets.error());
  const JsonValue* add = params.is_object() ? params.find("add") : nullptr;
  const JsonValue* del = params.is_object() ? params.find("delete") : nullptr;
  // Both parameters are read before any object is looked at, so a malformed one is refused with
  // the drawing unchanged.
  auto add_names = names(kObjectScaleId, add);
  if (!add_names) return std::unexpected(add_names.error());
  auto del_names = names(kObjectScaleId, del);
  if (!del_names) return std::unexpected(del_names.error());
  // The pointer is known to be set, because annotative_targets fails without a drawing. The answer
  // at the end asks the session again, since the edit may have replaced what this refers to.
  const doc::Drawing& current = *s.drawing();
  std::vector<doc::AnnoScale> added;
  for (const std::string& n : *add_names) {
    // Scales to add must be in the drawing's list, which supplies their units, and one unknown
    // name refuses the whole call. Names to delete are not looked up, so an object can lose a
    // scale that the list no longer holds.
    auto found = find_scale(current, kObjectScaleId, n);
    if (!found) return std::unexpected(found.error());
    added.push_back(std::move(*found));
  }
  // Each object's new list is worked out first; the drawing is written only
  // when some object changes.
  std::vector<std::pair<doc::Handle, std::vector<doc::AnnoScale>>> changes;
  std::size_t kept = 0;
  for (const doc::Handle h : targets->handles) {
    // Used without a null test because these handles were resolved against the same drawing just
    // before.
    const doc::EntityRef e = current.entity(h);
    std::vector<doc::AnnoScale> list = e->common.anno_scales();
    bool changed = false;
    // Additions run before deletions so that one call can swap an object's only scale: from 1:1,
    // adding 1:50 gives 1:1, 1:50, and deleting 1:1 then leaves 1:50. In the other order 1:1 would
    // be kept as the last scale.
    for (const doc::AnnoScale& a : added) {
      if (auto more = with_scale(list, a)) {
        list = std::move(*more);
        changed = true;
      }
    }
    for (const std::string& n : *del_names) {
      const bool carries = std::ranges::any_of(list, [&](const doc::AnnoScale& a) { return ascii_iequals(a.name, n); });
      if (!carries) continue;
      // If all entries match the name, erasing them would empty the list, so the deletion is
      // skipped and counted. The count is per object and name, so it can exceed the number of
      // objects.
      if (std::ranges::all_of(list, [&](const doc::AnnoScale& a) { return ascii_iequals(a.name, n); })) {
        ++kept;
        continue;
      }
      std::erase_if(list, [&](const doc::AnnoScale& a) { return ascii_iequals(a.name, n); });
      changed = true;
    }
    if (changed) changes.emplace_back(h, std::move(list));
  }
  // With no changes, write access is never requested and the call still succeeds with a message of
  // 0 changed.
  if (!changes.empty()) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    for (auto& [h, list] : changes) {
      auto ok = (*d)->modify_entity(h, [&](doc::Entity& w) { w.common.set_anno_scales(std::move(list)); });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    }
  }
  // With 5 objects given, 3 of them annotative and 2 changed, the message reads "2 of 5 object(s)
  // changed, 2 not annotative".
  std::string message = std::to_string(changes.size()) + " of " + std::to_string(targets->given) +
                        " object(s) changed";
  if (const std::size_t plain = targets->given - targets->handles.size(); plain > 0) {
    message += ", " + std::to_string(plain) + " not annotative";
  }
  if (kept != 0) message += ", " + std::to_string(kept) + " scale(s) kept as an object's only scale";
  // The objects are read from the drawing after the write, so they show their new lists; unchanged
  // annotative objects are included.
  return JsonValue(JsonObject{{"annotative", JsonValue(targets->handles.size())},
                              {"changed", JsonValue(changes.size())},
                              {"message", JsonValue(std::move(message))},
                              {"objects", objects_json(*s.drawing(), targets->handles)}});
}

namespace {

// Serves both commands below, with `key` choosing between adding and deleting. Only the selection
// is taken from `params`; the scale is the drawing's current one, whatever else the caller passed.
Run run_with_current(Session& s, const JsonValue& params, std::string_view key) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // A copy, so the name does not depend on the drawing once run_objectscale starts editing.
  const std::string name = d->current_anno_scale().name;
  auto handles = commands::targets(s, params);
  // A failed lookup and an empty selection give the same message, so the original error is not
  // passed on.
  if (!handles || handles->empty()) return std::unexpected(bad(kObjectScaleId, "nothing selected"));
  JsonObject call{{std::string(key), JsonValue(name)}, {"handles", JsonValue(hex_list(*handles))}};
  return run_objectscale(s, JsonValue(std::move(call)));
}

}  // namespace

Run run_add_current(Session& s, const JsonValue& params) { return run_with_current(s, params, "add"); }

Run run_remove_current(Session& s, const JsonValue& params) { return run_with_current(s, params, "delete"); }

Run run_annoreset(Session& s, const JsonValue& params) {
  auto targets = annotative_targets(s, params, "annoreset");
  if (!targets) return std::unexpected(targets.error());
  const std::size_t n = targets->handles.size();
  return JsonValue(JsonObject{{"message", JsonValue(std::to_string(n) + " annotative object(s) synchronized")},
                              {"objects", JsonValue(n)}});
}

Run run_annoupdate(Session& s, const JsonValue& params) {
  auto handles = commands::targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad("annoupdate", "nothing selected"));
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Holds only the objects whose present state disagrees with their style, together with the state
  // they should get.
  std::vector<std::pair<doc::Handle, doc::anno::Annotative>> listed;
  for (const doc::Handle h : *handles) {
    const doc::EntityRef e = current->entity(h);
    if (!e || !updatable_kind(e->kind.id())) continue;
    const bool wanted = current->annotative_by_style(*e);
    const bool now = is_annotative_target(*e);
    // An annotative object whose style is not is switched off, the reverse is switched on, and two
    // equal answers leave the object alone.
    if (now && !wanted) listed.emplace_back(h, doc::anno::Annotative::Off);
    if (!now && wanted) listed.emplace_back(h, doc::anno::Annotative::On);
  }
  if (!listed.empty()) {
    // Taken before doc_mut, while `current` still describes the drawing being read. The same scale
    // is handed over for each object in the pass.
    const doc::AnnoScale scale = current->current_anno_scale();
    // Each chunk holding a listed object is rewritten once, in one pass.
    std::unordered_map<std::uint64_t, doc::anno::Annotative> states;
    std::vector<doc::Handle> order;
    states.reserve(listed.size());
    order.reserve(listed.size());
    for (const auto& [h, state] : listed) {
      // Keyed by handle because the callback below receives just the entity and has to find its
      // state again. `order` is filled from the same list, so at() finds an entry for each handle
      // passed in.
      states.emplace(h.value, state);
      order.push_back(h);
    }
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (void)commands::modify::work::modify_each(**d, order, [&](doc::Entity& w) {
      doc::anno::set_annotative(w, states.at(w.handle.value), scale);
      return true;
    });
  }
  const std::size_t n = listed.size();
  return JsonValue(JsonObject{{"message", JsonValue(std::to_string(n) + " object(s) updated")},
                              {"updated", JsonValue(n)}});
}

// [SECTION] OBJECTSCALE typed

namespace {

enum class ObjState : std::uint8_t { Selecting, Options, AddName, DeleteName };

// Runs in two stages: a selection is gathered and reduced to objects_, then options are answered
// in a loop until Enter or Cancel. The handles stay the same for the whole dialogue, so several
// scales can be added or deleted without selecting again.
class ObjectScaleM final : public Interactive {
 public:
  std::string name() const override { return "OBJECTSCALE"; }

  Prompt prompt(const Session& s) const override {
    Accept a;
    a.text = true;
    a.enter = true;
    const doc::Drawing* d = s.drawing();
    // Offered as the default name; input() falls back to the same value on Enter, so the two must
    // stay in step.
    const std::string current = d != nullptr ? d->current_anno_scale().name : std::string("1:1");
    switch (state_) {
      case ObjState::Selecting: {
        // The selection phase supplies the prompt with its accepted input, and only the wording is
        // replaced, following whether objects are being added or removed.
        Prompt p = phase_.prompt();
        p.text = phase_.remove ? "Remove objects" : "Select annotative objects";
        return p;
      }
      case ObjState::Options:
        return Prompt::ask("Enter an option", a).kw({"Add", "Delete", "?"});
      case ObjState::AddName:
        return Prompt::ask("Enter named scale to add", a).kw({"?"}).with_default(current);
      case ObjState::DeleteName:
        return Prompt::ask("Enter named scale to delete", a).kw({"?"}).with_default(current);
    }
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    // Objects selected beforehand are used only if the setting allows it; otherwise the command
    // asks for a selection as usual.
    if (!chosen.empty() && s.settings.pickfirst) {
      s.remember_selection(chosen);
      phase_.done = true;
      // May end the command at once, when none of the preselected objects is annotative.
      return take(s, chosen);
    }
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (state_ == ObjState::Selecting) {
      Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
      // An answer means the selection step has dealt with the input itself, for instance by ending
      // the command when nothing was picked. Without one, the handles are final.
      if (picked.answer) return *picked.answer;
      // The picked objects are the command's now, as after SelectRun.
      s.set_selection({});
      return take(s, picked.handles);
    }
    std::string text;
    if (const auto* k = in.as<Input::Keyword>()) {
      text = trim_white_space(k->word);
    } else if (const auto* t = in.as<Input::Text>()) {
      text = trim_white_space(t->text);
    } else if (!in.is<Input::Enter>()) {
      // Input that is neither a word nor Enter is ignored and the same question stays open.
      return Step::Continue;
    }
    if (state_ == ObjState::Options) {
      const std::string word = ascii_lowercase(text);
      if (word.empty()) return Step::Done;
      if (word == "a" || word == "add") {
        state_ = ObjState::AddName;
      } else if (word == "d" || word == "delete") {
        state_ = ObjState::DeleteName;
      } else if (word == "?") {
        // Here "?" lists the scales the selected objects carry, while at the name questions it
        // lists the drawing's scales to choose from.
        echo_supported(s);
      } else {
        s.echo("Invalid option keyword.");
      }
      return Step::Continue;
    }
    if (text == "?") {
      echo_list(s);
      // The state is left alone, so the name is asked for again after the listing.
      return Step::Continue;
    }
    const doc::Drawing* d = s.drawing();
    const std::string name = !text.empty() ? text : d != nullptr ? d->current_anno_scale().name : std::string("1:1");
    // Read before the state is reset on the next line; afterwards it would give "delete" for both
    // questions.
    const char* key = state_ == ObjState::AddName ? "add" : "delete";
    state_ = ObjState::Options;
    JsonObject call{{"handles", JsonValue(hex_list(objects_))}, {key, JsonValue(name)}};
    auto r = run_objectscale(s, JsonValue(std::move(call)));
    if (!r) {
      // A refusal, such as a name missing from the scale list, is shown and the dialogue returns
      // to the options instead of ending.
      s.echo(r.error().display());
    } else if (const JsonValue* m = r->find("message"); m != nullptr && m->if_string() != nullptr) {
      s.echo(*m->if_string());
    }
    return Step::Continue;
  }

 private:
  // Shared by the preselected and the picked route. It keeps the annotative objects and moves on
  // to the options, or ends the command if none is left.
  std::expected<Step, EngineError> take(Session& s, const std::vector<doc::Handle>& handles) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    objects_.clear();
    for (const doc::Handle h : handles) {
      const doc::EntityRef e = d->entity(h);
      if (e && is_annotative_target(*e)) objects_.push_back(h);
    }
    if (objects_.empty()) {
      s.echo("No annotative objects selected.");
      return Step::Done;
    }
    state_ = ObjState::Options;
    return Step::Continue;
  }

  void echo_supported(Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return;
    FoldedNames seen;
    std::string line;
    // Builds the union of the scales in the order they are met. Objects with 1:1, 1:50 and 1:50,
    // 1:100 give "1:1, 1:50, 1:100".
    for (const doc::Handle h : objects_) {
      const doc::EntityRef e = d->entity(h);
      if (!e) continue;
      for (const doc::AnnoScale& a : e->common.anno_scales()) {
        // The size test bounds the length of the echoed line: once the limit is reached, further
        // names are left out.
        if (seen.size() >= kMaxScales || seen.contains(std::string_view(a.name))) continue;
        seen.insert(a.name);
        if (!line.empty()) line += ", ";
        line += a.name;
      }
    }
    s.echo("Scales of the selected objects: " + line);
  }

  SelectPhase phase_;
  // Handles rather than entities, so each use looks up the object's present state, including
  // changes made by earlier answers.
  std::vector<doc::Handle> objects_;
  ObjState state_ = ObjState::Selecting;
};

}  // namespace

MachinePtr make_objectscale(const Session&) { return std::make_unique<ObjectScaleM>(); }

}  // namespace kavrel::commands::annoscale
