// COUNT: block references per block name (following nested blocks and the
// items of array inserts), the references of one block, or the objects of
// the same shape as a chosen one; the scope rules and the tally that
// COUNTLIST and COUNTTABLE share.
//
// Call flow of CountM:
//   prompt ─► one object ─► like it (or its block) ─► report ─► Done
//          ├► several objects ─► their block references ─► report ─► Done
//          └► List / Enter / Spaces ─► current space / all spaces ─► report ─► Done
#include <limits>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/entity_json.hpp"
#include "doc/grips.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry {

namespace {

// Counts block references and look-alike objects in one part of the drawing and replies with JSON
// that carries a printable message. run turns the parameters into a Scope, then hands over to
// count_block, count_like or full_report, which reach the entities through visit. Block counts
// come from tally in two passes: direct references are summed per space, then multiplied by what
// each block holds, taken from an Expander that lives for that one tally. The interactive command
// only builds parameters for run and echoes the message. The drawing is only read; with highlight
// set, run also replaces the session's selection.
constexpr std::string_view kCountId = "count";

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first detects the overflow without causing it, and the zero test keeps the division
  // valid. With a and b both 2^32, max / a is 2^32 - 1, b is larger, and the result sticks at the
  // maximum instead of wrapping to 0.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

void add_to(Counts& c, std::string_view name, std::uint64_t n) {
  auto it = c.find(name);
  // The key string is built only for a name not seen before; the lookup itself works on the view.
  if (it == c.end()) it = c.emplace(std::string(name), 0).first;
  it->second = saturating_add(it->second, n);
}

std::uint64_t multiplicity(const doc::Insert& ins) {
  // A column or row count of 0 is taken as 1, so a plain reference counts once. 3 columns by 0
  // rows gives 3, and 4 by 5 gives 20. The result is therefore at least 1, which tally relies on
  // when it reads a sum of 0 as "not present".
  return sat_mul(std::max<std::uint64_t>(ins.cols, 1), std::max<std::uint64_t>(ins.rows, 1));
}

// The block's own name when the drawing has it, else the name as stored.
std::string_view block_name(const doc::Drawing& d, const std::string& stored) {
  const auto& b = d.block(stored);
  // The view borrows from the definition or from `stored`, so both must stay unchanged while it is
  // in use.
  return b ? std::string_view(b->name) : std::string_view(stored);
}

// Calls f(space name, entity) for the entities of the scope, model space before the layouts.
// Entities inside block definitions are not visited; those are the Expander's part.
template <class F>
void visit(const Scope& scope, const doc::Drawing& d, F&& f) {
  static const std::string kModel = "Model";
  switch (scope.kind) {
    case Scope::Kind::Model:
      for (const doc::EntityRef& e : d.model->iter()) f(kModel, e);
      return;
    case Scope::Kind::Layout:
      for (const doc::Layout& l : *d.layouts) {
        // An exact comparison is enough because Scope::parse stores the layout's own spelling. A
        // layout that is not found yields no entities and no error.
        if (l.name != scope.layout) continue;
        for (const doc::EntityRef& e : l.entities.iter()) f(l.name, e);
        return;
      }
      return;
    case Scope::Kind::All:
      for (const doc::EntityRef& e : d.model->iter()) f(kModel, e);
      for (const doc::Layout& l : *d.layouts) {
        for (const doc::EntityRef& e : l.entities.iter()) f(l.name, e);
      }
      return;
    case Scope::Kind::Handles:
      // Entities come in the order of the handle list, so the space name may switch back and forth
      // between calls. A handle found in no space is skipped, and one listed twice is visited
      // twice.
      for (const doc::Handle h : scope.handles) {
        if (const doc::EntityRef e = d.model->get(h)) {
          f(kModel, e);
          continue;
        }
        for (const doc::Layout& l : *d.layouts) {
          if (const doc::EntityRef e = l.entities.get(h)) {
            f(l.name, e);
            break;
          }
        }
      }
      return;
  }
  // Each case above returns. A new Scope::Kind needs its own case here and in label, since
  // reaching this point is undefined behavior.
  std::unreachable();
}

JsonValue counts_json(const Counts& c) {
  JsonObject o;
  for (const auto& [name, n] : c) o.set(name, JsonValue(n));
  return JsonValue(std::move(o));
}

JsonArray hex_list(std::span<const doc::Handle> handles) {
  JsonArray out;
  out.reserve(handles.size());
  for (const doc::Handle h : handles) out.emplace_back(h.hex());
  return out;
}

JsonValue full_report(const doc::Drawing& d, const Scope& scope, bool nested) {
  // No filter is passed, so the tally collects no handles and the reply has no "handles" entry.
  const Tally t = tally(d, scope, nested, std::nullopt);
  std::uint64_t total = 0;
  // The total includes nested references, because tally adds those to `blocks` as well.
  for (const auto& [name, n] : t.blocks) total = saturating_add(total, n);
  std::string message;
  if (t.blocks.empty()) {
    message = "No block references in " + scope.label() + ".";
  } else {
    message = "Block references in " + scope.label() + ":";
    for (const auto& [name, n] : t.blocks) {
      const auto it = t.nested.find(name);
      message += "\n  " + name + ": " + std::to_string(n);
      // The nested figure is a part of the count before it, not an addition: "Door: 12 (4 nested)"
      // means 8 direct references and 4 inside other blocks.
      if (it != t.nested.end() && it->second > 0) message += " (" + std::to_string(it->second) + " nested)";
    }
    message += "\n  Total: " + std::to_string(total);
    if (t.truncated) message += "\n  (nesting too large: counts are partial)";
  }
  JsonObject spaces;
  for (const auto& [space, c] : t.spaces) spaces.set(space, counts_json(c));
  return JsonValue(JsonObject{{"blocks", counts_json(t.blocks)},
                              {"nested", counts_json(t.nested)},
                              {"spaces", JsonValue(std::move(spaces))},
                              {"total", JsonValue(total)},
                              {"truncated", JsonValue(t.truncated)},
                              {"message", JsonValue(std::move(message))}});
}

// One-prompt command: each accepted answer becomes a parameter object for run, so typed and
// programmatic use share one path.
class CountM final : public Interactive {
 public:
  std::string name() const override { return "COUNT"; }
  Prompt prompt(const Session& /*s*/) const override {
    return Prompt::ask("Select object to count", Accept{.point = true, .select = true, .enter = true})
        .kw({"List", "Spaces"})
        .with_default("List");
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    JsonObject params;
    if (const auto* sel = in.as<Input::Selection>()) {
      // An empty selection leaves the prompt open.
      if (sel->handles.empty()) return Step::Continue;
      if (sel->handles.size() == 1) {
        // A single object asks for everything like it in the current space, and `highlight` makes
        // run select the matches.
        params = JsonObject{{"object", JsonValue(sel->handles.front().hex())}, {"highlight", JsonValue(true)}};
      } else {
        // Several objects become the scope themselves, so the reply is a full report on just those
        // references.
        params = JsonObject{{"handles", JsonValue(hex_list(sel->handles))}};
      }
    } else if (const auto* k = in.as<Input::Keyword>()) {
      // List and Enter leave the parameters empty, which means the current space because
      // default_all is false below.
      if (k->word == "Spaces") params = JsonObject{{"space", JsonValue("all")}};
    } else if (!in.is<Input::Enter>()) {
      return Step::Continue;
    }
    auto r = run(s, kCountId, JsonValue(std::move(params)), /*default_all=*/false);
    if (!r) return std::unexpected(r.error());
    echo_lines(s, *r);
    return Step::Done;
  }
};

}  // namespace

