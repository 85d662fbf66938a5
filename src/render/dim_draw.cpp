// Dimensions in their drawing: the style, DIMSCALE and text font looked up
// for the geometry, and the geometry drawn into the display list with the
// style's colours, lineweights and linetypes per line role.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/styles.hpp"
#include "render/builder.hpp"
#include "render/dim.hpp"
#include "render/dim_memo.hpp"
#include "render/dispatch.hpp"
#include "render/figures.hpp"
#include "render/lookups.hpp"
#include "render/text.hpp"

namespace kavrel::render {
namespace {

// The drawing's own style, read where it is: a copy per dimension shows in
// a drawing full of them.
const doc::DimStyle& style_of(const doc::Drawing& drawing, const doc::Dimension& d) {
  static const doc::DimStyle kDefault{};
  if (const doc::DimStyle* s = drawing.dim_style(d.style)) return *s;
  return kDefault;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const doc::Linetype* dashed(const doc::Linetype* lt) { return lt && !lt->elements.empty() ? lt : nullptr; }

// Draws the sketch with the style's colours, lineweights and linetypes per
// line role.
// `stored` is `st` as the drawing stores it, or null for a style with the
// dimension's own overrides.
void draw_sketch(Builder& b, const Ctx& ctx, const doc::Common& common, const doc::DimStyle& st,
                 const doc::DimStyle* stored, const dim::Sketch& geo, dim::Memo& memo,
                 const doc::Linetype* entity_linetype, double ltscale, float width) {
  const Lookups& lk = b.lookups();

  const std::string_view layer_name = effective_layer(ctx, common);
  const Color lc = layer_color(b, ctx, layer_name).value_or(Color::from_index(7));
  const Color own = common.color.kind() == Color::Kind::ByLayer   ? lc
                    : common.color.kind() == Color::Kind::ByBlock ? ctx.block_color
                                                                  : common.color;
  std::optional<dim::Memo::Inks>& kept = memo.inks;
  if (!kept || kept->dim_color != st.dim_line_color || kept->ext_color != st.ext_line_color ||
      kept->text_color != st.text_color || kept->layer != lc || kept->own != own) {
    kept = dim::Memo::Inks{st.dim_line_color, st.ext_line_color, st.text_color, lc, own,
                           ink(st.dim_line_color, lc, own), ink(st.ext_line_color, lc, own), ink(st.text_color, lc, own)};
  }
  const Ink dim_ink = kept->dim, ext_ink = kept->ext, text_ink = kept->text;

  const doc::Layer* layer = lk.layer(layer_name);
  auto weight = [&](std::int16_t v) -> float {
    if (!b.options.lineweights) return 0;
    if (v >= 0 && v <= 211) return static_cast<float>(v / 100.0);
    if (v == -2) return width;
    if (v == -3) return static_cast<float>(lk.lwdefault_mm);
    if (layer && layer->lineweight.kind() == Lineweight::Kind::Mm100) {
      return static_cast<float>(layer->lineweight.width() / 100.0);
    }
    return static_cast<float>(lk.lwdefault_mm);
  };
  const float dim_w = weight(st.dim_lineweight);
  const float ext_w = weight(st.ext_lineweight);

  auto linetype = [&](std::string_view name) -> const doc::Linetype* {
    name = trim(name);
    if (ascii_iequals(name, "ByBlock")) return dashed(entity_linetype);
    if (ascii_iequals(name, "ByLayer")) return layer ? dashed(lk.linetype(layer->linetype)) : nullptr;
    return dashed(lk.linetype(name));
  };
  // Dimensions in a row mostly share their style, layer and linetype: the
  // three names are looked up once for them.
  std::optional<dim::Memo::Linetypes>& lts = memo.linetypes;
  if (stored == nullptr || !lts || lts->style != stored || lts->layer != layer || lts->entity != entity_linetype) {
    lts = dim::Memo::Linetypes{stored, layer, entity_linetype, linetype(st.dim_linetype), linetype(st.ext_linetype1),
                               linetype(st.ext_linetype2)};
  }
  const doc::Linetype* lt_dim = lts->dim;
  const doc::Linetype* lt_ext1 = lts->ext1;
  const doc::Linetype* lt_ext2 = lts->ext2;
  const double min = b.options.min_pattern / ctx.scale();

  // Solid lines in a row with one ink and width go to the list as one run.
  std::vector<std::span<const Vec2>>& run = memo.run;
  run.clear();
  Ink run_ink;
  float run_w = 0;
  const auto flush = [&] {
    if (!run.empty()) b.polylines(ctx, run_ink, run, run_w);
    run.clear();
  };
  for (std::size_t i = 0; i < geo.lines.size(); ++i) {
    const dim::Sketch::Line& line = geo.lines[i];
    const bool is_dim = line.role == LineRole::Dim;
    const Ink& line_ink = is_dim ? dim_ink : ext_ink;
    const float w = is_dim ? dim_w : ext_w;
    const doc::Linetype* lt = is_dim ? lt_dim : line.second ? lt_ext2 : lt_ext1;
    if (lt != nullptr) {
      flush();
      mline::stroke(b, ctx, line_ink, lt, geo.line(i), w, ltscale, min);
      continue;
    }
    if (!run.empty() && (line_ink != run_ink || w != run_w)) flush();
    run_ink = line_ink;
    run_w = w;
    run.push_back(geo.line(i));
  }
  flush();
  // One primitive a triangle, as each end mark's fill is drawn.
  b.one_tri_each(ctx, dim_ink, std::span<const Vec2>(geo.fills.data(), geo.fills.size() / 3 * 3));
  if (!b.options.text) return;
  if (geo.text_turned != nullptr) {
    draw_shaped_moved(b, ctx, text_ink, *geo.text_turned, geo.text_at, width);
    return;
  }
  b.shaped(ctx, text_ink, geo.text_shape, width);
}


// A dimension with its own overrides: the effective style and its sizes are
// its own. Kept out of the common path, whose frame then holds no style.
template <class Kit, class Draw>
[[gnu::noinline]] void draw_overridden(const doc::DimStyle& style, const doc::Dimension& d, const Kit& style_kit,
                                       const Draw& draw) {
  const doc::DimStyle overridden = style.with_overrides(d.overrides);
  draw(overridden, style_kit(overridden), nullptr);
}

}  // namespace

DimGeometry dimension_in(const doc::Drawing& drawing, const doc::Dimension& d) {
  const doc::DimStyle& style = style_of(drawing, d);
  const doc::DimStyle overridden = style.with_overrides(d.overrides);
  const double dimscale = header_number(drawing, "DIMSCALE").value_or(1.0);
  return dim::dimension_geometry_with(d, style, dim_text(drawing, overridden), dimscale);
}

void dimension(Builder& b, const Ctx& ctx, const doc::Common& common, const doc::Dimension& d,
               const doc::Linetype* entity_linetype, double ltscale, float width) {
  const doc::Drawing& drawing = *ctx.drawing;
  Lookups& lookups = b.lookups_mut();
  if (!lookups.dim_memo) lookups.dim_memo = std::make_shared<dim::Memo>();
  dim::Memo& memo = *lookups.dim_memo;
  // Runs of dimensions share a style name: the table is asked once a run.
  const doc::DimStyle* named = memo.last_style(d.style);
  if (named == nullptr) named = &memo.keep_last_style(d.style, style_of(drawing, d));
  const doc::DimStyle& style = *named;
  // The font through the build's cache: resolving a font file per dimension
  // would dominate a drawing full of dimensions.
  const auto style_kit = [&](const doc::DimStyle& st) {
    const doc::TextStyle ts = text_style(drawing, st.text_style);
    dim::Memo::Style kit{dim_text_font(ts, lookups.font(ts.font)), {}};
    kit.setup = dim::setup_of(st, kit.font, header_number(drawing, "DIMSCALE").value_or(1.0));
    return kit;
  };
  // Drawn through the build's sketch, whose room the dimensions before this
  // one made (drawing a dimension draws no other entity that could want it).
  const auto draw = [&](const doc::DimStyle& st, const dim::Memo::Style& kit, const doc::DimStyle* stored) {
    dim::sketch(d, st, kit.font, kit.setup, &memo, stored, memo.sketch);
    draw_sketch(b, ctx, common, st, stored, memo.sketch, memo, entity_linetype, ltscale, width);
  };
  // A style's sizes, marks and font serve each of its dimensions that
  // overrides nothing.
  if (d.overrides.empty()) {
    const dim::Memo::Style* kit = memo.style(&style);
    if (kit == nullptr) kit = &memo.keep_style(&style, style_kit(style));
    draw(style, *kit, &style);
    return;
  }
  draw_overridden(style, d, style_kit, draw);
}

}  // namespace kavrel::render
