// The scripted layer commands and their shared helpers. Each command checks
// everything on a copy of the drawing (a few shared pointers) and writes the
// document only when something changes, so a refusal or a no-op leaves no
// undo step.
#include "commands/layer/layer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/parallel.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "commands/layer/used.hpp"
#include "doc/shared_name.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

// The bar is in this set, so names given to layer.new or as a new name in layer.set can never look
// like an external reference's layer, which reference_layer recognises by that character.
constexpr std::string_view kBadChars = "<>/\\\":;?*|,=`";

std::string backticked(std::string_view name) { return "`" + std::string(name) + "`"; }

// Only the presence of the name is checked. Whether it is well formed or exists is left to each
// command, as creating and looking up need different tests.
std::expected<std::string, EngineError> name_req(std::string_view id, const JsonValue& params) {
  const auto name = commands::str_param(params, "name");
  if (!name) return bad(id, "`name` is required");
  return std::string(*name);
}

// Whether the object lies on the layer or one of its attributes names it.
bool uses_layer(const doc::Entity& e, std::string_view name) {
  const auto named = [&](std::string_view layer) { return ascii_iequals(layer, name); };
  return named(e.common.layer) || attribute_layer_in(e, named);
}

bool holds_layer(const doc::EntityStore& store, std::string_view name) {
  return std::ranges::any_of(store.iter(), [&](const doc::EntityRef& e) { return uses_layer(*e, name); });
}

}  // namespace

// "site|walls" counts as a layer that came with an external reference, "walls" does not.
bool reference_layer(std::string_view name) { return name.find('|') != std::string_view::npos; }

namespace {

// "0" has no letter case, so it is compared exactly, while "DEFPOINTS" must be caught as well.
bool protected_name(std::string_view name) { return name == "0" || ascii_iequals(name, "Defpoints"); }

std::string rgb_text(color::Rgb c) {
  // Eight bytes hold the hash sign, six hex digits and the terminator. For 255, 128, 0 the text is
  // "#ff8000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// The first n characters (code points) of a text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  // Each step moves pos past one whole code point, so the cut never splits a multi-byte character.
  // A text shorter than n is returned whole.
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) (void)utf8_next(s, pos);
  return std::string(s.substr(0, pos));
}

// Applies `edit` to each layout viewport for which `wanted` says yes; layouts
// without one stay shared.
template <class Wanted, class Edit>
void edit_viewports(doc::Drawing& drawing, Wanted wanted, Edit edit) {
  // Handles are gathered first, through read-only access, so the store is not edited while it is
  // being walked.
  const auto hits = [&](const doc::EntityStore& store) {
    std::vector<doc::Handle> out;
    for (const doc::EntityRef& e : store.iter()) {
      if (const auto* vp = e->kind.get_if<doc::Viewport>(); vp != nullptr && wanted(*vp)) out.push_back(e->handle);
    }
    return out;
  };
  for (std::size_t i = 0; i < drawing.layouts->size(); ++i) {
    const auto handles = hits((*drawing.layouts)[i].entities);
    // Leaving before mut() matters to run_delete, which takes an unchanged layouts pointer to mean
    // that nothing was edited.
    if (handles.empty()) continue;
    doc::EntityStore& store = drawing.layouts.mut()[i].entities;
    for (const doc::Handle h : handles) {
      (void)store.modify(h, [&](doc::Entity& e) {
        if (auto* vp = e.kind.get_if<doc::Viewport>()) edit(*vp);
      });
    }
  }
}

}  // namespace

// [SECTION] Helpers

std::string current_name(const doc::Drawing& drawing) {
  const doc::HVal* v = drawing.header->get("CLAYER");
  // A header without a usable current layer counts as being on layer "0", so callers always get a
  // name to compare with.
  if (v == nullptr || v->if_str() == nullptr) return "0";
  return *v->if_str();
}