// [SECTION] Scope

std::expected<Scope, EngineError> Scope::parse(std::string_view id, const Session& s, const JsonValue& params,
                                               bool default_all) {
  // A missing key, a null value and parameters that are not an object all count as not given.
  auto given = [&params](std::string_view key) -> const JsonValue* {
    if (!params.is_object()) return nullptr;
    const JsonValue* v = params.find(key);
    return v != nullptr && !v->is_null() ? v : nullptr;
  };
  Scope scope;
  // Handles take precedence: when they are given, `space` is not even looked at.
  if (given("handles") != nullptr || given("handle") != nullptr) {
    auto t = commands::targets(s, params);
    if (!t) return std::unexpected(t.error());
    scope.kind = Kind::Handles;
    scope.handles = std::move(*t);
    return scope;
  }
  auto current = [&s, &scope]() {
    const doc::Space sp = s.space();
    if (sp.is_model()) {
      scope.kind = Kind::Model;
    } else {
      scope.kind = Kind::Layout;
      scope.layout = sp.layout();
    }
    return scope;
  };
  const JsonValue* v = given("space");
  if (v == nullptr) {
    if (!default_all) return current();
    scope.kind = Kind::All;
    return scope;
  }
  if (!v->is_string()) {
    return std::unexpected(commands::bad(id, "`space` must be current, model, all or a layout name, got " + to_json(*v)));
  }
  const std::string_view text = trim_white_space(*v->if_string());
  // The reserved words are compared before the layout names, so they win over a layout of the same
  // name. "  ALL " is trimmed and lower-cased to "all".
  const std::string lower = ascii_lowercase(text);
  if (lower == "all") {
    scope.kind = Kind::All;
    return scope;
  }
  // A fresh Scope already has the kind Model.
  if (lower == "model") return scope;
  if (lower == "current") return current();
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  for (const doc::Layout& l : *d->layouts) {
    if (ascii_iequals(l.name, text)) {
      scope.kind = Kind::Layout;
      // The stored spelling is kept, not the typed one, because visit compares layout names
      // exactly.
      scope.layout = l.name;
      return scope;
    }
  }
  return std::unexpected(commands::bad(id, "no layout named \"" + std::string(text) + "\""));
}

