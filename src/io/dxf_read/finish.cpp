// The finishing passes, in their fixed order. Passes whose material comes
// from readers still to be written (tables, objects, layouts, draw orders,
// groups, styles, the private payloads) find it empty and leave the drawing
// as the new drawing had it.
#include "io/dxf_read/finish.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/memory.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/styles.hpp"
#include "geom/mat.hpp"
#include "io/codecs/codecs.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_payload.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_read/blocks.hpp"
#include "io/dxf_read/entities.hpp"
#include "io/dxf_read/object_passes.hpp"
#include "io/dxf_read/objects.hpp"
#include "io/dxf_read/style_passes.hpp"
#include "io/dxf_read/viewport.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr std::uint64_t kNoHandle = std::numeric_limits<std::uint64_t>::max();

// Keeps the handles of the finished drawing unique while entities are placed.
class Placer {
 public:
  // The ENTITIES section's handles are already unique among themselves
  // (the entity stream saw to it); block contents must avoid them and each
  // other.
  // `reserved_rising`: the reserved entities' handles rise from each to the
  // next, so a handle is looked for among them by halving.
  Placer(doc::Drawing& drawing, Rx& rx, HandleSource& handles, const std::vector<PendingEntity>& reserved,
         bool reserved_rising)
      : drawing_(drawing), rx_(rx), handles_(handles), reserved_list_(reserved), reserved_rising_(reserved_rising) {}

  // Gives block and space-block contents a handle that no other placed
  // entity and no entity of the ENTITIES section has, then appends.
  void place(doc::EntityStore& store, const StoreKey& key, PendingEntity&& pe, bool from_entities_section) {
    const Handle was = pe.entity->handle;
    Handle h = was;
    if (!from_entities_section) {
      while (reserved(h.value) || !placed_.insert(h.value)) h = handles_.fresh();
    }
    const std::optional<Handle> file_handle = pe.file_handle(rx_.tails);
    if (h != was) {
      rx_.note_renumbered(key, file_handle.value_or(was), h);
    } else if (file_handle) {
      rx_.note_renumbered(key, *file_handle, h);
    }
    pe.entity->handle = h;
    store.push(doc::EntityRef(std::move(pe.entity)));
  }

  // Creates the entity's layer when no layer of that name exists.
  void ensure_layer(const doc::SharedName& name) {
    // Most drawings name a few layers over and over, exactly as written:
    // those are known without the case-blind look-up, the one the entity
    // before named first (runs of one layer are common). One spelling is
    // one shared entry, so each is told by its pointer.
    if (last_ < recent_.size() && recent_[last_] == name) return;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
      if (recent_[i] == name) {
        last_ = i;
        return;
      }
    }
    if (recent_.size() < kRecent) {
      recent_.push_back(name);
      last_ = recent_.size() - 1;
    }
    if (layers_.empty()) {
      for (const doc::Layer& l : *drawing_.layers) layers_.insert(l.name);
    }
    if (layers_.find(std::string_view(name)) != layers_.end()) return;
    // The set already knows the name is new: append without the drawing's
    // own linear search, so many layers stay linear.
    layers_.insert(name.str());
    drawing_.layers.mut().push_back(doc::Layer::named(name.str()));
  }

 private:
  doc::Drawing& drawing_;
  Rx& rx_;
  HandleSource& handles_;
  // Whether an entity of the ENTITIES section has the handle. Asked only
  // while block contents are placed, before those entities are.
  bool reserved(std::uint64_t h) {
    if (reserved_rising_) {
      const auto it = std::lower_bound(
          reserved_list_.begin(), reserved_list_.end(), h,
          [](const PendingEntity& pe, std::uint64_t v) { return pe.entity->handle.value < v; });
      return it != reserved_list_.end() && it->entity->handle.value == h;
    }
    if (!reserved_ready_) {
      reserved_.reserve(reserved_list_.size());
      for (const PendingEntity& r : reserved_list_) reserved_.insert(r.entity->handle.value);
      reserved_ready_ = true;
    }
    return reserved_.contains(h);
  }

  const std::vector<PendingEntity>& reserved_list_;
  bool reserved_rising_ = false;
  bool reserved_ready_ = false;
  HandleSet reserved_;
  HandleSet placed_;
  std::unordered_set<std::string, AsciiIHash, AsciiIEqual> layers_;  // names, ASCII case ignored
  static constexpr std::size_t kRecent = 16;
  std::vector<doc::SharedName> recent_;  // names known to have a layer, as entities spell them
  std::size_t last_ = 0;             // the one found last
};

