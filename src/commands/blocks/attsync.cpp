// ATTSYNC and the synchronisation services: every reference of a block gets
// exactly one attribute per non-constant definition, in definition order,
// placed by the definition through the reference's transform, keeping the
// value it had under the same tag.
//
// Call flow of AttsyncM:
//   option ─► Name ─► name ─► finish
//          ─► ? ─► list ─► back
//          ─► Select ─► select ─► confirm ─► finish
#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/attribs.hpp"
#include "commands/layer/layer.hpp"
#include "commands/select_feed.hpp"
#include "engine/registry.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::attribs {

namespace {

// The references of the block in one store, as handles (the store is then
// changed one reference at a time, so only what holds them is copied).
std::vector<doc::Handle> references_in(const doc::EntityStore& store, std::string_view block) {
  // A plain scan of one store: it finds the references standing directly in it, not those nested
  // inside the blocks they reference.
  std::vector<doc::Handle> out;
  for (const doc::EntityRef& e : store.iter()) {
    if (e->kind.id() != doc::KindId::Insert) continue;
    if (ascii_iequals(e->kind.get_if<doc::Insert>()->block, block)) out.push_back(e->handle);
  }
  return out;
}

// Every store of the reference scope: model space, the layouts, then the
// other block definitions (a definition copied only when it holds one).
template <class Visit>
void each_scope_store(doc::Drawing& d, std::string_view block, Visit&& visit) {
  // Each store is first scanned read-only and taken with mut() only when it holds a reference. The
  // handles are gathered before the visit because the visitor changes the very store they came
  // from.
  if (auto hs = references_in(*d.model, block); !hs.empty()) visit(d.model.mut(), hs);
  // Walked by index, reading d.layouts afresh each round: mut() may put a copy in place of a
  // shared table, and an iterator into the old one would then be stale.
  for (std::size_t i = 0; i < d.layouts->size(); ++i) {
    if (auto hs = references_in((*d.layouts)[i].entities, block); !hs.empty()) visit(d.layouts.mut()[i].entities, hs);
  }
  // Two passes, because block_mut works on the same table the first loop walks. The keys are
  // copied as strings so that they stay good if the table is replaced.
  std::vector<std::pair<std::string, std::vector<doc::Handle>>> holders;
  for (const auto& [key, def] : *d.blocks) {
    if (!def || ascii_iequals(key, block)) continue;
    if (auto hs = references_in(def->entities, block); !hs.empty()) holders.emplace_back(key, std::move(hs));
  }
  for (auto& [key, hs] : holders) {
    if (doc::Block* def = d.block_mut(key)) visit(def->entities, hs);
  }
}

EngineError block_not_found(std::string_view name) {
  return EngineError::message("Block \"" + std::string(name) + "\" not found.");
}

EngineError no_attdefs(std::string_view name) {
  return EngineError::message("Block \"" + std::string(name) + "\" has no attribute definitions.");
}

}  // namespace

