// The scripted ATTEDIT and -ATTEDIT and the routines they share with the typed
// machines: choosing attributes by specifications, find-and-replace in a
// value, applying one change through the drawing's copy-on-write store.
#include "commands/attedit/attedit.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/attribs.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/layer/layer.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::attedit {

namespace {

// The reference of model space or a layout (block definitions are not searched).
const doc::Insert* reference_at(const doc::Drawing& d, doc::Handle h, doc::EntityRef& hold) {
  // The returned pointer reaches into the entity that `hold` refers to, so a caller keeps `hold`
  // in scope for as long as it uses the pointer.
  hold = d.entity(h);
  return hold ? hold->kind.get_if<doc::Insert>() : nullptr;
}

}  // namespace

std::expected<std::vector<doc::Handle>, EngineError> all_in_space(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityStore* store = d->space(s.space());
  // A space without a store counts as an empty one and is no error, so run_global then reports
  // zero changes.
  if (store == nullptr) return std::vector<doc::Handle>{};
  return store->handles();
}

std::expected<std::vector<AttrAddress>, EngineError> matching(const Session& s, std::span<const doc::Handle> handles,
                                                              const Specs& specs, bool include_invisible) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // A true flag skips the header lookup. Otherwise ATTMODE decides, and a missing variable hides
  // invisible attributes just as any value other than 2 does.
  if (!include_invisible) {
    const doc::HVal* mode = d->header->get("ATTMODE");
    include_invisible = mode != nullptr && mode->as_i64() == 2;
  }
  std::vector<AttrAddress> out;
  for (const doc::Handle h : handles) {
    doc::EntityRef hold;
    const doc::Insert* ins = reference_at(*d, h, hold);
    // Handles of other entity kinds are passed over silently, so a mixed selection or a whole
    // space can be given as it is.
    if (ins == nullptr || !spec_matches(specs.block, ins->block)) continue;
    for (std::size_t i = 0; i < ins->attribs.size(); ++i) {
      const doc::Attrib& a = ins->attribs[i];
      if (a.constant || (a.invisible && !include_invisible)) continue;
      // The address holds the position in the reference's full list, not among the matches. It
      // stays meaningful only while that list keeps its order, and replace_all checks the range
      // again before using it.
      if (spec_matches(specs.tag, a.tag) && spec_matches(specs.value, a.text.value)) out.emplace_back(h, i);
    }
  }
  return out;
}

