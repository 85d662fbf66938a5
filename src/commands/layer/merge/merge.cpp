// The scripted layer merge and layer delete. Every check runs on the
// unchanged drawing; the document is written once, after the last check, so
// a refusal leaves neither a change nor an undo step.
#include "commands/layer/merge/merge.hpp"

#include <algorithm>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layer/layer.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

constexpr std::size_t kMaxGivenNames = 10'000;

bool kept_layer(std::string_view name) { return name == "0" || ascii_iequals(name, "Defpoints"); }

std::string verb(RemoveMode mode) { return mode == RemoveMode::Merge ? "merge" : "delete"; }

std::unordered_set<std::string> lowered(std::span<const std::string> names) {
  std::unordered_set<std::string> out;
  for (const std::string& n : names) out.insert(ascii_lowercase(n));
  return out;
}

JsonValue name_array(std::span<const std::string> names) {
  JsonArray out;
  out.reserve(names.size());
  for (const std::string& n : names) out.emplace_back(n);
  return JsonValue(std::move(out));
}

// Whether an object is on one of the layers, compared ignoring case against
// the object's own name, so no text is built per object. Neighbours in draw
// order mostly share a layer: an equal name reuses the last answer without
// hashing (the name is kept as a copy, as a rewrite may free the object).
// The names, looked up ignoring ASCII case in an open table of a power of
// two slots: a million objects ask it, so no division and no chain of
// nodes per question. The names must outlive the table.
class FoldedNames {
 public:
  explicit FoldedNames(const std::unordered_set<std::string>& names) {
    std::size_t slots = 16;
    while (slots < 2 * names.size()) slots *= 2;
    slots_.resize(slots);
    mask_ = slots - 1;
    for (const std::string& n : names) {
      const std::size_t h = spread(ascii_ihash(n));
      std::size_t i = h & mask_;
      while (slots_[i].name != nullptr) i = (i + 1) & mask_;
      slots_[i] = Slot{h, &n};
    }
  }
  bool contains(std::string_view name) const noexcept {
    const std::size_t h = spread(ascii_ihash(name));
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.name == nullptr) return false;
      if (slot.hash == h && ascii_iequals(*slot.name, name)) return true;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    const std::string* name = nullptr;
  };
  // The hash's high bits mixed into the low ones the mask keeps.
  static std::size_t spread(std::size_t h) noexcept { return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull; }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Each exact spelling met is answered once and remembered (a drawing holds
// a few spellings per layer at most); the table keeps its own copy of a
// long one, as a rewrite may change or free the object asked about.
class OnLayers {
 public:
  explicit OnLayers(const std::unordered_set<std::string>& lower_set) : names_(lower_set) {}
  bool operator()(const doc::Entity& e) {
    const std::string_view name = e.common.layer;
    const SpellingKey layer(name);
    if (!any_ || !(layer == last_)) {
      const auto found = answers_.get(layer, name, [&](std::string_view n) { return names_.contains(n); });
      last_ = found.key;
      hit_ = found.value;
      any_ = true;
    }
    return hit_;
  }
  // The same answer for an object of a store held unchanged through the
  // walk that asks: by the address of its name's text, which is not read.
  bool held(const doc::Entity& e) {
    const std::string* text = &e.common.layer.str();
    if (text != last_text_) {
      held_hit_ = by_text_.get(text, [&](const std::string& n) { return names_.contains(n); });
      last_text_ = text;
    }
    return held_hit_;
  }
  // Whether an attribute of the object names one of the layers on its own.
  bool in_attributes(const doc::Entity& e) const {
    return attribute_layer_in(e, [&](std::string_view layer) { return names_.contains(layer); });
  }
  bool named(std::string_view layer) const { return names_.contains(layer); }

 private:
  FoldedNames names_;
  SpellingTable<bool> answers_;
  SpellingKey last_;
  bool hit_ = false;
  bool any_ = false;
  NameTextTable<bool> by_text_;
  const std::string* last_text_ = nullptr;
  bool held_hit_ = false;
};

// The objects of a store on the layers, and those not on them whose
// attributes name one, each in draw order.
struct Hits {
  std::vector<doc::Handle> on;
  std::vector<doc::Handle> attributes;
  bool empty() const { return on.empty() && attributes.empty(); }
};

Hits hits(const doc::EntityStore& store, const std::unordered_set<std::string>& lower_set) {
  // A million objects are a million reads from far apart in memory: each
  // layer name, and the kind's index just before it, is asked for a few
  // objects ahead of its test.
  constexpr std::size_t kAhead = 16;
  OnLayers on_layers(lower_set);
  Hits out;
  for (const auto& chunk : store.chunks()) {
    const auto& refs = chunk->entities();
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (i + kAhead < refs.size()) {
        const doc::Entity* ahead = refs[i + kAhead].get();
        __builtin_prefetch(&ahead->common.layer);
        __builtin_prefetch(reinterpret_cast<const char*>(&ahead->common) - 1);
      }
      const doc::Entity& e = *refs[i];
      if (on_layers.held(e)) {
        out.on.push_back(e.handle);
      } else if (on_layers.in_attributes(e)) {
        out.attributes.push_back(e.handle);
      }
    }
  }
  return out;
}

