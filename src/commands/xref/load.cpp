// The reference loader: finds the file a reference block names, reads it
// (bounded, regular files only) through the read hook, loads that drawing's
// own references first, to a bounded depth and file count, refusing a file
// already being loaded further up, and imports it into the block. Unloading
// and detaching take a reference's contents away again. Nothing here echoes
// or fails: every problem becomes a status and a text for the caller.
//
// load ─► load_in ─► clear ─► (depth, find, cycle, file count) ─► read
//      ─► load_in of each followed reference of the read drawing ─► import
#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/xref/xref.hpp"
#include "engine/file_hooks.hpp"

namespace kavrel::commands::xref::load {

namespace {

namespace fs = std::filesystem;

// Loading is a recursion of two functions: load_in empties a reference block and records the
// outcome on it, while try_load finds and reads the file, runs load_in on the references inside
// and imports the result. One LoadWalk accompanies the whole recursion with the files open above,
// the running counts and the messages of nested failures. A LoadStep carries each result back, its
// text being the path on success and the reason otherwise. Removal is staged as well: clear takes
// the contents, detach also the block and its symbols, and settle afterwards repairs entities and
// styles that still name something gone.
struct LoadStep {
  doc::XrefStatus status = doc::XrefStatus::Unresolved;
  std::string text;
};

// The error_code overload does not throw; a path that is missing or cannot be examined simply
// counts as no file.
bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Rejects last components that cannot name a file, such as the empty one of "plans/".
bool file_leaf(const fs::path& leaf) { return !leaf.empty() && leaf != "." && leaf != ".." && leaf != "/"; }

// Case is ignored, so the prefix need not be upper-cased; callers pass it as the reference is
// spelled.
bool starts_with_prefix(std::string_view name, std::string_view upper_prefix) {
  return name.size() >= upper_prefix.size() && ascii_iequals(name.substr(0, upper_prefix.size()), upper_prefix);
}

// The references of a read drawing that are followed: not overlays, not
// dependent names.
std::vector<std::string> fetch(const doc::Drawing& read) {
  // Names are copied out because loading a nested reference adds and removes blocks in the map
  // walked here.
  std::vector<std::string> out;
  for (const auto& [name, block] : *read.blocks) {
    if (block->xref_path && !block->overlay && name.find('|') == std::string::npos) out.push_back(name);
  }
  return out;
}

// Declared ahead because try_load calls it for nested references and it calls try_load.
LoadStep load_in(doc::Drawing& d, const std::string& asked, const std::optional<fs::path>& folder, LoadWalk& walk,
                 std::size_t depth);

// Expects the block to have been cleared. It does not touch the block's status, and a failed
// import may leave part of the contents behind; load_in deals with both.
LoadStep try_load(doc::Drawing& d, const std::string& name, const std::string& saved,
                  const std::optional<fs::path>& folder, LoadWalk& walk, std::size_t depth) {
  using S = doc::XrefStatus;
  // The reference asked for has depth 0, so kMaxDepth levels are read at most.
  if (depth >= kMaxDepth) return {S::Unresolved, "xrefs are nested too deeply"};
  const auto found = find(saved, folder);
  if (!found) return {S::NotFound, saved + ": file not found"};
  // Compared in canonical form, so a link or a path with ".." to an open file is still recognised.
  const fs::path key = load::canonical(*found);
  // The chain holds only the files between the host and this one. A to B to A is refused, but two
  // references side by side may use the same file.
  if (std::find(walk.chain.begin(), walk.chain.end(), key) != walk.chain.end()) {
    return {S::Unresolved, "circular reference"};
  }
  if (walk.files >= kMaxFiles) return {S::Unresolved, "too many referenced files"};
  // Counted per attempt and never lowered, so files that fail to read use up the limit too.
  ++walk.files;
  const std::string shown = utf8_lossy(found->string());
  if (!io_hooks_installed()) return {S::Unresolved, shown + ": " + std::string(kNoFileFormats)};
  // Paths come from drawing files: a FIFO or /proc file must neither block
  // nor be read past the limit.
  auto bytes = read_file_bytes(*found, kMaxFileBytes);
  if (!bytes) {
    // Shifting by 20 turns the limit from bytes into units of 1048576 bytes for the message.
    const std::string why = bytes.error().fault == FileReadFault::TooLarge
                                ? "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB"
                                : bytes.error().message(kMaxFileBytes);
    return {S::Unresolved, shown + ": " + why};
  }
  // The raw bytes are released right after this, before nested files are read, so a deep chain
  // does not hold them all at once.
  auto read = read_drawing(bytes->bytes(), shown);
  *bytes = FileBytes();
  if (!read) return {S::Unresolved, shown + ": " + insert_file::without_quoted(read.error())};
  // Set only around the nested loads. There is no return before the matching pop_back, which keeps
  // the chain balanced for files read later.
  walk.chain.push_back(key);
  for (const std::string& nested : fetch(*read)) {
    // Nested paths are resolved against the folder of the file that names them, not that of the
    // host.
    const LoadStep step = load_in(*read, nested, found->parent_path(), walk, depth + 1);
    // A nested failure becomes a message and does not stop the outer reference, which is imported
    // without those contents.
    if (step.status != S::Loaded) {
      walk.messages.push_back("nested xref \"" + nested + "\" not loaded: " + step.text);
    }
  }
  walk.chain.pop_back();
  // Comes after the nested loads, so their names gain a second prefix: block X of B, already "B|X"
  // in this drawing, arrives in the host as "A|B|X".
  if (auto ok = import(d, name, *read, walk); !ok) return {S::Unresolved, ok.error()};
  return {S::Loaded, shown};
}

LoadStep load_in(doc::Drawing& d, const std::string& asked, const std::optional<fs::path>& folder, LoadWalk& walk,
                 std::size_t depth) {
  const auto& block = d.block(asked);
  if (!block) return {doc::XrefStatus::NotFound, "no such xref"};
  if (!block->xref_path) return {doc::XrefStatus::Unresolved, "not an xref"};
  // Name and path are copied because clear() writes to the block map, after which `block` may no
  // longer be valid.
  const std::string name = block->name;
  const std::string saved = *block->xref_path;
  // Blocks of an earlier load go first; otherwise those the file no longer has would stay beside
  // the new ones.
  clear(d, name);
  // A failed import may have added part of the reference: it is taken away
  // again, and the reference keeps no contents.
  LoadStep step = try_load(d, name, saved, folder, walk, depth);
  if (step.status != doc::XrefStatus::Loaded) clear(d, name);
  // Looked up afresh, as loading has changed the map, and set on failure as well as on success.
  if (doc::Block* b = d.block_mut(name); b != nullptr) b->xref_status = step.status;
  return step;
}

}  // namespace

fs::path canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  // If the path cannot be resolved, it is used as given, which still allows an exact comparison.
  return ec ? p : c;
}