// One matching piece is enough. For the spec "DOOR*, \" and an empty text, "DOOR*" goes to the
// wildcard test first, then the second piece is trimmed to "\" and matches because the text is
// empty.
bool spec_matches(std::string_view spec, std::string_view text) {
  std::size_t start = 0;
  // At most the first 1000 pieces count: each is tried on every attribute.
  for (int piece_count = 0; piece_count < 1000; ++piece_count) {
    const std::size_t comma = spec.find(',', start);
    // Without a further comma, npos is passed as the length, which takes the rest of the spec as
    // the last piece.
    const std::string_view piece =
        trim_white_space(spec.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (piece == "\\" ? text.empty() : layer::wildcard(piece, text)) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
  return false;
}

// Works in two passes: the first counts the matches so that the size limit is checked before
// anything is allocated, the second builds the text. An empty `find` is refused first because the
// counting loop would never move forward on it.
std::optional<std::string> replaced(std::string_view value, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::nullopt;
  std::size_t count = 0;
  // The search resumes behind each match, so matches never overlap: "aa" is found once in "aaa".
  // That also keeps count * find.size() within value.size(), and the subtraction for `kept` cannot
  // go below zero.
  for (std::size_t at = value.find(find); at != std::string_view::npos; at = value.find(find, at + find.size())) {
    ++count;
  }
  if (count == 0) return std::nullopt;
  // Computed so that no step can wrap: the kept bytes plus the replacements.
  const std::size_t kept = value.size() - count * find.size();
  // Dividing the remaining room avoids a product that could overflow. With 10 kept bytes and a
  // 100-byte replacement, (65536 - 10) / 100 allows 655 matches and the 656th is refused. The size
  // test guards the division against zero, and std::min makes the room zero when the kept bytes
  // alone exceed the limit.
  if (replacement.size() != 0 && count > (kMaxValueBytes - std::min(kept, kMaxValueBytes)) / replacement.size()) {
    return std::nullopt;
  }
  // Decides the case of an empty replacement, which skips the division above: the kept bytes alone
  // may still be over the limit.
  if (kept + count * replacement.size() > kMaxValueBytes) return std::nullopt;
  std::string out;
  out.reserve(kept + count * replacement.size());
  std::size_t from = 0;
  // Takes the same steps as the counting loop, so the reserved size is exactly the final length.
  for (std::size_t at = value.find(find); at != std::string_view::npos; at = value.find(find, from)) {
    out.append(value.substr(from, at - from));
    out.append(replacement);
    from = at + find.size();
  }
  out.append(value.substr(from));
  return out;
}

// Each attribute is first tried on the read-only drawing, and doc_mut is called only when its
// value will differ. Changes made before an error stay in place; this routine does not take them
// back.
std::expected<std::uint64_t, EngineError> replace_all(Session& s, std::span<const AttrAddress> attrs,
                                                     std::string_view find, std::string_view replacement) {
  std::uint64_t changed = 0;
  for (const auto& [h, index] : attrs) {
    // A value that would not change leaves the drawing unshared.
    if (const doc::Drawing* d = s.drawing()) {
      const doc::EntityRef e = d->entity(h);
      const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
      // An entity that is no reference, or an index past its list, is skipped. A handle that finds
      // no entity goes on to edit, whose error is then returned.
      if (e && (ins == nullptr || index >= ins->attribs.size())) continue;
      if (ins != nullptr) {
        const auto next = replaced(ins->attribs[index].text.value, find, replacement);
        if (!next || *next == ins->attribs[index].text.value) continue;
      }
    }
    auto w = s.doc_mut();
    if (!w) return std::unexpected(w.error());
    auto r = edit(**w, h, index,
                  [&](const std::string& value) { return replaced(value, find, replacement); });
    if (!r) return std::unexpected(EngineError::message(r.error().display()));
    if (*r) ++changed;
  }
  return changed;
}

std::optional<std::pair<std::string, doc::Color>> current_props(const Session& s, doc::Handle h, std::size_t index) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef e = d->entity(h);
  const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
  if (ins == nullptr || index >= ins->attribs.size()) return std::nullopt;
  const doc::Attrib& a = ins->attribs[index];
  // Stays at its defaults when the block or a definition with this tag is not found, so the
  // attribute's own properties are then laid over default ones.
  doc::Common base;
  if (const Cow<doc::Block>& block = d->block(ins->block)) {
    for (const doc::EntityRef& def : block->entities.iter()) {
      const auto* ad = def->kind.id() == doc::KindId::AttDef ? def->kind.get_if<doc::Attrib>() : nullptr;
      // Tags are compared without regard to ASCII case, and the first matching definition in the
      // block wins.
      if (ad != nullptr && ascii_iequals(ad->tag, a.tag)) {
        base = def->common;
        break;
      }
    }
  }
  const doc::Common drawn = a.props.over(base);
  // With the attribute drawn on "0" and the reference on "WALLS", the result is "WALLS". The
  // colour gets no such treatment and is returned as it comes out of the properties.
  std::string layer = drawn.layer == "0" ? e->common.layer : drawn.layer;
  return std::pair{std::move(layer), drawn.color};
}

// Only the fields set in `change` are written, so a layer change leaves the colour override alone.
// An entity that is no reference, or an index out of range, changes nothing and still counts as
// success.
std::expected<void, EngineError> set_props(Session& s, doc::Handle h, std::size_t index, const PropChange& change) {
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  auto r = (*w)->modify_entity(h, [&](doc::Entity& e) {
    auto* ins = e.kind.get_if<doc::Insert>();
    if (ins == nullptr || index >= ins->attribs.size()) return;
    doc::AttribProps& props = ins->attribs[index].props;
    if (change.layer) props.layer = *change.layer;
    if (change.color) props.color = *change.color;
  });
  if (!r) return std::unexpected(EngineError::message(r.error().display()));
  return {};
}

EngineError invalid_keyword() { return EngineError::message("Invalid option keyword."); }

Run run(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("attedit", "`handle` is required"));
  // Only the first target is edited; further handles are ignored.
  const doc::Handle h = targets->front();
  // Remains an empty object when `values` is missing or not an object, so no attribute is given a
  // value and the drawing is not written.
  JsonValue values{JsonObject{}};
  if (const JsonValue* v = params.if_object() ? params.find("values") : nullptr; v != nullptr && v->is_object()) {
    values = *v;
  }
  // Counted on the drawing as it is; taken for writing only when some
  // attribute of a reference gets a value.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The entity is dereferenced below without a null test, so a handle that is in no space has to
  // be turned away here.
  if (!d->space_of(h)) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
  std::uint64_t count = 0;
  bool differs = false;
  if (const doc::EntityRef e = d->entity(h); const auto* ins = e->kind.get_if<doc::Insert>()) {
    for (const doc::Attrib& a : ins->attribs) {
      const auto v = value_for(values, a.tag);
      if (!v) continue;
      // Counts every attribute that is given a value, even an equal one, while `differs` alone
      // decides on writing. Two named tags of which one already has its value give a count of 2.
      ++count;
      differs = differs || *v != a.text.value;
    }
  }
  if (differs) {
    auto w = s.doc_mut();
    if (!w) return std::unexpected(w.error());
    auto r = (*w)->modify_entity(h, [&](doc::Entity& e) {
      auto* ins = e.kind.get_if<doc::Insert>();
      if (ins == nullptr) return;
      for (doc::Attrib& a : ins->attribs) {
        if (auto v = value_for(values, a.tag)) a.text.value = std::move(*v);
      }
    });
    if (!r) return std::unexpected(EngineError::message(r.error().display()));
  }
  return with_unknown_tags(s, h, values, JsonValue(JsonObject{{"changed", JsonValue(count)}}));
}