JsonValue layer_json(const doc::Layer& l, bool current) {
  const doc::Color white = doc::Color::from_index(7);
  // Made in key order and moved in, with room for the list's "used": a
  // table of ten thousand layers makes 150,000 members.
  std::vector<JsonMember> m;
  // Fourteen members are added here and the fifteenth place is for "used". Those who add a member
  // should keep the key order and raise this number.
  m.reserve(15);
  const auto add = [&](const char* key, JsonValue value) { m.push_back(JsonMember{key, std::move(value)}); };
  add("color", JsonValue(l.color.name()));
  // Index 7 is passed for both context colours, so the hex text does not depend on any object or
  // viewport.
  add("colorRgb", JsonValue(rgb_text(l.color.resolve(white, white))));
  add("current", JsonValue(current));
  add("description", JsonValue(l.description));
  add("frozen", JsonValue(l.frozen));
  add("linetype", JsonValue(l.linetype));
  add("lineweight", JsonValue(l.lineweight.name()));
  add("locked", JsonValue(l.locked));
  add("name", JsonValue(l.name));
  add("newVpFreeze", JsonValue(l.vp_freeze_new));
  add("on", JsonValue(l.on));
  add("plot", JsonValue(l.plot));
  add("plotStyle", JsonValue(l.plot_style));
  add("transparency", JsonValue(static_cast<std::uint64_t>(l.transparency)));
  return JsonValue(JsonObject::from_members(std::move(m)));
}

bool valid_name(std::string_view name) {
  // The limit counts bytes, not characters: 255 bytes pass, while 130 characters of two bytes each
  // are refused. A name of white space alone is refused too.
  if (name.empty() || name.size() >= 256 || trim_white_space(name).empty()) return false;
  return name.find_first_of(kBadChars) == std::string_view::npos;
}

// Accepts the three keywords in any letter case, a number of millimetres, or such a number as text
// with an optional "mm". Anything else gives nullopt, which apply reports as a bad lineweight.
std::optional<doc::Lineweight> parse_lw(const JsonValue& value) {
  double mm = 0;
  if (const auto* s = value.if_string()) {
    const std::string t = ascii_lowercase(*s);
    if (t == "bylayer") return doc::Lineweight::by_layer();
    if (t == "byblock") return doc::Lineweight::by_block();
    if (t == "default") return doc::Lineweight::default_weight();
    // This is a view into t, so t has to stay alive until the number has been parsed. "0.25 mm" is
    // cut to "0.25 " and then trimmed.
    std::string_view rest = t;
    while (rest.ends_with("mm")) rest.remove_suffix(2);
    const auto n = parse_real(trim_white_space(rest));
    if (!n) return std::nullopt;
    mm = *n;
  } else if (const auto* n = value.if_number()) {
    mm = n->as_f64();
  } else {
    return std::nullopt;
  }
  // Negative widths and NaN saturate to 0.
  const auto hundredths = saturating_round<std::uint16_t>(mm * 100);
  // Widths are held in hundredths of a millimetre and capped at 211: 0.25 becomes 25, and 3
  // becomes 300 and then 211.
  return doc::Lineweight::mm100(std::min<std::uint16_t>(hundredths, 211));
}

// There are three outcomes: an error, an empty optional when no linetype was given, or the name as
// the drawing's table spells it. Callers store that spelling rather than the one typed.
std::expected<std::optional<std::string>, EngineError> loaded_linetype(std::span<const doc::Linetype> linetypes,
                                                                       std::string_view id, const JsonValue& params) {
  const auto name = commands::str_param(params, "linetype");
  if (!name) return std::optional<std::string>{};
  if (ascii_iequals(*name, "bylayer") || ascii_iequals(*name, "byblock")) {
    return bad(id, "a layer linetype cannot be ByLayer or ByBlock");
  }
  for (const doc::Linetype& lt : linetypes) {
    if (ascii_iequals(lt.name, *name)) return std::optional<std::string>{lt.name};
  }
  return bad(id, "linetype " + backticked(*name) + " is not loaded (load it with LINETYPE)");
}

