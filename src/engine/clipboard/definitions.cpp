// Gathering the definitions that copied objects need, merging them into a
// target drawing and adopting single objects into it.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "engine/clipboard/clipboard.hpp"

namespace kavrel::engine::clipboard {

namespace {

// Gathers the definitions a set of objects refers to, and brings such a set into another drawing
// under names and handles that do not clash. defs_for walks from the objects through nested
// blocks, using Used as both the record of names and the list of blocks already visited. On the
// way in, merge asks plan for the names and the handle count, checks the handle seed, and only
// then writes. The rename map it returns is what callers hand to adopt for the loose objects, so
// merge has to run before them. Names are compared in ASCII upper case throughout the gathering
// and planning.
void add(std::unordered_set<std::string>& set, std::string_view name) { set.insert(ascii_uppercase(name)); }

// Full copies of the entries whose upper-cased name is in the set, in the
// source's order.
template <class R>
std::vector<R> picked(const std::vector<R>& from, const std::unordered_set<std::string>& names) {
  std::vector<R> out;
  for (const R& r : from) {
    if (names.contains(ascii_uppercase(r.name))) out.push_back(r);
  }
  return out;
}

// Appends the entries the target has no entry of that name for (ignoring
// ASCII case, counting entries appended here).
template <class R>
void merge_named(doc::NamedTable<R>& target, const std::vector<R>& source) {
  for (const R& r : source) {
    if (target.find(r.name) == nullptr) target.push_back(r);
  }
}

// For tables kept as a plain vector. The insert into the set both tests and reserves the name, so
// duplicates within the source are dropped too: with "Standard" in the target, a source of
// "STANDARD", "Grid", "GRID" adds only "Grid". The list is opened for writing only when an entry
// is really missing.
template <class R>
void merge_list(doc::Shared<std::vector<R>>& target, const std::vector<R>& source) {
  std::unordered_set<std::string> have;
  for (const R& r : *target) have.insert(ascii_uppercase(r.name));
  for (const R& r : source) {
    if (have.insert(ascii_uppercase(r.name)).second) target.mut().push_back(r);
  }
}

// Expects an upper-cased name. The prefix test also covers numbered names such as "*PAPER_SPACE0".
bool is_space_block(std::string_view upper) {
  return upper.starts_with("*MODEL_SPACE") || upper.starts_with("*PAPER_SPACE");
}

}  // namespace

// Block names are returned rather than added to `blocks`: defs_for inserts them there when it
// visits the block, and a name already present would make it skip the contents.
std::vector<std::string> Used::note(const doc::Entity& e) {
  add(layers, e.common.layer);
  add(linetypes, e.common.linetype);
  std::vector<std::string> out;
  const doc::EntityKind& k = e.kind;
  if (const auto* t = k.get_if<doc::Text>()) {
    add(text_styles, t->style);
  } else if (const auto* m = k.get_if<doc::MText>()) {
    add(text_styles, m->style);
  } else if (const auto* a = k.get_if<doc::Attrib>()) {
    add(text_styles, a->text.style);
  } else if (const auto* i = k.get_if<doc::Insert>()) {
    for (const doc::Attrib& at : i->attribs) add(text_styles, at.text.style);
    out.push_back(i->block);
  } else if (const auto* d = k.get_if<doc::Dimension>()) {
    add(dim_styles, d->style);
    if (d->block) out.push_back(*d->block);
  } else if (const auto* l = k.get_if<doc::Leader>()) {
    add(dim_styles, l->style);
  } else if (const auto* ml = k.get_if<doc::MLeader>()) {
    add(mleader_styles, ml->style);
    if (ml->text) add(text_styles, ml->text->style);
    if (ml->block) out.push_back(ml->block->block);
  } else if (const auto* tb = k.get_if<doc::Table>()) {
    add(table_styles, tb->style);
  } else if (const auto* tol = k.get_if<doc::Tolerance>()) {
    add(dim_styles, tol->style);
  }
  return out;
}

doc::Drawing defs_for(const doc::Drawing& source, const std::vector<doc::Entity>& objects) {
  return defs_for(source, objects, kMaxNotedBlockEntities);
}

doc::Drawing defs_for(const doc::Drawing& source, const std::vector<doc::Entity>& objects,
                      std::uint64_t block_entity_budget) {
  Used used;
  std::vector<std::string> pending;
  for (const doc::Entity& e : objects) {
    for (std::string& name : used.note(e)) pending.push_back(std::move(name));
  }
  // Each block once (by upper-cased name), depth-first from the last name.
  std::uint64_t noted = 0;
  // Marking a block before reading it ends cycles: if A holds a reference to B and B one to A, the
  // second visit to A stops at the insert. The name is moved out first because the pushes below
  // may reallocate the vector.
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (!used.blocks.insert(ascii_uppercase(name)).second) continue;
    const auto& block = source.block(name);
    if (!block) continue;
    for (const auto& e : block->entities.iter()) {
      // The budget is shared by all blocks. Once it is spent, names still pending are recorded and
      // their blocks kept, but their contents are no longer noted.
      if (noted >= block_entity_budget) break;
      ++noted;
      for (std::string& inner : used.note(*e)) pending.push_back(std::move(inner));
    }
  }
  // Definitions refer to further definitions, so the order of these passes matters: layers add
  // linetypes before the linetypes are scanned, and linetypes, dimension styles and leader styles
  // add text styles before the tables are picked below.
  for (const doc::Layer& l : *source.layers) {
    if (used.layers.contains(ascii_uppercase(l.name))) add(used.linetypes, l.linetype);
  }
  for (const doc::Linetype& lt : *source.linetypes) {
    if (!used.linetypes.contains(ascii_uppercase(lt.name))) continue;
    for (const doc::DashElement& el : lt.elements) {
      if (el.text && el.style) add(used.text_styles, *el.style);
    }
  }
  for (const doc::DimStyle& ds : *source.dim_styles) {
    if (used.dim_styles.contains(ascii_uppercase(ds.name))) add(used.text_styles, ds.text_style);
  }
  for (const doc::MLeaderStyle& ms : *source.mleader_styles) {
    if (used.mleader_styles.contains(ascii_uppercase(ms.name))) add(used.text_styles, ms.text_style);
  }

