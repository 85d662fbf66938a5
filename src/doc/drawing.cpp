// The drawing: constructors, handles, entity operations and table lookups.
#include "doc/drawing.hpp"

#include <limits>

#include "base/json.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {

// Builds default drawings, hands out handles, and adds, finds and removes entities across model
// space and the layouts, with lookups in the tables and the block map. Entity operations number
// the stores through holder_of, 0 for model space and i + 1 for layout i, and holder_mut turns
// that number back into a writable store. Reads use the shared parts as they are, while writes go
// through mut(), which first copies a part another drawing shares. A pointer or reference taken
// before a mut() can therefore name the old copy, so the writers here search first, keep an index,
// and apply it to the writable part.
constexpr std::uint64_t kSeedExhausted = std::numeric_limits<std::uint64_t>::max();

// When two names differ only in case, the earlier record wins. The result points into the list, so
// it lasts no longer than the list's storage.
template <class List>
const typename List::value_type* find_named(const List& list, std::string_view name) {
  for (const auto& r : list) {
    if (ascii_iequals(r.name, name)) return &r;
  }
  return nullptr;
}

}  // namespace

// [SECTION] Space and DocError

const std::string& Space::layout() const noexcept {
  // Static, because the function returns a reference and model space has no stored name to refer
  // to.
  static const std::string kNone;
  return layout_ ? *layout_ : kNone;
}

std::string Space::debug() const {
  if (!layout_) return "Model";
  // The quoted debug form of messages: every control character (C0, DEL and
  // C1 alike) and other invisible one is escaped.
  return "Paper(" + json_debug_quote(*layout_) + ")";
}

std::string DocError::display() const {
  switch (kind_) {
    case Kind::NoSuchLayer: return "no such layer `" + text_ + "`";
    case Kind::NoSuchBlock: return "no such block `" + text_ + "`";
    case Kind::NoSuchEntity: return "no such entity " + handle_.debug();
    case Kind::Message: return text_;
  }
  // Every Kind returns above; a new enumerator needs its own case, since reaching this point is
  // undefined behaviour.
  std::unreachable();
}

// [SECTION] Constructors

Drawing::Drawing(const Drawing&) = default;
Drawing::Drawing(Drawing&&) noexcept = default;
Drawing& Drawing::operator=(const Drawing&) = default;
Drawing& Drawing::operator=(Drawing&&) noexcept = default;
Drawing::~Drawing() = default;

Drawing Drawing::bare() {
  Drawing d;
  Layer defpoints = Layer::named("Defpoints");
  // Defpoints carries the definition points of dimensions, which show on screen but are not
  // plotted.
  defpoints.plot = false;
  d.layers = NamedTable<Layer>({Layer{}, std::move(defpoints)});
  d.linetypes = NamedTable<Linetype>({Linetype{"ByBlock", "", {}}, Linetype{"ByLayer", "", {}},
                                                Linetype{"Continuous", "Solid line", {}}});
  d.text_styles = NamedTable<TextStyle>({TextStyle{}});
  d.dim_styles = NamedTable<DimStyle>({DimStyle{}});
  d.mleader_styles = NamedTable<MLeaderStyle>({MLeaderStyle{}});
  d.table_styles = Shared<std::vector<TableStyle>>({TableStyle{}});
  d.mline_styles = Shared<std::vector<MLineStyle>>({MLineStyle{}});
  LayoutList layouts;
  layouts.push_back(Layout::named("Layout1", 1));
  layouts.push_back(Layout::named("Layout2", 2));
  d.layouts = Shared<LayoutList>(std::move(layouts));
  d.anno_scales = Shared<std::vector<AnnoScale>>(anno::imperial_scales());
  return d;
}

Drawing Drawing::new_imperial() {
  Drawing d = bare();
  d.header = Shared<Header>(Header::imperial());
  return d;
}

Drawing Drawing::new_metric() {
  Drawing d = bare();
  d.header = Shared<Header>(Header::metric());
  // Replaces the imperial list that bare() put in.
  d.anno_scales = Shared<std::vector<AnnoScale>>(anno::metric_scales());
  // Appended after the default style, which stays available. The header entry set next is what
  // makes this one current, because current_dim_style looks the style up by that name.
  d.dim_styles.mut().push_back(DimStyle::iso25());
  d.header.mut().set_str("DIMSTYLE", "ISO-25");
  return d;
}

// [SECTION] Handles and entities