// Fields are written one after another, so a refusal can leave the earlier ones already changed.
// Callers therefore pass a new or copied layer and drop it on an error, never a record of the live
// drawing.
std::expected<void, EngineError> apply(doc::Layer& layer, const JsonValue& params) {
  constexpr std::string_view id = "layer";
  const auto flag = [&](std::string_view key, bool& field) {
    // A value that is not a boolean is ignored rather than refused, and the field keeps its
    // setting.
    if (const JsonValue* v = params.find(key); v != nullptr && v->is_bool()) field = *v->if_bool();
  };
  flag("on", layer.on);
  flag("frozen", layer.frozen);
  flag("locked", layer.locked);
  flag("plot", layer.plot);
  if (const auto ps = commands::str_param(params, "plotStyle")) {
    const std::string_view t = trim_white_space(*ps);
    if (t.empty() || ascii_iequals(t, "bylayer") || ascii_iequals(t, "byblock")) {
      return bad(id, "a layer's plot style is a style name (such as Normal)");
    }
    // The cut is by code points, so a long name stays valid text.
    layer.plot_style = first_chars(t, 255);
  }
  if (const JsonValue* c = params.find("color")) {
    if (const auto* s = c->if_string()) {
      const auto parsed = doc::Color::parse(*s);
      if (!parsed) return bad(id, "bad colour");
      // A layer is what ByLayer resolves to, so it needs a colour of its own.
      if (parsed->kind() == doc::Color::Kind::ByLayer || parsed->kind() == doc::Color::Kind::ByBlock) {
        return bad(id, "a layer colour must be an index or true colour");
      }
      layer.color = *parsed;
    } else if (const auto n = c->as_u64(); n && *n >= 1 && *n <= 255) {
      // The range test comes before the cast; 256 would otherwise wrap to 0. Numbers outside 1 to
      // 255 are refused as a bad colour.
      layer.color = doc::Color::from_index(static_cast<std::uint8_t>(*n));
    } else {
      return bad(id, "bad colour");
    }
  }
  // The name goes in as typed and unchecked. run_new and run_set call loaded_linetype beforehand
  // and put the loaded spelling over this one afterwards.
  if (const auto lt = commands::str_param(params, "linetype")) layer.linetype = std::string(*lt);
  if (const JsonValue* lw = params.find("lineweight")) {
    const auto parsed = parse_lw(*lw);
    if (!parsed) return bad(id, "bad lineweight");
    layer.lineweight = *parsed;
  }
  if (const JsonValue* t = params.find("transparency")) {
    // The cap is applied before narrowing: 300 becomes 90, whereas casting first would give 44. A
    // value that is not an unsigned integer is ignored.
    if (const auto n = t->as_u64()) layer.transparency = static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 90));
  }
  flag("newVpFreeze", layer.vp_freeze_new);
  if (const auto d = commands::str_param(params, "description")) layer.description = std::string(*d);
  return {};
}

void repoint(doc::EntityStore& store, std::string_view from, std::string_view to) {
  // One pass, each chunk rewritten once. The new name's shared text is
  // found once and given to every object, not looked up again per object.
  const doc::SharedName layer(to);
  const auto named = [&](std::string_view name) { return ascii_iequals(name, from); };
  (void)store.modify_if([&](const doc::Entity& e) { return uses_layer(e, from); },
                        [&](doc::Entity& e) {
                          // An object can be picked for an attribute's layer alone, so its own
                          // layer is tested again before it is replaced.
                          if (named(e.common.layer)) e.common.layer = layer;
                          (void)retarget_attribute_layers(e, named, to);
                          return true;
                        });
}

