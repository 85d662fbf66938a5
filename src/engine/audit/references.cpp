// The audit passes over references: missing block definitions, missing
// layers, names entities use that no table holds, blocks that contain
// themselves, group members and constraints that point at nothing.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/layer.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/audit/audit.hpp"
#include "engine/audit/walk.hpp"

namespace kavrel::engine::audit::detail {

namespace {

// Finds names and handles that lead nowhere and either creates what is missing or resets the
// reference. Missing blocks and layers are created first, so the reference pass can take layer
// names as resolved and deal with linetypes, styles, associations and viewport settings. That pass
// replaces entities, the cycle pass removes block references, and groups and constraints are then
// checked against a handle set that must reflect those removals. Each pass reads first and writes
// afterwards, so the data being iterated isn't changed underneath it.
Issue plain(std::string_view kind, std::string location, std::string message, std::string fix) {
  return Issue{kind, std::move(location), std::nullopt, std::move(message), std::move(fix)};
}

std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

bool table_style_exists(const doc::Drawing& d, std::string_view name) {
  const auto& l = d.table_styles.get();
  return std::any_of(l.begin(), l.end(), [&](const doc::TableStyle& s) { return ascii_iequals(s.name, name); });
}

}  // namespace

// [SECTION] Step 6: missing block definitions

void missing_blocks(doc::Drawing& d, std::vector<Issue>& out) {
  // Counts first and creates later, as adding blocks during the walk would change the map being
  // walked. Three references to an undefined "DOOR" give one finding with the count 3 and one new
  // block. The ordered map puts the findings in name order.
  std::map<std::string, std::uint64_t, std::less<>> counts;
  each_entity(d, [&](const doc::Entity& e) {
    const auto* ins = e.kind.get_if<doc::Insert>();
    if (ins == nullptr || d.block(ins->block)) return;
    ++counts[ins->block];
  });
  for (const auto& [name, n] : counts) {
    out.push_back(plain("missingBlock", "tables",
                        fmt::format("{} block reference{} to \"{}\", which has no definition", n, plural(n), name),
                        "created an empty block definition"));
    d.blocks.mut().emplace(name, make_cow<doc::Block>(doc::Block::named(name)));
  }
}

// [SECTION] Step 7: missing layers

void missing_layers(doc::Drawing& d, std::vector<Issue>& out) {
  // Holds the layers in the table and also those already noted as missing, so each name is listed
  // once. Objects on "Walls" and "WALLS" lead to one new layer, spelled as first met.
  std::unordered_map<std::string, bool> known;
  for (const doc::Layer& l : *d.layers) known.emplace(ascii_lowercase(l.name), true);
  std::vector<std::string> missing;
  each_entity(d, [&](const doc::Entity& e) {
    const std::string& name = e.common.layer;
    // Blank names are left to references(), which moves such entities to layer 0, instead of
    // creating a layer with a blank name.
    if (trim_white_space(name).empty()) return;
    if (known.emplace(ascii_lowercase(name), true).second) missing.push_back(name);
  });
  for (const std::string& name : missing) {
    out.push_back(plain("missingLayer", "tables",
                        fmt::format("layer \"{}\" is used by objects but doesn't exist", name),
                        "created with default properties"));
    d.layers.push_back(doc::Layer::named(name));
  }
}

// [SECTION] Step 8: references

namespace {

// Counts names that no table holds, by (table word, name), with the label of
// the place where each was first met.
using RefCounter = std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, std::string>>;

// Checks one entity at a time in two modes that share the same conditions, so the look and the
// repair can't disagree. Faults that tend to repeat, such as a missing style, are added up in the
// counter; those tied to one entity are reported at once with its handle.
class RefCheck {
 public:
  RefCheck(const doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, RefCounter& counter,
           std::vector<Issue>& out)
      : d_(d), handles_(handles), counter_(counter), out_(out) {}

