// Draw orders, multileader styles and groups from the gathered objects.
#include "io/dxf_read/object_passes.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"
#include "io/dxf_read/objects.hpp"

namespace kavrel::io::dxf_read {

namespace {

// An object whose key has no name, or an empty one, gives null, and the callers skip it. The
// pointer leads into objects.names, so it lasts only while that map is left alone.
const std::string* name_of(const Objects& objects, const std::string& key) {
  const auto it = objects.names.find(key);
  if (it == objects.names.end() || it->second.empty()) return nullptr;
  return &it->second;
}

// Entity → sort handle of one table, after its marker; the owner key too.
struct SortTable {
  std::string owner;
  std::unordered_map<std::uint64_t, std::uint64_t> keys;
};

// Groups before the marker are ignored, so a 330 or 5 that belongs to the object itself is not
// taken for table data. Without a marker, an owner or a single complete pair the result is none,
// and the store keeps its order.
std::optional<SortTable> read_sortents(std::span<const dxf::Tag> tags) {
  std::size_t i = 0;
  while (i < tags.size() && !(tags[i].code == 100 && text_of(tags[i]) == "AcDbSortentsTable")) ++i;
  if (i == tags.size()) return std::nullopt;
  const auto after = tags.subspan(i + 1);
  SortTable t;
  bool owner = false;
  // The entity a 331 names, waiting for its 5 (0: none waiting).
  std::uint64_t pending = 0;
  bool has_pending = false;
  for (const dxf::Tag& g : after) {
    // Only the first 330 after the marker names the owner.
    if (g.code == 330 && !owner) {
      t.owner = dxf_ext::handle_key(g.str());
      owner = true;
    } else if (g.code == 331) {
      // A 331 that does not parse clears the wait, so the 5 after it is dropped instead of being
      // paired with an earlier entity.
      const auto h = Handle::parse_hex(g.str());
      has_pending = h.has_value();
      pending = h ? h->value : 0;
    } else if (g.code == 5) {
      const auto sort = Handle::parse_hex(g.str());
      if (has_pending && sort && t.keys.size() < kObjectCap) t.keys.insert_or_assign(pending, sort->value);
      // One 5 ends the wait whether or not it parsed: a second 5 without a new 331 adds nothing.
      has_pending = false;
    }
  }
  if (!owner || t.keys.empty()) return std::nullopt;
  return t;
}

void sort_store(doc::EntityStore& store, SortTable& table, const Rx& rx, const StoreKey& key) {
  // Entries name entities by the handles the file gave; a renumbered entity
  // of this store is meant by its old handle.
  if (const auto re = rx.renumbered.find(key.text()); re != rx.renumbered.end()) {
    // The new entries are gathered before any old one is erased, because a new handle may equal
    // another entity's old one. With 5→9 and 9→12 and keys {5:1, 9:2}, moved holds {9:1, 12:2};
    // renaming in place could overwrite the entry of 9 before it was read.
    std::unordered_map<std::uint64_t, std::uint64_t> moved;
    for (const auto& [from, to] : re->second) {
      if (const auto k = table.keys.find(from); k != table.keys.end()) moved.emplace(to, k->second);
    }
    for (const auto& [from, to] : re->second) table.keys.erase(from);
    for (const auto& [h, k] : moved) table.keys.insert_or_assign(h, k);
  }
  // An entity the table does not list sorts by its own handle. Among entities 20, 30 and 40, a
  // table that gives 20 the key 35 places it between 30 and 40.
  store.sort_by_key([&table](const doc::Entity& e) {
    const auto it = table.keys.find(e.handle.value);
    return it == table.keys.end() ? e.handle.value : it->second;
  });
}

}  // namespace

void apply_sortents(doc::Drawing& d, const Rx& rx, const LayoutMap& layouts, const Objects& objects) {
  // Owners are resolved through these handles alone, so without them no table can find its store.
  if (rx.block_record_handles.empty()) return;
  for (const auto& [owner_key, tags] : objects.sort_tables) {
    auto table = read_sortents(tags);
    if (!table) continue;
    const auto rec = rx.block_record_handles.find(table->owner);
    if (rec == rx.block_record_handles.end()) continue;
    const std::string upper = ascii_uppercase(rec->second);
    if (upper == "*MODEL_SPACE") {
      sort_store(d.model.mut(), *table, rx, StoreKey{});
    } else if (upper.starts_with("*PAPER_SPACE")) {
      const auto it = layouts.paper_layouts.find(upper);
      // A paper space block that no layout claims stands for the default layout.
      const std::string& name = it == layouts.paper_layouts.end() ? layouts.default_layout : it->second;
      if (doc::EntityStore* store = layouts.store(name)) {
        sort_store(*store, *table, rx, StoreKey{StoreKey::Kind::Layout, name});
      }
    } else if (doc::Block* b = d.blocks->contains(rec->second) ? d.block_mut(rec->second) : nullptr) {
      sort_store(b->entities, *table, rx, StoreKey{StoreKey::Kind::Block, rec->second});
    }
  }
}

void apply_mleader_styles(doc::Drawing& d, const Rx& rx, const Objects& objects) {
  if (objects.mleader_styles.empty()) return;
  auto& list = d.mleader_styles.mut();
  std::unordered_map<std::string, std::size_t> index;
  // Names match without regard to case; of list entries that share a name, the first is the one a
  // file's style replaces.
  for (std::size_t i = 0; i < list.size(); ++i) index.try_emplace(ascii_uppercase(list[i].name), i);
  for (const auto& [key, tags] : objects.mleader_styles) {
    const std::string* name = name_of(objects, key);
    if (!name) continue;
    const T r(tags);
    doc::MLeaderStyle s;
    s.name = *name;
    if (const dxf::Tag* t = r.first(342)) {
      const auto it = rx.style_handles.find(dxf_ext::handle_key(t->str()));
      if (it != rx.style_handles.end() && !it->second.empty()) s.text_style = it->second;
    }
    // An absent, non-finite or out-of-range value leaves the field's default. A 0 is accepted for
    // the arrow size but refused for the text height, which must be positive.
    const auto real = [&r](std::int32_t code, double& field, bool positive) {
      const dxf::Tag* t = r.first(code);
      if (!t) return;
      const double v = t->f64();
      if (std::isfinite(v) && (positive ? v > 0 : v >= 0)) field = v;
    };
    real(44, s.arrow_size, false);
    real(45, s.text_height, true);
    real(42, s.landing_gap, false);
    real(43, s.dogleg, false);
    s.annotative = r.has(296) && r.i64(296) != 0;
    // list.size() is the position push_back fills next, so the index stays right for later styles
    // of the same name, which replace the whole entry.
    const auto [it, fresh] = index.try_emplace(ascii_uppercase(s.name), list.size());
    if (fresh) {
      list.push_back(std::move(s));
    } else {
      list[it->second] = std::move(s);
    }
  }
}

void apply_groups(doc::Drawing& d, const Objects& objects) {
  if (objects.groups.empty()) return;
  // Members are entities of model space or a layout: one set of them, so a
  // member costs one lookup however many layouts there are.
  HandleSet placed;
  placed.reserve(d.model->size());
  for (const auto& e : d.model->iter()) placed.insert(e->handle.value);
  for (const doc::Layout& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) placed.insert(e->handle.value);
  }
  std::unordered_map<std::string, std::size_t> index;
  auto& list = d.groups.mut();
  for (std::size_t i = 0; i < list.size(); ++i) index.try_emplace(ascii_uppercase(list[i].name), i);
  for (const auto& [key, tags] : objects.groups) {
    const std::string* name = name_of(objects, key);
    if (!name) continue;
    doc::Group g;
    g.name = *name;
    const T r(tags);
    g.description = r.str(300);
    // A group without a 71 is selectable.
    g.selectable = r.i64(71, 1) != 0;
    for (const dxf::Tag& t : tags) {
      if (t.code != 340) continue;
      const auto h = Handle::parse_hex(t.str());
      // Handles that do not parse or name no placed entity, such as one found only inside a block,
      // are left out; the group is kept even if no member remains.
      if (!h || !placed.contains(h->value)) continue;
      g.members.push_back(*h);
      if (g.members.size() >= kObjectCap) break;
    }
    const auto [it, fresh] = index.try_emplace(ascii_uppercase(g.name), list.size());
    if (fresh) {
      list.push_back(std::move(g));
    } else {
      list[it->second] = std::move(g);
    }
  }
}

}  // namespace kavrel::io::dxf_read