// Pass 2: the layouts, in tab order, and which paper-space block feeds each.
LayoutMap build_layouts(doc::Drawing& d, const Rx& rx, std::vector<LayoutEntry> entries) {
  LayoutMap m;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LayoutEntry& a, const LayoutEntry& b) { return a.tab_order < b.tab_order; });
  auto& layouts = d.layouts.mut();
  // Layouts are found by name: a second layout of one name would never get
  // its contents, so it takes the first free name "<name> (n)".
  // The next number to try per name keeps many repeats linear.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (LayoutEntry& e : entries) {
    if (ascii_iequals(e.name, "Model")) continue;
    std::string name = e.name;
    if (!taken.insert(ascii_uppercase(name)).second) {
      std::uint64_t& n = next_number.try_emplace(ascii_uppercase(e.name), 2).first->second;
      do {
        name = e.name + " (" + std::to_string(n++) + ")";
      } while (!taken.insert(ascii_uppercase(name)).second);
    }
    const auto block = rx.block_record_handles.find(e.block_record);
    if (block != rx.block_record_handles.end()) m.paper_layouts.insert_or_assign(ascii_uppercase(block->second), name);
    doc::Layout layout = doc::Layout::named(std::move(name), e.tab_order);
    layout.page_setup = std::move(e.page_setup);
    layouts.push_back(std::move(layout));
  }
  if (layouts.empty()) {
    layouts.push_back(doc::Layout::named("Layout1", 1));
    m.paper_layouts.emplace("*PAPER_SPACE", "Layout1");
  }
  m.default_layout = layouts.front().name;
  // Nothing adds layouts after this, so the stores stay where they are.
  for (doc::Layout& l : layouts) m.stores.try_emplace(l.name, &l.entities);
  return m;
}

const std::string& layout_for(const LayoutMap& m, const std::string& upper_block) {
  const auto it = m.paper_layouts.find(upper_block);
  return it == m.paper_layouts.end() ? m.default_layout : it->second;
}

// The entity's handle in the file read.
std::uint64_t in_file(const PendingEntity& pe, const Rx& rx) {
  const std::optional<Handle> file_handle = pe.file_handle(rx.tails);
  return file_handle ? file_handle->value : pe.entity->handle.value;
}

// Whether every entity of the block has, in the file, a handle at or above
// the drawing's private seed: handles the drawing never gave, which only
// our own writer hands out (to what it draws anew on every save).
bool writer_made(const PendingBlock& pb, const Rx& rx, std::uint64_t private_seed) {
  return std::all_of(pb.entities.begin(), pb.entities.end(), [&](const PendingEntity& pe) {
    return in_file(pe, rx) >= private_seed;
  });
}

// Pass 3: model-space and paper-space block contents to their spaces, every
// other definition to a block (the later of two of one name winning).
// Dimension pictures ("*D" blocks no insert names) that the writer draws
// anew from their dimensions on every save, and so are not kept:
// - a picture no dimension of the drawing shows (its dimension was cut off
//   a damaged file): the writer would leave it out, and a drawing must
//   save what it read;
// - a picture our own writer made: the file carries the drawing's private
//   seed and every entity of the block has a handle at or above it, which
//   the drawing never gave. Kept, those handles would hold the seed up and
//   move the file's $HANDSEED on every open and save.
bool redrawn_picture(const PendingBlock& pb, const std::string& upper, const Rx& rx,
                     const std::unordered_set<std::string>& pictured, std::optional<std::uint64_t> private_seed) {
  if (!upper.starts_with("*D") || rx.used_blocks.contains(upper)) return false;
  if (!pictured.contains(upper)) return true;
  if (!private_seed || pb.entities.empty()) return false;
  return writer_made(pb, rx, *private_seed);
}