std::optional<Handle> Drawing::take_handle() noexcept {
  // A seed of 0 is raised to 1, since handle 0 is never given out.
  if (handseed == 0) handseed = 1;
  // The largest value is a stop mark and not a handle. The last handle given is 2^64 - 2; the
  // increment then leaves the seed on the mark, and later calls return none instead of wrapping to
  // 0.
  if (handseed == kSeedExhausted) return std::nullopt;
  return Handle(handseed++);
}

std::expected<Handle, DocError> Drawing::add(const Space& space, Common common, EntityKind kind) {
  const auto h = take_handle();
  if (!h) return std::unexpected(DocError::message("no handle left: the drawing's handle seed is used up"));
  // Must come before the push below, which moves common, and the layer name with it, into the
  // entity.
  ensure_layer(common.layer);
  EntityStore* store = space_mut(space);
  // Only a paper space can fail here, when no layout has exactly its name.
  if (store == nullptr) return std::unexpected(DocError::message("no such space " + space.debug()));
  store->push(Entity{std::move(kind), std::move(common), *h});
  return *h;
}

// Model space is asked first, then the layouts in order, so a handle held twice resolves to the
// first holder. Since 0 is a valid result, callers must test the optional itself and not the
// number.
std::optional<std::size_t> Drawing::holder_of(Handle h) const {
  if (model->chunk_id(h)) return 0;
  const auto& ls = *layouts;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (ls[i].entities.chunk_id(h)) return i + 1;
  }
  return std::nullopt;
}

// The number must come from holder_of for the current layout list; it is not range-checked, and
// adding, removing or reordering layouts makes it stale.
EntityStore& Drawing::holder_mut(std::size_t holder) {
  if (holder == 0) return model.mut();
  return layouts.mut()[holder - 1].entities;
}

EntityRef Drawing::remove_entity(Handle h) {
  const auto holder = holder_of(h);
  // Leaving here for an absent handle avoids holder_mut, which would copy a shared store for
  // nothing.
  if (!holder) return nullptr;
  return holder_mut(*holder).remove(h);
}

std::size_t Drawing::remove_entities(std::span<const Handle> handles) {
  // A few go one by one; many go store by store, each chunk rewritten once
  // (one by one, every removal shifts the rest of its chunk).
  constexpr std::size_t kOneByOne = 64;
  std::size_t n = 0;
  if (handles.size() < kOneByOne) {
    // A repeated handle is gone by its second turn, so it adds 0 to the count.
    for (const Handle h : handles) n += remove_entity(h) ? 1 : 0;
    return n;
  }
  // One list for model space plus one for each layout, matching holder_of's numbers: two layouts
  // give slots 0, 1 and 2.
  std::vector<std::vector<Handle>> by_holder(layouts->size() + 1);
  for (const Handle h : handles) {
    if (const auto holder = holder_of(h)) by_holder[*holder].push_back(h);
  }
  for (std::size_t i = 0; i < by_holder.size(); ++i) {
    // Stores with nothing to remove are skipped so that they stay shared with other copies of the
    // drawing.
    if (!by_holder[i].empty()) n += holder_mut(i).remove_many(by_holder[i]);
  }
  return n;
}

EntityRef Drawing::entity(Handle h) const {
  if (EntityRef e = model->get(h)) return e;
  for (const Layout& l : *layouts) {
    if (EntityRef e = l.entities.get(h)) return e;
  }
  return nullptr;
}

std::optional<Space> Drawing::space_of(Handle h) const {
  const auto holder = holder_of(h);
  if (!holder) return std::nullopt;
  if (*holder == 0) return Space::model();
  return Space::paper((*layouts)[*holder - 1].name);
}

// The layout name must match exactly, unlike in layout(): "layout1" finds "Layout1" there but
// nothing here.
const EntityStore* Drawing::space(const Space& s) const {
  if (s.is_model()) return &*model;
  for (const Layout& l : *layouts) {
    if (l.name == s.layout()) return &l.entities;
  }
  return nullptr;
}

EntityStore* Drawing::space_mut(const Space& s) {
  if (s.is_model()) return &model.mut();
  const auto& ls = *layouts;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    // The search reads the shared list, and mut() runs only on a match. The index is applied to
    // the list mut() returns, because ls may still refer to the copy left to other holders.
    if (ls[i].name == s.layout()) return &layouts.mut()[i].entities;
  }
  return nullptr;
}

