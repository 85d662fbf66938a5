// Placing a block reference with its attributes: the one routine every road
// that makes a reference ends in, and the attribute-value helpers that the
// scripted INSERT shares with attribute editing.
#include <algorithm>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/blocks/blocks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::blocks {

doc::Insert insert_entity(const doc::Block& block, std::optional<geom::Vec2> base_override, double x, double y,
                          double sx, double sy, double rotation) {
  doc::Insert ins;
  ins.block = block.name;
  geom::Vec2 at{x, y};
  if (base_override) {
    // insert' = at − M·(p − base): the reference then carries p onto `at`.
    const geom::Mat3 m = block_transform({0, 0}, block.base.xy(), sx, sy, rotation);
    const geom::Vec2 moved = m.apply(*base_override);
    at = {x - moved.x, y - moved.y};
  }
  ins.insert = {at.x, at.y, 0};
  ins.scale = {sx, sy, sx};
  ins.rotation = rotation;
  return ins;
}

std::expected<doc::Handle, EngineError> insert_with(Session& s, std::string_view name,
                                                    std::optional<geom::Vec2> base_override, const JsonValue& values,
                                                    double x, double y, double sx, double sy, double rotation) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const Cow<doc::Block>& found = d->block(name);
  if (!found) return std::unexpected(EngineError::message("Block \"" + std::string(name) + "\" not found."));
  const Cow<doc::Block> block = found;  // held across the change below
  doc::Insert ins = insert_entity(*block, base_override, x, y, sx, sy, rotation);
  // The stored key, which may differ in case from the name asked for.
  if (const auto key = stored_key(*d, name)) ins.block = *key;
  const geom::Mat3 m = ins.transform(block->base.xy());
  for (const auto& e : block->entities.iter()) {
    const auto* def = e->kind.get_if<doc::Attrib>();
    if (def == nullptr || def->constant) continue;
    doc::EntityKind text(def->text);
    text.transform(m);
    doc::Attrib a;
    a.tag = def->tag;
    a.text = *text.get_if<doc::Text>();
    if (auto v = attedit::value_for(values, def->tag)) a.text.value = std::move(*v);
    a.invisible = def->invisible;
    ins.attribs.push_back(std::move(a));
  }
  return s.add_entity(std::move(ins));
}

}  // namespace kavrel::commands::blocks

namespace kavrel::commands::attedit {

std::optional<std::string> value_for(const JsonValue& values, std::string_view tag) {
  const JsonObject* map = values.if_object();
  if (map == nullptr) return std::nullopt;
  const JsonValue* match = map->find(tag);
  if (match == nullptr) {
    // The first key in byte order, whatever order the object keeps.
    const std::string* best = nullptr;
    for (const JsonMember& m : *map) {
      if (m.key.size() != tag.size() || !ascii_iequals(m.key, tag)) continue;
      if (best == nullptr || m.key < *best) {
        best = &m.key;
        match = &m.value;
      }
    }
  }
  if (match == nullptr) return std::nullopt;
  if (const std::string* t = match->if_string()) return *t;
  if (match->is_number()) return to_json(*match);
  if (const bool* b = match->if_bool()) return *b ? "true" : "false";
  return std::nullopt;
}

JsonValue with_unknown_tags(const Session& s, doc::Handle handle, const JsonValue& values, JsonValue result) {
  const JsonObject* map = values.if_object();
  if (map == nullptr) return result;
  // Equal ignoring ASCII case implies equal byte length.
  std::unordered_set<std::string> tags;
  if (const doc::Drawing* d = s.drawing()) {
    if (const doc::EntityRef e = d->entity(handle)) {
      if (const auto* ins = e->kind.get_if<doc::Insert>()) {
        for (const doc::Attrib& a : ins->attribs) tags.insert(ascii_uppercase(a.tag));
      }
    }
  }
  std::vector<std::string> unknown;
  for (const JsonMember& m : *map) {
    if (!tags.contains(ascii_uppercase(m.key))) unknown.push_back(m.key);
  }
  JsonObject* out = result.if_object();
  if (unknown.empty() || out == nullptr) return result;
  std::ranges::sort(unknown);
  JsonArray list;
  for (std::string& k : unknown) list.emplace_back(std::move(k));
  out->set("unknownTags", JsonValue(std::move(list)));
  return result;
}

}  // namespace kavrel::commands::attedit