// The picture blocks that dimensions name, upper-cased: `all` those of the
// model and the model's own kinds alike, in any space or block; `in_blocks`
// those that dimensions inside block definitions name, which the writer
// keeps as they are rather than drawing them anew.
struct Pictured {
  std::unordered_set<std::string> all;
  std::unordered_set<std::string> in_blocks;
};
Pictured pictured_blocks(const Gathered& g) {
  Pictured out;
  const auto add = [&](const std::vector<PendingEntity>& entities, bool in_block) {
    for (const PendingEntity& pe : entities) {
      std::string name;
      if (const auto* dim = pe.entity->kind.get_if<doc::Dimension>(); dim && dim->block) {
        name = ascii_uppercase(*dim->block);
      } else if (const auto* u = pe.entity->kind.get_if<doc::Unknown>()) {
        name = ascii_uppercase(doc::kept_dimension_block(*u));
      }
      if (name.empty()) continue;
      if (in_block) out.in_blocks.insert(name);
      out.all.insert(std::move(name));
    }
  };
  add(g.entities, false);
  for (const PendingBlock& pb : g.blocks) {
    const std::string upper = ascii_uppercase(pb.name);
    add(pb.entities, !upper.starts_with("*MODEL_SPACE") && !upper.starts_with("*PAPER_SPACE"));
  }
  return out;
}

// A picture our own writer drew again over another program's keeps the
// handles the old picture's entities had and gives the rest handles at or
// above the drawing's private seed. The writer draws it anew on every save,
// handing out those handles again in the same order: the entities that
// carry them are left out here, or they would hold the seed up and move
// every handle the writer gives on the next save. What is left is a
// picture cut short (its text and end marks mostly come last): true when
// anything was left out, and the dimension is then drawn from its own
// geometry, which is what the writer drew.
bool drop_writer_handles(PendingBlock& pb, const std::string& upper, const Rx& rx, const Pictured& pictured,
                         std::optional<std::uint64_t> private_seed) {
  if (!private_seed || !upper.starts_with("*D") || rx.used_blocks.contains(upper)) return false;
  if (!pictured.all.contains(upper) || pictured.in_blocks.contains(upper)) return false;
  return std::erase_if(pb.entities, [&](const PendingEntity& pe) { return in_file(pe, rx) >= *private_seed; }) > 0;
}

// An arrowhead block nothing inserts that the writer makes again, the same,
// for the styles that name it: an empty one, or one our own writer made
// (every entity at or above the private seed, which the drawing never
// gave). Any other is the file's own drawing of the arrowhead: it is kept,
// and the styles keep naming it, or the second save would replace it.
bool made_anew(const PendingBlock& pb, const Rx& rx, std::optional<std::uint64_t> private_seed) {
  if (pb.entities.empty()) return true;
  if (!private_seed) return false;
  return writer_made(pb, rx, *private_seed);
}

// Where the dimensions' groups 12 put their pictures, per picture NAME:
// none where the dimensions that show one picture move it apart, or an
// insert shows it too.
std::unordered_map<std::string, std::optional<geom::Vec2>> picture_moves(const Rx& rx) {
  std::unordered_map<std::string, std::optional<geom::Vec2>> out;
  for (const auto& [name, by] : rx.picture_offsets) {
    const auto [it, fresh] = out.try_emplace(name, by);
    if (!fresh && it->second && *it->second != by) it->second.reset();
  }
  for (auto& [name, by] : out) {
    if (rx.used_blocks.contains(name)) by.reset();
  }
  return out;
}

// A picture moved by its dimension's group 12 is kept where it is drawn:
// the drawing holds no such offset, and the writer writes none.
void move_picture(PendingBlock& pb, const std::string& upper,
                  const std::unordered_map<std::string, std::optional<geom::Vec2>>& moves) {
  const auto it = moves.find(upper);
  if (it == moves.end() || !it->second) return;
  const geom::Mat3 shift = geom::Mat3::translate(*it->second);
  for (PendingEntity& pe : pb.entities) pe.entity->kind.transform(shift);
}