std::string Scope::label() const {
  switch (kind) {
    case Kind::Model:
      return "model space";
    case Kind::Layout:
      return "layout " + layout;
    case Kind::All:
      return "all spaces";
    case Kind::Handles:
      return "the selection";
  }
  std::unreachable();
}

std::vector<std::pair<std::string, doc::EntityRef>> Scope::objects(const doc::Drawing& d) const {
  std::vector<std::pair<std::string, doc::EntityRef>> out;
  visit(*this, d, [&out](const std::string& space, const doc::EntityRef& e) { out.emplace_back(space, e); });
  return out;
}

// [SECTION] Expansion and tally

std::shared_ptr<const Counts> Expander::expand(std::string_view name, std::uint32_t depth) {
  // The depth belongs to the key because the same block expands to less when fewer levels remain.
  auto key = std::make_pair(ascii_lowercase(name), depth);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto out = std::make_shared<Counts>();
  const auto& block = d_.block(name);
  // With no levels left, or for a name without a definition, the result is empty and is cached
  // like any other. The falling depth also ends the recursion for a block that contains itself.
  if (depth > 0 && block) {
    for (const doc::EntityRef& e : block->entities.iter()) {
      const auto* ins = e->kind.get_if<doc::Insert>();
      if (ins == nullptr) continue;
      // Once the budget is spent, the rest of this block is left out and the flag marks the whole
      // tally as partial. The check comes before the recursion, so the callers further up stop at
      // their next insert too.
      if (work_ >= kMaxExpandWork) {
        truncated_ = true;
        break;
      }
      const std::uint64_t m = multiplicity(*ins);
      const std::string_view child = block_name(d_, ins->block);
      const std::shared_ptr<const Counts> sub = expand(child, depth - 1);
      // The charge covers the merge below, one step per name in the child's expansion, and so
      // applies even when that expansion came from the cache.
      work_ = saturating_add<std::uint64_t>(work_, 1 + sub->size());
      add_to(*out, child, m);
      // If A holds a 2 by 3 array of B, and B holds 4 of C, then expanding A gives B = 6 and C = 6
      // * 4 = 24.
      for (const auto& [n, c] : *sub) add_to(*out, n, sat_mul(m, c));
    }
  }
  cache_.emplace(std::move(key), out);
  return out;
}

