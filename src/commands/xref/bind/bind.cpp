// Binding: what a loaded reference brought in becomes a permanent part of
// the host. A whole reference (bind) renames its dependent symbols and
// blocks in place, "{ref}${n}${name}" or, with the Insert type, "{name}"
// merging with the host's symbol of that name; a single symbol (xbind_in)
// gets an ordinary copy "{ref}$0${name}", with the dependent symbols it
// needs bound first. Anonymous blocks take a free anonymous name of their
// prefix instead, so a bound "*U3" never lands on the host's "*U3"; a bind
// that would make a block contain itself is refused.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/xref/xref.hpp"

namespace kavrel::commands::xref::bind {

namespace {

// Two ways of making dependent symbols permanent share the helpers here. bind works on a copy of
// the drawing: for one kind after another it picks new names, records old to new in a RenameMap
// and rewrites that table; then it re-points what still uses the old names, looks for block cycles
// and replaces the target last, so a refusal leaves the target as it was. xbind_in writes straight
// into the drawing it is given and calls itself for dependent symbols, so what a symbol needs is
// in place before the symbol. In both, rename maps are keyed by ASCII upper-case names.
constexpr std::size_t kMaxBindDepth = 16;
// Highest number tried in "{ref}${n}${name}"; counting from 0 that is 10000 candidates before bind
// settles for "{ref}$${name}".
constexpr std::uint32_t kMaxNumbered = 9999;
// Names are chosen for one table at a time, and links between tables (a layer's linetype, a
// style's text style) are re-pointed only after the whole loop, so no kind depends on another
// having gone first.
constexpr std::array kOrder = {Sym::Linetype,     Sym::TextStyle,  Sym::Layer, Sym::DimStyle,
                               Sym::MLeaderStyle, Sym::TableStyle, Sym::Block};

// Old upper-cased name -> new name, one map per kind.
using KindMap = std::unordered_map<std::string, std::string>;
using RenameMap = std::array<KindMap, 7>;

// Index into a RenameMap. It holds only while the enumerators of Sym run from 0 to 6; a further
// kind needs a longer array.
std::size_t slot(Sym kind) { return static_cast<std::size_t>(kind); }

// The part after the reference's "|", further bars made "$0$".
std::string rest_of(std::string_view name, std::size_t prefix_size) {
  std::string out;
  for (const char c : name.substr(prefix_size)) {
    // With prefix_size 2, "A|B|WALL" becomes "B$0$WALL". The bars have to go because a bar is what
    // marks a name as dependent throughout this code.
    if (c == '|') out += "$0$";
    else out += c;
  }
  return out;
}

// An anonymous block's own name: the last component of its dependent name
// begins with "*". Its prefix runs to the first digit ("*U3" → "*U").
std::optional<std::string> anonymous_prefix(std::string_view dependent) {
  // The last bar counts, since references nest: "A|B|*U3" has the own name "*U3", while "A|DOOR"
  // has "DOOR" and is not anonymous.
  const auto bar = dependent.rfind('|');
  const std::string_view own = bar == std::string_view::npos ? dependent : dependent.substr(bar + 1);
  if (!own.starts_with('*')) return std::nullopt;
  // Without a digit the search ends at own.end(), and the whole own name is the prefix.
  const auto digit = std::find_if(own.begin(), own.end(), [](char c) { return c >= '0' && c <= '9'; });
  return std::string(own.begin(), digit);
}

// Upper-cased so that a hash look-up ignores ASCII case, which spares a scan of the table for
// every candidate name.
template <class Table>
std::unordered_set<std::string> upper_names(const Table& rows) {
  std::unordered_set<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.insert(ascii_uppercase(r.name));
  return out;
}

// A snapshot, not a live view: a caller handing out names must add them to the set itself, as bind
// does. A kind without a case here would run into std::unreachable, which is undefined behaviour.
std::unordered_set<std::string> taken_names(const doc::Drawing& d, Sym kind) {
  switch (kind) {
    case Sym::Layer: return upper_names(*d.layers);
    case Sym::Linetype: return upper_names(*d.linetypes);
    case Sym::TextStyle: return upper_names(*d.text_styles);
    case Sym::DimStyle: return upper_names(*d.dim_styles);
    case Sym::MLeaderStyle: return upper_names(*d.mleader_styles);
    case Sym::TableStyle: return upper_names(*d.table_styles);
    case Sym::Block: {
      std::unordered_set<std::string> out;
      for (const auto& [key, b] : *d.blocks) out.insert(ascii_uppercase(key));
      return out;
    }
  }
  std::unreachable();
}

// Applies the renames of one table in one pass: a renamed record takes its
// new name, a merged one (its new name held by another record) goes.
template <class Table>
void apply_table(Table& table, const KindMap& renames, const std::unordered_set<std::string>& merged) {
  // Leaves before mut(), so a table without renames stays shared with the drawing it was copied
  // from.
  if (renames.empty()) return;
  auto& rows = table.mut();
  std::unordered_set<std::string> done;
  // Rows are only flagged in the first pass, which keeps the indices steady; they are removed
  // together afterwards.
  std::vector<bool> drop(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Keys of the map contain a bar, so this skips the host's own rows without upper-casing them.
    if (rows[i].name.find('|') == std::string::npos) continue;
    const std::string upper = ascii_uppercase(rows[i].name);
    const auto it = renames.find(upper);
    if (it == renames.end()) continue;
    // A merged record goes; so does a later record of a renamed name, which
    // no look-up by name could ever reach.
    if (merged.contains(upper) || !done.insert(upper).second) {
      drop[i] = true;
      continue;
    }
    rows[i].name = it->second;
  }
  // Matches flags to rows by counting predicate calls, which relies on one call per row from front
  // to back. The counter is captured by reference because the algorithm may copy its predicate.
  std::size_t i = 0;
  std::erase_if(rows, [&drop, &i](const auto&) { return drop[i++]; });
}

// Whether a block reachable from `starts` leads back to itself.
bool has_cycle(const doc::Drawing& d, const std::vector<std::string>& starts) {
  // Open means the block is on the path being walked now; Closed means everything below it was
  // walked without meeting a loop. Meeting an Open block is therefore a cycle, while meeting a
  // Closed one is just a block used twice.
  enum class Mark : std::uint8_t { Open, Closed };
  std::unordered_map<std::string, Mark> marks;
  // Gives the children by the name in their own record, not as the Insert spells it, so one block
  // has one key in marks. An Insert of a missing block adds nothing.
  const auto children = [&d](const std::string& key) {
    std::vector<std::string> out;
    if (const auto& b = d.block(key)) {
      for (const auto& e : b->entities.iter()) {
        if (const auto* ins = e->kind.get_if<doc::Insert>()) {
          if (const auto& c = d.block(ins->block)) out.push_back(c->name);
        }
      }
    }
    return out;
  };
  for (const std::string& start : starts) {
    // A start reached from an earlier start is already marked and needs no second walk.
    if (!d.block(start) || marks.contains(start)) continue;
    // Iterative depth-first walk: (block, its children, next child).
    struct Frame {
      std::string key;
      std::vector<std::string> next;
      std::size_t at = 0;
    };
    std::vector<Frame> stack;
    marks[start] = Mark::Open;
    stack.push_back({start, children(start), 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      // All children are done, so the block leaves the path. Without this Closed mark a block
      // inserted from two places would look like a cycle.
      if (top.at == top.next.size()) {
        marks[top.key] = Mark::Closed;
        stack.pop_back();
        continue;
      }
      // The index moves on and the child is copied out before anything is pushed, as push_back may
      // move the frames and leave `top` dangling.
      std::string child = top.next[top.at++];
      const auto m = marks.find(child);
      if (m != marks.end()) {
        // For A inserting B and B inserting A: A is Open, B becomes Open, then B's child A is
        // found Open.
        if (m->second == Mark::Open) return true;
        continue;
      }
      marks[child] = Mark::Open;
      // Must come before the push, where child is moved from.
      auto grand = children(child);
      stack.push_back({std::move(child), std::move(grand), 0});
    }
  }
  return false;
}

// The returned function keeps a reference to the map, not a copy, so the map must outlive it. An
// empty result means that the name stays as it is.
load::Renaming through(const RenameMap& map) {
  return [&map](Sym kind, const std::string& name) -> std::optional<doc::SharedName> {
    if (name.find('|') == std::string::npos) return std::nullopt;
    const KindMap& m = map[slot(kind)];
    const auto it = m.find(ascii_uppercase(name));
    if (it == m.end()) return std::nullopt;
    return doc::SharedName(it->second);
  };
}

// Re-points every entity of the drawing that names a renamed symbol; only
// the stores holding one are copied.
void repoint_all(doc::Drawing& d, const load::Renaming& rename) {
  const auto fix = [&rename](doc::EntityStore& store) {
    // Handles are gathered first and the entities changed afterwards, so the store is not modified
    // while it is being iterated.
    std::vector<doc::Handle> change;
    for (const auto& e : store.iter()) {
      if (load::renames_any(*e, rename)) change.push_back(e->handle);
    }
    for (const doc::Handle h : change) (void)store.modify(h, [&rename](doc::Entity& e) { load::rename_refs(e, rename); });
  };
  // Asked through const access before mut() or block_mut(), since taking write access is what
  // copies a shared store.
  const auto needs = [&rename](const doc::EntityStore& store) {
    for (const auto& e : store.iter()) {
      if (load::renames_any(*e, rename)) return true;
    }
    return false;
  };
  if (needs(*d.model)) fix(d.model.mut());
  for (std::size_t i = 0; i < d.layouts->size(); ++i) {
    if (needs((*d.layouts)[i].entities)) fix(d.layouts.mut()[i].entities);
  }
  // Keys are collected first because block_mut writes to the map this loop walks.
  std::vector<std::string> keys;
  for (const auto& [key, block] : *d.blocks) {
    if (needs(block->entities)) keys.push_back(key);
  }
  for (const std::string& key : keys) fix(d.block_mut(key)->entities);
}

template <class Table>
std::vector<std::string> table_names(const Table& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

}  // namespace

// Answers for a single name, where taken_names would build a whole set. xbind_in uses it both to
// check that the source exists and to find an earlier copy.
bool taken(const doc::Drawing& d, Sym kind, std::string_view name) {
  const auto in = [name](const auto& rows) {
    return std::any_of(rows.begin(), rows.end(), [name](const auto& r) { return ascii_iequals(r.name, name); });
  };
  switch (kind) {
    case Sym::Layer: return d.layer(name) != nullptr;
    case Sym::Linetype: return d.linetype(name) != nullptr;
    case Sym::TextStyle: return d.text_style(name) != nullptr;
    case Sym::DimStyle: return d.dim_style(name) != nullptr;
    case Sym::MLeaderStyle: return d.mleader_style(name) != nullptr;
    case Sym::TableStyle: return in(*d.table_styles);
    case Sym::Block: return static_cast<bool>(d.block(name));
  }
  std::unreachable();
}

// Returns copies spelled as stored, so the caller can rewrite the table while going through them.
// Block names are taken from the map's keys.
std::vector<std::string> names(const doc::Drawing& d, Sym kind) {
  switch (kind) {
    case Sym::Layer: return table_names(*d.layers);
    case Sym::Linetype: return table_names(*d.linetypes);
    case Sym::TextStyle: return table_names(*d.text_styles);
    case Sym::DimStyle: return table_names(*d.dim_styles);
    case Sym::MLeaderStyle: return table_names(*d.mleader_styles);
    case Sym::TableStyle: return table_names(*d.table_styles);
    case Sym::Block: {
      std::vector<std::string> out;
      for (const auto& [key, b] : *d.blocks) out.push_back(key);
      return out;
    }
  }
  std::unreachable();
}

std::expected<void, std::string> bind(doc::Drawing& target, std::string_view name, bool insert) {
  const auto& found = target.block(name);
  if (!found) return std::unexpected("no xref \"" + std::string(name) + "\"");
  if (!found->xref_path) return std::unexpected("\"" + std::string(name) + "\" is not an xref");
  if (found->xref_status != doc::XrefStatus::Loaded) {
    return std::unexpected("xref \"" + std::string(name) + "\" is not loaded");
  }
  doc::Drawing d = target;  // shares every part until written
  // Taken from the record, so new names carry the reference's stored spelling whatever case the
  // caller typed.
  const std::string ref = found->name;
  const std::string prefix = ref + "|";
  RenameMap map;
  // The blocks whose contents or names change, from which the cycle check starts. With Insert,
  // suppose "R|DOOR" merges with a host DOOR that itself inserts R: R then leads to DOOR and back
  // to R, which the walk from R finds.
  std::vector<std::string> rebuild{ref};

  for (const Sym kind : kOrder) {
    // Grows with each name given out below, so two symbols of this kind cannot be given the same
    // free name.
    std::unordered_set<std::string> taken_now = taken_names(d, kind);
    // One counter per upper-cased prefix, kept for the whole table so that numbering does not
    // start again at 1 for each block.
    std::unordered_map<std::string, std::uint32_t> next_anonymous;
    std::unordered_set<std::string> merged;
    KindMap& renames = map[slot(kind)];
    for (const std::string& old : names(d, kind)) {
      if (old.size() < prefix.size() || !ascii_iequals(std::string_view(old).substr(0, prefix.size()), prefix)) {
        continue;
      }
      const std::string rest = rest_of(old, prefix.size());
      std::string chosen;
      const auto anon = kind == Sym::Block ? anonymous_prefix(old) : std::nullopt;
      if (anon) {
        // The clipboard's renumbering: the next free number of the prefix.
        std::uint32_t& n = next_anonymous.try_emplace(ascii_uppercase(*anon), 1).first->second;
        // If the host holds *U1 and *U3, the first "*U" block stops at 2. The counter stays there,
        // and the next block finds 2 taken by then, 3 taken, and gets *U4.
        for (;; ++n) {
          std::string candidate = *anon + std::to_string(n);
          if (!taken_now.contains(ascii_uppercase(candidate))) {
            chosen = std::move(candidate);
            break;
          }
        }
      } else if (insert) {
        // May well be a name the host already uses; the test below then turns the rename into a
        // merge.
        chosen = rest;
      } else {
        // "R|WALL" becomes "R$0$WALL", or "R$1$WALL" if the first is taken. A non-empty `chosen`
        // ends the loop.
        for (std::uint32_t n = 0; n <= kMaxNumbered && chosen.empty(); ++n) {
          std::string candidate = ref + "$" + std::to_string(n) + "$" + rest;
          if (!taken_now.contains(ascii_uppercase(candidate))) chosen = std::move(candidate);
        }
        if (chosen.empty()) chosen = ref + "$$" + rest;
      }
      const std::string old_upper = ascii_uppercase(old);
      const std::string new_upper = ascii_uppercase(chosen);
      // A taken name means merging: with Insert and a host layer WALL, the record "R|WALL" is
      // dropped, yet its rename to WALL is still recorded below so that its users move to the
      // host's layer.
      if (new_upper != old_upper && taken_now.contains(new_upper)) {
        merged.insert(old_upper);
      } else {
        // Claims the name at once. "R|A|B" and "R|A$0$B" both have the rest "A$0$B"; the first
        // gets "R$0$A$0$B" and the second, finding that taken, "R$1$A$0$B".
        taken_now.insert(new_upper);
        if (kind == Sym::Block) rebuild.push_back(chosen);
      }
      renames.emplace(old_upper, chosen);
    }
    // Runs once all new names of this kind are known, because the table is rewritten in a single
    // pass.
    switch (kind) {
      case Sym::Layer: apply_table(d.layers, renames, merged); break;
      case Sym::Linetype: apply_table(d.linetypes, renames, merged); break;
      case Sym::TextStyle: apply_table(d.text_styles, renames, merged); break;
      case Sym::DimStyle: apply_table(d.dim_styles, renames, merged); break;
      case Sym::MLeaderStyle: apply_table(d.mleader_styles, renames, merged); break;
      case Sym::TableStyle: apply_table(d.table_styles, renames, merged); break;
      case Sym::Block: {
        if (renames.empty()) break;
        // Taken out first, then put back: a new name may be an old one
        // another block is giving up.
        std::vector<Cow<doc::Block>> moved;
        auto& blocks = d.blocks.mut();
        for (auto it = blocks.begin(); it != blocks.end();) {
          const std::string upper = ascii_uppercase(it->first);
          const auto r = it->first.find('|') == std::string::npos ? renames.end() : renames.find(upper);
          if (r == renames.end()) {
            ++it;
            continue;
          }
          // A merged block is erased without being kept, which leaves the host's block of that
          // name as the one in use.
          if (!merged.contains(upper)) {
            Cow<doc::Block> b = std::move(it->second);
            // make_mut gives this drawing its own record where the block is still shared, so the
            // target's block keeps its old name. Record name and map key must agree, hence the key
            // is taken from it below.
            make_mut(b).name = r->second;
            moved.push_back(std::move(b));
          }
          it = blocks.erase(it);
        }
        for (Cow<doc::Block>& b : moved) {
          // Copied before the move, which takes the block's name along with it.
          std::string key = b->name;
          blocks.insert_or_assign(std::move(key), std::move(b));
        }
        break;
      }
    }
  }

  const load::Renaming rename = through(map);
  // These three loops read through const access and call mut() only for a row that changes, so
  // tables without dependent links stay shared. Here a layer on "R|DASHED" moves to "R$0$DASHED".
  for (std::size_t i = 0; i < d.layers->size(); ++i) {
    if (auto n = rename(Sym::Linetype, (*d.layers)[i].linetype)) d.layers.mut()[i].linetype = *n;
  }
  for (std::size_t i = 0; i < d.dim_styles->size(); ++i) {
    if (auto n = rename(Sym::TextStyle, (*d.dim_styles)[i].text_style)) d.dim_styles.mut()[i].text_style = *n;
  }
  for (std::size_t i = 0; i < d.mleader_styles->size(); ++i) {
    if (auto n = rename(Sym::TextStyle, (*d.mleader_styles)[i].text_style)) {
      d.mleader_styles.mut()[i].text_style = *n;
    }
  }
  // Everything that named a dependent symbol follows it to its bound name,
  // inside the reference or not, so no name is left without its record.
  repoint_all(d, rename);

  // The block keeps its name and entities, so Inserts of it need no change. Losing the path is
  // what ends its life as a reference: bind, xbind_in and the loader all test for it.
  if (doc::Block* b = d.block_mut(ref); b != nullptr) {
    b->xref_path.reset();
    b->overlay = false;
    b->xref_status = doc::XrefStatus::NotLoaded;
  }
  // The Insert type merges with host blocks, which may hold the reference
  // itself: a block that would contain itself is refused.
  if (has_cycle(d, rebuild)) {
    // Only the working copy is lost here; the target has not been written to.
    return std::unexpected("binding \"" + ref + "\" would make a block reference itself");
  }
  target = std::move(d);
  return {};
}

// Returns the name the symbol now has in the host, which a nested call's caller writes in place of
// the dependent one. A named symbol that was bound before is found under its "$0$" name and
// returned without a second copy. The dependent original stays where it is.
std::expected<std::string, std::string> xbind_in(doc::Drawing& d, Sym kind, std::string_view name, std::size_t depth) {
  // Also what ends the recursion for blocks that contain each other: a block is stored only after
  // those it needs, so the inner call could not find it as already bound.
  if (depth > kMaxBindDepth) return std::unexpected(std::string("blocks are nested too deeply"));
  // The first bar separates the outermost reference, the one that is a block of this drawing.
  // "A|B|DOOR" has the owner A and is bound as "A$0$B$0$DOOR".
  const auto bar = name.find('|');
  // Turns away "DOOR", "|DOOR" and "A|": both the reference and the symbol need a name.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) {
    return std::unexpected("\"" + std::string(name) + "\" is not an xref-dependent name");
  }
  const std::string ref(name.substr(0, bar));
  const auto& owner = d.block(ref);
  if (!owner || !owner->xref_path || owner->xref_status != doc::XrefStatus::Loaded) {
    return std::unexpected("xref \"" + ref + "\" is not loaded");
  }
  if (!taken(d, kind, name)) return std::unexpected("no symbol \"" + std::string(name) + "\"");
  const std::string rest = rest_of(name, bar + 1);
  const auto anon = kind == Sym::Block ? anonymous_prefix(name) : std::nullopt;
  const std::string bound = ref + "$0$" + rest;
  // An anonymous block has no stable bound name: every bind is a new copy.
  if (!anon && taken(d, kind, bound)) return bound;
  const std::string n(name);

  switch (kind) {
    case Sym::Layer: {
      const doc::Layer* layer = d.layer(n);
      if (layer == nullptr) return std::unexpected("no layer \"" + n + "\"");
      // A copy by value, since push_back below may move the rows that `layer` points into.
      doc::Layer copy = *layer;
      // Names such as ByLayer or a host linetype have no bar and are kept.
      if (copy.linetype.find('|') != std::string::npos) {
        auto lt = xbind_in(d, Sym::Linetype, copy.linetype, depth + 1);
        if (!lt) return lt;
        copy.linetype = *lt;
      }
      copy.name = bound;
      d.layers.mut().push_back(std::move(copy));
      return bound;
    }
    // Needs no other symbol, so the recursion ends here, as it does for text styles.
    case Sym::Linetype: {
      const doc::Linetype* lt = d.linetype(n);
      if (lt == nullptr) return std::unexpected("no linetype \"" + n + "\"");
      doc::Linetype copy = *lt;
      copy.name = bound;
      d.linetypes.mut().push_back(std::move(copy));
      return bound;
    }
    case Sym::TextStyle: {
      const doc::TextStyle* st = d.text_style(n);
      if (st == nullptr) return std::unexpected("no text style \"" + n + "\"");
      doc::TextStyle copy = *st;
      copy.name = bound;
      d.text_styles.mut().push_back(std::move(copy));
      return bound;
    }
    case Sym::DimStyle: {
      const doc::DimStyle* st = d.dim_style(n);
      if (st == nullptr) return std::unexpected("no dimension style \"" + n + "\"");
      doc::DimStyle copy = *st;
      // The text style is bound first, so the copy never names a style that is missing from the
      // host.
      if (copy.text_style.find('|') != std::string::npos) {
        auto ts = xbind_in(d, Sym::TextStyle, copy.text_style, depth + 1);
        if (!ts) return ts;
        copy.text_style = *ts;
      }
      copy.name = bound;
      d.dim_styles.mut().push_back(std::move(copy));
      return bound;
    }
    // A block whose entities use a dependent style of these kinds also gets here through the
    // recursion, and its bind stops with this message unless the style's bound name already
    // exists.
    case Sym::MLeaderStyle:
    case Sym::TableStyle:
      return std::unexpected(std::string("only blocks, dimension styles, layers, linetypes and text styles can be bound"));
    case Sym::Block: {
      // Held by value: the nested binds below write to d.blocks, and this keeps the source's
      // contents alive and unchanged meanwhile.
      const Cow<doc::Block> source = d.block(n);
      if (!source) return std::unexpected("no block \"" + n + "\"");
      // A set, so a symbol used by many entities is bound once. For anonymous blocks this matters,
      // as each call would make another copy.
      std::set<std::pair<Sym, std::string>> needed;
      // Uses the renaming interface just to listen. Because it never offers a new name,
      // renames_any does not stop at a first hit and asks about every name of the entity.
      const load::Renaming collect = [&needed](Sym k, const std::string& s) -> std::optional<doc::SharedName> {
        if (s.find('|') != std::string::npos) needed.emplace(k, s);
        return std::nullopt;
      };
      for (const auto& e : source->entities.iter()) (void)load::renames_any(*e, collect);
      RenameMap map;
      for (const auto& [k, s] : needed) {
        auto b = xbind_in(d, k, s, depth + 1);
        if (!b) return b;
        map[slot(k)].emplace(ascii_uppercase(s), *b);
      }
      // Asked for after the nested binds, which may have added anonymous blocks of the same prefix
      // themselves.
      const std::string key = anon ? d.anonymous_block_name(*anon) : bound;
      // Filled field by field from a fresh record. The path, overlay flag and status are not
      // carried over, so binding a nested reference gives an ordinary block.
      doc::Block copy = doc::Block::named(key);
      copy.base = source->base;
      copy.description = source->description;
      copy.explodable = source->explodable;
      copy.units = source->units;
      const load::Renaming rename = through(map);
      for (const auto& e : source->entities.iter()) {
        // The source keeps its entities, so the copies need handles of their own.
        const auto handle = d.take_handle();
        if (!handle) return std::unexpected(std::string(blocks::kNoHandleLeft));
        doc::Entity c = *e;
        c.handle = *handle;
        load::rename_refs(c, rename);
        copy.entities.push(std::move(c));
      }
      d.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(std::move(copy)));
      return key;
    }
  }
  std::unreachable();
}

}  // namespace kavrel::commands::xref::bind