void build_blocks(doc::Drawing& d, Rx& rx, Placer& placer, const LayoutMap& layouts, std::vector<PendingBlock> blocks,
                  const Pictured& pictured, std::optional<std::uint64_t> private_seed) {
  std::unordered_map<std::string, std::size_t> last_of_name;
  for (std::size_t i = 0; i < blocks.size(); ++i) last_of_name.insert_or_assign(blocks[i].name, i);
  const auto moves = picture_moves(rx);

  for (std::size_t i = 0; i < blocks.size(); ++i) {
    PendingBlock& pb = blocks[i];
    const std::string upper = ascii_uppercase(pb.name);
    if (upper == "*MODEL_SPACE") {
      auto& model = d.model.mut();
      for (PendingEntity& pe : pb.entities) {
        placer.ensure_layer(pe.entity->common.layer);
        placer.place(model, StoreKey{}, std::move(pe), /*from_entities_section=*/false);
      }
      continue;
    }
    if (upper.starts_with("*PAPER_SPACE")) {
      const std::string& name = layout_for(layouts, upper);
      doc::EntityStore* store = layouts.store(name);
      if (store == nullptr) continue;
      const StoreKey key{StoreKey::Kind::Layout, name};
      for (PendingEntity& pe : pb.entities) placer.place(*store, key, std::move(pe), false);
      continue;
    }
    // Only the last definition of a name is kept: an earlier one would be
    // replaced anyway and must not claim handles.
    if (last_of_name[pb.name] != i) continue;
    if (rx.table_blocks.contains(upper)) continue;
    if (is_arrowhead_block(pb.name) && !rx.used_blocks.contains(upper) && made_anew(pb, rx, private_seed)) continue;
    if (redrawn_picture(pb, upper, rx, pictured.all, private_seed)) continue;
    const bool redrawn = drop_writer_handles(pb, upper, rx, pictured, private_seed);
    move_picture(pb, upper, moves);

    doc::Block b = doc::Block::named(pb.name);
    b.redrawn_picture = redrawn;
    b.base = pb.base;
    b.description = pb.description;
    if (const auto f = rx.block_record_flags.find(upper); f != rx.block_record_flags.end()) {
      b.units = f->second.first;
      b.explodable = f->second.second;
    }
    const StoreKey key{StoreKey::Kind::Block, pb.name};
    if (pb.ref_flags & 4) {
      b.xref_path = std::string();
      b.overlay = (pb.ref_flags & 8) != 0;
    } else {
      for (PendingEntity& pe : pb.entities) placer.place(b.entities, key, std::move(pe), false);
    }
    if (const auto a = rx.block_arrays.find(upper); a != rx.block_arrays.end()) {
      doc::ArrayParams params = a->second;
      if (params.sync_names(b.entities)) b.array = std::move(params);
    }
    if (const auto x = rx.xref_paths.find(upper); x != rx.xref_paths.end()) {
      b.xref_path = std::move(x->second);
      rx.xref_paths.erase(x);
    }
    if (b.xref_path && rx.unloaded_xrefs.contains(upper)) b.xref_status = doc::XrefStatus::Unloaded;
    d.blocks.insert_or_assign(pb.name, make_cow<doc::Block>(std::move(b)));
  }
}

// Dimensions that name no style, in a file whose DIMSTYLE table holds no
// "Standard" (release 12 plans write them so), were drawn with the header's
// dimension variables: those make the "Standard" they take, in place of
// the new drawing's.
void header_dim_style(doc::Drawing& d, const Rx& rx) {
  if (!rx.unstyled_dimensions || rx.standard_dimstyle) return;
  doc::DimStyle style;
  for (const doc::DimVar& row : doc::dim_variables()) {
    const doc::HVal* v = d.header->get(row.dim);
    if (v == nullptr) continue;
    JsonObject one;
    one.set(std::string(row.field), v->serialize());
    (void)style.apply_fields(one);  // a value the style cannot take keeps its default
  }
  // Named as the STYLE table spells it, as the table's own styles are.
  for (const doc::TextStyle& ts : *d.text_styles) {
    if (ascii_iequals(ts.name, style.text_style)) style.text_style = ts.name;
  }
  style.name = "Standard";
  auto& list = d.dim_styles.mut();
  for (doc::DimStyle& s : list) {
    if (!ascii_iequals(s.name, style.name)) continue;
    s = std::move(style);
    return;
  }
  list.push_back(std::move(style));
}

