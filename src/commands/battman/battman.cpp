// The block attribute manager's routines and its scripted form: listing,
// edit, remove, move, order, and the synchronisation that follows a change.
#include "commands/battman/battman.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/attribs.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::battman {

namespace {

// Changes a block's attribute definitions and then brings its references into line. Each change
// takes a private copy of the block, checks and alters it, and writes it back through store_block,
// so a refused request leaves the drawing as it was. run() is the scripted entry: it resolves the
// block, passes the action to edit, remove, shift or set_order, calls apply() unless told not to,
// and answers with a new listing. The definitions must be stored before apply(), which works on
// the block by name.
constexpr std::string_view kId = "battman";

EngineError manager_block_missing(std::string_view name) {
  return EngineError::message("Block \"" + std::string(name) + "\" not found.");
}

// The attribute definitions of the block in store order, constant ones included.
std::vector<doc::EntityRef> definitions(const doc::Block& block) {
  std::vector<doc::EntityRef> out;
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() == doc::KindId::AttDef) out.push_back(e);
  }
  return out;
}

// A private copy of the block the drawing finds by that name.
std::expected<doc::Block, EngineError> block_copy(const Session& s, std::string_view name) {
  // The return copies the whole block, so callers can change it and give up halfway without
  // touching the drawing.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const Cow<doc::Block>& found = d->block(name);
  if (!found) return std::unexpected(manager_block_missing(name));
  return *found;
}

// The changed copy replaces the definition under its existing key.
std::expected<void, EngineError> store_block(Session& s, doc::Block block) {
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  doc::Drawing& d = **w;
  // The map key may differ from the block's name in case. With key "DOOR" and name "Door",
  // inserting under the name would leave two entries, so the existing key is looked up first. The
  // name serves as key only when none matches.
  std::string key = block.name;
  for (const auto& [k, v] : *d.blocks) {
    if (ascii_iequals(k, block.name)) {
      key = k;
      break;
    }
  }
  // key is a copy of its own, so it stays valid while the map changes and block is moved from.
  d.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(std::move(block)));
  return {};
}

// Goes by code point rather than by byte, so white space beyond ASCII is tested as well.
bool has_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = utf8_next(text, pos);
    if (!c) return false;
    if (is_white_space(*c)) return true;
  }
  return false;
}

// Expects an attribute definition: the payload pointer is used without a check, which holds for
// what definitions() returns.
JsonValue definition_json(const doc::Entity& e) {
  const auto* a = e.kind.get_if<doc::Attrib>();
  JsonObject o;
  o.set("tag", JsonValue(a->tag));
  o.set("prompt", JsonValue(a->prompt));
  o.set("default", JsonValue(a->text.value));
  o.set("invisible", JsonValue(a->invisible));
  o.set("constant", JsonValue(a->constant));
  // JSON has no way to write infinity or NaN, so such a height becomes null.
  o.set("height", std::isfinite(a->text.height) ? JsonValue(a->text.height) : JsonValue(nullptr));
  o.set("layer", JsonValue(e.common.layer.str()));
  return JsonValue(std::move(o));
}

}  // namespace

// Ignores case and surrounding white space. If two definitions share a tag, the first in store
// order is returned.
std::expected<doc::Handle, EngineError> find(const doc::Block& block, std::string_view tag) {
  const std::string_view t = trim_white_space(tag);
  for (const doc::EntityRef& e : definitions(block)) {
    if (ascii_iequals(e->kind.get_if<doc::Attrib>()->tag, t)) return e->handle;
  }
  return std::unexpected(EngineError::message("Block \"" + block.name + "\" has no attribute tagged \"" +
                                              std::string(t) + "\"."));
}

// Rebuilds the store so that the slots held by attribute definitions are filled in the order of
// handles, while other entities keep their places. For example, line, A, circle, B with the
// handles of B, A becomes line, B, circle, A. The handles must name each definition exactly once,
// as both callers make sure, or definitions would be lost or doubled.
void reorder(doc::Block& block, std::span<const doc::Handle> handles) {
  doc::EntityStore next;
  std::size_t i = 0;
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() == doc::KindId::AttDef && i < handles.size()) {
      if (doc::EntityRef moved = block.entities.get(handles[i++])) next.push(moved);
      continue;
    }
    next.push(e);
  }
  block.entities = std::move(next);
}