// The first pass fills one slot per stored name and sums the direct references per space; the
// second multiplies those sums by the expansions. A filter affects only which handles are
// collected, not the counts.
Tally tally(const doc::Drawing& d, const Scope& scope, bool nested, std::optional<std::string_view> filter) {
  // References are gathered per stored block name and space first; each
  // distinct name is resolved and expanded once.
  struct Slot {
    std::string name;
    // Stays null when nested counting is off, which the second pass tests.
    std::shared_ptr<const Counts> expansion;
    bool matched = false;
  };
  Expander ex(d);
  std::vector<Slot> slots;
  std::unordered_map<std::string, std::size_t> slot_of;
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> per_space;  // space, direct sums per slot
  Tally t;
  visit(scope, d, [&](const std::string& space, const doc::EntityRef& e) {
    const auto* ins = e->kind.get_if<doc::Insert>();
    if (ins == nullptr) return;
    auto it = slot_of.find(ins->block);
    if (it == slot_of.end()) {
      Slot slot;
      slot.name = std::string(block_name(d, ins->block));
      // Matching is decided once per slot, so each further reference costs only a flag test.
      slot.matched = filter && ascii_iequals(*filter, slot.name);
      if (nested) {
        slot.expansion = ex.expand(slot.name, kCountDepth);
        for (const auto& [child, n] : *slot.expansion) {
          // A reference also matches when the wanted block lies somewhere inside it. Its own
          // handle is then reported, since the nested reference sits in a block definition and not
          // in the scope.
          if (filter && !child.starts_with('*') && ascii_iequals(*filter, child)) slot.matched = true;
        }
      }
      it = slot_of.emplace(ins->block, slots.size()).first;
      slots.push_back(std::move(slot));
    }
    // Only the last entry is compared, so a handle list that alternates between spaces creates
    // several entries for one space. The second pass merges them by name.
    if (per_space.empty() || per_space.back().first != space) {
      per_space.emplace_back(space, std::vector<std::uint64_t>());
    }
    auto& sums = per_space.back().second;
    // Slots are numbered across all spaces, so a space's sums grow when needed and are padded with
    // 0 for slots it has not used.
    if (sums.size() <= it->second) sums.resize(it->second + 1, 0);
    sums[it->second] = saturating_add(sums[it->second], multiplicity(*ins));
    // The cap limits the handle list alone; the sums above keep counting.
    if (slots[it->second].matched && t.handles.size() < kMaxCountHandles) t.handles.push_back(e->handle);
  });
  for (const auto& [space, sums] : per_space) {
    Counts& sp = t.spaces[space];
    for (std::size_t i = 0; i < sums.size(); ++i) {
      const std::uint64_t m = sums[i];
      if (m == 0) continue;
      const Slot& slot = slots[i];
      // A name starting with '*' is not reported, yet its contents still are: 3 references to such
      // a block holding 2 Doors add 6 nested Doors.
      if (!slot.name.starts_with('*')) {
        add_to(t.blocks, slot.name, m);
        add_to(sp, slot.name, m);
      }
      if (!slot.expansion) continue;
      for (const auto& [child, n] : *slot.expansion) {
        if (child.starts_with('*')) continue;
        // 5 references to a block that holds 4 Chairs add 20 to the Chair count, to its nested
        // part and to the space.
        const std::uint64_t k = sat_mul(m, n);
        add_to(t.blocks, child, k);
        add_to(t.nested, child, k);
        add_to(sp, child, k);
      }
    }
  }
  // A space whose references all have '*' names and hold no reportable block would otherwise show
  // up with no counts.
  std::erase_if(t.spaces, [](const auto& kv) { return kv.second.empty(); });
  t.truncated = ex.truncated();
  return t;
}

JsonValue count_block(const doc::Drawing& d, const Scope& scope, bool nested, std::string_view name) {
  const Tally t = tally(d, scope, nested, name);
  const auto& block = d.block(name);
  // Counts are keyed by the definition's spelling and compared exactly, so a name typed in another
  // case has to be resolved before the lookups below.
  const std::string shown = block ? block->name : std::string(name);
  const auto c = t.blocks.find(shown);
  const auto n = t.nested.find(shown);
  const std::uint64_t count = c == t.blocks.end() ? 0 : c->second;
  const std::uint64_t nest = n == t.nested.end() ? 0 : n->second;
  std::string message = "Block " + shown + ": " + std::to_string(count) + " in " + scope.label();
  message += nest > 0 ? " (" + std::to_string(nest) + " nested)." : ".";
  return JsonValue(JsonObject{{"block", JsonValue(shown)},
                              {"count", JsonValue(count)},
                              {"nested", JsonValue(nest)},
                              {"handles", JsonValue(hex_list(t.handles))},
                              {"truncated", JsonValue(t.truncated)},
                              {"message", JsonValue(std::move(message))}});
}

// [SECTION] Shapes

void round(JsonValue& v, int depth) {
  if (depth > 64) return;
  if (const JsonNumber* n = v.if_number()) {
    // Integers are exact and stay integers, so their text does not change.
    if (n->is_integer()) return;
    // Shapes are compared as text, so tiny floating-point differences left by moving them must
    // vanish: 0.30000000000000004 becomes 0.3.
    double r = std::round(n->as_f64() * 1e6) / 1e6;
    if (r == 0) r = 0;  // no negative zero
    v = JsonValue(r);
    return;
  }
  if (JsonArray* a = v.if_array()) {
    for (JsonValue& e : *a) round(e, depth + 1);
    return;
  }
  if (JsonObject* o = v.if_object()) {
    for (auto& m : *o) round(m.value, depth + 1);
  }
}

