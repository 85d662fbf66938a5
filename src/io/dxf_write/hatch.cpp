// Hatches: boundary loops as polyline paths, their boundary objects, the
// pattern's line families turned and scaled, the gradient, and the
// program's own data for the gradient, the pattern origin and background.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "color/color.hpp"
#include "doc/hatch.hpp"
#include "doc/library.hpp"
#include "io/dxf_read/hatch.hpp"
#include "io/dxf_write/parts.hpp"

namespace kavrel::io::dxf_write {

namespace {

std::int64_t rgb_code(const doc::Color& c) {
  const auto rgb = c.rgb();
  return (std::int64_t{rgb.r} << 16) | (std::int64_t{rgb.g} << 8) | std::int64_t{rgb.b};
}

void gradient_colour(W& w, double at, const doc::Color& c) {
  w.f(463, at);
  if (c.kind() == doc::Color::Kind::True) {
    w.i(63, color::nearest_aci(c.rgb()));
    w.i(421, rgb_code(c));
  } else {
    w.i(63, c.to_aci());
  }
}

}  // namespace

void hatch(W& w, const doc::Entity& e, const doc::Hatch& model, std::string_view owner, bool paper, const Ctx& ctx) {
  // A hatch whose plane faces down was read with its x mirrored; the file
  // gets it back in its own plane.
  const geom::Vec3 n = e.common.extrusion();
  std::optional<doc::Hatch> unmirrored;
  if (n.z < 0) {
    unmirrored = model;
    dxf_read::mirror_hatch(*unmirrored);
  }
  const doc::Hatch& h = unmirrored ? *unmirrored : model;
  common(w, "HATCH", e, owner, paper);
  w.s(100, "AcDbHatch");
  w.p(10, {0, 0, h.elevation});
  w.p(210, written_extrusion(n));
  w.s(2, h.pattern);
  w.i(70, h.solid ? 1 : 0);
  w.i(71, h.associative ? 1 : 0);
  w.i(91, static_cast<std::int64_t>(h.loops.size()));
  for (const doc::HatchLoop& loop : h.loops) {
    w.i(92, loop.outer ? 3 : 2);
    bool bulged = false;
    for (const geom::PolyVertex& v : loop.vertices) bulged |= v.bulge != 0;
    w.i(72, bulged ? 1 : 0);
    w.i(73, 1);
    w.i(93, static_cast<std::int64_t>(loop.vertices.size()));
    for (const geom::PolyVertex& v : loop.vertices) {
      w.p2(10, v.p.x, v.p.y);
      if (bulged) w.f(42, v.bulge);
    }
    // A boundary object that is gone would leave a reference to nothing.
    std::vector<std::string> sources;
    if (h.associative && ctx.drawing) {
      for (const doc::Handle& s : loop.sources) {
        if (ctx.drawing->entity(s)) sources.push_back(s.hex());
      }
    }
    w.i(97, static_cast<std::int64_t>(sources.size()));
    for (std::string& s : sources) w.s(330, std::move(s));
  }
  w.i(75, h.style);
  w.i(76, 1);
  if (!h.solid) {
    const double s = h.scale;
    const double a = h.angle;
    // The numbers a file gave are written back as read while the model
    // values they were read as are unchanged; turning the model's lines
    // back could move their last digits.
    const doc::HatchFileNumbers* kept = h.file_numbers.numbers.get();
    w.f(52, kept && kept->angle == a ? kept->angle_degrees : a * kRadToDeg);
    w.f(41, s);
    w.i(77, 0);
    const doc::HatchPattern* builtin = doc::library::pattern(h.pattern);
    // Lines of its own (read from another program's file) are written back.
    const std::vector<doc::PatternLine>& lines = builtin && h.pattern_lines.empty() ? builtin->lines : h.pattern_lines;
    const bool kept_lines = kept && kept->has_lines && kept->angle == a && kept->scale == s &&
                            kept->origin == h.origin && kept->lines == lines &&
                            kept->file_lines.size() == lines.size();
    w.i(78, static_cast<std::int64_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      dxf_read::FilePatternLine f;
      if (kept_lines) {
        const doc::PatternLine& k = kept->file_lines[i];
        f = {k.angle, k.origin, k.delta, k.dashes};
      } else {
        f = dxf_read::pattern_line_out(lines[i], h);
      }
      w.f(53, f.angle);
      w.f(43, f.base.x);
      w.f(44, f.base.y);
      w.f(45, f.offset.x);
      w.f(46, f.offset.y);
      w.i(79, static_cast<std::int64_t>(f.dashes.size()));
      for (const double d : f.dashes) w.f(49, d);
    }
  }
  w.i(98, 0);
  if (h.gradient) {
    const doc::Gradient& g = *h.gradient;
    w.i(450, 1);
    w.i(451, 0);
    w.f(460, g.angle);
    w.f(461, g.centered ? 0.0 : 1.0);
    w.i(452, 0);
    w.f(462, 0.0);
    w.i(453, 2);
    gradient_colour(w, 0.0, g.color1);
    gradient_colour(w, 1.0, g.color2);
    w.s(470, g.name);
  }
  const bool own_origin = !(h.origin.x == 0 && h.origin.y == 0);
  if (h.gradient) {
    const doc::Gradient& g = *h.gradient;
    w.s(1001, "KAVREL");
    w.s(1000, "GRADIENT");
    w.s(1000, cut_255(g.name));
    w.f(1040, g.angle);
    w.i(1070, g.centered ? 1 : 0);
    w.s(1000, g.color1.name());
    w.s(1000, g.color2.name());
  }
  if (h.background || own_origin) {
    if (!h.gradient) w.s(1001, "KAVREL");
    w.s(1000, "HATCH");
    w.p(1011, {h.origin.x, h.origin.y, 0});
    w.s(1000, h.background ? h.background->name() : std::string());
  }
}

}  // namespace kavrel::io::dxf_write
