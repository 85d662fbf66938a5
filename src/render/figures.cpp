// Multiline element strokes, caps and fills; tolerance frame boxes, symbols
// and texts.
#include "render/figures.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/mline.hpp"
#include "doc/mline_ops.hpp"
#include "doc/tolerance.hpp"
#include "fonts/place.hpp"
#include "fonts/ttf.hpp"
#include "render/dispatch.hpp"
#include "render/fill.hpp"
#include "render/lookups.hpp"
#include "render/plotstyle.hpp"
#include "render/text.hpp"

namespace kavrel::render {

// [SECTION] Multilines

namespace mline {

// A null `lt` means a continuous line. `min` matters only to the dashed path and is in the same
// units as the points.
void stroke(Builder& b, const Ctx& ctx, const Ink& ink, const doc::Linetype* lt, std::span<const Vec2> pts,
            float width, double lt_scale, double min) {
  if (!lt) {
    b.polyline(ctx, ink, pts, width);
    return;
  }
  b.dashed(ctx, ink, pts, *lt, lt_scale, min, width);
}

// Draws in three layers, fill first, then the element lines, then the caps, so that the strokes
// stay visible on top of the fill.
void draw(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::MLine& ml, const Ink& ink, float width,
          double tolerance) {
  const doc::MLineGeometry geo = doc::geometry(ml);
  if (ml.def.fill && b.options.fill && !geo.fills.empty()) {
    const Color& fc = *ml.def.fill;
    // A fill colour of ByLayer or ByBlock takes the ink already resolved for the whole multiline;
    // any other is resolved by itself.
    const bool inherit = fc.kind() == Color::Kind::ByLayer || fc.kind() == Color::Kind::ByBlock;
    const Ink fill_ink = inherit ? ink : render::ink(fc, Color::from_index(7), ctx.block_color);
    b.tris(ctx, fill_ink, fill::triangulate_evenodd(geo.fills));
  }
  // The resolved look of one element. It is worked out once per element and then looked up by the
  // element index of each piece, as one element can have many pieces.
  struct Stroke {
    Ink ink;
    float width = 0;
    const doc::Linetype* lt = nullptr;
    double scale = 1;
  };
  std::vector<Stroke> strokes;
  strokes.reserve(ml.def.elements.size());
  for (const doc::MLineElement& el : ml.def.elements) {
    // Each element starts from a copy of the multiline's own properties and replaces only the
    // colour and linetype it names itself, so the layer and the rest still come from the entity.
    doc::Common c = e.common;
    if (el.color.kind() != Color::Kind::ByLayer && el.color.kind() != Color::Kind::ByBlock) c.color = el.color;
    std::string_view lt = el.linetype;
    const auto first = lt.find_first_not_of(" \t");
    // Trims blanks: " DASHED " has its first letter at 1 and its last at 6, giving 6 characters.
    // An all-blank name has no first letter and must become empty here, since substr() throws on
    // npos.
    lt = first == std::string_view::npos ? std::string_view() : lt.substr(first, lt.find_last_not_of(" \t") - first + 1);
    if (!lt.empty() && !ascii_iequals(lt, "BYLAYER") && !ascii_iequals(lt, "BYBLOCK")) c.linetype = std::string(lt);
    ResolvedProps r = resolve_common(b, ctx, c, b.plot);
    // Has to run before the push below, which copies the linetype and scale out of `r`.
    plotstyle::override_linetype(b, r);
    strokes.push_back({r.ink, b.options.lineweights ? r.width : 0.0f, r.linetype, r.ltscale});
  }
  // The shortest pattern is set in display units; dividing by the scale brings it to the units of
  // the points. A setting of 2 at scale 4 becomes 0.5.
  const double min = b.options.min_pattern / ctx.scale();
  for (const doc::MLinePiece& piece : geo.lines) {
    // A piece may name an element the definition does not have; it is skipped rather than read
    // past the end.
    if (piece.element >= strokes.size()) continue;
    const Stroke& s = strokes[piece.element];
    const Vec2 pts[] = {piece.start, piece.end};
    stroke(b, ctx, s.ink, s.lt, pts, s.width, s.scale, min);
  }
  // Caps belong to no element: they use the ink and width passed in, and the linetype of the
  // multiline itself.
  ResolvedProps own = resolve_common(b, ctx, e.common, b.plot);
  plotstyle::override_linetype(b, own);
  std::vector<Vec2> pts;
  for (const geom::Segment& cap : geo.caps) {
    pts.clear();
    cap.tessellate(pts, tolerance);
    stroke(b, ctx, ink, own.linetype, pts, width, own.ltscale, min);
  }
}

}  // namespace mline

// [SECTION] Tolerance frames

namespace tolerance {
namespace {

// Returns a reference in both cases, so the default is static and outlives the call when the
// drawing lacks the named style.
const doc::DimStyle& style_of(const doc::Drawing& d, const doc::Tolerance& t) {
  static const doc::DimStyle kDefault{};
  const doc::DimStyle* s = d.dim_style(t.style);
  return s ? *s : kDefault;
}

struct DimFont {
  fonts::TextFont font;
  double width_factor = 1;
  double oblique = 0;
};

// The font of the style's text style, as dimension text uses it.
DimFont dim_font(const doc::Drawing& d, const doc::DimStyle& ds) {
  const doc::TextStyle ts = text_style(d, ds.text_style);
  DimFont f;
  f.font = fonts::TextFont::resolve(ts.font);
  // A zero, negative or non-finite factor would collapse or mirror the text, so it becomes 1. The
  // slant may be negative and is replaced only when non-finite.
  f.width_factor = std::isfinite(ts.width_factor) && ts.width_factor > 0 ? ts.width_factor : 1.0;
  f.oblique = std::isfinite(ts.oblique) ? ts.oblique : 0.0;
  return f;
}

doc::GdtLayout layout(const doc::Drawing& d, const doc::Tolerance& t, const DimFont& f) {
  const doc::StyleView view{*d.dim_styles, *d.text_styles, &*d.header};
  const auto [height, gap] = doc::text_size(t, view);
  double angle = 0;
  const double dx = t.dir.x, dy = t.dir.y;
  // A direction shorter than 1e-12 or not finite gives no usable angle, and the frame then lies
  // level.
  if (std::isfinite(dx) && std::isfinite(dy) && std::hypot(dx, dy) > 1e-12) {
    angle = std::atan2(dy, dx);
    // Brings the angle into [0, 2π): direction (0, -1) gives -π/2 and so 3π/2. A tiny negative
    // angle can round up to 2π itself, which the next line turns into 0.
    if (angle < 0) angle += 2 * M_PI;
    if (!std::isfinite(angle) || angle >= 2 * M_PI) angle = 0;
  }
  // Outline fonts are measured from their own face; stroke fonts, and faces that give no width,
  // use the general line width. The lambda refers to `f`, which must outlive the layout call.
  const doc::gdt::MeasureText measure = [&f](double h, std::string_view text) {
    if (!f.font.is_stroke()) {
      if (auto w = fonts::ttf::width(fonts::ttf::Face{f.font.data, f.font.face_index}, text, h, f.width_factor)) {
        return *w;
      }
    }
    return fonts::line_width(text, h, f.width_factor);
  };
  return doc::gdt::layout_frame(t.text, measure, t.insert.x, t.insert.y, angle, height, gap);
}

}  // namespace

// Runs the same steps as draw(), so a caller gets the layout that is drawn.
doc::GdtLayout tolerance_in(const doc::Drawing& drawing, const doc::Tolerance& tol) {
  return layout(drawing, tol, dim_font(drawing, style_of(drawing, tol)));
}

std::vector<Vec2> gdt_points(const doc::GdtPrim& prim, double tolerance) {
  std::vector<Vec2> out;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, doc::GdtPrim::Polyline>) {
          out = v.points;
        } else if constexpr (std::is_same_v<T, doc::GdtPrim::Circle>) {
          circle_points(v.center, std::fabs(v.radius), tolerance, out);
        } else if constexpr (std::is_same_v<T, doc::GdtPrim::Arc>) {
          auto norm = [](double a) {
            if (!std::isfinite(a)) return 0.0;
            a = std::fmod(a, 2 * M_PI);
            if (a < 0) a += 2 * M_PI;
            return a >= 2 * M_PI ? 0.0 : a;
          };
          // A negative radius counts by its size, and both angles are brought into [0, 2π): 5π
          // becomes π, and a non-finite angle becomes 0.
          const geom::Arc arc{v.center, std::fabs(v.radius), norm(v.start), norm(v.end)};
          arc.tessellate(out, tolerance);
        } else {
          // Takes every remaining alternative; a new one without `corners` fails to compile here.
          out.assign(v.corners.begin(), v.corners.end());
        }
      },
      prim.v);
  return out;
}

