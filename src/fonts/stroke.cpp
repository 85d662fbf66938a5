// The stroke font's glyph table and the shaper of one line.
#include "fonts/stroke.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/complex.hpp"
#include "fonts/place.hpp"
#include "fonts/ttf.hpp"

namespace kavrel::fonts {

namespace stroke {
namespace {

struct Entry {
  char32_t ch;
  double advance;
  std::string_view strokes;
};

// Sorted by character. Grid: x digit 0..4, y letter a (-2) .. i (6).
constexpr Entry kTable[] = {
#include "fonts/stroke_table.inc"
};

constexpr bool table_sorted() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (!(kTable[i - 1].ch < kTable[i].ch)) return false;
  return true;
}
static_assert(table_sorted());
static_assert(std::size(kTable) == 101);

// The glyph's box in grid units, at compile time.
constexpr UnitBox box_of(std::string_view strokes) {
  UnitBox b;
  int count = 0;
  walk_strokes(
      strokes, [&](std::size_t) { count = 0; },
      [&](int x, int y) {
        if (b.empty) {
          b.x0 = b.x1 = x;
          b.y0 = b.y1 = y;
          b.empty = false;
        }
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
        ++count;
      },
      [&] {
        if (count == 1) b.dash = true;
      });
  return b;
}

constexpr auto kBoxes = [] {
  std::array<UnitBox, std::size(kTable)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = box_of(kTable[i].strokes);
  return out;
}();

}  // namespace

char32_t classic(char32_t c) noexcept {
  switch (c) {
    case 0x7F: return 0x00B0;
    case 0x80: return 0x00B1;
    case 0x81: return 0x2300;
    default: return c;
  }
}

std::optional<Glyph> glyph(char32_t c) noexcept {
  if (c >= 0x20 && c <= 0x7E) {
    const Entry& e = kTable[c - 0x20];
    return Glyph{e.advance, e.strokes, kBoxes[c - 0x20]};
  }
  const Entry* it = std::lower_bound(std::begin(kTable) + 95, std::end(kTable), c,
                                     [](const Entry& e, char32_t v) { return e.ch < v; });
  if (it == std::end(kTable) || it->ch != c) return std::nullopt;
  return Glyph{it->advance, it->strokes, kBoxes[static_cast<std::size_t>(it - std::begin(kTable))]};
}

std::vector<std::vector<UnitPoint>> read(std::string_view strokes) {
  std::vector<std::vector<UnitPoint>> out;
  walk_strokes(
      strokes, [&](std::size_t) { out.emplace_back(); }, [&](int x, int y) { out.back().push_back({x, y}); },
      [] {});
  return out;
}

double trailing_spacing(double h, double w) noexcept {
  return kLetterSpacing * (h / kUnitsPerHeight) * w;
}

}  // namespace stroke

void draw_stroke_glyph(std::vector<Polyline>& polylines, std::string_view strokes, double pen,
                       double s, double w, double k) {
  // Each polyline is allocated once. (w·s)·x is how w·s·x evaluates anyway.
  const double ws = w * s;
  const double ks = k * s;
  Polyline pl;
  stroke::walk_strokes(
      strokes,
      [&](std::size_t bytes) {
        pl = Polyline{};
        pl.reserve(std::max<std::size_t>(bytes / 2, 2));
      },
      [&](int gx, int gy) {
        const double x = gx;
        const double y = gy;
        pl.push_back({pen + ws * x + ks * y, s * y});
      },
      [&] {
        if (pl.size() == 1) pl.push_back({pl[0].x + 0.2 * s, pl[0].y});
        if (!pl.empty()) polylines.push_back(std::move(pl));
      });
}

double stroke::shear(double oblique) noexcept {
  const double k = std::tan(oblique);
  if (std::isnan(k)) return 0.0;
  return std::clamp(k, -10.0, 10.0);
}

Shaped shape_stroke(std::string_view text, double height, double width_factor, double oblique) {
  const double h = std::isfinite(height) && height > 0 ? height : 1.0;
  const double w =
      std::isfinite(width_factor) && std::fabs(width_factor) > 1e-6 ? width_factor : 1.0;
  const double s = h / stroke::kUnitsPerHeight;
  const double k = stroke::shear(oblique);

  if (is_rtl_line(text)) {
    if (std::optional<Shaped> r = complex::shape(std::nullopt, text, h, w, oblique)) return *r;
  }

  Shaped out;
  out.polylines.reserve(2 * text.size() + 2);
  double pen = 0.0;
  // Open underline/overline runs: start x, or NaN when none is open.
  constexpr double kClosed = std::numeric_limits<double>::quiet_NaN();
  double under_start = kClosed;
  double over_start = kClosed;
  const auto rule = [&](double x0, double x1, double y) {
    out.polylines.push_back({{x0, y}, {x1, y}});
  };
  for_each_decoded(text, [&](const DecodedChar& dc) {
    const char32_t c = dc.ch;
    if (is_zero_width_format(c)) return;
    const std::optional<stroke::Glyph> g = stroke::glyph(stroke::classic(c));
    double adv = 0.0;
    if (g) {
      adv = (g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight * h;
      draw_stroke_glyph(out.polylines, g->strokes, pen, s, w, k);
    } else if (is_white_space(c)) {
      adv = h * 2.0 / 3.0;
    } else {
      adv = h * 14.0 / 15.0;
      if (const ttf::OutlineRef fb = ttf::fallback_glyph(c)) {
        const ttf::GlyphOutline& o = *fb;
        if (!o.contours.empty()) {
          ContourGroup group = ttf::place_glyph(o, pen, h, w, k);
          out.push_glyph(std::move(group), ttf::text_glyph(o, c, pen, h, w, k));
        }
        adv = h * o.advance / o.ref_height;
      } else {
        missing_glyph_box(out.polylines, pen, h, s * w);
      }
    }
    if (dc.underline && std::isnan(under_start)) under_start = pen;
    if (!dc.underline && !std::isnan(under_start)) {
      rule(under_start, pen, -0.2 * h);
      under_start = kClosed;
    }
    if (dc.overline && std::isnan(over_start)) over_start = pen;
    if (!dc.overline && !std::isnan(over_start)) {
      rule(over_start, pen, 1.2 * h);
      over_start = kClosed;
    }
    pen += w * adv;
  });
  out.advance = std::max(0.0, pen - stroke::trailing_spacing(h, w));
  if (!std::isnan(under_start)) rule(under_start, out.advance, -0.2 * h);
  if (!std::isnan(over_start)) rule(over_start, out.advance, 1.2 * h);
  return out;
}

}  // namespace kavrel::fonts