bool holds_any(const doc::EntityStore& store, const std::unordered_set<std::string>& lower_set) {
  OnLayers on_layers(lower_set);
  return std::ranges::any_of(store.iter(), [&](const doc::EntityRef& e) {
    return on_layers.held(*e) || on_layers.in_attributes(*e);
  });
}

// Moves every object on a source layer to `target` where for_each_store
// would visit it, each store rewritten chunk by chunk in one pass; the
// number moved.
std::size_t merge_objects(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_set,
                          const std::string& target) {
  std::size_t moved = 0;
  const auto pass = [&](doc::EntityStore& store) {
    // The test of the change meets the name the choice has just asked about.
    OnLayers on_layers(lower_set);
    (void)store.modify_if(
        [&](const doc::Entity& e) { return on_layers(e) || on_layers.in_attributes(e); },
        [&](doc::Entity& e) {
          if (on_layers(e)) {
            e.common.layer.assign(target);
            ++moved;
          }
          (void)retarget_attribute_layers(
              e, [&](std::string_view layer) { return on_layers.named(layer); }, target);
          return true;
        });
  };
  if (holds_any(*drawing.model, lower_set)) pass(drawing.model.mut());
  for (std::size_t i = 0; i < drawing.layouts->size(); ++i) {
    if (holds_any((*drawing.layouts)[i].entities, lower_set)) pass(drawing.layouts.mut()[i].entities);
  }
  std::vector<std::string> blocks;
  for (const auto& [key, block] : *drawing.blocks) {
    if (block && !block->xref_path && holds_any(block->entities, lower_set)) blocks.push_back(key);
  }
  for (const std::string& key : blocks) pass(drawing.block_mut(key)->entities);
  return moved;
}

void drop_layers(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_set) {
  // Thousands of records are asked without a lower-cased copy each.
  const FoldedNames names(lower_set);
  std::erase_if(drawing.layers.mut(), [&](const doc::Layer& l) { return names.contains(l.name); });
}

}  // namespace

std::vector<std::string> names_param(const JsonValue& params, std::string_view key) {
  std::vector<std::string> out;
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr) return out;
  if (const std::string* s = v->if_string()) {
    out.push_back(*s);
  } else if (const JsonArray* a = v->if_array()) {
    for (const JsonValue& item : *a) {
      if (out.size() >= kMaxGivenNames) break;
      if (const std::string* s = item.if_string()) out.push_back(*s);
    }
  }
  return out;
}

std::optional<std::string> source_refusal(const doc::Drawing& drawing, std::string_view name, RemoveMode mode) {
  const std::string n(name);
  if (kept_layer(name)) return "Cannot " + verb(mode) + " layer \"" + n + "\" (layer 0 and Defpoints always stay).";
  if (name.find('|') != std::string_view::npos) return "Cannot " + verb(mode) + " xref-dependent layer \"" + n + "\".";
  if (mode == RemoveMode::Delete && ascii_iequals(name, current_name(drawing))) {
    return "Cannot delete the current layer \"" + n + "\".";
  }
  return std::nullopt;
}

std::expected<std::vector<std::string>, EngineError> resolve_sources(const doc::Drawing& drawing,
                                                                     std::string_view id,
                                                                     std::span<const std::string> given,
                                                                     RemoveMode mode) {
  if (given.empty()) return bad(id, mode == RemoveMode::Merge ? "`from` is required" : "`names` is required");
  std::vector<std::string> out;
  // Names already taken, so that thousands of names are not compared pairwise.
  std::unordered_set<std::string> taken;
  for (const std::string& raw : given) {
    const std::string_view name = trim_white_space(raw);
    const doc::Layer* found = drawing.layer(name);
    if (found == nullptr) return bad(id, "no layer `" + std::string(name) + "`");
    if (auto why = source_refusal(drawing, found->name, mode)) return bad(id, std::move(*why));
    if (!taken.insert(ascii_lowercase(found->name)).second) continue;
    out.push_back(found->name);
  }
  return out;
}