  doc::Drawing d = doc::Drawing::new_imperial();
  d.header = source.header;
  // Each table is replaced outright, so whatever entries the new drawing started with do not reach
  // a later merge.
  d.layers = doc::NamedTable<doc::Layer>(picked(*source.layers, used.layers));
  d.linetypes = doc::NamedTable<doc::Linetype>(picked(*source.linetypes, used.linetypes));
  d.text_styles = doc::NamedTable<doc::TextStyle>(picked(*source.text_styles, used.text_styles));
  d.dim_styles = doc::NamedTable<doc::DimStyle>(picked(*source.dim_styles, used.dim_styles));
  d.mleader_styles = doc::NamedTable<doc::MLeaderStyle>(picked(*source.mleader_styles, used.mleader_styles));
  d.table_styles = doc::Shared<std::vector<doc::TableStyle>>(picked(*source.table_styles, used.table_styles));
  std::map<std::string, Cow<doc::Block>, std::less<>> blocks;
  for (const auto& [name, block] : *source.blocks) {
    if (used.blocks.contains(ascii_uppercase(name))) blocks.emplace(name, block);
  }
  d.blocks = doc::NamedMap<Cow<doc::Block>>(std::move(blocks));
  d.layouts = doc::Shared<doc::LayoutList>();
  return d;
}

std::set<std::string> block_names(const doc::Drawing& d) {
  std::set<std::string> out;
  for (const auto& entry : *d.blocks) out.insert(ascii_uppercase(entry.first));
  return out;
}

bool has_handles(const doc::Drawing& d, std::uint64_t count) noexcept {
  // The largest value is never handed out: it marks the seed as used up.
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // A seed of 0 or the top value can hand out nothing, so only a count of 0 passes. Otherwise the
  // room is found by subtraction, which cannot overflow: a seed of top - 2 covers 2 handles but
  // not 3.
  if (d.handseed == 0 || d.handseed >= top) return count == 0;
  return top - d.handseed >= count;
}

std::optional<doc::Entity> adopt(doc::Drawing& target, const doc::Entity& e, const RenameMap& names) {
  doc::Entity copy = e;
  if (!adopt_in_place(target, copy, names)) return std::nullopt;
  return copy;
}

