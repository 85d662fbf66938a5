// Block references: nested contexts, array cells and attributes.
#include "render/blocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "doc/drawing.hpp"
#include "render/dispatch.hpp"
#include "render/lookups.hpp"
#include "render/space.hpp"
#include "render/text.hpp"

namespace kavrel::render {
namespace {

constexpr std::uint32_t kMaxCells = 10'000;
// What one cached block list may hold (all of them: lookups.hpp).
constexpr std::uint64_t kCacheVertexCap = 1u << 16;
constexpr std::uint64_t kCacheExpandCap = 4096;

// Draws the block's members (attribute definitions excepted) under the
// cell's context; false once the expansion budget ran out.
bool draw_members(Builder& b, const Ctx& cell, const doc::Block& block) {
  DisplayList& l = b.list;
  for (const doc::EntityRef& m : block.entities.iter()) {
    if (m->kind.id() == doc::KindId::AttDef) continue;
    l.expanded = saturating_add<std::uint64_t>(l.expanded, 1);
    if (l.expanded > kExpandLimit) {
      l.truncated = true;
      return false;
    }
    entity(b, cell, *m);
  }
  return true;
}

// Writes the bytes of `v` at `p` and moves past them.
template <class T>
void put_bytes(char*& p, const T& v) {
  std::memcpy(p, &v, sizeof v);
  p += sizeof v;
}

void put_text(char*& p, std::string_view s) {
  put_bytes(p, s.size());
  std::memcpy(p, s.data(), s.size());
  p += s.size();
}

// Everything the look of a block's contents depends on besides the cell's
// placement: the block, the properties the reference hands down, the
// viewport's layer settings, the nesting depth and the flattening scale.
// Sized first and written in one pass: a reference makes its key before it
// finds its block's list.
void cache_key(std::string& key, const doc::Block& block, const Ctx& cell, double scale) {
  const auto text_size = [](std::string_view s) { return sizeof(std::size_t) + s.size(); };
  std::size_t size = text_size(block.name) + 1 + (cell.block_layer ? text_size(*cell.block_layer) : 0) +
                     text_size(cell.block_linetype) + sizeof(cell.block_color.kind()) +
                     sizeof(cell.block_color.index()) + sizeof(cell.block_color.rgb()) +
                     sizeof(cell.block_lineweight.kind()) + sizeof(cell.block_lineweight.width()) +
                     sizeof(cell.depth) + sizeof(cell.lt_scale) + sizeof(scale) + 2 * sizeof(std::size_t);
  for (const std::string& f : cell.vp_frozen) size += text_size(f);
  for (const auto& [name, c] : cell.vp_colors) size += text_size(name) + sizeof(c.kind()) + sizeof(c.index()) + sizeof(c.rgb());
  key.resize_and_overwrite(size, [&](char* p, std::size_t) {
    put_text(p, block.name);
    *p++ = cell.block_layer ? 'L' : '-';
    if (cell.block_layer) put_text(p, *cell.block_layer);
    put_text(p, cell.block_linetype);
    put_bytes(p, cell.block_color.kind());
    put_bytes(p, cell.block_color.index());
    put_bytes(p, cell.block_color.rgb());
    put_bytes(p, cell.block_lineweight.kind());
    put_bytes(p, cell.block_lineweight.width());
    put_bytes(p, cell.depth);
    put_bytes(p, cell.lt_scale);
    put_bytes(p, scale);
    put_bytes(p, cell.vp_frozen.size());
    for (const std::string& f : cell.vp_frozen) put_text(p, f);
    put_bytes(p, cell.vp_colors.size());
    for (const auto& [name, c] : cell.vp_colors) {
      put_text(p, name);
      put_bytes(p, c.kind());
      put_bytes(p, c.index());
      put_bytes(p, c.rgb());
    }
    return size;
  });
}

// The cached list of the block for this cell's key, drawn on first use;
// null when the block is too big to keep or its walk ran out of budget.
const CachedBlock* cached_block(Builder& b, const Ctx& cell, const doc::Block& block) {
  const double scale = cell.scale();
  if (!(std::isfinite(scale) && scale > 1e-9)) return nullptr;
  Lookups& lk = b.lookups_mut();
  // Made in the build's own buffer: most references find their block's
  // list, and a key of their own each was an allocation each.
  std::string& key = lk.block_key;
  cache_key(key, block, cell, scale);
  if (const auto it = lk.block_lists.find(key); it != lk.block_lists.end()) return it->second.get();
  // The references inside the block make their keys in the same buffer.
  std::string owned = key;
  std::unique_ptr<CachedBlock> entry;
  if (lk.block_list_vertices < kCacheTotalVertices) {
    Builder cb = b.fresh();
    const std::uint64_t start = kExpandLimit - kCacheExpandCap;
    cb.list.expanded = start;
    cb.vertex_budget = kCacheVertexCap;
    Ctx local = cell;
    local.transform = Mat3::identity();
    local.outer_scale = scale;
    const bool complete = draw_members(cb, local, block);
    if (complete && !cb.list.truncated) {
      entry = std::make_unique<CachedBlock>();
      entry->expanded = cb.list.expanded - start;
      for (const DPrim& p : cb.list.prims) {
        entry->corners += cb.list.corner_count(p);
        entry->unbounded = entry->unbounded || p.kind == PrimKind::XLine || p.kind == PrimKind::Ray;
      }
      entry->list = std::move(cb.list);
      lk.block_list_vertices += entry->list.vertex_count();
    }
  }
  return lk.block_lists.emplace(std::move(owned), std::move(entry)).first->second.get();
}

// Draws a cached block list placed by the cell's transform, as if its
// members had been walked. A glyph goes in as its corners through the
// cell: a frame made of the two transforms would round otherwise.
void replay(Builder& b, const Ctx& cell, const CachedBlock& cached) {
  const DisplayList& src = cached.list;
  thread_local std::vector<Vec2> scratch;
  for (const DPrim& p : src.prims) {
    const auto v = src.corners(p, scratch);
    const Ink k{p.contrast, p.rgb, 0};
    switch (p.kind) {
      case PrimKind::Polyline:
        b.polyline(cell, k, v, p.width);
        break;
      case PrimKind::Glyph:
        b.tris(cell, k, v);
        break;
      case PrimKind::Triangles:
      case PrimKind::Mask: {
        const std::size_t before = b.list.prims.size();
        b.tris(cell, k, v);
        if (b.list.prims.size() > before) b.list.prims.back().kind = p.kind;
        break;
      }
      case PrimKind::Point:
        if (!v.empty()) b.point(cell, k, v[0]);
        break;
      case PrimKind::XLine:
      case PrimKind::Ray:
        if (v.size() >= 2) b.infinite(cell, k, v[0], v[1], p.kind == PrimKind::Ray);
        break;
    }
  }
  b.list.expanded = saturating_add(b.list.expanded, cached.expanded);
  b.list.omitted_copies = saturating_add(b.list.omitted_copies, src.omitted_copies);
  b.list.cut_texts = saturating_add(b.list.cut_texts, src.cut_texts);
}

// The first attribute definition of the block with that tag.
const doc::Attrib* attdef(const doc::Block& block, std::string_view tag, const doc::Common** common) {
  for (const doc::EntityRef& m : block.entities.iter()) {
    if (m->kind.id() != doc::KindId::AttDef) continue;
    const auto* a = m->kind.get_if<doc::Attrib>();
    if (ascii_iequals(a->tag, tag)) {
      *common = &m->common;
      return a;
    }
  }
  return nullptr;
}

// `handed` gives what the reference hands down (made on first use).
template <class Handed>
void attributes(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Insert& ins, const Ink& ref_ink,
                const doc::Block* block, Handed&& handed) {
  const std::int64_t attmode = b.lookups().attmode;
  if (attmode == 0) return;
  // Attributes whose definitions share their properties (most do) share
  // what those resolve to.
  const doc::Common* last_common = nullptr;
  ResolvedProps last;
  for (const doc::Attrib& a : ins.attribs) {
    if (a.invisible && attmode != 2) continue;
    const doc::Common* def_common = nullptr;
    if (block) attdef(*block, a.tag, &def_common);
    const bool overrides = a.props != doc::AttribProps{};
    if (!def_common && !overrides) {
      const ResolvedProps own = resolve_common(b, ctx, e.common, b.plot);
      draw_text(b, ctx, ref_ink, a.text, a.text.value, b.options.lineweights ? own.width : 0.0f);
      continue;
    }
    // The definition's properties as they are when nothing overrides them.
    std::optional<doc::Common> made;
    if (overrides) {
      doc::Common base;
      if (def_common) {
        base = *def_common;
      } else {
        base.color = Color::by_block();
        base.linetype = "ByBlock";
        base.lineweight = Lineweight::by_block();
      }
      made = a.props.over(base);
    }
    ResolvedProps r;
    if (made) {
      r = resolve_common(b, handed(), *made, b.plot);
    } else {
      if (last_common == nullptr || !(*last_common == *def_common)) {
        last = resolve_common(b, handed(), *def_common, b.plot);
        last_common = def_common;
      }
      r = last;
    }
    if (!r.visible) continue;
    draw_text(b, ctx, r.ink, a.text, a.text.value, b.options.lineweights ? r.width : 0.0f);
  }
}

}  // namespace

Ctx sub_ctx(const Builder& b, const Ctx& parent, const doc::Common& ref, const Mat3& matrix) {
  Ctx c;
  c.drawing = parent.drawing;
  const bool on_zero = ref.layer == "0";
  if (on_zero) {
    c.block_layer = parent.block_layer;
  } else {
    c.block_layer = ref.layer;
  }
  const std::string_view eff = on_zero ? (parent.block_layer ? std::string_view(*parent.block_layer) : "0")
                                       : std::string_view(ref.layer);
  const doc::Layer* layer = b.lookups().layer(eff);

  switch (ref.color.kind()) {
    case Color::Kind::ByLayer:
      c.block_color = layer_color(parent, eff, layer).value_or(Color::from_index(7));
      break;
    case Color::Kind::ByBlock:
      c.block_color = parent.block_color;
      break;
    case Color::Kind::Index:
    case Color::Kind::True:
      c.block_color = ref.color;
      break;
  }
  switch (ref.lineweight.kind()) {
    case Lineweight::Kind::ByLayer:
      c.block_lineweight = layer ? layer->lineweight : Lineweight::default_weight();
      break;
    case Lineweight::Kind::ByBlock:
      c.block_lineweight = parent.block_lineweight;
      break;
    case Lineweight::Kind::Default:
    case Lineweight::Kind::Mm100:
      c.block_lineweight = ref.lineweight;
      break;
  }
  if (ascii_iequals(ref.linetype, "byblock")) {
    c.block_linetype = parent.block_linetype;
  } else if (ascii_iequals(ref.linetype, "bylayer")) {
    c.block_linetype = layer ? layer->linetype : std::string("Continuous");
  } else {
    c.block_linetype = ref.linetype;
  }
  c.vp_frozen = parent.vp_frozen;
  c.vp_colors = parent.vp_colors;
  c.transform = parent.transform.then_before(matrix);
  c.depth = parent.depth + 1;
  c.owner = parent.owner;
  c.lt_scale = parent.lt_scale;
  c.block_style = parent.block_style;
  c.outer_scale = parent.outer_scale;
  return c;
}

Mat3 cell_transform(const doc::Insert& ins, Vec2 base, std::uint32_t col, std::uint32_t row) noexcept {
  const double cs = std::cos(ins.rotation);
  const double sn = std::sin(ins.rotation);
  const double sx = ins.scale.x;
  const double sy = ins.scale.y;
  // Array spacing runs along the rotated axes and is not scaled.
  const Vec2 local{static_cast<double>(col) * ins.col_spacing - sx * base.x,
                   static_cast<double>(row) * ins.row_spacing - sy * base.y};
  const Vec2 t = ins.insert.xy() + Vec2{cs * local.x - sn * local.y, sn * local.x + cs * local.y};
  return Mat3{cs * sx, sn * sx, -sn * sy, cs * sy, t.x, t.y};
}

std::optional<Reach> insert_reach(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Insert& ins) {
  // One cell replayed from the build's kept list, as insert() draws it.
  if (ctx.depth > kMaxDepth || std::max<std::uint32_t>(ins.cols, 1) != 1 || std::max<std::uint32_t>(ins.rows, 1) != 1 ||
      !b.options.block_cache || b.plot || b.styler || ctx.owner == 0) {
    return std::nullopt;
  }
  const auto& block = ctx.drawing->block(ins.block);
  if (!block) return std::nullopt;
  // Hidden, it counts no expansion: drawing it (which draws nothing) tells.
  if (!resolve_entity(b, ctx, e.common).visible) return std::nullopt;
  const DisplayList& l = b.list;
  if (l.truncated) return std::nullopt;
  Ctx cell = sub_ctx(b, ctx, e.common, cell_transform(ins, block->base.xy(), 0, 0));
  const CachedBlock* cached = cached_block(b, cell, *block);
  if (cached == nullptr || cached->unbounded) return std::nullopt;
  const std::uint64_t expanded = saturating_add<std::uint64_t>(cached->expanded, 1);
  if (saturating_add(l.expanded, expanded) > kExpandLimit) return std::nullopt;
  Reach r;
  r.expanded = expanded;
  r.vertices = cached->corners;
  // The kept list's vertices lie inside its extents, in block units; each
  // goes through the cell's transform, an affine map that keeps them inside
  // the box of the extents' corners placed, but for its rounding (a few
  // units in the last place of the magnitudes summed), which the box is
  // grown far past.
  const Bounds2& in = cached->list.extents;
  if (in.is_valid()) {
    const Mat3& m = cell.transform;
    Bounds2 box;
    for (const Vec2 c : {in.min, Vec2{in.max.x, in.min.y}, in.max, Vec2{in.min.x, in.max.y}}) {
      const Vec2 q = m.apply(c);
      if (!q.is_finite()) return std::nullopt;
      box.extend_finite(q);
    }
    const double reach = std::max({std::fabs(in.min.x), std::fabs(in.min.y), std::fabs(in.max.x), std::fabs(in.max.y)});
    const double mag =
        std::fabs(m.tx) + std::fabs(m.ty) + (std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d)) * reach;
    if (!std::isfinite(mag)) return std::nullopt;
    r.box = box.grown(1e-9 * mag);
  }
  if (b.options.text && b.lookups().attmode != 0) {
    // Every attribute as if drawn, whichever are left out.
    for (const doc::Attrib& a : ins.attribs) {
      const std::optional<TextReach> t = text_reach(b, ctx, a.text, a.text.value);
      if (!t) return std::nullopt;
      r.box = Bounds2::union_(r.box, t->box);
      r.vertices = saturating_add(r.vertices, t->vertices);
      r.glyph_records = r.glyph_records || t->glyph_records;
    }
  }
  if (!r.box.is_valid() && r.vertices > 0) return std::nullopt;
  return r;
}