std::optional<fs::path> find(std::string_view saved, const std::optional<fs::path>& folder) {
  std::string text(saved);
  // Backslashes become slashes so that a Windows path also splits into components on POSIX
  // systems.
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  const fs::path p{std::string(trimmed)};
  // On POSIX, "C:\plans\site.dxf" has no leading slash, so it is first sought as
  // "C:/plans/site.dxf" under the folder and, failing that, as "site.dxf" directly in it.
  const fs::path first = folder && !trimmed.starts_with('/') ? *folder / p : p;
  if (regular_file(first)) return first;
  // A path saved on another computer: the bare file name beside the host.
  const fs::path leaf = p.filename();
  // Without a host folder there is no second place to look.
  if (folder && file_leaf(leaf)) {
    if (const fs::path second = *folder / leaf; regular_file(second)) return second;
  }
  return std::nullopt;
}

std::optional<fs::path> host_folder(const std::optional<std::string>& host_path) {
  if (!host_path) return std::nullopt;
  // A bare file name gives an empty folder, and joining that with a relative path leaves the path
  // relative to the current directory.
  return fs::path(*host_path).parent_path();
}

// The first Outcome is for the reference itself; problems of nested ones follow with an empty
// name.
std::vector<Outcome> load(doc::Drawing& d, std::string_view name, const std::optional<std::string>& host_path) {
  LoadWalk walk;
  std::optional<fs::path> folder;
  if (host_path) {
    const fs::path host(*host_path);
    // The host's own file starts the chain, so a reference leading back to it is reported as
    // circular.
    if (file_leaf(host.filename())) walk.chain.push_back(load::canonical(host));
    if (host.has_parent_path()) {
      folder = host.parent_path();
    } else if (!host.filename().empty()) {
      // A host path without a directory part means the current directory.
      folder = fs::path(".");
    }
  }
  const std::string asked(name);
  const LoadStep step = load_in(d, asked, folder, walk, 0);
  // Fetched after the load, to report the stored spelling of the name; if there is no such block,
  // the asked name is returned.
  const auto& block = d.block(asked);
  std::vector<Outcome> out;
  out.push_back(Outcome{block ? block->name : asked, step.text, step.status});
  for (std::string& m : walk.messages) out.push_back(Outcome{"", std::move(m), doc::XrefStatus::Unresolved});
  return out;
}