// Builds a text that is equal for copies differing only in position: the shape is moved so that
// its first grip lies at the origin, then serialized and rounded. Only translation is removed. A
// line from (2,3) to (5,7) whose first grip is its start becomes (0,0) to (3,4).
std::optional<std::string> shape_key(const doc::EntityKind& kind) {
  const std::vector<geom::Vec2> g = doc::grips(kind);
  // Without a finite anchor point there is no usable offset, so the kind has no key.
  if (g.empty() || !g.front().is_finite()) return std::nullopt;
  doc::EntityKind moved = kind;
  moved.transform(geom::Mat3::translate(-g.front().x, -g.front().y));
  JsonValue v = doc::serialize(moved);
  if (v.is_null()) return std::nullopt;
  round(v, 0);
  return to_json(v);
}

std::expected<JsonValue, EngineError> count_like(const doc::Drawing& d, const Scope& scope, bool nested,
                                                 doc::Handle h) {
  const doc::EntityRef e = d.entity(h);
  if (!e) return std::unexpected(commands::bad(kCountId, "no object with handle " + h.hex()));
  // A block reference is compared by block name, not by shape, so copies with another scale or
  // rotation count as well.
  if (const auto* ins = e->kind.get_if<doc::Insert>()) return count_block(d, scope, nested, ins->block);
  const auto key = shape_key(e->kind);
  const std::string_view type = e->kind.type_name();
  // Refusing here matters for the comparison below: two empty optionals are equal, so all objects
  // of this type without a key would pass as alike.
  if (!key) return std::unexpected(commands::bad(kCountId, "a " + std::string(type) + " can't be counted by shape"));
  std::vector<doc::Handle> kept;
  visit(scope, d, [&](const std::string& /*space*/, const doc::EntityRef& o) {
    // The kind is tested first because it is cheap, while a key needs a copy, a transform and a
    // serialization. The chosen object is counted only if it lies in the scope itself.
    if (kept.size() >= kMaxCountHandles || o->kind.id() != e->kind.id()) return;
    if (shape_key(o->kind) == key) kept.push_back(o->handle);
  });
  const std::string message = std::string(type) + ": " + std::to_string(kept.size()) + " like the selected one in " +
                              scope.label() + ".";
  return JsonValue(JsonObject{{"object", JsonValue(type)},
                              {"count", JsonValue(kept.size())},
                              {"handles", JsonValue(hex_list(kept))},
                              {"message", JsonValue(message)}});
}

// [SECTION] Commands

std::expected<JsonValue, EngineError> run(Session& s, std::string_view id, const JsonValue& params,
                                          bool default_all) {
  const auto scope = Scope::parse(id, s, params, default_all);
  if (!scope) return std::unexpected(scope.error());
  const JsonValue* nv = params.is_object() ? params.find("nested") : nullptr;
  // Nested counting is on unless `nested` is exactly false; a missing or non-boolean value leaves
  // it on.
  const bool nested = nv == nullptr || !nv->is_bool() || *nv->if_bool();
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  JsonValue result;
  const JsonValue* block = params.is_object() ? params.find("block") : nullptr;
  const JsonValue* object = params.is_object() ? params.find("object") : nullptr;
  // A `block` string wins over `object`; a `block` of another type is ignored.
  if (block != nullptr && block->is_string()) {
    result = count_block(*d, *scope, nested, *block->if_string());
  } else if (object != nullptr && !object->is_null()) {
    const auto h = handle_value(*object);
    if (!h) return std::unexpected(commands::bad(id, "`object`: " + to_json(*object) + " is not an object handle"));
    auto r = count_like(*d, *scope, nested, *h);
    if (!r) return std::unexpected(r.error());
    result = std::move(*r);
  } else {
    result = full_report(*d, *scope, nested);
  }
  const JsonValue* hl = params.is_object() ? params.find("highlight") : nullptr;
  const JsonValue* handles = result.find("handles");
  // Needs a result with handles, so a full report leaves the selection alone. A count with no
  // matches replaces it with an empty one.
  if (hl != nullptr && hl->as_bool() == true && handles != nullptr && handles->is_array()) {
    std::vector<doc::Handle> sel;
    for (const JsonValue& v : *handles->if_array()) {
      if (const auto h = handle_value(v)) sel.push_back(*h);
    }
    s.set_selection(std::move(sel));
  }
  return result;
}

std::expected<JsonValue, EngineError> run_count(Session& s, const JsonValue& params) {
  return run(s, kCountId, params, /*default_all=*/false);
}

std::expected<JsonValue, EngineError> run_countlist(Session& s, const JsonValue& params) {
  // Differs from COUNT only in its id and its default: without `space` or handles it covers all
  // spaces, not the current one.
  return run(s, "countlist", params, /*default_all=*/true);
}

MachinePtr make_count(const Session& /*s*/) { return std::make_unique<CountM>(); }

}  // namespace kavrel::commands::inquiry