// Needs a non-null `ctx.drawing`. The same font settings go to the layout and to the text, so the
// cells are sized for the glyphs drawn in them.
void draw(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Tolerance& tol, float width,
          double curve_tolerance) {
  const doc::Drawing& d = *ctx.drawing;
  const doc::DimStyle& ds = style_of(d, tol);
  const std::string_view layer = effective_layer(ctx, e.common);
  const std::optional<Color> found = layer_color(b, ctx, layer);
  const Color lc = found.value_or(Color::from_index(7));
  // The tolerance's own colour is settled first, because it is handed on as the block colour when
  // the style's line and text colours are resolved.
  const Color own = e.common.color.kind() == Color::Kind::ByLayer   ? lc
                    : e.common.color.kind() == Color::Kind::ByBlock ? ctx.block_color
                                                                    : e.common.color;
  const Ink frame_ink = ink(ds.dim_line_color, lc, own);
  const Ink text_ink = ink(ds.text_color, lc, own);
  const DimFont f = dim_font(d, ds);
  const doc::GdtLayout lay = layout(d, tol, f);
  for (const doc::GdtPrim& p : lay.lines) b.polyline(ctx, frame_ink, gdt_points(p, curve_tolerance), width);
  // Switching text off drops the symbols as well; the frame lines are already drawn.
  if (!b.options.text) return;
  for (const doc::GdtPrim& p : lay.symbols) {
    const auto pts = gdt_points(p, curve_tolerance);
    // Triangles are the filled symbols; all others are outlines drawn with the line width.
    if (std::holds_alternative<doc::GdtPrim::Triangle>(p.v)) {
      b.tris(ctx, text_ink, pts);
    } else {
      b.polyline(ctx, text_ink, pts, width);
    }
  }
  for (const doc::GdtText& t : lay.texts) {
    fonts::TextPlacement pl;
    pl.insert = t.position;
    pl.height = t.height;
    pl.rotation = t.rotation;
    pl.width_factor = f.width_factor;
    pl.oblique = f.oblique;
    draw_placed(b, ctx, text_ink, f.font, t.text, pl, width);
  }
}

}  // namespace tolerance
}  // namespace kavrel::render
