// The drawing: header variables, symbol tables and styles, block
// definitions, model space, layouts, parametric and array records, the
// handle seed and the file records kept for write-back. Every part is held
// through a shared copy-on-write pointer, so copying a drawing (undo steps,
// a command's working copy, the autosave snapshot) costs a few pointer
// copies whatever it holds; the first write to a shared part copies that
// part only (and for entity stores only the chunk touched).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/cow.hpp"
#include "doc/array_records.hpp"
#include "doc/common.hpp"
#include "doc/constraint_records.hpp"
#include "doc/block.hpp"
#include "doc/named_records.hpp"
#include "doc/named_table.hpp"
#include "doc/entity.hpp"
#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "doc/layout.hpp"
#include "doc/linetype.hpp"
#include "doc/mleader_style.hpp"
#include "doc/mline.hpp"
#include "doc/plot_style.hpp"
#include "doc/shapes.hpp"
#include "doc/store.hpp"
#include "doc/styles.hpp"
#include "doc/table_style.hpp"
#include "doc/view.hpp"
#include "geom/bounds.hpp"

namespace kavrel::doc {

// An object of the drawing file kept for writing back: its type, its groups
// after the type, and its handle in that file.
struct ForeignObject {
  std::string dxf_type;
  std::vector<RawTag> tags;
  Handle handle;
  bool operator==(const ForeignObject&) const = default;
};

// What a record of the file carried beyond the model: its extension
// dictionary and reactors among the kept objects, other applications'
// extended data (whole blocks from their 1001 group), its 284 and 347
// groups, and a colour-book colour (420 text, 430 text).
struct ForeignExtra {
  std::optional<Handle> xdict;
  std::vector<Handle> reactors;
  std::vector<RawTag> xdata;
  std::vector<RawTag> groups;
  std::optional<std::pair<std::string, std::string>> book_color;
  bool empty() const noexcept {
    return !xdict && reactors.empty() && xdata.empty() && groups.empty() && !book_color;
  }
  bool operator==(const ForeignExtra&) const = default;
};

// Records of the drawing file the model does not represent, kept only to be
// written back; the file layer fills it once per read and never edits it.
// Handles are those of the file it was read from; identities are (record
// kind, trimmed upper-case name).
struct Foreign {
  using Identity = std::pair<std::string, std::string>;
  std::vector<std::vector<RawTag>> classes;
  std::vector<ForeignObject> objects;
  std::vector<std::pair<std::string, Handle>> root_entries;
  std::map<Handle, ForeignExtra> entity_extras;
  std::map<Identity, ForeignExtra> record_extras;
  std::map<Handle, Identity> named_refs;
  // The header variables the file held (normalised names, in file order):
  // a save writes back those of them the model does not write itself, with
  // the model's values. Not counted by empty(): the header writer, not the
  // write-back of the kept records, reads them.
  std::vector<std::string> header_vars;
  // The $ACADVER of the file the records were read from (empty when it had
  // none): their layout is that version's, whatever the drawing is saved as
  // later.
  std::string acadver;
  bool empty() const noexcept {
    return classes.empty() && objects.empty() && root_entries.empty() && entity_extras.empty() &&
           record_extras.empty() && named_refs.empty();
  }
  bool operator==(const Foreign&) const = default;
};

// A value shared between copies until one of them writes it.
template <class T>
class Shared {
 public:
  Shared() : p_(make_cow<T>()) {}
  explicit Shared(T value) : p_(make_cow<T>(std::move(value))) {}

  const T& get() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  const T& operator*() const noexcept { return *p_; }
  // Write access; copies the value first when another holder shares it.
  T& mut() { return make_mut(p_); }
  // The shared pointer itself (identity tells whether two holders share).
  const Cow<T>& ptr() const noexcept { return p_; }

 private:
  Cow<T> p_;
};

// The entity list an operation targets: model space or a layout's paper
// space by the layout's name.
class Space {
 public:
  static Space model() { return Space(); }
  static Space paper(std::string layout) { return Space(std::move(layout)); }