  // With `w` null: whether anything would change (nothing is counted).
  // With `w` a copy of `e`: counts, reports and changes the copy.
  bool run(const doc::Entity& e, doc::Entity* w, const std::string& label) {
    label_ = &label;
    bool changed = false;
    // Called last in each condition, after a fault has been established. It records the fault and
    // returns true only when there is a copy to change, so the repair code behind it never runs
    // with a null w.
    const auto hit = [&]() {
      changed = true;
      return w != nullptr;
    };
    if (trim_white_space(e.common.layer).empty() && hit()) {
      count("layer", "");
      w->common.layer = "0";
    }
    const std::string& lt = e.common.linetype;
    // ByBlock and ByLayer are accepted without a table lookup; other names must be in the linetype
    // table.
    if (!ascii_iequals(lt, "ByBlock") && !ascii_iequals(lt, "ByLayer") && d_.linetypes.find(lt) == nullptr &&
        hit()) {
      count("linetype", lt);
      w->common.linetype = "ByLayer";
    }
    // The target is null in the look-only mode. That is harmless because hit() returns false
    // there, before the target is written. The name is read from the original entity, so counting
    // sees the old value.
    const auto text_style = [&](const std::string& style, std::string* target) {
      if (d_.text_styles.find(style) != nullptr || !hit()) return;
      count("text style", style);
      *target = "Standard";
    };
    const auto dim_style = [&](const std::string& style, std::string* target) {
      if (d_.dim_styles.find(style) != nullptr || !hit()) return;
      count("dimension style", style);
      *target = "Standard";
    };
    switch (e.kind.id()) {
      case doc::KindId::Text: {
        const auto* t = e.kind.get_if<doc::Text>();
        text_style(t->style, w ? &w->kind.get_if<doc::Text>()->style : nullptr);
        break;
      }
      case doc::KindId::MText: {
        const auto* t = e.kind.get_if<doc::MText>();
        text_style(t->style, w ? &w->kind.get_if<doc::MText>()->style : nullptr);
        break;
      }
      case doc::KindId::AttDef: {
        const auto* t = e.kind.get_if<doc::Attrib>();
        text_style(t->text.style, w ? &w->kind.get_if<doc::Attrib>()->text.style : nullptr);
        break;
      }
      case doc::KindId::Insert: {
        const auto* ins = e.kind.get_if<doc::Insert>();
        for (std::size_t i = 0; i < ins->attribs.size(); ++i) {
          text_style(ins->attribs[i].text.style, w ? &w->kind.get_if<doc::Insert>()->attribs[i].text.style : nullptr);
        }
        break;
      }
      case doc::KindId::MLeader: {
        const auto* m = e.kind.get_if<doc::MLeader>();
        // An MLeader without text has no text style to check, but its own style is checked either
        // way.
        if (m->text) text_style(m->text->style, w ? &w->kind.get_if<doc::MLeader>()->text->style : nullptr);
        if (d_.mleader_styles.find(m->style) == nullptr && hit()) {
          count("multileader style", m->style);
          w->kind.get_if<doc::MLeader>()->style = "Standard";
        }
        break;
      }
      case doc::KindId::Dimension: {
        const auto* dim = e.kind.get_if<doc::Dimension>();
        dim_style(dim->style, w ? &w->kind.get_if<doc::Dimension>()->style : nullptr);
        if (dim->block && !d_.block(*dim->block) && hit()) {
          out_.push_back(issue("missingBlock", label, e.handle,
                               fmt::format("dimension's block \"{}\" doesn't exist", *dim->block),
                               "the dimension draws itself again"));
          w->kind.get_if<doc::Dimension>()->block.reset();
        }
        // One lost object is enough to trigger the repair, yet only the entries whose handle is
        // missing are erased. With associations to 10 and 11 and 11 gone, the one to 10 stays.
        const bool dangling = std::any_of(dim->assoc.begin(), dim->assoc.end(),
                                          [&](const doc::DimAssoc& a) { return !handles_.contains(a.handle); });
        if (dangling && hit()) {
          auto& assoc = w->kind.get_if<doc::Dimension>()->assoc;
          std::erase_if(assoc, [&](const doc::DimAssoc& a) { return !handles_.contains(a.handle); });
          out_.push_back(issue("danglingReference", label, e.handle,
                               "dimension is associated with an object that doesn't exist", "association removed"));
        }
        break;
      }
      case doc::KindId::Leader: {
        const auto* l = e.kind.get_if<doc::Leader>();
        dim_style(l->style, w ? &w->kind.get_if<doc::Leader>()->style : nullptr);
        break;
      }
      case doc::KindId::Table: {
        const auto* t = e.kind.get_if<doc::Table>();
        if (!table_style_exists(d_, t->style) && hit()) {
          count("table style", t->style);
          w->kind.get_if<doc::Table>()->style = "Standard";
        }
        break;
      }
      case doc::KindId::Viewport: {
        const auto* v = e.kind.get_if<doc::Viewport>();
        const auto no_layer = [&](std::string_view name) { return d_.layers.find(name) == nullptr; };
        // Both lists are tested together so that a viewport gives one finding, however many of its
        // entries are lost.
        const bool lost =
            std::any_of(v->frozen_layers.begin(), v->frozen_layers.end(), no_layer) ||
            std::any_of(v->layer_colors.begin(), v->layer_colors.end(), [&](const auto& p) { return no_layer(p.first); });
        if (lost && hit()) {
          auto* wv = w->kind.get_if<doc::Viewport>();
          std::erase_if(wv->frozen_layers, no_layer);
          std::erase_if(wv->layer_colors, [&](const auto& p) { return no_layer(p.first); });
          out_.push_back(issue("danglingReference", label, e.handle,
                               "viewport lists layer settings for layers that don't exist", "those entries removed"));
        }
        // The viewport's own handle is in the handle set, so clipping by itself needs a separate
        // test.
        if (v->clip && (*v->clip == e.handle || !handles_.contains(*v->clip)) && hit()) {
          out_.push_back(issue("danglingReference", label, e.handle, "viewport's clip boundary doesn't exist",
                               "the viewport is rectangular again"));
          w->kind.get_if<doc::Viewport>()->clip.reset();
        }
        break;
      }
      default:
        break;
    }
    return changed;
  }