// Changes nothing. The name in the answer is the block's own spelling, which may differ from the
// one asked for.
Run listing(const Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const Cow<doc::Block>& block = d->block(name);
  if (!block) return std::unexpected(manager_block_missing(name));
  JsonArray attributes;
  for (const doc::EntityRef& e : definitions(*block)) attributes.push_back(definition_json(*e));
  JsonObject o;
  o.set("attributes", JsonValue(std::move(attributes)));
  o.set("block", JsonValue(block->name));
  o.set("references", JsonValue(attribs::reference_count(*d, block->name)));
  return JsonValue(std::move(o));
}

// Checks the whole request before the block is stored, so one bad field means that none is
// applied. Returns the tag the definition ends up with, which run() pairs with the old one to
// rename it on the references.
std::expected<std::string, EngineError> edit(Session& s, std::string_view block_name, std::string_view tag,
                                             const Change& change) {
  std::optional<std::string> new_tag;
  if (change.new_tag) {
    const std::string_view t = trim_white_space(*change.new_tag);
    if (t.empty() || has_white_space(t)) {
      return std::unexpected(EngineError::message("A tag must be non-empty and without spaces."));
    }
    // Tags given here are stored in upper case: " width " becomes "WIDTH", while "door width" is
    // refused for its space.
    new_tag = ascii_uppercase(t);
  }
  // The finite test also turns away infinity and NaN, which a plain comparison with zero would not
  // do for infinity.
  if (change.height && !(std::isfinite(*change.height) && *change.height > 0)) {
    return std::unexpected(EngineError::message("The text height must be a positive number."));
  }
  std::optional<std::string> layer;
  if (change.layer) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const std::string_view wanted = trim_white_space(*change.layer);
    const doc::Layer* l = d->layer(wanted);
    if (l == nullptr) return std::unexpected(EngineError::message("Layer \"" + std::string(wanted) + "\" not found."));
    // Keeps the layer's own spelling rather than the one in the request.
    layer = l->name;
  }
  auto block = block_copy(s, block_name);
  if (!block) return std::unexpected(block.error());
  auto h = find(*block, tag);
  if (!h) return std::unexpected(h.error());
  if (new_tag) {
    for (const doc::EntityRef& e : definitions(*block)) {
      // The definition itself is left out of the comparison, so setting a tag to its present
      // letters is allowed. A second definition with the same tag could no longer be reached,
      // since find() stops at the first.
      if (e->handle != *h && ascii_iequals(e->kind.get_if<doc::Attrib>()->tag, *new_tag)) {
        return std::unexpected(EngineError::message("Block \"" + block->name + "\" already has an attribute tagged \"" +
                                                    *new_tag + "\"."));
      }
    }
  }
  std::string final_tag;
  (void)block->entities.modify(*h, [&](doc::Entity& e) {
    // Only the fields present in the request are written; the others keep their values.
    if (layer) e.common.layer = *layer;
    auto* a = e.kind.get_if<doc::Attrib>();
    if (new_tag) a->tag = *new_tag;
    if (change.prompt) a->prompt = *change.prompt;
    if (change.default_value) a->text.value = *change.default_value;
    if (change.invisible) a->invisible = *change.invisible;
    if (change.constant) a->constant = *change.constant;
    if (change.height) a->text.height = *change.height;
    // Read after the possible rename, so it holds the new tag, or the old one if the tag was not
    // changed.
    final_tag = a->tag;
  });
  if (auto ok = store_block(s, std::move(*block)); !ok) return std::unexpected(ok.error());
  return final_tag;
}

// Takes the definition out of the block only. The references are left to apply().
std::expected<void, EngineError> remove(Session& s, std::string_view block_name, std::string_view tag) {
  auto block = block_copy(s, block_name);
  if (!block) return std::unexpected(block.error());
  auto h = find(*block, tag);
  if (!h) return std::unexpected(h.error());
  (void)block->entities.remove(*h);
  return store_block(s, std::move(*block));
}

