// A feature control frame as the plain objects it is drawn with: the frame
// geometry laid out for the drawing, then its texts in the dimension style's
// text style.
#include <cmath>
#include <variant>

#include "commands/tolerance/tolerance.hpp"
#include "doc/gdt.hpp"
#include "doc/tolerance.hpp"
#include "geom/tol.hpp"
#include "render/figures.hpp"

namespace kavrel::commands::tolerance {

namespace {

// Every piece takes the frame's common properties, so it looks like part of the frame it replaces.
doc::Entity piece(const doc::Entity& frame, doc::EntityKind kind) { return doc::Entity{std::move(kind), frame.common, {}}; }

// An angle that is infinite or NaN becomes 0 instead of reaching norm_angle.
double normalised(double a) { return std::isfinite(a) ? geom::norm_angle(a) : 0.0; }

void add_prim(std::vector<doc::Entity>& out, const doc::Entity& frame, const doc::GdtPrim& prim) {
  if (const auto* pl = std::get_if<doc::GdtPrim::Polyline>(&prim.v)) {
    // Two points make a line and more make a polyline; a polyline with fewer than two points is
    // dropped.
    if (pl->points.size() == 2) {
      const auto a = pl->points[0];
      const auto b = pl->points[1];
      out.push_back(piece(frame, doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}));
    } else if (pl->points.size() > 2) {
      doc::LwPolyline lw;
      for (const auto p : pl->points) lw.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
      out.push_back(piece(frame, std::move(lw)));
    }
  } else if (const auto* c = std::get_if<doc::GdtPrim::Circle>(&prim.v)) {
    out.push_back(piece(frame, doc::Circle{{c->center.x, c->center.y, 0}, std::fabs(c->radius)}));
  } else if (const auto* a = std::get_if<doc::GdtPrim::Arc>(&prim.v)) {
    out.push_back(
        piece(frame, doc::Arc{{a->center.x, a->center.y, 0}, std::fabs(a->radius), normalised(a->start), normalised(a->end)}));
  } else if (const auto* t = std::get_if<doc::GdtPrim::Triangle>(&prim.v)) {
    doc::Solid s;
    // A solid has four corners and the triangle three, so the last is used twice: indices 0, 1, 2,
    // 2.
    for (std::size_t i = 0; i < 4; ++i) {
      const auto p = t->corners[std::min<std::size_t>(i, 2)];
      s.corners[i] = {p.x, p.y, 0};
    }
    out.push_back(piece(frame, s));
  }
}

}  // namespace

std::vector<doc::Entity> explode(const doc::Drawing& drawing, const doc::Entity& frame) {
  std::vector<doc::Entity> out;
  const doc::Tolerance* tol = frame.kind.get_if<doc::Tolerance>();
  if (tol == nullptr) return out;
  const doc::GdtLayout layout = render::tolerance::tolerance_in(drawing, *tol);
  const doc::DimStyle* found = drawing.dim_style(tol->style);
  // A style name the drawing does not know falls back to a default DimStyle, so the frame can
  // still be exploded.
  const doc::DimStyle style = found != nullptr ? *found : doc::DimStyle{};
  const doc::TextStyle* ts = drawing.text_style(style.text_style);
  // A missing text style, or a width factor that is not finite and positive, gives width 1.
  const double width = ts != nullptr && std::isfinite(ts->width_factor) && ts->width_factor > 0 ? ts->width_factor : 1.0;
  // The order of the result is fixed: frame lines, then symbols, then texts.
  for (const auto& prim : layout.lines) add_prim(out, frame, prim);
  for (const auto& prim : layout.symbols) add_prim(out, frame, prim);
  for (const auto& placed : layout.texts) {
    // Position, height and rotation come from the layout; only the style name and the width factor
    // are taken from the styles looked up above.
    doc::Text t;
    t.insert = {placed.position.x, placed.position.y, 0};
    t.height = placed.height;
    t.rotation = placed.rotation;
    t.value = placed.text;
    t.width_factor = width;
    t.oblique = 0;
    t.style = style.text_style;
    out.push_back(piece(frame, std::move(t)));
  }
  return out;
}

}  // namespace kavrel::commands::tolerance