namespace {

// One chunk's objects, and whether the chunk may hold a kind with
// attributes (its kinds say so; without one, no object needs a look past its
// own layer).
struct EntitySpan {
  // This is a view into the chunk's storage, valid only while the scanned drawing is alive and
  // unchanged.
  std::span<const doc::EntityRef> refs;
  bool attributes = false;
  bool reference = false;  // of an external reference's definition
};

// Distinct spellings met by a scan.
using ExactNames = SpellingTable<char>;

SpellingKey add_name(ExactNames& names, std::string_view name) {
  // The table serves as a set; the stored char carries no meaning.
  return names.get(SpellingKey(name), name, [](std::string_view) { return char{1}; }).key;
}

// The layers an object names besides its own: the own layer of each
// attribute of a reference and of an attribute definition.
void attribute_layers(const doc::Entity& e, ExactNames& names) {
  (void)attribute_layer_in(e, [&](std::string_view layer) {
    add_name(names, layer);
    // Answering false keeps the search going, so every attribute is visited instead of stopping at
    // the first.
    return false;
  });
}

// What a scan met: the objects' own layers (by their shared texts, which the
// drawing scanned holds), and the layers attributes name (plain texts,
// looked up by spelling).
struct FoundNames {
  NameTextTable<char> layers;
  ExactNames attributes;
  // The same met inside external references' definitions.
  NameTextTable<char> reference_layers;
  ExactNames reference_attributes;
};

// The layers of the objects in the spans. Neighbours in draw order mostly
// share a layer, so an equal name skips the table.
void scan_spans(std::span<const EntitySpan> spans, FoundNames& found) {
  constexpr std::size_t kAhead = 16;
  const std::string* last = nullptr;
  for (const EntitySpan& span : spans) {
    const std::span<const doc::EntityRef> refs = span.refs;
    NameTextTable<char>& layers = span.reference ? found.reference_layers : found.layers;
    ExactNames& attributes = span.reference ? found.reference_attributes : found.attributes;
    // The next span may feed the other pair of tables. Without this reset, a reference's chunk
    // that begins with the layer the previous chunk ended on would skip the entry its own table
    // needs.
    last = nullptr;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (i + kAhead < refs.size()) {
        // The lines read: the layer's name and, where attributes may be,
        // the kind's index just before it.
        const doc::Entity* ahead = refs[i + kAhead].get();
        __builtin_prefetch(&ahead->common.layer);
        if (span.attributes) __builtin_prefetch(reinterpret_cast<const char*>(&ahead->common) - 1);
      }
      const doc::Entity& e = *refs[i];
      if (span.attributes) attribute_layers(e, attributes);
      const std::string* layer = &e.common.layer.str();
      // Addresses are compared, not characters. Equal text at another address merely costs a table
      // lookup, so a miss here does no harm.
      if (layer == last) continue;
      (void)layers.get(layer, [](const std::string&) { return char{1}; });
      last = layer;
    }
  }
}

}  // namespace

// The names come back in lower case, so a lookup has to fold its name with ascii_lowercase first.
// Layers named by attributes count as used just like the objects' own.
std::unordered_set<std::string> used_layers(const doc::Drawing& drawing) {
  // The scan is never cut short: a layer left unscanned would pass for
  // unused and could be purged. It gathers the objects' own names by their
  // shared texts and attributes' names by exact spelling, and folds letter
  // case once per spelling at the end.
  std::vector<EntitySpan> spans;
  std::size_t total = 0;
  constexpr std::uint32_t kWithAttributes = doc::kind_bit(doc::KindId::Insert) | doc::kind_bit(doc::KindId::AttDef);
  const auto add = [&](const doc::EntityStore& store, bool reference) {
    for (const auto& chunk : store.chunks()) {
      // The kinds mask is tested per chunk, so chunks without inserts or attribute definitions
      // never pay for the attribute search.
      spans.push_back({chunk->entities(), (chunk->kinds() & kWithAttributes) != 0, reference});
      total += chunk->entities().size();
    }
  };
  add(*drawing.model, false);
  for (const doc::Layout& l : *drawing.layouts) add(l.entities, false);
  for (const auto& [name, block] : *drawing.blocks) {
    // Empty block entries are skipped. A block with an external path is marked as a reference,
    // which changes how its plain names are judged when the results are merged.
    if (block) add(block->entities, block->xref_path.has_value());
  }
  // A large drawing is read by a few threads, each over a run of chunks;
  // the drawing is shared read-only, no reference count is touched.
  constexpr std::size_t kPerThread = 250'000;
  // 600,000 entities give 2 threads, and fewer than 250,000 give 0, which the clamp raises to 1.
  // The upper bound comes from usable_cpus(4) and must not be below 1, as clamp needs ordered
  // limits.
  const std::size_t threads = std::clamp<std::size_t>(total / kPerThread, 1, usable_cpus(4));
  // Each thread's run of spans ends where the entities before reach its share.
  std::vector<std::size_t> bounds{0};
  for (std::size_t t = 0; t < threads; ++t) {
    // With 600,000 entities and 2 threads the goals are 300,000 and 600,000. Chunks are not split,
    // so a part may run past its goal and a later part may even be empty.
    const std::size_t goal = total * (t + 1) / threads;
    std::size_t end = bounds.back();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < spans.size() && i < bounds.back(); ++i) seen += spans[i].refs.size();
    while (end < spans.size() && (t + 1 == threads || seen < goal)) seen += spans[end++].refs.size();
    // The list ends up with threads + 1 entries that never decrease, and part t covers the spans
    // from bounds[t] up to bounds[t + 1]. The last part takes whatever is left, so no chunk is
    // missed.
    bounds.push_back(end);
  }
  // Each part writes to its own entry, so the scan needs no lock; the results are merged after
  // run_parts.
  std::vector<FoundNames> found(threads);
  run_parts(threads, [&](std::size_t t) {
    scan_spans(std::span<const EntitySpan>(spans.data() + bounds[t], bounds[t + 1] - bounds[t]), found[t]);
  });
  std::unordered_set<std::string> out;
  for (const FoundNames& names : found) {
    names.layers.each([&](const std::string& n, char) { out.insert(ascii_lowercase(n)); });
    names.attributes.each([&](const std::string& n, char) { out.insert(ascii_lowercase(n)); });
    const auto reference_own = [&](const std::string& n, char) {
      std::string lower = ascii_lowercase(n);
      // Inside a reference's definition only names with a bar count. A plain "walls" found there
      // does not keep this drawing's own "walls" in use.
      if (reference_layer(lower)) out.insert(std::move(lower));
    };
    names.reference_layers.each(reference_own);
    names.reference_attributes.each(reference_own);
  }
  return out;
}