// Swaps the definition with the one step places away: in A, B, C, moving B by -1 gives i = 1, j =
// 0 and the order B, A, C. A move past either end keeps the order and still succeeds.
std::expected<void, EngineError> shift(Session& s, std::string_view block_name, std::string_view tag, int step) {
  auto block = block_copy(s, block_name);
  if (!block) return std::unexpected(block.error());
  auto h = find(*block, tag);
  if (!h) return std::unexpected(h.error());
  std::vector<doc::Handle> order;
  for (const doc::EntityRef& e : definitions(*block)) order.push_back(e->handle);
  // Signed, so that moving the first definition up gives -1 and fails the range test instead of
  // wrapping to a huge index.
  const auto i = static_cast<std::ptrdiff_t>(std::ranges::find(order, *h) - order.begin());
  const std::ptrdiff_t j = i + step;
  if (j >= 0 && j < static_cast<std::ptrdiff_t>(order.size())) {
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    reorder(*block, order);
  }
  return store_block(s, std::move(*block));
}

// Takes the complete new order as tags. Each one must be found and none may repeat.
std::expected<void, EngineError> set_order(Session& s, std::string_view block_name,
                                           std::span<const std::string> tags) {
  auto block = block_copy(s, block_name);
  if (!block) return std::unexpected(block.error());
  std::vector<doc::Handle> order;
  std::unordered_set<doc::Handle> listed;
  for (const std::string& tag : tags) {
    auto h = find(*block, tag);
    if (!h) return std::unexpected(h.error());
    // Compares handles, not text, so "w1" and "W1" count as the same tag listed twice.
    if (!listed.insert(*h).second) return std::unexpected(EngineError::message("\"" + tag + "\" is listed twice."));
    order.push_back(*h);
  }
  const std::size_t count = definitions(*block).size();
  // The tags are known to be found and distinct by now, so an equal count proves that none is left
  // out. Two tags for a block with three definitions stop here.
  if (order.size() != count) {
    return std::unexpected(EngineError::message("The order must list each of the " + std::to_string(count) +
                                                " attribute tags once."));
  }
  reorder(*block, order);
  return store_block(s, std::move(*block));
}

// Brings the references in line with the definitions and returns the count that sync reports. A
// rename goes first, so that sync meets the references already under the new tag.
std::expected<std::uint64_t, EngineError> apply(Session& s, std::string_view block,
                                                const std::optional<std::pair<std::string, std::string>>& rename) {
  // Tags are compared without case throughout, so a rename that only changes case needs no
  // separate step.
  if (rename && !ascii_iequals(rename->first, rename->second)) {
    auto r = attribs::rename_tag(s, block, rename->first, rename->second);
    if (!r) return std::unexpected(r.error());
  }
  auto r = attribs::sync(s, block);
  if (!r) return std::unexpected(r.error());
  return r->second;
}

// Goes by the first letter alone: "Yes", "y" and " yep" all give true. Enter, blank text and other
// letters give no value, which leaves the decision to the caller.
std::optional<bool> yes(const Input& in) {
  std::string_view text;
  if (const auto* k = in.as<Input::Keyword>()) text = k->word;
  else if (const auto* t = in.as<Input::Text>()) text = t->text;
  else return std::nullopt;
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  const char c = ascii_lower(t.front());
  if (c == 'y') return true;
  if (c == 'n') return false;
  return std::nullopt;
}