std::size_t for_each_store(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_set,
                           const StoreAction& action) {
  std::size_t count = 0;
  const auto pass = [&](doc::EntityStore& store, const Hits& found) {
    action(store, found.on, found.attributes);
    count += found.on.size();
  };
  if (auto found = hits(*drawing.model, lower_set); !found.empty()) pass(drawing.model.mut(), found);
  for (std::size_t i = 0; i < drawing.layouts->size(); ++i) {
    auto found = hits((*drawing.layouts)[i].entities, lower_set);
    if (!found.empty()) pass(drawing.layouts.mut()[i].entities, found);
  }
  // Keys first: making a definition writable may touch the map.
  std::vector<std::pair<std::string, Hits>> blocks;
  for (const auto& [key, block] : *drawing.blocks) {
    if (!block || block->xref_path) continue;
    auto found = hits(block->entities, lower_set);
    if (!found.empty()) blocks.emplace_back(key, std::move(found));
  }
  for (const auto& [key, found] : blocks) pass(drawing.block_mut(key)->entities, found);
  return count;
}

std::string plural(std::size_t count) { return count == 1 ? "1 object" : std::to_string(count) + " objects"; }

std::string quoted(std::span<const std::string> names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
  return (names.size() == 1 ? "layer " : "layers ") + list;
}

std::expected<JsonValue, EngineError> run_laymrg(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "laymrg";
  const auto to = commands::str_param(params, "to");
  if (!to) return bad(id, "`to` is required");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const std::string_view to_name = trim_white_space(*to);
  const doc::Layer* target_layer = drawing.layer(to_name);
  if (target_layer == nullptr) return bad(id, "no layer `" + std::string(to_name) + "`");
  const std::string target = target_layer->name;
  if (target.find('|') != std::string::npos) return bad(id, "cannot merge into xref-dependent layer \"" + target + "\"");
  auto sources = resolve_sources(drawing, id, names_param(params, "from"), RemoveMode::Merge);
  if (!sources) return std::unexpected(sources.error());
  if (std::ranges::any_of(*sources, [&](const std::string& n) { return ascii_iequals(n, target); })) {
    return bad(id, "cannot merge layer \"" + target + "\" into itself");
  }

  const auto lower_set = lowered(*sources);
  doc::Drawing next = drawing;
  const std::size_t moved = merge_objects(next, lower_set, target);
  forget_in_viewports(next, lower_set);
  rename_in_records(next, lower_set, target);
  drop_layers(next, lower_set);
  std::string message = "Merged " + quoted(*sources) + " into \"" + target + "\": " + plural(moved) + " moved.";
  if (lower_set.contains(ascii_lowercase(current_name(next)))) {
    next.layer_mut(target)->frozen = false;
    next.header.mut().set_str("CLAYER", target);
    message += "\nLayer \"" + target + "\" is now current.";
  }
  auto written = commit(session, std::move(next));
  if (!written) return std::unexpected(written.error());
  return JsonValue(JsonObject{{"into", target},
                              {"merged", name_array(*sources)},
                              {"message", message},
                              {"moved", static_cast<std::uint64_t>(moved)}});
}

std::expected<JsonValue, EngineError> run_laydel(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "laydel";
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  std::vector<std::string> given = names_param(params, "names");
  std::ranges::move(names_param(params, "name"), std::back_inserter(given));
  auto sources = resolve_sources(**d, id, given, RemoveMode::Delete);
  if (!sources) return std::unexpected(sources.error());

  const auto lower_set = lowered(*sources);
  doc::Drawing next = **d;
  // Each store rewritten once, however many of its objects go.
  // An attribute on a deleted layer goes as an object on it would; its
  // reference, on another layer, stays.
  const FoldedNames names(lower_set);
  const auto named = [&](std::string_view layer) { return names.contains(layer); };
  const std::size_t erased = for_each_store(
      next, lower_set,
      [&](doc::EntityStore& store, std::span<const doc::Handle> on, std::span<const doc::Handle> attributes) {
        (void)store.remove_many(on);
        (void)store.modify_many(attributes,
                                [&](doc::Entity& e) { return retarget_attribute_layers(e, named, std::nullopt); });
      });
  forget_in_viewports(next, lower_set);
  drop_layers(next, lower_set);
  auto written = commit(session, std::move(next));
  if (!written) return std::unexpected(written.error());
  session.set_selection({});
  return JsonValue(JsonObject{{"deleted", name_array(*sources)},
                              {"erased", static_cast<std::uint64_t>(erased)},
                              {"message", "Deleted " + quoted(*sources) + " and " + plural(erased) + "."}});
}

}  // namespace kavrel::commands::layer