void prev_push(doc::Drawing& drawing) {
  // The whole table is written as text into one header variable, so a second call replaces what
  // the first one saved. rename_in_records edits the same text.
  drawing.header.mut().set_str("KAVREL_LAYERP", doc::to_json_text(std::span<const doc::Layer>(*drawing.layers)));
}

void drop_layer_records(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_names) {
  if (lower_names.empty()) return;
  // The set must hold names already in lower case, as only the layer's side is folded here.
  const auto named = [&](const doc::Layer& l) { return lower_names.contains(ascii_lowercase(l.name)); };
  // The search on the shared table comes first, so mut() is called only when there is a record to
  // erase.
  if (std::ranges::any_of(*drawing.layers, named)) std::erase_if(drawing.layers.mut(), named);
  forget_in_viewports(drawing, lower_names);
}

void forget_in_viewports(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_names) {
  const auto named = [&](std::string_view layer) { return lower_names.contains(ascii_lowercase(layer)); };
  edit_viewports(
      drawing,
      [&](const doc::Viewport& vp) {
        // This test must cover the same two lists as the edit below. A list missing here would
        // leave its viewports uncleaned whenever the other list has no match.
        return std::ranges::any_of(vp.frozen_layers, named) ||
               std::ranges::any_of(vp.layer_colors, [&](const auto& lc) { return named(lc.first); });
      },
      [&](doc::Viewport& vp) {
        std::erase_if(vp.frozen_layers, named);
        std::erase_if(vp.layer_colors, [&](const auto& lc) { return named(lc.first); });
      });
}

void rename_in_viewports(doc::Drawing& drawing, std::string_view from, std::string_view to) {
  const auto named = [&](std::string_view layer) { return ascii_iequals(layer, from); };
  edit_viewports(
      drawing,
      [&](const doc::Viewport& vp) {
        return std::ranges::any_of(vp.frozen_layers, named) ||
               std::ranges::any_of(vp.layer_colors, [&](const auto& lc) { return named(lc.first); });
      },
      [&](doc::Viewport& vp) {
        for (std::string& n : vp.frozen_layers) {
          // Names are replaced in place, so the order of the list stays. Comparing without regard
          // to case means a change of letter case alone is carried over as well.
          if (named(n)) n = std::string(to);
        }
        for (auto& [n, c] : vp.layer_colors) {
          // Only the name half of the pair is changed; the viewport's colour for the layer stays
          // attached to it.
          if (named(n)) n = std::string(to);
        }
      });
}

namespace {

// One saved table renamed as rename_in_records says; whether it changed.
bool rename_in_saved(std::vector<doc::Layer>& saved, const std::unordered_set<std::string>& lower_from,
                     std::string_view to) {
  const auto renamed = [&](const doc::Layer& l) { return lower_from.contains(ascii_lowercase(l.name)); };
  const auto first = std::ranges::find_if(saved, renamed);
  if (first == saved.end()) return false;
  // A record that is itself to be renamed does not count as the target, or a new name that is also
  // among the old ones would get every matching record erased and none kept.
  const bool has_target =
      std::ranges::any_of(saved, [&](const doc::Layer& l) { return ascii_iequals(l.name, to) && !renamed(l); });
  if (!has_target) {
    // The first match takes the new name and later ones are dropped, so several layers merged into
    // one leave one record. Merging A and B into C turns 0, A, B into 0, C.
    first->name = std::string(to);
    const auto kept = std::remove_if(std::next(first), saved.end(), renamed);
    saved.erase(kept, saved.end());
    return true;
  }
  // The target already has a saved record, which keeps its own settings; the renamed ones simply
  // go. Merging A into C turns 0, A, C into 0, C.
  std::erase_if(saved, renamed);
  return true;
}

}  // namespace