Run run(Session& s, const JsonValue& params) {
  const auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kId, "`name` is required"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const Cow<doc::Block>& found = d->block(*name);
  if (!found) return std::unexpected(manager_block_missing(*name));
  // A copy of the stored name, needed because the actions below replace the block that found
  // refers to.
  const std::string block = found->name;
  const std::string action = ascii_lowercase(str_param(params, "action").value_or("list"));
  // Called only by the actions that need a tag, so list, sync and order work without one.
  const auto required_tag = [&]() -> std::expected<std::string, EngineError> {
    const auto tag = str_param(params, "tag");
    if (!tag) return std::unexpected(bad(kId, "`tag` is required for \"" + action + "\""));
    return std::string(*tag);
  };

  if (action == "list") return listing(s, block);
  if (action == "sync") {
    auto n = apply(s, block, std::nullopt);
    if (!n) return std::unexpected(n.error());
    auto out = listing(s, block);
    if (out) out->if_object()->set("synced", JsonValue(*n));
    return out;
  }
  // Stays empty for the actions other than edit, so apply() then only syncs.
  std::optional<std::pair<std::string, std::string>> rename;
  if (action == "edit") {
    Change change;
    // A null height counts as not given, while any other value that is not a number is refused.
    if (const JsonValue* h = params.find("height"); h != nullptr && !h->is_null()) {
      if (!h->is_number()) return std::unexpected(bad(kId, "`height` must be a number"));
      change.height = h->as_f64();
    }
    if (const auto v = str_param(params, "newTag")) change.new_tag = std::string(*v);
    if (const auto v = str_param(params, "prompt")) change.prompt = std::string(*v);
    if (const auto v = str_param(params, "default")) change.default_value = std::string(*v);
    if (const JsonValue* v = params.find("invisible"); v != nullptr && v->if_bool() != nullptr) {
      change.invisible = *v->if_bool();
    }
    if (const JsonValue* v = params.find("constant"); v != nullptr && v->if_bool() != nullptr) {
      change.constant = *v->if_bool();
    }
    if (const auto v = str_param(params, "layer")) change.layer = std::string(*v);
    auto tag = required_tag();
    if (!tag) return std::unexpected(tag.error());
    // The tag before the change, as the definition spells it.
    const Cow<doc::Block> before = found;  // held: the edit replaces it
    auto final_tag = edit(s, block, *tag, change);
    if (!final_tag) return std::unexpected(final_tag.error());
    // Looked up in the block as it was before the edit, since the stored one may already carry the
    // new tag. This gives the definition's own spelling, where the request may differ in case.
    auto h = find(*before, *tag);
    if (!h) return std::unexpected(h.error());
    const std::string old_tag = before->entities.get(*h)->kind.get_if<doc::Attrib>()->tag;
    // Set even when the tag was not edited. Both halves are then equal and apply() skips the
    // rename.
    rename = std::pair{old_tag, *final_tag};
  } else if (action == "remove" || action == "up" || action == "down") {
    auto tag = required_tag();
    if (!tag) return std::unexpected(tag.error());
    // Up means one place earlier in store order, down one place later.
    auto ok = action == "remove" ? remove(s, block, *tag) : shift(s, block, *tag, action == "up" ? -1 : 1);
    if (!ok) return std::unexpected(ok.error());
  } else if (action == "order") {
    const JsonValue* order = params.find("order");
    if (order == nullptr || !order->is_array()) return std::unexpected(bad(kId, "`order` (an array of tags) is required"));
    std::vector<std::string> tags;
    // The whole list is read and checked before set_order starts.
    for (const JsonValue& v : *order->if_array()) {
      if (v.if_string() == nullptr) return std::unexpected(bad(kId, "`order` must hold tags (strings)"));
      tags.push_back(*v.if_string());
    }
    if (auto ok = set_order(s, block, tags); !ok) return std::unexpected(ok.error());
  } else {
    return std::unexpected(
        bad(kId, "unknown action \"" + action + "\" (list, edit, remove, up, down, order or sync)"));
  }
  // Syncing is the default. With `sync` false the references wait for a later "sync" action, and
  // the answer has no "synced" count.
  if (!bool_or(params, "sync", true)) return listing(s, block);
  auto n = apply(s, block, rename);
  if (!n) return std::unexpected(n.error());
  // Listed after the sync, so the answer shows the stored result rather than the request.
  auto out = listing(s, block);
  if (out) out->if_object()->set("synced", JsonValue(*n));
  return out;
}

}  // namespace kavrel::commands::battman