// References marked Unloaded are passed over, and names with a bar are left to the reference that
// brings them in. Each load starts a new LoadWalk, so the file and object limits apply per
// reference.
std::vector<Outcome> load_all(doc::Drawing& d, const std::optional<std::string>& host_path) {
  std::vector<std::string> names;
  for (const auto& [name, block] : *d.blocks) {
    if (block->xref_path && block->xref_status != doc::XrefStatus::Unloaded && name.find('|') == std::string::npos) {
      names.push_back(name);
    }
  }
  std::vector<Outcome> out;
  for (const std::string& name : names) {
    auto part = load(d, name, host_path);
    std::move(part.begin(), part.end(), std::back_inserter(out));
  }
  return out;
}

// Keeps the block, its path and the dependent table records. Since import adds only records the
// host lacks, changes made to a layer such as "R|WALL" survive a reload.
void clear(doc::Drawing& d, std::string_view name) {
  const std::string prefix = std::string(name) + "|";
  std::vector<std::string> nested;
  for (const auto& [key, block] : *d.blocks) {
    if (starts_with_prefix(key, prefix)) nested.push_back(key);
  }
  if (!nested.empty()) {
    auto& blocks = d.blocks.mut();
    for (const auto& key : nested) blocks.erase(key);
  }
  // Checked through const access first, so a block that is already empty is not copied for
  // writing.
  if (const auto it = d.blocks->find(name); it != d.blocks->end() && !it->second->entities.empty()) {
    d.block_mut(name)->entities = doc::EntityStore{};
  }
}

// Returns how many Inserts of the reference were erased, not counting what settle removes. `name`
// must not view the block's own record, which is erased while the name is still needed.
std::uint64_t detach(doc::Drawing& d, std::string_view name) {
  clear(d, name);
  if (d.blocks->contains(name)) d.blocks.mut().erase(std::string(name));
  const std::string prefix = std::string(name) + "|";
  const auto dependent = [&prefix](const auto& r) { return starts_with_prefix(r.name, prefix); };
  const auto drop = [&dependent](auto& table) {
    // Searches before calling mut(), so a table without dependent records is not copied.
    if (std::any_of(table->begin(), table->end(), dependent)) std::erase_if(table.mut(), dependent);
  };
  drop(d.layers);
  drop(d.linetypes);
  drop(d.text_styles);
  drop(d.dim_styles);
  drop(d.mleader_styles);
  drop(d.table_styles);

  const auto inserts_of = [name](const doc::EntityStore& store) {
    std::vector<doc::Handle> out;
    for (const auto& e : store.iter()) {
      const auto* ins = e->kind.get_if<doc::Insert>();
      // Finds Inserts of the reference itself; those of its nested blocks are left to settle.
      if (ins != nullptr && ascii_iequals(ins->block, name)) out.push_back(e->handle);
    }
    return out;
  };
  std::vector<doc::Handle> spaces = inserts_of(*d.model);
  for (const doc::Layout& l : *d.layouts) {
    const auto more = inserts_of(l.entities);
    spaces.insert(spaces.end(), more.begin(), more.end());
  }
  std::uint64_t erased = 0;
  for (const doc::Handle h : spaces) {
    // Counts only handles that were really removed.
    if (d.remove_entity(h)) ++erased;
  }
  std::vector<std::pair<std::string, std::vector<doc::Handle>>> in_blocks;
  for (const auto& [key, block] : *d.blocks) {
    auto found = inserts_of(block->entities);
    if (!found.empty()) in_blocks.emplace_back(key, std::move(found));
  }
  for (const auto& [key, handles] : in_blocks) {
    doc::Block* b = d.block_mut(key);
    for (const doc::Handle h : handles) {
      if (b->entities.remove(h)) ++erased;
    }
  }
  // Has to come last: settle treats a name as gone only when its record is no longer in the
  // drawing.
  settle(d, name);
  return erased;
}

