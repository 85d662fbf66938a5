// Finding an associative array and regenerating it: every change of an
// array's items makes its whole block anew under a new anonymous name, points
// the array at it and drops the blocks nothing uses any more, so no orphaned
// block is left behind.
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "commands/array/edit/edit.hpp"
#include "commands/modify/work.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array::edit {

using doc::Drawing;
using doc::Handle;
using geom::Vec2;

namespace regen_impl {
namespace {

// Block names match regardless of ASCII case, so this hash and FoldEq must fold alike: `*U7` and
// `*u7` have to meet in one bucket. The `is_transparent` tags let the set be searched by
// string_view without building a std::string.
struct FoldHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return ascii_ihash(s); }
};
struct FoldEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
};
using FoldSet = std::unordered_set<std::string, FoldHash, FoldEq>;

// Marks a name as used by erasing it from `unused`. Looks just at direct references from inserts
// and multileader blocks; references through nested blocks are found by the repeated walk in
// drop_unused.
void mark_used(const doc::EntityStore& store, FoldSet& unused) {
  for (const auto& e : store.iter()) {
    if (const auto* ins = e->kind.get_if<doc::Insert>()) {
      if (const auto it = unused.find(std::string_view(ins->block)); it != unused.end()) unused.erase(it);
    } else if (const auto* ml = e->kind.get_if<doc::MLeader>(); ml != nullptr && ml->block) {
      if (const auto it = unused.find(std::string_view(ml->block->block)); it != unused.end()) unused.erase(it);
    }
    if (unused.empty()) return;
  }
}

}  // namespace
}  // namespace regen_impl

// Takes coordinates of the array's block to the space that holds the insert. source.cpp combines
// it with an item's own place, and inverts the product to bring edited objects back into source
// coordinates.
geom::Mat3 ArrayOf::placement() const { return insert.transform(Vec2{block->base.x, block->base.y}); }

std::expected<void, EngineError> commit_copy(Session& s, Drawing&& w) { return modify::work::commit(s, std::move(w)); }

// Runs `change` on a working copy and commits it in one go. An error from `change` drops the copy,
// so the session's drawing stays as it was.
std::expected<void, EngineError> on_copy(Session& s,
                                         const std::function<std::expected<void, EngineError>(Drawing&)>& change) {
  const Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  Drawing w = *d;
  if (auto ok = change(w); !ok) return std::unexpected(ok.error());
  return commit_copy(s, std::move(w));
}

std::expected<ArrayOf, EngineError> array_of(const Drawing& d, Handle h) {
  const doc::EntityRef e = d.entity(h);
  if (!e) return std::unexpected(other("No such object."));
  const doc::Insert* ins = e->kind.get_if<doc::Insert>();
  auto record = d.array_params(*e);
  if (ins == nullptr || !record) return std::unexpected(other(kNotArray));
  const auto& block = d.block(ins->block);
  if (!block) return std::unexpected(other("The array's block is missing."));
  return ArrayOf{*e, *ins, block, std::move(*record)};
}