  bool is_model() const noexcept { return !layout_; }
  // The layout name of a paper space (empty for model space).
  const std::string& layout() const noexcept;
  // Model, or Paper("name") with the name quoted and escaped.
  std::string debug() const;

  bool operator==(const Space&) const = default;

 private:
  Space() = default;
  explicit Space(std::string layout) : layout_(std::move(layout)) {}
  std::optional<std::string> layout_;
};

// The drawing model's failures.
class DocError {
 public:
  enum class Kind : std::uint8_t { NoSuchLayer, NoSuchBlock, NoSuchEntity, Message };

  static DocError no_such_layer(std::string name) { return DocError(Kind::NoSuchLayer, std::move(name), {}); }
  static DocError no_such_block(std::string name) { return DocError(Kind::NoSuchBlock, std::move(name), {}); }
  static DocError no_such_entity(Handle h) { return DocError(Kind::NoSuchEntity, {}, h); }
  static DocError message(std::string text) { return DocError(Kind::Message, std::move(text), {}); }

  Kind kind() const noexcept { return kind_; }
  // The layer or block name, or the message.
  const std::string& text() const noexcept { return text_; }
  Handle handle() const noexcept { return handle_; }
  // "no such layer `x`", "no such block `x`", "no such entity Handle(256)",
  // or the message itself.
  std::string display() const;

  bool operator==(const DocError&) const = default;

 private:
  DocError(Kind k, std::string text, Handle h) : kind_(k), text_(std::move(text)), handle_(h) {}
  Kind kind_;
  std::string text_;
  Handle handle_;
};

// Block definitions by name in byte order of the names.
using BlockMap = std::map<std::string, Cow<Block>, std::less<>>;
static_assert(std::is_same_v<BlockMap, std::remove_cvref_t<decltype(NamedMap<Cow<Block>>().get())>>);

// The layers by name (ASCII case ignored, first record wins), for walks
// that test many entities. It holds a snapshot of the layer table and its
// index, so it stays valid whatever later happens to the drawing.
class LayerLookup {
 public:
  explicit LayerLookup(const NamedTable<Layer>& layers) : layers_(layers.ptr()), index_(layers.names()) {}
  // The first layer of that name, or null.
  const Layer* find(std::string_view name) const {
    const auto at = index_->find(*layers_, name);
    return at ? &(*layers_)[*at] : nullptr;
  }

 private:
  Cow<std::vector<Layer>> layers_;
  std::shared_ptr<const FoldedIndex> index_;
};

// Whether layers are shown (on and not frozen; a name the table lacks
// counts as shown), by the name's shared text, for one walk on one thread:
// entities mostly come in runs on one layer, and a drawing whose entities
// change layer at nearly every step would look each one up by a case-blind
// hash and compare. The names of a walk stay alive (its entities hold
// them), so the address of a name's text stands for its spelling.
class ShownLayers {
 public:
  explicit ShownLayers(const LayerLookup& lookup) : lookup_(lookup) {}
  bool shown(const SharedName& name) {
    const std::string* key = &name.str();
    Slot& s = slots_[(std::bit_cast<std::uintptr_t>(key) >> 5) % slots_.size()];
    if (s.key != key) {
      const Layer* l = lookup_.find(name);
      s = {key, l == nullptr || (l->on && !l->frozen)};
    }
    return s.shown;
  }

 private:
  struct Slot {
    const std::string* key = nullptr;
    bool shown = true;
  };
  const LayerLookup& lookup_;
  std::array<Slot, 32> slots_{};
};

// How an annotative object is drawn at the current annotation scale.
struct AnnoDraw {
  enum class Kind : std::uint8_t { AsStored, Scaled, Hidden };
  Kind kind = Kind::AsStored;
  double factor = 1.0;  // of Scaled: draw anno::anno_scaled(entity, factor)