void insert(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Insert& ins, const Ink& ink) {
  if (ctx.depth > kMaxDepth) return;
  const auto& block = b.lookups().block(ins.block);
  // What the reference hands down, the same for every cell and attribute
  // (cells differ by their transform only): worked out once when needed.
  std::optional<Ctx> handed_down;
  const auto handed = [&]() -> const Ctx& {
    if (!handed_down) handed_down = sub_ctx(b, ctx, e.common, Mat3::identity());
    return *handed_down;
  };
  if (block) {
    const std::uint32_t cols = std::min(std::max<std::uint32_t>(ins.cols, 1), kMaxCells);
    const std::uint32_t rows = std::min(std::max<std::uint32_t>(ins.rows, 1), kMaxCells);
    const Vec2 base = block->base.xy();
    // An array draws its first copies within the budget, whatever its size;
    // the list counts the copies left out so the screen can say so.
    const std::uint64_t cells = static_cast<std::uint64_t>(rows) * cols;
    const std::uint64_t members = std::max<std::uint64_t>(block->entities.size(), 1);
    const std::uint64_t allowed = cells == 1 ? 1 : std::max<std::uint64_t>(b.options.array_budget / members, 1);
    if (cells > allowed) b.list.omitted_copies = saturating_add(b.list.omitted_copies, cells - allowed);
    std::uint64_t drawn = 0;
    // Plotting builds record layers and glyphs per primitive and plot styles
    // act per entity: they always walk the contents. So do viewport contents:
    // replaying rounds differently in the last bits, and clipping must not
    // decide degenerate pieces differently from the walk.
    const bool use_cache = b.options.block_cache && !b.plot && !b.styler && ctx.owner != 0;
    const CachedBlock* cached = nullptr;
    bool looked = false;
    bool stop = false;
    std::optional<Ctx> cell;
    for (std::uint32_t r = 0; r < rows && !stop; ++r) {
      for (std::uint32_t c = 0; c < cols && !stop; ++c) {
        if (++drawn > allowed) {
          stop = true;
          break;
        }
        DisplayList& l = b.list;
        l.expanded = saturating_add<std::uint64_t>(l.expanded, 1);
        if (l.expanded > kExpandLimit || l.truncated) {
          l.truncated = true;
          stop = true;
          break;
        }
        if (!cell) {
          cell = handed();
          cell->block_style = b.named_style;
        }
        // As sub_ctx places it through this cell's matrix.
        cell->transform = ctx.transform.then_before(cell_transform(ins, base, c, r));
        if (use_cache && !looked) {
          // Every cell shares the key: cells differ by translation only.
          looked = true;
          cached = cached_block(b, *cell, *block);
        }
        // Near the end of the budget the walk decides exactly where to stop.
        if (cached && saturating_add(l.expanded, cached->expanded) <= kExpandLimit) {
          replay(b, *cell, *cached);
          continue;
        }
        if (!draw_members(b, *cell, *block)) stop = true;
      }
    }
  }
  if (b.options.text) attributes(b, ctx, e, ins, ink, block.get(), handed);
}

}  // namespace kavrel::render