 private:
  void count(std::string_view word, std::string_view name) {
    // try_emplace keeps the label of an existing entry, so the finding names the place where the
    // name was first met while the count goes on rising.
    auto [it, fresh] = counter_.try_emplace({std::string(word), std::string(name)}, 0, *label_);
    ++it->second.first;
  }

  const doc::Drawing& d_;
  const std::unordered_set<doc::Handle>& handles_;
  RefCounter& counter_;
  std::vector<Issue>& out_;
  const std::string* label_ = nullptr;
};

}  // namespace

void references(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out) {
  // Lives across all places, so a name is reported once for the whole drawing. A missing linetype
  // "DASHED" on three objects in model space and two in a block gives one finding with the count
  // 5, labelled "Model". These findings follow the per-entity ones, sorted by table word and name.
  RefCounter counter;
  for (const Loc& loc : locations(d)) {
    const doc::EntityStore* store = loc.store(d);
    if (store == nullptr) continue;
    const std::string label = loc.label(d.layouts.get());
    RefCheck check(d, handles, counter, out);
    std::vector<Action> actions;
    for (const doc::EntityRef& ref : store->iter()) {
      // Most entities are sound: look first, copy only what changes, so
      // untouched chunks stay shared with the drawing the audit started from.
      if (!check.run(*ref, nullptr, label)) continue;
      doc::Entity copy = *ref;
      (void)check.run(*ref, &copy, label);
      if (!(copy == *ref)) actions.push_back(Action{Action::Replace{std::move(copy)}});
    }
    apply(d, loc, std::move(actions));
  }
  for (const auto& [key, value] : counter) {
    const auto& [word, name] = key;
    const auto& [n, label] = value;
    // The word "layer" is counted only for blank names, so there is no name to quote.
    const std::string what = word == "layer" ? std::string("no name") : fmt::format("\"{}\"", name);
    std::string fix = word == "layer" ? "put on layer 0" : word == "linetype" ? "set to ByLayer" : "set to Standard";
    out.push_back(plain("missingReference", label,
                        fmt::format("{} object{} {} {}, which doesn't exist", n, n == 1 ? " uses" : "s use", word, what),
                        std::move(fix)));
  }
}

// [SECTION] Step 9: block cycles

void block_cycles(doc::Drawing& d, std::vector<Issue>& out) {
  const auto& map = d.blocks.get();
  // Owned copies, because the names are still needed after apply() starts changing the blocks. The
  // views in exact point at the map's keys and are used only before that.
  std::vector<std::string> names;
  names.reserve(map.size());
  std::unordered_map<std::string_view, std::size_t> exact;
  std::unordered_map<std::string, std::size_t> lower;
  for (const auto& [name, block] : map) {
    exact.emplace(name, names.size());
    lower.try_emplace(ascii_lowercase(name), names.size());
    names.push_back(name);
  }
  const std::size_t n = names.size();
  // The block graph: refs[i] lists the block references inside block i, each with its handle and
  // the index of the block it names.
  std::vector<std::vector<std::pair<doc::Handle, std::size_t>>> refs(n);
  {
    std::size_t i = 0;
    for (const auto& [name, block] : map) {
      if (block) {
        for (const doc::EntityRef& e : block->entities.iter()) {
          const auto* ins = e->kind.get_if<doc::Insert>();
          if (ins == nullptr) continue;
          // The exact spelling wins. Otherwise the name is matched without regard to ASCII case,
          // and of several such blocks the first in map order is taken.
          if (const auto it = exact.find(ins->block); it != exact.end()) {
            refs[i].emplace_back(e->handle, it->second);
          } else if (const auto lt = lower.find(ascii_lowercase(ins->block)); lt != lower.end()) {
            refs[i].emplace_back(e->handle, lt->second);
          }
        }
      }
      // Advances for an empty map entry too, to keep i in step with names.
      ++i;
    }
  }
  // Depth-first search states. A reference to a block that is OnPath closes a cycle; one to a
  // block that is Done doesn't, so two blocks may both use a third.
  enum class State : std::uint8_t { Unvisited, OnPath, Done };
  std::vector<State> state(n, State::Unvisited);
  struct Cycle {
    std::size_t from;
    doc::Handle handle;
    std::size_t to;
  };
  std::vector<Cycle> cycles;
  // Each entry is a block and the position of its next reference. An explicit stack keeps deep
  // nesting from using up the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != State::Unvisited) continue;
    state[root] = State::OnPath;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [block, pos] = stack.back();
      if (pos >= refs[block].size()) {
        state[block] = State::Done;
        stack.pop_back();
        continue;
      }
      // Copied out by value and the position advanced before a push, so the search resumes at the
      // next reference when it comes back to this block.
      const auto [handle, target] = refs[block][pos++];
      if (state[target] == State::Unvisited) {
        state[target] = State::OnPath;
        stack.emplace_back(target, 0);  // may move the stack: `block` and `pos` are not used after this
      } else if (state[target] == State::OnPath) {
        // For A → B → C → A, searched from A, the path is A, B, C when C's reference to A is met,
        // so that one is recorded. Dropping the recorded references breaks every cycle and leaves
        // A → B and B → C alone.
        cycles.push_back(Cycle{block, handle, target});
      }
    }
  }
  // Removal waits until the search is over, since refs was built from the blocks as they were.
  for (const Cycle& c : cycles) {
    const std::string message = names[c.from] == names[c.to]
                                    ? std::string("block contains a reference to itself")
                                    : fmt::format("reference to block \"{}\" makes the block contain itself",
                                                  names[c.to]);
    out.push_back(issue("blockCycle", "block " + names[c.from], c.handle, message, "reference removed"));
    std::vector<Action> actions;
    actions.push_back(Action{Action::Remove{c.handle}});
    apply(d, Loc::block(names[c.from]), std::move(actions));
  }
}