void rename_in_records(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_from, std::string_view to) {
  if (lower_from.empty()) return;
  const auto names_any = [&](const doc::LayerState& st) {
    return std::ranges::any_of(st.layers, [&](const doc::Layer& l) { return lower_from.contains(ascii_lowercase(l.name)); });
  };
  // The states are searched read-only first, so mut() is called only if some state names one of
  // the layers.
  if (std::ranges::any_of(*drawing.layer_states, names_any)) {
    for (doc::LayerState& st : drawing.layer_states.mut()) (void)rename_in_saved(st.layers, lower_from, to);
  }
  for (const std::string_view var : {"KAVREL_LAYERP", "KAVREL_LAYISO"}) {
    const doc::HVal* v = drawing.header->get(var);
    if (v == nullptr || v->if_str() == nullptr) continue;
    auto layers = doc::parse_layers(*v->if_str());
    // Text that does not parse as a layer table is left as it stands, and the variable is
    // rewritten only when a record really changed.
    if (!layers || !rename_in_saved(*layers, lower_from, to)) continue;
    drawing.header.mut().set_str(var, doc::to_json_text(std::span<const doc::Layer>(*layers)));
  }
}

namespace {

// Greedy matching that backs up to the last "*": linear in practice and at
// most |p| × |t| steps. P and T index code points already lower-cased.
template <class P, class T>
bool match_points(const P& p, std::size_t np, const T& t, std::size_t nt) {
  std::size_t pi = 0;
  std::size_t ti = 0;
  std::optional<std::size_t> star;
  std::size_t star_t = 0;
  while (ti < nt) {
    if (pi < np && p(pi) == U'*') {
      // The star first tries to match nothing. Its place and the text position are kept so that a
      // later mismatch can come back and let it take one more character.
      star = pi++;
      star_t = ti;
      continue;
    }
    if (pi < np) {
      const char32_t pc = p(pi);
      const char32_t tc = t(ti);
      // "?" takes any one character and "#" any one digit, so a "#" in the pattern does not match
      // a "#" in the text.
      if (pc == U'?' || (pc == U'#' ? (tc >= U'0' && tc <= U'9') : pc == tc)) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (!star) return false;
    // With "a*c" against "abcc" the star takes "b", then "c" matches but text remains, so the star
    // takes "bc" and the last "c" completes the match. Only the latest star is retried.
    pi = *star + 1;
    ti = ++star_t;
  }
  while (pi < np && p(pi) == U'*') ++pi;
  // The text is used up by now, so what is left of the pattern may only be stars, which match
  // nothing.
  return pi == np;
}

bool is_ascii(std::string_view s) {
  // The cast is needed because char may be signed, and bytes from 0x80 up would then compare as
  // negative.
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<char32_t> lower_points(std::string_view s, std::size_t limit) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < s.size() && out.size() < limit) {
    // Bytes that do not decode become the replacement character, so malformed text can still be
    // compared. Only ASCII letters are folded; other letters must match in case.
    const char32_t ch = utf8_next(s, pos).value_or(kReplacementChar);
    out.push_back(ch < 0x80 ? static_cast<char32_t>(ascii_lower(static_cast<char>(ch))) : ch);
  }
  return out;
}

}  // namespace

