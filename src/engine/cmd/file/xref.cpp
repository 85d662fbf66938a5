// External references loaded when a drawing is opened. A reference block
// gets the model space of the drawing file it names, read through the read
// hook; the referenced drawing's blocks, layers and styles arrive under
// "{reference}|{name}" so they never clash with the host's. The referenced
// drawing's own references are loaded first, to a bounded depth and file
// count, and a file already being loaded further up is refused instead of
// looping. Nothing here can fail the open: every problem becomes a status
// and a line on the command line.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::cmd::file::xref {

namespace {

namespace fs = std::filesystem;

// Fills reference blocks with the contents of the files they name. load_in empties a block and
// lets try_load find, read and import its file; try_load calls load_in again for references inside
// that file, so nested contents are in place before the outer drawing is copied. A Walk travels
// through the recursion with the files being loaded, the running totals and the messages. load
// starts one Walk for one reference, load_all repeats that for a drawing, and after_open swaps the
// result into the session, fits the view and reports the outcomes.
constexpr std::size_t kMaxDepth = 16;
// This limit and the object limit count per Walk, so every top-level reference starts again from
// zero.
constexpr std::size_t kMaxFiles = 1000;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{512} << 20;
constexpr std::uint64_t kMaxObjects = 4'000'000;

enum class Sym : std::uint8_t { Layer, Linetype, TextStyle, DimStyle, Block, MLeaderStyle, TableStyle };

// One walk through a reference and everything it references.
struct Walk {
  // A path is here only while its own nested references load. Two sibling references to the same
  // file are therefore fine; a file that leads back to itself is not.
  std::vector<fs::path> chain;  // canonical paths being loaded, outermost first
  std::vector<std::string> messages;
  // Nested contents count again at each level that copies them, since they are by then blocks of
  // the drawing being imported.
  std::uint64_t objects = 0;
  std::size_t files = 0;
};

struct Step {
  doc::XrefStatus status = doc::XrefStatus::Unresolved;
  // The file's path when loaded, otherwise the reason it was not.
  std::string text;
};

fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  // Resolves links and ".." so that two spellings of one file compare equal in the chain. A path
  // that cannot be resolved is compared as written.
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Where the saved path leads: beside the host first, then the bare file name
// in the host's folder (a path saved on another computer).
std::optional<fs::path> find(const std::string& saved, const std::optional<fs::path>& folder) {
  std::string text = saved;
  // Paths saved with backslashes become usable: "..\refs\a.dwg" is looked up as "../refs/a.dwg".
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  const fs::path p{std::string(trimmed)};
  // Without a host folder, a relative path is looked up from the process's current directory.
  const fs::path first = folder && !trimmed.starts_with('/') ? *folder / p : p;
  if (regular_file(first)) return first;
  const fs::path leaf = p.filename();
  // On a POSIX system "C:/jobs/a.dwg" is not found under the host's folder as such, but its leaf
  // "a.dwg" may lie there. "." and ".." name folders, not files.
  if (folder && !leaf.empty() && leaf != "." && leaf != "..") {
    if (const fs::path second = *folder / leaf; regular_file(second)) return second;
  }
  return std::nullopt;
}

std::string dependent(std::string_view reference, std::string_view name) {
  return std::string(reference) + "|" + std::string(name);
}

// The dependent name, or none where a name keeps its meaning in any drawing.
std::optional<std::string> renamed(std::string_view reference, Sym kind, const std::string& name) {
  // An empty name stays empty; a prefix would turn "no name" into a reference to an entry that
  // does not exist.
  if (name.empty()) return std::nullopt;
  if (kind == Sym::Linetype &&
      (ascii_iequals(name, "ByBlock") || ascii_iequals(name, "ByLayer") || ascii_iequals(name, "Continuous"))) {
    return std::nullopt;
  }
  // Contents on layer "0" stay on the host's layer "0". Other names get the prefix: layer "Walls"
  // in reference "Site" becomes "Site|Walls".
  if (kind == Sym::Layer && name == "0") return std::nullopt;
  return dependent(reference, name);
}

// Points every symbol name an entity holds at the reference's copies.
void rename_refs(doc::Entity& e, std::string_view ref) {
  const auto re = [ref](Sym kind, std::string& name) {
    // Uses the same rule as merge, so an entity's name and the copied table entry agree. A new
    // entity kind that holds a symbol name needs a line below, or its copies would point at the
    // host's entry of that name.
    if (auto n = renamed(ref, kind, name)) name = std::move(*n);
  };
  const auto re_opt = [&re](Sym kind, std::optional<std::string>& name) {
    if (name) re(kind, *name);
  };
  // Shared by attributes standing alone and those attached to an insert; their layer and linetype
  // are optional and stay unset if they were.
  const auto attrib = [&](doc::Attrib& a) {
    re(Sym::TextStyle, a.text.style);
    re_opt(Sym::Layer, a.props.layer);
    re_opt(Sym::Linetype, a.props.linetype);
  };
  re(Sym::Layer, e.common.layer);
  re(Sym::Linetype, e.common.linetype);
  if (auto* t = e.kind.get_if<doc::Text>()) re(Sym::TextStyle, t->style);
  if (auto* t = e.kind.get_if<doc::MText>()) re(Sym::TextStyle, t->style);
  if (auto* a = e.kind.get_if<doc::Attrib>()) attrib(*a);
  if (auto* i = e.kind.get_if<doc::Insert>()) {
    re(Sym::Block, i->block);
    for (doc::Attrib& a : i->attribs) attrib(a);
  }
  if (auto* d = e.kind.get_if<doc::Dimension>()) {
    re(Sym::DimStyle, d->style);
    re_opt(Sym::Block, d->block);
  }
  if (auto* l = e.kind.get_if<doc::Leader>()) re(Sym::DimStyle, l->style);
  if (auto* m = e.kind.get_if<doc::MLeader>()) {
    re(Sym::MLeaderStyle, m->style);
    if (m->text) re(Sym::TextStyle, m->text->style);
    if (m->block) re(Sym::Block, m->block->block);
  }
  if (auto* t = e.kind.get_if<doc::Table>()) re(Sym::TableStyle, t->style);
}

// Appends copies of the source entries the host lacks under their new names.
template <class T, class Table, class Fix>
void merge(Table& host, const std::vector<T>& source, std::string_view ref, Sym kind, Fix fix) {
  for (const T& entry : source) {
    const auto name = renamed(ref, kind, entry.name);
    // Names that keep their meaning are not copied; the host's own entry serves.
    if (!name) continue;
    // Fetched anew in each round, because the mut() call below can give the table new storage.
    const auto& rows = *host;
    // An entry already there is kept as it stands. clear does not touch these tables, so loading a
    // reference again keeps the layers and styles from the earlier load.
    if (std::any_of(rows.begin(), rows.end(), [&](const T& r) { return ascii_iequals(r.name, *name); })) continue;
    T copy = entry;
    copy.name = *name;
    fix(copy);
    host.mut().push_back(std::move(copy));
  }
}

std::expected<void, std::string> copy_store(doc::Drawing& host, doc::EntityStore& into, const doc::EntityStore& from,
                                            std::string_view ref) {
  for (const auto& e : from.iter()) {
    // Handles count within one drawing, so those of the source could already be taken in the host.
    const auto handle = host.take_handle();
    if (!handle) return std::unexpected(std::string("the drawing has no handles left"));
    doc::Entity copy = *e;
    copy.handle = *handle;
    rename_refs(copy, ref);
    // The copied entities have new handles, so associations made in the read drawing are not
    // carried over.
    if (auto* d = copy.kind.get_if<doc::Dimension>()) d->assoc.clear();
    into.push(std::move(copy));
  }
  return {};
}

bool space_block(const std::string& name) {
  // The prefix test also catches numbered spaces such as "*Paper_Space0", in whatever case they
  // were written.
  const std::string upper = ascii_uppercase(name);
  return upper.starts_with("*MODEL_SPACE") || upper.starts_with("*PAPER_SPACE");
}

// The read drawing as the contents of the host's reference block `ref`.
std::expected<void, std::string> import(doc::Drawing& host, const std::string& ref, const doc::Drawing& read,
                                        Walk& walk) {
  // The total is taken before anything is copied, so a refusal here leaves the host as it was. The
  // saturating sum cannot wrap round to a small number.
  std::uint64_t n = read.model->size();
  for (const auto& [name, block] : *read.blocks) n = saturating_add<std::uint64_t>(n, block->entities.size());
  walk.objects = saturating_add<std::uint64_t>(walk.objects, n);
  if (walk.objects > kMaxObjects) return std::unexpected("more than " + std::to_string(kMaxObjects) + " objects");

  merge(host.layers, *read.layers, ref, Sym::Layer, [&](doc::Layer& l) {
    // Goes through renamed, not dependent, so that ByLayer, ByBlock and Continuous keep their
    // names.
    if (auto lt = renamed(ref, Sym::Linetype, l.linetype)) l.linetype = std::move(*lt);
  });
  merge(host.linetypes, *read.linetypes, ref, Sym::Linetype, [](doc::Linetype&) {});
  merge(host.text_styles, *read.text_styles, ref, Sym::TextStyle, [](doc::TextStyle&) {});
  merge(host.dim_styles, *read.dim_styles, ref, Sym::DimStyle, [&](doc::DimStyle& s) {
    // No text style name has a special meaning, so an empty check is enough before prefixing.
    if (!s.text_style.empty()) s.text_style = dependent(ref, s.text_style);
  });
  merge(host.mleader_styles, *read.mleader_styles, ref, Sym::MLeaderStyle, [&](doc::MLeaderStyle& s) {
    if (!s.text_style.empty()) s.text_style = dependent(ref, s.text_style);
  });
  merge(host.table_styles, *read.table_styles, ref, Sym::TableStyle, [](doc::TableStyle&) {});

  for (const auto& [name, block] : *read.blocks) {
    // The model space arrives through read.model below, and paper spaces are not brought in.
    if (space_block(name)) continue;
    // Prefixes add up with depth: block "Door" of "B", itself referenced by "A", is "B|Door" in
    // A's drawing and "A|B|Door" in the host. The reference path is not among the fields copied,
    // so nested references arrive as plain contents.
    doc::Block copy = doc::Block::named(dependent(ref, name));
    copy.base = block->base;
    copy.description = block->description;
    copy.anonymous = block->anonymous;
    copy.explodable = block->explodable;
    copy.units = block->units;
    if (auto ok = copy_store(host, copy.entities, block->entities, ref); !ok) return ok;
    std::string key = copy.name;
    host.blocks.mut().insert_or_assign(std::move(key), make_cow<doc::Block>(std::move(copy)));
  }
  // Collected aside and moved into the block at the end, so the reference block gets its entities
  // only after every copy has succeeded.
  doc::EntityStore model;
  if (auto ok = copy_store(host, model, *read.model, ref); !ok) return ok;

  geom::Vec3 base{0, 0, 0};
  if (const doc::HVal* v = read.header->get("INSBASE"); v != nullptr && v->if_point() != nullptr) {
    const geom::Vec3 p = *v->if_point();
    // A base point with an infinite or NaN coordinate would spoil the placing of the block, so the
    // origin is used instead.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) base = p;
  }
  std::uint8_t units = 0;
  if (const doc::HVal* v = read.header->get("INSUNITS"); v != nullptr) {
    // Checked before narrowing: 300 would otherwise wrap to 44. Values outside 0..255 leave 0.
    if (const auto i = v->as_i64(); i && *i >= 0 && *i <= 255) units = static_cast<std::uint8_t>(*i);
  }
  if (doc::Block* b = host.block_mut(ref); b != nullptr) {
    b->entities = std::move(model);
    b->base = base;
    b->units = units;
  }
  return {};
}

// Takes a reference's contents away: its nested blocks and its entities.
void clear(doc::Drawing& d, const std::string& name) {
  // The bar belongs to the prefix, so clearing "Site" takes "Site|Door" but leaves "Site2|Door".
  const std::string prefix = ascii_uppercase(name) + "|";
  // Keys are gathered first, since erasing during the loop would invalidate the iterator.
  std::vector<std::string> nested;
  for (const auto& [key, block] : *d.blocks) {
    if (ascii_uppercase(key).starts_with(prefix)) nested.push_back(key);
  }
  // Asking for mutable blocks can copy shared storage, so that is done only when there is
  // something to remove.
  if (!nested.empty()) {
    auto& blocks = d.blocks.mut();
    for (const auto& key : nested) blocks.erase(key);
  }
  if (const auto it = d.blocks->find(name); it != d.blocks->end() && !it->second->entities.empty()) {
    d.block_mut(name)->entities = doc::EntityStore{};
  }
}

// The references of a read drawing that are followed: not overlays, not
// dependent names.
std::vector<std::string> fetch(const doc::Drawing& read) {
  std::vector<std::string> out;
  for (const auto& [name, block] : *read.blocks) {
    // Overlays are left out at this level but not in load_all: an overlay shows in the drawing
    // that references it directly, not in one further out.
    if (block->xref_path && !block->overlay && name.find('|') == std::string::npos) out.push_back(name);
  }
  return out;
}

Step load_in(doc::Drawing& d, const std::string& asked, const std::optional<fs::path>& folder, Walk& walk,
             std::size_t depth);

Step try_load(doc::Drawing& d, const std::string& name, const std::string& saved,
              const std::optional<fs::path>& folder, Walk& walk, std::size_t depth) {
  using S = doc::XrefStatus;
  // The top reference has depth 0, so levels 0 to 15 load and the seventeenth is refused.
  if (depth >= kMaxDepth) return {S::Unresolved, "xrefs are nested too deeply"};
  const auto found = find(saved, folder);
  if (!found) return {S::NotFound, saved + ": file not found"};
  const fs::path key = canonical_or_same(*found);
  // If A references B and B references A, A's path is still in the chain when B's reference to it
  // is tried.
  if (std::find(walk.chain.begin(), walk.chain.end(), key) != walk.chain.end()) {
    return {S::Unresolved, "circular reference"};
  }
  if (walk.files >= kMaxFiles) return {S::Unresolved, "too many referenced files"};
  // Counted before reading, so files that turn out unreadable use up the allowance too.
  ++walk.files;
  const std::string shown = utf8_lossy(found->string());
  if (!io_hooks_installed()) return {S::Unresolved, shown + ": " + std::string(kNoFileFormats)};
  auto bytes = read_file_limited(*found, kMaxFileBytes);
  if (!bytes) {
    const std::string why = bytes.error().fault == FileReadFault::TooLarge
                                ? "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB"
                                : bytes.error().message(kMaxFileBytes);
    return {S::Unresolved, shown + ": " + why};
  }
  auto read = read_drawing(*bytes, shown);
  if (!read) return {S::Unresolved, shown + ": " + read.error()};
  // Push and pop must stay paired around the loop. A return added in between would leave the path
  // behind and make later siblings look circular.
  walk.chain.push_back(key);
  for (const std::string& nested : fetch(*read)) {
    // Nested paths are relative to the file that holds them, hence the found file's folder and not
    // the host's. A nested failure adds a message, and the outer file is still imported.
    const Step step = load_in(*read, nested, found->parent_path(), walk, depth + 1);
    if (step.status != S::Loaded) {
      walk.messages.push_back("nested xref \"" + nested + "\" not loaded: " + step.text);
    }
  }
  walk.chain.pop_back();
  // Runs after the nested loads because it copies the blocks of `read`, which by now include their
  // contents.
  if (auto ok = import(d, name, *read, walk); !ok) return {S::Unresolved, ok.error()};
  return {S::Loaded, shown};
}

Step load_in(doc::Drawing& d, const std::string& asked, const std::optional<fs::path>& folder, Walk& walk,
             std::size_t depth) {
  const auto& block = d.block(asked);
  if (!block) return {doc::XrefStatus::NotFound, "no such xref"};
  if (!block->xref_path) return {doc::XrefStatus::Unresolved, "not an xref"};
  // Copied out before clear, because `block` refers into the drawing, whose storage changes from
  // here on.
  const std::string name = block->name;
  const std::string saved = *block->xref_path;
  clear(d, name);
  // A failed import may have added part of the reference: it is taken away
  // again, and the reference keeps no contents.
  Step step = try_load(d, name, saved, folder, walk, depth);
  if (step.status != doc::XrefStatus::Loaded) clear(d, name);
  // Looked up again after the changes; the status is stored for failures too.
  if (doc::Block* b = d.block_mut(name); b != nullptr) b->xref_status = step.status;
  return step;
}

}  // namespace