  static AnnoDraw as_stored() noexcept { return {}; }
  static AnnoDraw scaled(double f) noexcept { return {Kind::Scaled, f}; }
  static AnnoDraw hidden() noexcept { return {Kind::Hidden, 1.0}; }
  bool operator==(const AnnoDraw&) const = default;
};

// drawing / paper units when both and their quotient are finite and above 0;
// otherwise 1.
double anno_factor(const AnnoScale& scale) noexcept;

class Drawing {
 public:
  // Fields in declaration order.
  Shared<Header> header;
  Shared<Foreign> foreign;
  NamedTable<Layer> layers;
  NamedTable<Linetype> linetypes;
  NamedTable<TextStyle> text_styles;
  NamedTable<DimStyle> dim_styles;
  NamedTable<MLeaderStyle> mleader_styles;
  Shared<std::vector<TableStyle>> table_styles;
  Shared<std::vector<MLineStyle>> mline_styles;
  NamedMap<Cow<Block>> blocks;
  Shared<EntityStore> model;
  Shared<LayoutList> layouts;
  Shared<std::vector<NamedView>> named_views;
  Shared<std::vector<VportConfig>> vport_configs;
  Shared<std::vector<Ucs>> ucs_list;
  Shared<std::vector<LayerState>> layer_states;
  Shared<GroupList> groups;
  Shared<std::vector<PlotStyleTable>> plot_style_tables;
  Shared<std::vector<Constraint>> constraints;
  Shared<Parametric> parametric;
  Shared<std::vector<AnnoScale>> anno_scales;
  // The next handle to hand out; it never wraps, and the largest value
  // means no handle is left.
  std::uint64_t handseed = 0x100;
  Shared<std::set<Handle>> hidden_objects;
  // What reading the file took together or left out (several entity
  // sections merged, records of obsolete kinds dropped), for the open report
  // and AUDIT; never saved.
  Shared<std::vector<std::string>> read_notes;

  // [SECTION] Constructors

  // Out of line: a copy touches every table's count, and each translation
  // unit that copies a drawing would otherwise compile its own.
  Drawing() = default;
  Drawing(const Drawing&);
  Drawing(Drawing&&) noexcept;
  Drawing& operator=(const Drawing&);
  Drawing& operator=(Drawing&&) noexcept;
  ~Drawing();

  // Empty header, default tables, layouts "Layout1" and "Layout2", the
  // imperial scale list, handle seed 0x100.
  static Drawing bare();
  static Drawing new_imperial();
  // Metric header and scales, and the "ISO-25" dimension style made current.
  static Drawing new_metric();

  // [SECTION] Handles and entities

  // The seed as a new handle, advancing it; none when no handle is left.
  // Handle 0 is never handed out.
  [[nodiscard]] std::optional<Handle> take_handle() noexcept;

  // Adds the entity at the end of the space's draw order with a fresh
  // handle, creating its layer when missing.
  [[nodiscard]] std::expected<Handle, DocError> add(const Space& space, Common common, EntityKind kind);
  // Takes the entity out of the space that holds it; null when none does.
  EntityRef remove_entity(Handle h);
  // Takes out every entity of model space and the layouts that the list
  // names (absent and repeated handles ignored); the number taken out.
  std::size_t remove_entities(std::span<const Handle> handles);
  // The entity of model space or a layout (not of a block); null when none.
  EntityRef entity(Handle h) const;
  // The space whose store holds the handle (the first layout in order).
  std::optional<Space> space_of(Handle h) const;
  // The store of a space; a layout by its exact name. Null when none.
  const EntityStore* space(const Space& s) const;
  EntityStore* space_mut(const Space& s);
  // Applies `change` (void(Entity&)) to a private copy of the entity in the
  // store that holds it.
  template <class F>
  [[nodiscard]] std::expected<void, DocError> modify_entity(Handle h, F&& change);