// Pass 4: the ENTITIES section's entities to model space or a layout.
void place_entities(doc::Drawing& d, const Rx& rx, Placer& placer, const LayoutMap& layouts,
                    std::vector<PendingEntity>& entities) {
  auto& model = d.model.mut();
  // Runs of entities name one owner, written alike: its block is looked up
  // once per run.
  std::optional<std::string_view> last_owner;
  std::string owner_block;
  // The entities were made long before and left the caches: each is asked
  // for a few steps ahead, so its fetch overlaps the placing of those before.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (i + kAhead < entities.size()) {
      // The record's head, and its common part, where the layer name is
      // read first.
      const doc::Entity* ahead = entities[i + kAhead].entity.get();
      prefetch_line(ahead);
      prefetch_line(&ahead->common);
    }
    PendingEntity& pe = entities[i];
    placer.ensure_layer(pe.entity->common.layer);
    // The entity stream hands runs of one owner the same tail: the views of
    // its text compare without reading it.
    const std::optional<std::string_view> owner = pe.owner(rx.tails);
    const bool same_owner =
        owner.has_value() == last_owner.has_value() &&
        (!owner || (owner->data() == last_owner->data() && owner->size() == last_owner->size()) ||
         *owner == *last_owner);
    if (!same_owner) {
      last_owner = owner;
      owner_block.clear();
      if (owner && !rx.block_record_handles.empty()) {
        const auto it = rx.block_record_handles.find(dxf_ext::handle_key(*owner));
        if (it != rx.block_record_handles.end()) owner_block = ascii_uppercase(it->second);
      }
    }
    const bool paper = pe.paper || owner_block.starts_with("*PAPER_SPACE");
    if (!paper) {
      placer.place(model, StoreKey{}, std::move(pe), /*from_entities_section=*/true);
      continue;
    }
    const std::string& name = layout_for(layouts, owner_block);
    doc::EntityStore* store = layouts.store(name);
    if (store == nullptr) continue;
    placer.place(*store, StoreKey{StoreKey::Kind::Layout, name}, std::move(pe), true);
  }
}

// One past the highest handle of an entity the drawing keeps.
std::uint64_t above_kept(const doc::Drawing& d) {
  std::uint64_t top = 0;
  const auto scan = [&top](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (e->handle.value != kNoHandle && e->handle.value >= top) top = e->handle.value + 1;
    }
  };
  scan(*d.model);
  for (const doc::Layout& l : *d.layouts) scan(l.entities);
  for (const auto& [name, b] : *d.blocks) scan(b->entities);
  return top;
}

// Pass 19: the seed ends above every handle in use and at the file's own
// seed when that is higher. A seed at the very top of the range would leave
// the drawing without handles: it is not taken.
void fix_seed(doc::Drawing& d, HandleSource& handles, const Objects& objects) {
  // Blocks the writer makes anew on every save (arrowheads nobody uses,
  // table pictures) were read with handles above the seed and then dropped:
  // only what is kept holds the seed up, or each open and save would raise
  // it without an edit.
  // The floor is the seed a new drawing starts with.
  d.handseed = std::max<std::uint64_t>(above_kept(d), 0x100);
  std::optional<Handle> value;
  if (const auto text = objects.xrecord_text("KAVREL_HANDSEED")) {
    value = Handle::parse_hex(*text);
  } else if (const doc::HVal* hv = d.header->get("HANDSEED"); hv && hv->if_str()) {
    value = Handle::parse_hex(*hv->if_str());
  }
  if (value && value->value != kNoHandle && value->value > d.handseed) d.handseed = value->value;
  (void)handles;

  // The header's own value follows when it was missing, no handle, below
  // the seed or at the top of the range.
  const doc::HVal* hv = d.header->get("HANDSEED");
  const std::optional<Handle> in_header = hv && hv->if_str() ? Handle::parse_hex(*hv->if_str()) : std::nullopt;
  if (!in_header || in_header->value < d.handseed || in_header->value == kNoHandle) {
    d.header.mut().set_str("HANDSEED", Handle(d.handseed).hex());
  }
}

}  // namespace