bool wildcard(std::string_view pattern, std::string_view text) {
  // Both limits count code points and bound the work for very long input. Characters beyond them
  // are not looked at.
  constexpr std::size_t kPatternChars = 1024;
  constexpr std::size_t kTextChars = 4096;
  if (is_ascii(pattern) && is_ascii(text)) {
    // Names are nearly always ASCII: match the bytes without decoding.
    const auto byte = [](std::string_view s) {
      return [s](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(ascii_lower(s[i]))); };
    };
    // In ASCII text a byte is a code point, so the limits mean the same as on the decoding path
    // below.
    return match_points(byte(pattern), std::min(pattern.size(), kPatternChars), byte(text),
                        std::min(text.size(), kTextChars));
  }
  const std::vector<char32_t> p = lower_points(pattern, kPatternChars);
  const std::vector<char32_t> t = lower_points(text, kTextChars);
  return match_points([&](std::size_t i) { return p[i]; }, p.size(), [&](std::size_t i) { return t[i]; }, t.size());
}

// [SECTION] Scripted commands

std::expected<JsonValue, EngineError> run_list(Session& session, const JsonValue& /*params*/) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const std::string current = current_name(drawing);
  // One scan answers for all layers, instead of a walk through the drawing for each record.
  const auto used = used_layer_scan(*session.state());
  JsonArray layers;
  layers.reserve(drawing.layers->size());
  for (const doc::Layer& l : *drawing.layers) {
    JsonValue rec = layer_json(l, ascii_iequals(l.name, current));
    // "used" sorts after "transparency", so setting it last keeps the members in key order.
    rec.if_object()->set("used", used->uses(l.name));
    layers.push_back(std::move(rec));
  }
  JsonArray states;
  for (const doc::LayerState& s : *drawing.layer_states) states.emplace_back(s.name);
  // Moved in: a brace list of members would copy the whole table.
  JsonObject out;
  out.set("layers", JsonValue(std::move(layers)));
  out.set("states", JsonValue(std::move(states)));
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_new(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layer.new";
  auto name = name_req(id, params);
  if (!name) return std::unexpected(name.error());
  if (!valid_name(*name)) return bad(id, "invalid layer name");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  if ((*d)->layer(*name) != nullptr) return bad(id, "layer " + backticked(*name) + " already exists");
  auto linetype = loaded_linetype(*(*d)->linetypes, id, params);
  if (!linetype) return std::unexpected(linetype.error());
  doc::Layer layer = doc::Layer::named(*name);
  if (auto ok = apply(layer, params); !ok) return std::unexpected(ok.error());
  // This has to follow apply, which has just written the name as typed.
  if (*linetype) layer.linetype = std::move(**linetype);

  // All checks are done by now. The copy shares its tables with the open drawing, and mut() is
  // called only for those that change.
  doc::Drawing next = **d;
  next.layers.mut().push_back(std::move(layer));
  if (commands::bool_or(params, "current", false)) next.header.mut().set_str("CLAYER", *name);
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_set(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layer.set";
  auto name = name_req(id, params);
  if (!name) return std::unexpected(name.error());
  const auto new_name = commands::str_param(params, "newName");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const doc::Layer* found = drawing.layer(*name);
  if (found == nullptr) return bad(id, "no layer " + backticked(*name));
  // This is the record's own spelling, kept as a separate copy: everything below that looks for
  // the old name still needs it after the record has been renamed.
  const std::string stored = found->name;
  doc::Layer copy = *found;
  auto linetype = loaded_linetype(*drawing.linetypes, id, params);
  if (!linetype) return std::unexpected(linetype.error());
  if (auto ok = apply(copy, params); !ok) return std::unexpected(ok.error());
  if (*linetype) copy.linetype = std::move(**linetype);
  if (commands::bool_or(params, "frozen", false) && ascii_iequals(stored, current_name(drawing))) {
    return bad(id, "cannot freeze the current layer");
  }
  if (new_name) {
    if (protected_name(stored)) return bad(id, "cannot rename layer 0 or Defpoints");
    if (!valid_name(*new_name)) return bad(id, "invalid layer name");
    // A new name that differs only in letter case finds the layer itself, so that is not treated
    // as a clash.
    if (!ascii_iequals(*new_name, stored) && drawing.layer(*new_name) != nullptr) {
      return bad(id, "layer " + backticked(*new_name) + " already exists");
    }
    copy.name = std::string(*new_name);
  }
  // The whole records are compared, so parameters that repeat the present settings return null
  // without touching the document.
  if (copy == *found) return JsonValue(nullptr);

  doc::Drawing next = drawing;
  doc::Layer* target = next.layer_mut(stored);
  if (target == nullptr) return bad(id, "no layer " + backticked(*name));
  *target = copy;
  // The exact comparison lets a change of letter case through too, so objects take over the new
  // spelling.
  if (new_name && copy.name != stored) {
    // The read-only search comes first so that spaces without a matching object stay shared with
    // the old drawing.
    if (holds_layer(*next.model, stored)) repoint(next.model.mut(), stored, copy.name);
    for (std::size_t i = 0; i < next.layouts->size(); ++i) {
      if (holds_layer((*next.layouts)[i].entities, stored)) repoint(next.layouts.mut()[i].entities, stored, copy.name);
    }
    // The keys are gathered first because block_mut changes the table that this loop is walking.
    std::vector<std::string> blocks;
    for (const auto& [key, block] : *next.blocks) {
      // Definitions from external references are left alone unless the renamed layer is itself a
      // reference's layer, since a plain name in them is not this drawing's layer.
      if (!block || (block->xref_path && !reference_layer(stored))) continue;
      if (holds_layer(block->entities, stored)) blocks.push_back(key);
    }
    for (const std::string& key : blocks) repoint(next.block_mut(key)->entities, stored, copy.name);
    // Per-viewport settings follow the layer, so none is left naming a layer
    // that no longer exists.
    rename_in_viewports(next, stored, copy.name);
    // So do the saved copies of the table, or restoring one would find no
    // such layer; a change of letter case alone leaves them finding it, and
    // restoring one brings back the spelling it saved.
    if (!ascii_iequals(stored, copy.name)) rename_in_records(next, {ascii_lowercase(stored)}, copy.name);
    // The header still holds the old name at this point, which is how the current layer is
    // recognised and moved to the new name.
    if (ascii_iequals(stored, current_name(next))) next.header.mut().set_str("CLAYER", copy.name);
  }
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_current(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layer.current";
  auto name = name_req(id, params);
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::Layer* found = (*d)->layer(*name);
  if (found == nullptr) return bad(id, "no layer " + backticked(*name));
  const std::string stored = found->name;

  doc::Drawing next = **d;
  next.layer_mut(stored)->frozen = false;
  prev_push(next);
  next.header.mut().set_str("CLAYER", stored);
  // The contents are compared, not the pointers, because the lines above call mut() whether or not
  // a value changes. Repeating the command for the same layer can therefore end without an edit.
  if (*next.layers == *(*d)->layers && *next.header == *(*d)->header) return JsonValue(nullptr);
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_delete(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layer.delete";
  auto name = name_req(id, params);
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  if (protected_name(*name) || ascii_iequals(*name, current_name(drawing))) {
    return bad(id, "cannot delete layer 0, Defpoints or the current layer");
  }
  // The check covers the session's whole document, so the layer must be emptied first; nothing is
  // moved or erased along with it.
  if (layer_in_use(*session.state(), *name)) return bad(id, "layer has objects on it");

  doc::Drawing next = drawing;
  // Testing before mut() leaves the layers pointer as it was when no record matches, and the
  // comparison below relies on that.
  if (std::ranges::any_of(*drawing.layers, [&](const doc::Layer& l) { return ascii_iequals(l.name, *name); })) {
    std::erase_if(next.layers.mut(), [&](const doc::Layer& l) { return ascii_iequals(l.name, *name); });
  }
  forget_in_viewports(next, {ascii_lowercase(*name)});
  // Equal pointers mean neither the table nor a viewport was edited. Deleting an unknown name is
  // thus a quiet no-op, not an error, unless some viewport still mentions it.
  if (next.layers.ptr() == drawing.layers.ptr() && next.layouts.ptr() == drawing.layouts.ptr()) {
    return JsonValue(nullptr);
  }
  return commit(session, std::move(next));
}

// [SECTION] Helpers shared by the family's sources

std::unexpected<EngineError> bad(std::string_view id, std::string message) {
  return std::unexpected(commands::bad(id, message));
}

std::expected<const doc::Drawing*, EngineError> drawing_of(const Session& s) {
  // The pointer is borrowed from the session; run functions copy the drawing before they change
  // anything.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  return d;
}

std::expected<JsonValue, EngineError> commit(Session& s, doc::Drawing next) {
  // This is the point where the document itself is opened for writing, so commands call it last,
  // after every check and only with a real change.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(next);
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::layer