  // Drawn at all: its own flag, its layer (on and thawed; a missing layer
  // counts as visible) and the hidden-object set.
  bool is_visible(const Entity& e) const;
  bool is_visible(const Entity& e, const LayerLookup& layers) const;
  bool is_hidden_object(Handle h) const { return hidden_objects->contains(h); }
  // A copy of the associative-array record behind an insert, re-synchronised
  // with its block; none when there is none or it no longer matches.
  std::optional<ArrayParams> array_params(const Entity& e) const;

  // [SECTION] Tables and blocks (names matched ignoring ASCII case, first
  // match; names are not trimmed)

  const Layout* layout(std::string_view name) const;
  const Layer* layer(std::string_view name) const;
  Layer* layer_mut(std::string_view name);
  const Linetype* linetype(std::string_view name) const;
  const TextStyle* text_style(std::string_view name) const;
  const DimStyle* dim_style(std::string_view name) const;
  // True when a layer of that name was appended.
  bool ensure_layer(std::string_view name);
  // The exact name first, else the first block in name order that matches
  // ignoring case; a null pointer when none.
  const Cow<Block>& block(std::string_view name) const;
  // The picture block a dimension is drawn from; null when it is drawn from
  // its own geometry (it has none, or one that holds only part of it).
  const Block* dimension_picture(const Dimension& dim) const;
  // The block stored under exactly this key, copied first when shared.
  Block* block_mut(std::string_view key);
  // The prefix followed by the smallest number from 1 whose name no block
  // has (ignoring case).
  std::string anonymous_block_name(std::string_view prefix) const;
  const MLeaderStyle* mleader_style(std::string_view name) const;
  // The first table style of that name, ignoring ASCII case.
  const TableStyle* table_style(std::string_view name) const;

  // [SECTION] Current styles, annotation scales, dimension variables (these
  // lookups trim the name)

  const MLineStyle* mline_style(std::string_view name) const;
  // CMLSTYLE's style, else "STANDARD" in any case, else the default style.
  MLineStyle current_mline_style() const;
  const AnnoScale* anno_scale(std::string_view name) const;
  // CANNOSCALE's scale when its units are usable, else 1:1.
  AnnoScale current_anno_scale() const;
  // DIMSTYLE's style (not trimmed; "Standard" when unset), or null.
  const DimStyle* current_dim_style() const;
  // Annotative through its text, dimension or multileader style, its block,
  // or (hatches) HPANNOTATIVE.
  bool annotative_by_style(const Entity& e) const;
  // As stored, at a scale factor, or hidden at the current annotation scale.
  AnnoDraw anno_draw(const Entity& e) const;
  // The style fields where the header's DIM variables differ from the
  // current dimension style, keys in byte order.
  JsonObject dim_overrides() const;
  // Rewrites the DIM variables the header holds from the current style,
  // keeping each variable's kind; a value that cannot be kept is removed.
  void sync_dim_vars();

  // [SECTION] Extents (extents.hpp)

  // The box of the space's visible entities; empty for a missing layout.
  geom::Bounds2 extents(const Space& space) const { return extents(space, OwnTexts::Estimated); }
  // Whether the space's own texts (TEXT, MTEXT, attribute definitions) count
  // by the font-free estimates or are left out, for a caller that lays them
  // out as the fonts do; WithReferences leaves out the block references that
  // hold text (extents::TextHolders) as well.
  enum class OwnTexts : std::uint8_t { Estimated, Left, WithReferences };
  geom::Bounds2 extents(const Space& space, OwnTexts texts) const;

 private:
  // 0: model space; i + 1: layout i. None when no store holds h.
  std::optional<std::size_t> holder_of(Handle h) const;
  EntityStore& holder_mut(std::size_t holder);
};

// [SECTION] Implementation

template <class F>
std::expected<void, DocError> Drawing::modify_entity(Handle h, F&& change) {
  const auto holder = holder_of(h);
  if (!holder) return std::unexpected(DocError::no_such_entity(h));
  if (!holder_mut(*holder).modify(h, std::forward<F>(change))) return std::unexpected(DocError::no_such_entity(h));
  return {};
}

}  // namespace kavrel::doc
