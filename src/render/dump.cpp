// The text form of display lists.
#include "render/dump.hpp"

#include <cmath>

#include <fmt/format.h>

namespace kavrel::render {
namespace {

// Appends one real at fixed decimals. Infinities and NaN are spelled out here, a NaN without its
// sign, so their text does not depend on the formatter.
void num(std::string& out, double v, int decimals) {
  if (!std::isfinite(v)) {
    out += std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
    return;
  }
  std::string s = fmt::format("{:.{}f}", v, decimals);
  // A small negative value can round to a signed zero: at 4 decimals -0.00001 comes out as
  // "-0.0000" and loses its sign, while -0.0001 holds a digit other than 0 and keeps it.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  out += s;
}

void vec(std::string& out, Vec2 p, int decimals) {
  num(out, p.x, decimals);
  out += ',';
  num(out, p.y, decimals);
}

// Invalid bounds have no corners worth printing, so one word stands in for the four numbers.
void box(std::string& out, const Bounds2& b, int decimals) {
  if (!b.is_valid()) {
    out += "empty";
    return;
  }
  vec(out, b.min, decimals);
  out += ' ';
  vec(out, b.max, decimals);
}

}  // namespace

// There is no default case, so a compiler that checks enum switches can point at a kind added
// later; a value outside the enum falls through to "?".
std::string_view kind_name(PrimKind k) noexcept {
  switch (k) {
    case PrimKind::XLine: return "xline";
    case PrimKind::Ray: return "ray";
    case PrimKind::Polyline: return "polyline";
    case PrimKind::Triangles: return "triangles";
    case PrimKind::Mask: return "mask";
    case PrimKind::Point: return "point";
    case PrimKind::Glyph: return "glyph";
  }
  return "?";
}

std::string dump(const DisplayList& l, int d) {
  std::string out;
  out += "sheet ";
  if (l.sheet) {
    num(out, l.sheet->width, d);
    out += ' ';
    num(out, l.sheet->height, d);
    out += " printable ";
    box(out, l.sheet->printable, d);
    out += " unit ";
    num(out, l.sheet->unit_mm, d);
  } else {
    out += "none";
  }
  out += "\nextents ";
  box(out, l.extents, d);
  out += fmt::format("\nexpanded {}\ntruncated {}\nprims {}\n", l.expanded, l.truncated ? 1 : 0, l.prims.size());
  // Reused by every primitive; the span from corners() may point into it, so it is read before the
  // next call.
  std::vector<Vec2> scratch;
  for (std::size_t i = 0; i < l.prims.size(); ++i) {
    const DPrim& p = l.prims[i];
    // A glyph is shown as what is drawn: the same lines whichever way the
    // list holds it.
    const PrimKind shown = p.kind == PrimKind::Glyph ? PrimKind::Triangles : p.kind;
    out += fmt::format("{} {} owner={:X} w=", i, kind_name(shown), p.owner);
    num(out, p.width, 2);
    out += fmt::format(" rgb={:02x}{:02x}{:02x}{}", p.rgb.r, p.rgb.g, p.rgb.b, p.contrast ? " contrast" : "");
    // Layers and pens may be fewer than the primitives, so each array is checked against its own
    // size. An all-zero pen is left out, just like a missing one.
    if (i < l.layer_ids.size()) out += fmt::format(" layer={}", static_cast<std::int64_t>(l.layer_ids[i] == kNoLayer ? -1 : l.layer_ids[i]));
    if (i < l.pens.size() && l.pens[i] != pen::Pen{}) {
      out += fmt::format(" pen={}/{}/{}", l.pens[i].end, l.pens[i].join, l.pens[i].fill);
    }
    out += " :";
    for (const Vec2 v : l.corners(p, scratch)) {
      out += ' ';
      vec(out, v, d);
    }
    out += '\n';
  }
  for (std::size_t i = 0; i < l.texts.size(); ++i) {
    const PlotText& t = l.texts[i];
    // The two marker values of `prim` print as negatives, apart from real indices: kUnmatched
    // gives -1 - 0 = -1 and kClipped gives -1 - 1 = -2.
    out += fmt::format("text {} U+{:04X} glyph={} group={} prim={} count={} origin=", i, t.ch, t.glyph, t.group,
                       static_cast<std::int64_t>(t.prim >= PlotText::kClipped ? -1 - static_cast<std::int64_t>(0xFFFFFFFFu - t.prim) : t.prim),
                       t.count);
    vec(out, t.origin, d);
    out += " box ";
    box(out, t.bounds, d);
    out += '\n';
  }
  return out;
}

}  // namespace kavrel::render