bool Drawing::is_visible(const Entity& e) const {
  if (!e.common.visible) return false;
  if (const Layer* l = layer(e.common.layer); l != nullptr && (!l->on || l->frozen)) return false;
  return !is_hidden_object(e.handle);
}

// The same test for walks over many entities. Layers come from the lookup's snapshot, but hidden
// objects are read from the drawing as it is now.
bool Drawing::is_visible(const Entity& e, const LayerLookup& lookup) const {
  if (!e.common.visible) return false;
  if (const Layer* l = lookup.find(e.common.layer); l != nullptr && (!l->on || l->frozen)) return false;
  return !is_hidden_object(e.handle);
}

std::optional<ArrayParams> Drawing::array_params(const Entity& e) const {
  const Insert* ins = e.kind.get_if<Insert>();
  if (ins == nullptr) return std::nullopt;
  const Cow<Block>& b = block(ins->block);
  if (!b) return std::nullopt;
  if (!b->array) return std::nullopt;
  // Synchronising changes the record, so it is done on a copy and the block's own record stays as
  // it was.
  ArrayParams copy = *b->array;
  if (!copy.sync_names(b->entities)) return std::nullopt;
  return copy;
}

std::optional<std::vector<Entity>> ArrayParams::item_entities(Drawing& drawing) const {
  return item_entities(drawing.handseed);
}

// [SECTION] Tables and blocks

const Layout* Drawing::layout(std::string_view name) const { return find_named(*layouts, name); }
const Layer* Drawing::layer(std::string_view name) const { return layers.find(name); }
const Linetype* Drawing::linetype(std::string_view name) const { return linetypes.find(name); }
const TextStyle* Drawing::text_style(std::string_view name) const { return text_styles.find(name); }
const DimStyle* Drawing::dim_style(std::string_view name) const { return dim_styles.find(name); }
const MLeaderStyle* Drawing::mleader_style(std::string_view name) const { return mleader_styles.find(name); }
const TableStyle* Drawing::table_style(std::string_view name) const {
  for (const TableStyle& s : *table_styles) {
    if (ascii_iequals(s.name, name)) return &s;
  }
  return nullptr;
}

Layer* Drawing::layer_mut(std::string_view name) {
  // Finding the position first means an unknown name does not copy a shared table.
  const auto at = layers.position(name);
  return at ? &layers.mut()[*at] : nullptr;
}

bool Drawing::ensure_layer(std::string_view name) {
  // The lookup ignores case, so asking for "WALLS" when "Walls" exists adds nothing and returns
  // false.
  if (layer(name) != nullptr) return false;
  layers.push_back(Layer::named(std::string(name)));
  return true;
}

const Cow<Block>& Drawing::block(std::string_view name) const {
  // A null pointer with static lifetime, so a miss can still return a reference; callers test it
  // before dereferencing.
  static const Cow<Block> kNone;
  const Cow<Block>* b = blocks.find(name);
  return b != nullptr ? *b : kNone;
}

const Block* Drawing::dimension_picture(const Dimension& dim) const {
  if (!dim.block) return nullptr;
  const Cow<Block>& b = block(*dim.block);
  // A dimension naming a block the drawing lacks is treated like one without a block.
  if (!b || b->redrawn_picture) return nullptr;
  return &*b;
}

Block* Drawing::block_mut(std::string_view key) {
  if (!blocks->contains(key)) return nullptr;
  BlockMap& map = blocks.mut();
  // Copying happens in two steps: mut() above separates the map, whose entries are only pointers
  // to blocks, and make_mut then copies this one block if it is still shared.
  return &make_mut(map.find(key)->second);
}

// Gaps are filled: with "*D1" and "*d3" taken, the prefix "*D" gives "*D2", and the next name
// after that is "*D4".
std::string Drawing::anonymous_block_name(std::string_view prefix) const {
  // A case-insensitive set of the names in use makes each probe cheap.
  std::unordered_map<std::string_view, bool, AsciiIHash, AsciiIEqual> taken;
  taken.reserve(blocks->size());
  // The set holds views of the map's own keys, which stay valid because the map is not changed
  // during the search.
  for (const auto& entry : *blocks) taken.emplace(entry.first, true);
  // At most blocks->size() names can be taken, so the search ends by then.
  for (std::uint64_t n = 1;; ++n) {
    std::string name(prefix);
    name += std::to_string(n);
    if (!taken.contains(name)) return name;
  }
}

}  // namespace kavrel::doc