std::vector<Outcome> load(doc::Drawing& d, const std::string& name, const std::optional<std::string>& host_path) {
  Walk walk;
  std::optional<fs::path> folder;
  if (host_path) {
    const fs::path host(*host_path);
    const fs::path leaf = host.filename();
    // With the host as the first link, a reference back to the open drawing itself is refused as
    // circular.
    if (!leaf.empty() && leaf != "." && leaf != "..") walk.chain.push_back(canonical_or_same(host));
    if (host.has_parent_path()) {
      folder = host.parent_path();
    } else if (!leaf.empty()) {
      // A bare "plan.dwg" has no parent path; its folder is the current directory.
      folder = fs::path(".");
    }
  }
  const Step step = load_in(d, name, folder, walk, 0);
  const auto& block = d.block(name);
  std::vector<Outcome> out;
  out.push_back(Outcome{block ? block->name : name, step.text, step.status});
  // The reference's own result comes first, followed by the nested problems without a name.
  for (std::string& m : walk.messages) out.push_back(Outcome{"", std::move(m), doc::XrefStatus::Unresolved});
  return out;
}

std::vector<Outcome> load_all(doc::Drawing& d, const std::optional<std::string>& host_path) {
  // Names are collected first, as loading adds and removes blocks in the map being walked.
  std::vector<std::string> names;
  for (const auto& [name, block] : *d.blocks) {
    // References marked Unloaded stay that way, and dependent names come in with the reference
    // that owns them.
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

void after_open(Session& session, std::size_t index) {
  if (index >= session.documents.size()) return;
  DocState& state = session.documents[index];
  const auto& blocks = *state.drawing->blocks;
  // Without references the document keeps its drawing, revision and view untouched.
  if (std::none_of(blocks.begin(), blocks.end(), [](const auto& b) { return b.second->xref_path.has_value(); })) {
    return;
  }
  // Work is done on a copy that replaces the state's drawing once complete, so other holders of
  // the old pointer see no change.
  auto drawing = std::make_shared<doc::Drawing>(*state.drawing);
  const std::vector<Outcome> outcomes = load_all(*drawing, state.path);
  state.drawing = std::move(drawing);
  // Setting both to the same drawing means that loading references does not leave the document
  // differing from its saved state.
  state.saved = state.drawing;
  ++state.revision;

  const geom::Bounds2 box = state.drawing->extents(doc::Space::model());
  // An empty extent has its minimum above its maximum and fails this test, which leaves the view
  // alone.
  if (box.min.x <= box.max.x && box.min.y <= box.max.y) {
    const double w = box.max.x - box.min.x;
    const double h = box.max.y - box.min.y;
    const double aspect = static_cast<double>(session.canvas_height) / std::max(session.canvas_width, 1u);
    // The view height must also cover the width: a 200 × 50 box on a 1000 × 500 canvas needs
    // max(50, 200 × 0.5) = 100, and with the margin 110. The lower bound keeps a single point from
    // giving a height of zero.
    const double height = std::max(std::max(h, w * aspect) * 1.1, 0.000001);
    const geom::Vec2 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
    // Huge coordinates can overflow in the sums above; such a view is not stored.
    if (std::isfinite(centre.x) && std::isfinite(centre.y) && !std::isinf(height)) {
      state.store_view(doc::Space::model(), View{centre, height});
    }
  }
  for (const Outcome& o : outcomes) {
    if (o.status == doc::XrefStatus::Loaded) {
      session.echo("\"" + o.name + "\" loaded from " + o.detail + ".");
    } else {
      session.echo("Xref \"" + o.name + "\" not loaded: " + o.detail + ".");
    }
  }
}

}  // namespace kavrel::engine::cmd::file::xref