void settle(doc::Drawing& d, std::string_view name) {
  const std::string prefix = std::string(name) + "|";
  // Both conditions count: the name belongs to this reference and its record is missing. After
  // clear alone, layer "R|WALL" is still in the table and is not gone; after detach it is.
  const auto gone = [&](Sym kind, const std::string& n) -> bool {
    if (!starts_with_prefix(n, prefix)) return false;
    switch (kind) {
      case Sym::Layer: return d.layer(n) == nullptr;
      case Sym::Linetype: return d.linetype(n) == nullptr;
      case Sym::TextStyle: return d.text_style(n) == nullptr;
      case Sym::DimStyle: return d.dim_style(n) == nullptr;
      case Sym::Block: return !d.block(n);
      case Sym::MLeaderStyle: return d.mleader_style(n) == nullptr;
      case Sym::TableStyle: return d.table_style(n) == nullptr;
    }
    std::unreachable();
  };
  const Renaming fallback = [&gone](Sym kind, const std::string& n) -> std::optional<doc::SharedName> {
    if (!gone(kind, n)) return std::nullopt;
    switch (kind) {
      // The replacements carry no reference prefix, so a second run finds nothing more to change.
      case Sym::Layer: return doc::SharedName("0");
      case Sym::Linetype: return doc::SharedName("ByLayer");
      // A renaming cannot take a block name away: such entities are erased
      // or lose the block below; the name changes to itself so they are seen.
      case Sym::Block: return doc::SharedName(n);
      case Sym::TextStyle:
      case Sym::DimStyle:
      case Sym::MLeaderStyle:
      case Sym::TableStyle: return doc::SharedName("Standard");
    }
    std::unreachable();
  };
  // A block reference to a removed block has nothing left to show.
  const auto orphan = [&gone](const doc::Entity& e) {
    // Also covers Inserts of nested blocks, such as one of "R|DOOR" placed directly in the host.
    const auto* ins = e.kind.get_if<doc::Insert>();
    return ins != nullptr && gone(Sym::Block, ins->block);
  };
  const auto fix_store = [&](doc::EntityStore& store) {
    std::vector<doc::Handle> drop;
    std::vector<doc::Handle> change;
    for (const auto& e : store.iter()) {
      // An orphan goes on the first list only, since renaming an entity about to be removed would
      // be wasted.
      if (orphan(*e)) drop.push_back(e->handle);
      else if (renames_any(*e, fallback)) change.push_back(e->handle);
    }
    for (const doc::Handle h : drop) (void)store.remove(h);
    for (const doc::Handle h : change) {
      (void)store.modify(h, [&](doc::Entity& e) {
        // A missing block name is replaced by itself here, so the tests that follow still
        // recognise it.
        rename_refs(e, fallback);
        // A dimension's picture or a leader's content block that is gone is
        // dropped: the dimension draws from its own values.
        if (auto* dim = e.kind.get_if<doc::Dimension>(); dim != nullptr && dim->block && gone(Sym::Block, *dim->block)) {
          dim->block.reset();
        }
        // Only the content block is taken off; the leader stays.
        if (auto* m = e.kind.get_if<doc::MLeader>(); m != nullptr && m->block && gone(Sym::Block, m->block->block)) {
          m->block.reset();
        }
      });
    }
    return !drop.empty() || !change.empty();
  };
  const auto needs = [&](const doc::EntityStore& store) {
    for (const auto& e : store.iter()) {
      if (orphan(*e) || renames_any(*e, fallback)) return true;
    }
    return false;
  };
  // Tested before mut(), so stores with nothing to repair remain shared.
  if (needs(*d.model)) (void)fix_store(d.model.mut());
  for (std::size_t i = 0; i < d.layouts->size(); ++i) {
    if (needs((*d.layouts)[i].entities)) (void)fix_store(d.layouts.mut()[i].entities);
  }
  std::vector<std::string> keys;
  for (const auto& [key, block] : *d.blocks) {
    if (needs(block->entities)) keys.push_back(key);
  }
  // Done after the walk over the blocks, because block_mut writes to that map.
  for (const std::string& key : keys) (void)fix_store(d.block_mut(key)->entities);

  for (std::size_t i = 0; i < d.layers->size(); ++i) {
    // Continuous and not ByLayer, as a layer has no other layer to take its linetype from.
    if (gone(Sym::Linetype, (*d.layers)[i].linetype)) d.layers.mut()[i].linetype = "Continuous";
  }
  for (std::size_t i = 0; i < d.dim_styles->size(); ++i) {
    // Styles are not entities, so the passes above did not reach the text style they name.
    if (gone(Sym::TextStyle, (*d.dim_styles)[i].text_style)) d.dim_styles.mut()[i].text_style = "Standard";
  }
  for (std::size_t i = 0; i < d.mleader_styles->size(); ++i) {
    if (gone(Sym::TextStyle, (*d.mleader_styles)[i].text_style)) d.mleader_styles.mut()[i].text_style = "Standard";
  }
}

}  // namespace kavrel::commands::xref::load
