// Per-build lookups: the drawing's layers and linetypes by name and the
// header variables the entity drawing reads, resolved once per build so that
// drawing an entity costs no table scan.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"
#include "fonts/shaped.hpp"
#include "render/dispatch.hpp"
#include "render/display_list.hpp"

namespace kavrel::render {

namespace dim {
class Memo;
}

}  // namespace kavrel::render

namespace kavrel::fonts::ttf {
struct GlyphOutline;
}  // namespace kavrel::fonts::ttf

namespace kavrel::render {

// All the block lists of one build together keep no more vertices than
// this; blocks first met beyond it are walked.
inline constexpr std::uint64_t kCacheTotalVertices = 4u << 20;

// A block's contents drawn once in block coordinates for one set of
// inherited properties; references with the same key replay it.
struct CachedBlock {
  DisplayList list;
  std::uint64_t expanded = 0;  // expansions the walk counted
  // The corners a replay of the list hands on (those of glyphs held by
  // reference too), and whether it holds rays or construction lines, whose
  // stored direction lies outside the list's extents.
  std::uint64_t corners = 0;
  bool unbounded = false;
};

struct Lookups {
  explicit Lookups(const doc::Drawing& d);

  const doc::Drawing* drawing;

  // Header variables, read leniently with their defaults.
  double lwdefault_mm = 0.25;
  double ltscale = 1.0;
  bool fillmode = true;
  bool textfill = true;
  std::int64_t attmode = 1;
  std::int64_t pdmode = 0;
  double pdsize = 0;
  std::int64_t wipeoutframe = 1;
  bool psltscale = true;

  // The first layer of that name (ASCII case ignored) and its table index.
  const doc::Layer* layer(std::string_view name) const;
  std::uint32_t layer_id(std::string_view name) const;
  // The first linetype of that name, or null.
  const doc::Linetype* linetype(std::string_view name) const;
  // The text style of that name, or null; looked up again only when the
  // name differs from the last one asked for.
  const doc::TextStyle* text_style(std::string_view name) const;
  // The block of that name as the drawing finds it; looked up again only
  // when the name differs from the last one asked for.
  const Cow<doc::Block>& block(std::string_view name) const;
  // The font of a style's font name, resolved once per build.
  const fonts::TextFont& font(const std::string& name);

  // Block lists by key (block name and every inherited value that changes
  // how its contents look); a null entry marks a block not worth caching.
  // Entries never move, so pointers to them stay valid.
  std::unordered_map<std::string, std::unique_ptr<CachedBlock>> block_lists;
  std::uint64_t block_list_vertices = 0;
  // Where a reference's key is made to be looked for.
  std::string block_key;

  // Properties resolved at the top level (no block, no viewport overrides)
  // for the last sets of entity values met, in slots picked by the layer: runs
  // of entities with equal properties resolve once, and so do entities that
  // take a handful of layers in turn. The names are held, so they compare
  // as one pointer each.
  struct PropsMemo {
    bool valid = false;
    doc::SharedName layer;
    doc::SharedName linetype;
    Color color;
    Lineweight lineweight;
    double ltscale = 0;
    double ctx_lt_scale = 0;
    bool visible = false;
    ResolvedProps result;
  };
  static constexpr std::size_t kPropsSlots = 64;  // a power of two
  static_assert((kPropsSlots & (kPropsSlots - 1)) == 0);
  std::array<PropsMemo, kPropsSlots> props_memo;

  // What a glyph of an outline font drawn as its kept mesh's ink box can
  // reach (see text_reach()), by outline, each held while kept: the box of
  // its outline's points, curves' control points included, in outline
  // units; `boxed` when every level's mesh draws it so wherever it is
  // placed.
  struct GlyphReach {
    std::shared_ptr<const fonts::ttf::GlyphOutline> outline;
    Bounds2 box;
    bool boxed = false;
  };
  std::unordered_map<const fonts::ttf::GlyphOutline*, GlyphReach> glyph_reaches;
  std::array<const GlyphReach*, 256> recent_glyph_reaches{};

  // What drawing dimensions keeps (render/dim_memo.hpp), made by the first.
  std::shared_ptr<dim::Memo> dim_memo;

 private:
  std::unordered_map<std::string_view, std::uint32_t, AsciiIHash, AsciiIEqual> layers_;
  std::unordered_map<std::string_view, const doc::Linetype*, AsciiIHash, AsciiIEqual> linetypes_;
  std::unordered_map<std::string, fonts::TextFont> fonts_;
  // The last layers asked for, a slot per name's length and ends: most
  // drawings keep long runs on one layer, and a block's members on "0"
  // come between references on a few layers of their own.
  struct LayerSlot {
    std::string name;
    std::uint32_t id = 0;
    bool valid = false;
  };
  static constexpr std::size_t kLayerSlots = 8;
  mutable std::array<LayerSlot, kLayerSlots> last_layers_;
  mutable std::string last_block_name_;
  mutable const Cow<doc::Block>* last_block_ = nullptr;
  mutable std::string last_lt_name_;
  mutable const doc::Linetype* last_lt_ = nullptr;
  mutable bool last_lt_valid_ = false;
  mutable std::string last_style_name_;
  mutable const doc::TextStyle* last_style_ = nullptr;
  mutable bool last_style_valid_ = false;
};

// A header variable as a finite number (integer, real or numeric text).
std::optional<double> header_number(const doc::Drawing& d, std::string_view name);

}  // namespace kavrel::render