// [SECTION] Step 10 and 11: groups and constraints

void groups(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out) {
  std::vector<std::size_t> bad;
  const auto& list = d.groups.get();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& m = list[i].members;
    if (std::any_of(m.begin(), m.end(), [&](doc::Handle h) { return !handles.contains(h); })) bad.push_back(i);
  }
  // Leaves before mut() when no group needs a change. The indexes in bad remain valid below
  // because groups are neither added nor removed; one that loses its last member stays as an empty
  // group.
  if (bad.empty()) return;
  auto& fixed = d.groups.mut();
  for (const std::size_t i : bad) {
    // The number erased goes into the message: with members 10, 11 and 12 and 11 gone, it says
    // that the group lists 1 object that doesn't exist.
    const std::size_t k = std::erase_if(fixed[i].members, [&](doc::Handle h) { return !handles.contains(h); });
    out.push_back(plain("danglingReference", "groups",
                        fmt::format("group \"{}\" lists {} object{} exist", fixed[i].name, k,
                                    k == 1 ? " that doesn't" : "s that don't"),
                        "removed from the group"));
  }
}

void constraints(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out) {
  // Returns the first reference whose object is missing, or null. The finding therefore carries
  // one handle even if several are lost, and a constraint without references is kept.
  const auto dangling = [&](const doc::Constraint& c) -> const doc::GeomRef* {
    for (const doc::GeomRef& r : c.refs) {
      if (!handles.contains(r.handle)) return &r;
    }
    return nullptr;
  };
  const auto& list = d.constraints.get();
  if (std::none_of(list.begin(), list.end(), [&](const doc::Constraint& c) { return dangling(c) != nullptr; })) return;
  // A constraint is dropped whole when any of its references is lost, while the others keep their
  // order. The new list is complete before it replaces the old one, which is still being read
  // until then.
  std::vector<doc::Constraint> kept;
  kept.reserve(list.size());
  for (const doc::Constraint& c : list) {
    if (const doc::GeomRef* r = dangling(c)) {
      out.push_back(issue("danglingReference", "constraints", r->handle,
                          fmt::format("constraint {} refers to an object that doesn't exist", c.id),
                          "constraint removed"));
      continue;
    }
    kept.push_back(c);
  }
  d.constraints.mut() = std::move(kept);
}

}  // namespace kavrel::engine::audit::detail