bool adopt_in_place(doc::Drawing& target, doc::Entity& e, const RenameMap& names) {
  // Taken before any edit, so a failure leaves the entity as it was. Each entity uses exactly one
  // handle here, which is the rate plan counts by.
  const auto handle = target.take_handle();
  if (!handle) return false;
  e.handle = *handle;
  if (auto* insert = e.kind.get_if<doc::Insert>()) {
    // A name absent from the map is left alone, which is how references to a block the target
    // already had come to use the target's version.
    if (const auto it = names.find(insert->block); it != names.end()) insert->block = it->second;
  } else if (auto* dim = e.kind.get_if<doc::Dimension>()) {
    dim->assoc.clear();
    if (dim->block) {
      if (const auto it = names.find(*dim->block); it != names.end()) dim->block = it->second;
    }
  }
  return true;
}

// Must stay free of side effects, since callers use it to test for room before the drawing is
// opened for writing. A block that is not copied gets no entry in the map and adds no handles.
Plan plan(const doc::Drawing& target, const doc::Drawing& defs) {
  Plan out;
  std::set<std::string> taken = block_names(target);
  // The taken set only grows, so the first free number of a prefix never
  // goes down: each search goes on where the last one for it stopped.
  std::unordered_map<std::string, std::uint32_t> next_of;
  for (const auto& [name, block] : *defs.blocks) {
    const std::string upper = ascii_uppercase(name);
    if (is_space_block(upper)) continue;
    std::string chosen = name;
    if (taken.contains(upper)) {
      // An ordinary name that collides yields to the target's block. Only blocks flagged anonymous
      // or named with a leading '*' go on to be renumbered.
      if (!block->anonymous && !name.starts_with('*')) continue;
      const auto digit = std::ranges::find_if(name, [](char c) { return c >= '0' && c <= '9'; });
      const std::string prefix(name.begin(), digit);
      chosen.clear();
      // The counter is a reference into next_of, so its position survives to the next block with
      // this prefix. With *D1 in the target and *D1, *D2 in the definitions, visited in that
      // order, *D1 becomes *D2; the incoming *D2 now collides, finds 2 taken and becomes *D3.
      std::uint32_t& n = next_of.try_emplace(ascii_uppercase(prefix), 1).first->second;
      for (; n <= kMaxBlockNameTries; ++n) {
        std::string candidate = prefix + std::to_string(n);
        if (!taken.contains(ascii_uppercase(candidate))) {
          chosen = std::move(candidate);
          break;
        }
      }
      if (chosen.empty()) continue;
    }
    // Reserved before the string is moved into the map on the next line, and needed so that a
    // later block cannot choose the same name.
    taken.insert(ascii_uppercase(chosen));
    out.names.emplace(name, std::move(chosen));
    out.handles += block->entities.size();
  }
  return out;
}

std::expected<RenameMap, EngineError> merge(doc::Drawing& target, const doc::Drawing& defs,
                                            std::uint64_t extra_handles) {
  // First pass: the name each block gets, before anything changes.
  Plan p = plan(target, defs);
  RenameMap& names = p.names;
  // The sum is unsigned, so a huge extra_handles could wrap to a small number; a result below
  // p.handles reveals that. Returning here, ahead of the first table change, is what keeps a
  // refused merge from altering the target.
  const std::uint64_t needed = p.handles + extra_handles;
  if (needed < p.handles || !has_handles(target, needed)) {
    return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
  }

  merge_named(target.layers, *defs.layers);
  merge_named(target.linetypes, *defs.linetypes);
  merge_named(target.text_styles, *defs.text_styles);
  merge_named(target.dim_styles, *defs.dim_styles);
  merge_named(target.mleader_styles, *defs.mleader_styles);
  merge_list(target.table_styles, *defs.table_styles);

  // Second pass: copies with the complete map, so nested references follow
  // the new names.
  for (const auto& [from, to] : names) {
    const Cow<doc::Block>& source = defs.blocks->at(from);
    // Copying the whole block keeps its other properties; the entities are then emptied and
    // refilled one by one, because each needs a handle of the target and the source block must not
    // change.
    doc::Block copy = *source;
    copy.name = to;
    copy.entities = doc::EntityStore{};
    for (const auto& e : source->entities.iter()) {
      auto adopted = adopt(target, *e, names);
      if (!adopted) break;  // not reached: the handles were counted above
      (void)target.ensure_layer(adopted->common.layer);
      copy.entities.push(std::move(*adopted));
    }
    // The plan chose only names the target lacked, so this adds a block and does not overwrite one
    // the target already had.
    target.blocks.mut().insert_or_assign(to, make_cow<doc::Block>(std::move(copy)));
  }
  return names;
}

}  // namespace kavrel::engine::clipboard