Run run_global(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "-attedit";
  const auto find = str_param(params, "find");
  if (!params.is_object() || !find || find->empty()) {
    return std::unexpected(bad(id, "`find` (a non-empty string) is required"));
  }
  const std::string find_text(*find);
  // A missing `replace` becomes the empty string, which deletes each occurrence of the found text.
  const std::string replacement(str_param(params, "replace").value_or(""));
  Specs specs;
  if (const auto b = str_param(params, "block")) specs.block = std::string(*b);
  if (const auto t = str_param(params, "tag")) specs.tag = std::string(*t);
  if (const auto v = str_param(params, "value")) specs.value = std::string(*v);
  std::expected<std::vector<doc::Handle>, EngineError> handles;
  // Either key limits the work to the given targets; with neither, the whole current space is
  // searched.
  if (params.find("handles") != nullptr || params.find("handle") != nullptr) {
    handles = commands::targets(s, params);
  } else {
    handles = all_in_space(s);
  }
  if (!handles) return std::unexpected(handles.error());
  // The full list is chosen before the first replacement, so a changed value cannot alter which
  // attributes the value spec picks. Invisible attributes take part whatever ATTMODE says.
  auto found = matching(s, *handles, specs, /*include_invisible=*/true);
  if (!found) return std::unexpected(found.error());
  auto changed = replace_all(s, *found, find_text, replacement);
  if (!changed) return std::unexpected(changed.error());
  return JsonValue(JsonObject{{"changed", JsonValue(*changed)}});
}

}  // namespace kavrel::commands::attedit