// "A*, DOOR" gives "A*" and "DOOR": the comma is at 2, so the second piece starts at 3 and loses
// its blank to the trim. Empty pieces are kept, so "" gives one empty piece. Pieces after the
// thousandth are dropped.
std::vector<std::string> pattern_pieces(std::string_view patterns) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() < 1000) {
    const std::size_t comma = patterns.find(',', start);
    out.emplace_back(trim_white_space(patterns.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The pointers lead into the block's own entity store, so the block must outlive the result and
// stay unchanged while it is used.
std::vector<const doc::Attrib*> synced_defs(const doc::Block& block) {
  std::vector<const doc::Attrib*> out;
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() != doc::KindId::AttDef) continue;
    const auto* a = e->kind.get_if<doc::Attrib>();
    if (!a->constant) out.push_back(a);
  }
  return out;
}

// Builds the whole list anew and leaves the reference alone. With definitions A (default "1") and
// B, and old attributes b = "7" and C = "x", the result is A = "1" and B = "7"; C is dropped
// because no definition has its tag.
std::vector<doc::Attrib> synced(const doc::Block& block, std::span<const doc::Attrib* const> defs,
                                const doc::Insert& ins) {
  const geom::Mat3 m = ins.transform(block.base.xy());
  std::vector<doc::Attrib> out;
  out.reserve(defs.size());
  for (const doc::Attrib* def : defs) {
    doc::EntityKind text(def->text);
    text.transform(m);
    doc::Attrib a;
    a.tag = def->tag;
    a.text = *text.get_if<doc::Text>();
    // The first old attribute with the tag wins, so two definitions sharing a tag both receive its
    // value.
    const auto kept = std::ranges::find_if(ins.attribs, [&](const doc::Attrib& old) {
      return ascii_iequals(old.tag, def->tag);
    });
    // The value alone survives from the old attribute. Placement and the rest of the text come
    // from the transformed definition, so an attribute moved by hand returns to its defined place.
    a.text.value = kept != ins.attribs.end() ? kept->text.value : def->text.value;
    a.invisible = def->invisible;
    out.push_back(std::move(a));
  }
  return out;
}

std::pair<std::string, std::uint64_t> sync_in(doc::Drawing& d, const doc::Block& block_ref) {
  // Held by value: the block table may be copied while references change.
  const doc::Block block = block_ref;
  // The pointers must come from the local copy and not from block_ref, which may belong to the
  // table that is being changed.
  const std::vector<const doc::Attrib*> defs = synced_defs(block);
  std::uint64_t count = 0;
  each_scope_store(d, block.name, [&](doc::EntityStore& store, const std::vector<doc::Handle>& hs) {
    for (const doc::Handle h : hs) {
      (void)store.modify(h, [&](doc::Entity& e) {
        if (auto* ins = e.kind.get_if<doc::Insert>()) ins->attribs = synced(block, defs, *ins);
      });
    }
    count += hs.size();
  });
  return {block.name, count};
}

// Renames every matching attribute on the references; the attribute definitions inside the block
// are not touched here. The count is of references visited, including those that have no attribute
// with the old tag.
std::uint64_t rename_tag_in(doc::Drawing& d, std::string_view block, std::string_view old_tag,
                            std::string_view new_tag) {
  std::uint64_t count = 0;
  each_scope_store(d, block, [&](doc::EntityStore& store, const std::vector<doc::Handle>& hs) {
    for (const doc::Handle h : hs) {
      (void)store.modify(h, [&](doc::Entity& e) {
        auto* ins = e.kind.get_if<doc::Insert>();
        if (ins == nullptr) return;
        for (doc::Attrib& a : ins->attribs) {
          if (ascii_iequals(a.tag, old_tag)) a.tag = std::string(new_tag);
        }
      });
    }
    count += hs.size();
  });
  return count;
}

// A block without non-constant definitions is accepted here: synced then returns an empty list and
// the references lose all their attributes. The typed command refuses such a block before it calls
// this.
std::expected<std::pair<std::string, std::uint64_t>, EngineError> sync(Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const Cow<doc::Block> block = d->block(name);
  if (!block) return std::unexpected(block_not_found(name));
  // Everything is looked up before the drawing is taken for writing, and
  // nothing after that can fail: no reference is left half synchronised.
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  return sync_in(**w, *block);
}

// The block is not looked up, so a name that no reference uses is no error and gives 0.
std::expected<std::uint64_t, EngineError> rename_tag(Session& s, std::string_view block, std::string_view old_tag,
                                                    std::string_view new_tag) {
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  return rename_tag_in(**w, block, old_tag, new_tag);
}

bool has_attdefs(const Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return false;
  const Cow<doc::Block>& block = d->block(name);
  return block && !synced_defs(*block).empty();
}

std::vector<std::string> blocks_with_attdefs(const Session& s, std::string_view patterns) {
  std::vector<std::string> out;
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return out;
  const std::vector<std::string> pieces = pattern_pieces(patterns);
  for (const auto& [key, block] : *d->blocks) {
    // Names beginning with "*" are left out before matching, so even the pattern "*" does not list
    // them.
    if (!block || block->name.starts_with('*')) continue;
    if (!std::ranges::any_of(pieces, [&](const std::string& p) { return layer::wildcard(p, block->name); })) {
      continue;
    }
    if (has_attdefs(s, block->name)) out.push_back(block->name);
  }
  return out;
}

// Covers the same stores as each_scope_store, but only reads them, so the number agrees with the
// count sync_in gives for the same block. A change of scope must be made in both.
std::uint64_t reference_count(const doc::Drawing& d, std::string_view name) {
  std::uint64_t n = references_in(*d.model, name).size();
  for (const doc::Layout& l : *d.layouts) n += references_in(l.entities, name).size();
  for (const auto& [key, def] : *d.blocks) {
    if (def && !ascii_iequals(key, name)) n += references_in(def->entities, name).size();
  }
  return n;
}

std::string synced_line(std::string_view block, std::uint64_t count) {
  return "ATTSYNC block " + std::string(block) + ": " + std::to_string(count) + " reference" +
         (count == 1 ? "" : "s") + " synchronized.";
}

Run run_attsync(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "attsync";
  std::string name;
  // `name` wins over any handle. Without it the first target alone decides the block, and further
  // targets are ignored.
  if (const auto n = str_param(params, "name")) {
    name = std::string(*n);
  } else {
    auto targets = commands::targets(s, params);
    if (!targets) return std::unexpected(targets.error());
    if (targets->empty()) return std::unexpected(bad(id, "`name` (or `handle` of a block reference) is required"));
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const doc::EntityRef e = d->entity(targets->front());
    const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
    if (ins == nullptr) return std::unexpected(bad(id, "`handle` is not a block reference"));
    // Copied out, because the reference lives in the drawing that sync is about to change.
    name = ins->block;
  }
  auto r = sync(s, name);
  if (!r) return std::unexpected(r.error());
  return JsonValue(JsonObject{{"block", JsonValue(r->first)}, {"references", JsonValue(r->second)}});
}

namespace {

// state_ tells which question is open; prompt and input both switch on it and must agree on what
// each state accepts. An answer refused with an error leaves state_ as it was, so the same
// question can be answered again.
class AttsyncM final : public Interactive {
 public:
  // kConfirm has no case of its own and falls to default in both switches, so a new state needs a
  // case in each.
  enum : std::uint8_t { kOption, kList, kName, kSelect, kConfirm };

  std::string name() const override { return "ATTSYNC"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept keys;
    keys.enter = true;
    Accept text = keys;
    text.text = true;
    switch (state_) {
      case kOption: return Prompt::ask("Enter an option", keys).kw({"?", "Name", "Select"}).with_default("Select");
      case kList: return Prompt::ask("Enter block(s) to list", text).with_default("*");
      case kName: return Prompt::ask("Enter name of block to sync", text).kw({"?"});
      case kSelect: {
        Accept pick;
        pick.point = true;
        pick.select = true;
        pick.enter = true;
        return Prompt::ask("Select a block", pick);
      }
      default: return Prompt::ask("ATTSYNC block " + block_ + "?", keys).kw({"Yes", "No"}).with_default("Yes");
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (state_) {
      case kOption:
        if (kw != nullptr && kw->word == "Name") {
          state_ = kName;
        } else if (kw != nullptr && kw->word == "?") {
          back_ = kOption;
          state_ = kList;
        } else if (kw != nullptr || enter) {
          reset_phase();
          state_ = kSelect;
        } else {
          return std::unexpected(EngineError::message("Invalid option keyword."));
        }
        return Step::Continue;
      case kList: {
        // Enter leaves the pattern empty, and an empty or blank pattern becomes "*". Other input,
        // such as a point, repeats the question.
        if (text == nullptr && !enter) return Step::Continue;
        std::string pattern(text != nullptr ? trim_white_space(text->text) : std::string_view());
        if (pattern.empty()) pattern = "*";
        const auto names = blocks_with_attdefs(s, pattern);
        if (names.empty()) {
          s.echo("No blocks with attributes match.");
        } else {
          std::string line = "Blocks with attributes: ";
          for (std::size_t i = 0; i < names.size(); ++i) line += (i > 0 ? ", " : "") + names[i];
          s.echo(std::move(line));
        }
        state_ = back_;
        return Step::Continue;
      }
      case kName:
        if (kw != nullptr) {
          if (kw->word == "?") {
            back_ = kName;
            state_ = kList;
          }
          return Step::Continue;
        }
        if (enter) return Step::Done;
        if (text != nullptr) {
          const std::string_view t = trim_white_space(text->text);
          if (t.empty()) return Step::Continue;
          return finish(s, t);
        }
        return Step::Continue;
      case kSelect: return select(s, in);
      default:
        if (kw != nullptr && kw->word == "No") return Step::Done;
        if (kw != nullptr || enter) return finish(s, block_);
        return std::unexpected(EngineError::message("Invalid option keyword."));
    }
  }

 private:
  void reset_phase() {
    phase_ = SelectPhase{};
    phase_.single = true;
  }

  std::expected<Step, EngineError> select(Session& s, const Input& in) {
    // An answer from feed_select is handed straight back; the handles count only when there is
    // none. Selecting nothing ends the command with Done.
    Selected objects = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (objects.answer) return *objects.answer;
    s.set_selection({});
    // Renewed before the checks below: their errors leave state_ at kSelect, and the next pick
    // must start from a fresh phase.
    reset_phase();
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    std::optional<std::string> picked;
    for (const doc::Handle h : objects.handles) {
      const doc::EntityRef e = d->entity(h);
      if (const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr) {
        picked = ins->block;
        break;
      }
    }
    if (!picked) return std::unexpected(EngineError::message("That object is not a block reference."));
    if (!has_attdefs(s, *picked)) return std::unexpected(no_attdefs(*picked));
    block_ = std::move(*picked);
    state_ = kConfirm;
    return Step::Continue;
  }

  std::expected<Step, EngineError> finish(Session& s, std::string_view name) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The look-up comes before the definition test because has_attdefs answers false both for an
    // unknown block and for one without definitions; this order gives each case its own message.
    if (!d->block(name)) return std::unexpected(block_not_found(name));
    if (!has_attdefs(s, name)) return std::unexpected(no_attdefs(name));
    auto r = sync(s, name);
    if (!r) return std::unexpected(r.error());
    s.echo(synced_line(r->first, r->second));
    return Step::Done;
  }

  SelectPhase phase_;
  std::string block_;
  std::uint8_t state_ = kOption;
  // Set on the way into kList, so that "?" returns to the question it was typed at.
  std::uint8_t back_ = kOption;
};

}  // namespace

MachinePtr make_attsync_machine(const Session& /*s*/) { return std::make_unique<AttsyncM>(); }

}  // namespace kavrel::commands::attribs