void finish(doc::Drawing& d, Rx& rx, HandleSource& handles, Gathered g, std::span<const dxf::Section> sections) {
  // 1. The private seed is read in pass 19 from the gathered XRECORD texts.
  // The style the dimensions that name none take, before anything measures them.
  header_dim_style(d, rx);
  // 2. Layouts.
  const LayoutMap layouts = build_layouts(d, rx, std::move(g.layouts));
  Placer placer(d, rx, handles, g.entities, g.entities_rising);
  // 3. Blocks, and the contents of the model-space and paper-space blocks.
  std::optional<std::uint64_t> private_seed;
  if (const auto text = g.objects.xrecord_text("KAVREL_HANDSEED")) {
    if (const auto h = Handle::parse_hex(*text)) private_seed = h->value;
  }
  const Pictured pictured = pictured_blocks(g);
  // The model's handle index is sized at once for what comes to it.
  std::uint64_t to_model = 0;
  for (const PendingEntity& pe : g.entities) to_model += pe.paper ? 0 : 1;
  for (const PendingBlock& pb : g.blocks) {
    if (ascii_iequals(pb.name, "*MODEL_SPACE")) to_model += pb.entities.size();
  }
  d.model.mut().reserve_index(to_model);
  build_blocks(d, rx, placer, layouts, std::move(g.blocks), pictured, private_seed);
  // 4. Entities of the ENTITIES section.
  place_entities(d, rx, placer, layouts, g.entities);
  // Their list (tens of megabytes for a large file) is done with: what the
  // passes below build takes its memory again instead of fresh memory.
  std::vector<PendingEntity>().swap(g.entities);
  // 5. Draw orders.
  apply_sortents(d, rx, layouts, g.objects);
  // 6. Table styles, then the tables' references to them.
  apply_table_styles(d, rx, g.objects);
  // 7. The constraints document replaces constraints and parameters only
  // when it reads whole.
  if (const auto text = g.objects.xrecord_text("KAVREL_CONSTRAINTS")) {
    if (auto p = dxf_ext::parse_constraints(*text)) {
      d.constraints.mut() = std::move(p->constraints);
      d.parametric.mut() = std::move(p->parametric);
    }
  }
  // 8. Annotation scales: the SCALE objects, else the metric list for a
  // metric drawing, else the imperial list stays.
  if (!g.objects.scales.empty()) {
    d.anno_scales.mut() = std::move(g.objects.scales);
  } else if (const doc::HVal* m = d.header->get("MEASUREMENT"); m && m->as_i64() == 1) {
    d.anno_scales.mut() = doc::anno::metric_scales();
  }
  // 9-11. The annotation, layer-state and plot-style documents; each one
  // that cannot be read is ignored as a whole.
  if (const auto text = g.objects.xrecord_text("KAVREL_ANNOTATION")) {
    if (auto p = dxf_ext::parse_anno(*text)) dxf_ext::apply_anno(d, std::move(*p));
  }
  if (const auto text = g.objects.xrecord_text("KAVREL_LAYERSTATES")) {
    if (auto p = dxf_ext::parse_layer_states(*text)) d.layer_states.mut() = std::move(*p);
  }
  if (const auto text = g.objects.xrecord_text("KAVREL_PLOTSTYLES")) {
    if (auto p = dxf_ext::parse_plot_styles(*text)) d.plot_style_tables.mut() = std::move(*p);
  }
  // 12. Multileader styles (13, the multileaders, come with their codec).
  apply_mleader_styles(d, rx, g.objects);
  apply_mleaders(d, rx, g.objects);
  // 14. Saved paper views, each to the first layout of exactly its name.
  if (!g.objects.paper_views.empty()) {
    auto& list = d.layouts.mut();
    std::unordered_map<std::string_view, doc::Layout*> by_name;
    for (doc::Layout& l : list) by_name.try_emplace(l.name, &l);
    for (const PaperViewEntry& v : g.objects.paper_views) {
      const auto it = by_name.find(v.layout);
      if (it != by_name.end()) it->second->paper_view = v.view;
    }
  }
  // 15. Groups. 16. Dimension associativity comes with the dimension reader.
  apply_groups(d, g.objects);
  apply_dim_assocs(d, g.objects, rx);
  keep_picture_decimal_commas(d);
  keep_picture_text_leaders(d);
  // Per-viewport layer colours that other programs keep on the layers.
  apply_layer_color_overrides(d, g.objects, sections);
  // 17-18. Images and multilines.
  std::vector<dxf_image::ImageRef> images;
  images.reserve(rx.image_refs.size());
  for (const auto& [entity, def] : rx.image_refs) images.emplace_back(entity->handle, def);
  rx.image_refs.clear();
  dxf_image::resolve(sections, d, images);
  if (rx.mline_styles) {
    dxf_mline::resolve(*rx.mline_styles, d, /*entities_done=*/true);
  } else {
    dxf_mline::resolve(sections, d);
  }
  // 19. Handle seed.
  fix_seed(d, handles, g.objects);
  // 20. Layer "0".
  const auto& layers = *d.layers;
  if (std::none_of(layers.begin(), layers.end(), [](const doc::Layer& l) { return l.name == "0"; })) {
    auto& mut = d.layers.mut();
    mut.insert(mut.begin(), doc::Layer{});
  }
  // 21. Last, with the drawing complete: what the model does not understand
  // is kept for writing back.
  dxf_raw::read(sections, d, &g.entity_records_with_extra);
}

}  // namespace kavrel::io::dxf_read