// Changes `w` step by step without rolling back: if repointing the insert fails, the new block is
// already in the table. Callers therefore pass a working copy they can throw away.
std::expected<void, EngineError> rebuild(Drawing& w, std::uint64_t maxarray, Handle h, doc::ArrayParams record,
                                         std::optional<Vec2> insert) {
  if (!record.is_valid()) return std::unexpected(other(kInvalidParams));
  auto old = array_of(w, h);
  if (!old) return std::unexpected(old.error());
  const auto& source = w.block(record.source);
  if (!source) return std::unexpected(other(kSourceMissing));
  // The limit counts objects, not items: 12 items of a 3-object source count as 36. An empty
  // source counts as one object per item, so the item count still meets the limit.
  const std::uint64_t total =
      mul_sat(record.item_count(), std::max<std::uint64_t>(static_cast<std::uint64_t>(source->entities.size()), 1));
  if (auto ok = check_array_size(total, maxarray); !ok) return std::unexpected(ok.error());
  // The size and handle checks come before item_entities, so a record that is too large is refused
  // before its items are built.
  if (!modify::work::handles_left(w, record.item_count())) return std::unexpected(other(modify::work::kNoHandleLeft));
  auto items = record.item_entities(w);
  if (!items) return std::unexpected(other(kInvalidParams));

  doc::Block holder = doc::Block::named(w.anonymous_block_name("*U"));
  for (doc::Entity& item : *items) holder.entities.push(std::move(item));
  // The record is moved here, after its last use by item_entities; from this point it is reached
  // through the block.
  holder.array = std::move(record);
  const std::string name = holder.name;
  w.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(holder)));
  // A new position replaces x and y; the insert keeps its z.
  auto moved = w.modify_entity(h, [&](doc::Entity& e) {
    auto* ins = e.kind.get_if<doc::Insert>();
    if (ins == nullptr) return;
    ins->block = name;
    if (insert) {
      ins->insert.x = insert->x;
      ins->insert.y = insert->y;
    }
  });
  if (!moved) return std::unexpected(EngineError::message(moved.error().display()));

  // Gathered after the insert points at the new block, or the old one would still count as used.
  // The source is often shared with the new record; drop_unused then keeps it.
  std::vector<std::string> candidates;
  candidates.push_back(old->insert.block);
  candidates.push_back(old->record.source);
  for (const doc::ReplacedItem& r : old->record.replaced) candidates.push_back(r.block);
  drop_unused(w, candidates);
  return {};
}

std::expected<void, EngineError> rebuild(Session& s, Handle h, doc::ArrayParams record, std::optional<Vec2> insert) {
  const std::uint64_t limit = s.settings.maxarray;
  return on_copy(s, [&](Drawing& w) { return rebuild(w, limit, h, std::move(record), insert); });
}

// Candidates are suggestions: a name goes when it starts with `*`, exists and has no live
// reference left. Named blocks stay even if unused.
void drop_unused(Drawing& d, std::span<const std::string> candidates) {
  using namespace regen_impl;
  FoldSet unused;
  for (const std::string& name : candidates) {
    if (!name.starts_with('*')) continue;
    if (const auto& b = d.block(name)) unused.insert(b->name);
  }
  if (unused.empty()) return;
  mark_used(*d.model, unused);
  for (const doc::Layout& l : *d.layouts) {
    if (!unused.empty()) mark_used(l.entities, unused);
  }
  // References from a block that is itself going away do not count (the old
  // array block refers to the old source); a candidate found in use counts
  // from then on, so the walk repeats until nothing changes.
  FoldSet scanned;
  bool changed = true;
  // With `*U1` inserting `*U2` and nothing else using either, `*U1` is skipped and both go. If
  // another block inserts `*U1`, the next round scans `*U1` and keeps `*U2` too.
  while (changed && !unused.empty()) {
    changed = false;
    for (const auto& [key, block] : d.blocks.get()) {
      if (unused.empty()) break;
      if (unused.contains(std::string_view(key)) || scanned.contains(std::string_view(key))) continue;
      scanned.insert(key);
      const std::size_t before = unused.size();
      // An array names its source in its record, and its items need not insert it, so the record
      // is checked besides the entities.
      if (block->array) {
        if (const auto it = unused.find(std::string_view(block->array->source)); it != unused.end()) unused.erase(it);
      }
      mark_used(block->entities, unused);
      if (unused.size() != before) changed = true;
    }
  }
  auto& map = d.blocks.mut();
  for (const std::string& name : unused) {
    // The set holds the block's own name, which may differ in case from the map key; the slower
    // scan covers that.
    if (const auto it = map.find(name); it != map.end()) {
      map.erase(it);
      continue;
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (ascii_iequals(it->first, name)) {
        map.erase(it);
        break;
      }
    }
  }
}

}  // namespace kavrel::commands::array::edit
