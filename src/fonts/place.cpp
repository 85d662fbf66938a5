// Placement of single-line text, the "%%" control codes and the stroke-font
// line width.
#include "fonts/place.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/complex.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "geom/tol.hpp"

namespace kavrel::fonts {

// [SECTION] Shaped

void Shaped::push_glyph(ContourGroup group, std::optional<TextGlyph> glyph) {
  if (glyph) {
    glyph->contour = contours.size();
    glyphs.push_back(std::move(*glyph));
  }
  contours.push_back(std::move(group));
}

void Shaped::extend(Shaped&& other) {
  const std::size_t base = contours.size();
  glyphs.reserve(glyphs.size() + other.glyphs.size());
  for (TextGlyph& g : other.glyphs) {
    g.contour += base;
    glyphs.push_back(std::move(g));
  }
  polylines.insert(polylines.end(), std::make_move_iterator(other.polylines.begin()),
                   std::make_move_iterator(other.polylines.end()));
  contours.insert(contours.end(), std::make_move_iterator(other.contours.begin()),
                  std::make_move_iterator(other.contours.end()));
  other = Shaped{};
}

// [SECTION] Control codes

std::vector<DecodedChar> decode_controls(std::string_view text) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      chars.push_back(b);
      ++pos;
      continue;
    }
    chars.push_back(utf8_next(text, pos).value_or(kReplacementChar));
  }

  std::vector<DecodedChar> out;
  out.reserve(chars.size());
  bool under = false;
  bool over = false;
  const auto emit = [&](char32_t c) { out.push_back({c, under, over}); };
  const std::size_t n = chars.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c != U'%' || i + 1 >= n || chars[i + 1] != U'%') {
      emit(c);
      ++i;
      continue;
    }
    if (i + 2 >= n) {  // "%%" ends the text
      emit(U'%');
      emit(U'%');
      break;
    }
    char32_t code = chars[i + 2];
    if (code >= U'A' && code <= U'Z') code += U'a' - U'A';
    switch (code) {
      case U'o': over = !over; i += 3; continue;
      case U'u': under = !under; i += 3; continue;
      case U'p': emit(U'\u00B1'); i += 3; continue;
      case U'd': emit(U'\u00B0'); i += 3; continue;
      case U'c': emit(U'\u2300'); i += 3; continue;
      case U'%': emit(U'%'); i += 3; continue;
      default: break;
    }
    if (code >= U'0' && code <= U'9') {
      std::size_t j = i + 2;
      char32_t value = 0;
      while (j < n && j < i + 5 && chars[j] >= U'0' && chars[j] <= U'9') {
        value = value * 10 + (chars[j] - U'0');
        ++j;
      }
      emit(value);
      i = j;
      continue;
    }
    emit(U'%');  // not a code: resume at the second "%"
    ++i;
  }
  return out;
}

// [SECTION] Widths, rules and boxes

double line_width(std::string_view text, double height, double width_factor) {
  if (is_rtl_line(text)) {
    const double h = std::isfinite(height) && height > 0 ? height : 1.0;
    const double w =
        std::isfinite(width_factor) && std::fabs(width_factor) > 1e-6 ? width_factor : 1.0;
    if (std::optional<Shaped> r = complex::shape(std::nullopt, text, h, w, 0.0)) return r->advance;
  }
  // The same per-character terms as the stroke shaper, so that both agree.
  const double w = width_factor;
  double sum = 0.0;
  for (const DecodedChar& dc : decode_controls(text)) {
    const char32_t c = dc.ch;
    if (is_zero_width_format(c)) continue;
    double adv = 0.0;
    if (const std::optional<stroke::Glyph> g = stroke::glyph(stroke::classic(c))) {
      adv = (g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight * height;
    } else if (is_white_space(c)) {
      adv = height * 2.0 / 3.0;
    } else if (const ttf::OutlineRef fb = ttf::fallback_glyph(c)) {
      adv = height * fb->advance / fb->ref_height;
    } else {
      adv = height * 14.0 / 15.0;
    }
    sum += w * adv;
  }
  return std::max(0.0, sum - stroke::trailing_spacing(height, w));
}

std::vector<Polyline> decorations(std::span<const Decoration> items, double size) {
  std::vector<Polyline> out;
  const auto runs = [&](bool Decoration::*flag, double y) {
    std::size_t i = 0;
    while (i < items.size()) {
      if (!(items[i].*flag)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < items.size() && items[j + 1].*flag) ++j;
      out.push_back({{items[i].start, y}, {items[j].end, y}});
      i = j + 1;
    }
  };
  runs(&Decoration::underline, -0.2 * size);
  runs(&Decoration::overline, 1.2 * size);
  return out;
}

void missing_glyph_box(std::vector<Polyline>& polylines, double x, double height, double unit) {
  const double x1 = x + 4.0 * unit;
  polylines.push_back({{x, 0.0}, {x1, 0.0}, {x1, height}, {x, height}, {x, 0.0}});
}

// [SECTION] Placement

std::pair<Shaped, geom::Bounds2> place(const TextFont& font, std::string_view text,
                                       const TextPlacement& spec) {
  double h = std::isfinite(spec.height) && spec.height > 0 ? spec.height : 1.0;
  double r = std::isfinite(spec.rotation) ? spec.rotation : 0.0;
  double w = spec.width_factor;
  const double oblique = spec.oblique;

  std::optional<ttf::Face> face;
  if (font.data) face = ttf::Face{font.data, font.face_index};

  const bool stretch = spec.halign == HAlign::Aligned || spec.halign == HAlign::Fit;
  if (stretch && spec.align) {
    const Vec2 delta = *spec.align - spec.insert;
    const double d = delta.length();
    r = geom::norm_angle(std::atan2(delta.y, delta.x));
    std::optional<double> natural;
    if (face) natural = ttf::width(*face, text, h, w);
    if (!natural) natural = line_width(text, h, w);
    const double nw = *natural;
    if (d > 1e-12 && nw > 1e-12) {
      if (spec.halign == HAlign::Aligned)
        h *= d / nw;
      else
        w *= d / nw;
    }
  }

  std::optional<Shaped> shaped;
  if (face) shaped = ttf::shape(*face, text, h, w, oblique);
  if (!shaped) shaped = shape_stroke(text, h, w, oblique);
  Shaped run = std::move(*shaped);
  const double a = run.advance;

  Vec2 base = spec.insert;
  if (spec.halign == HAlign::Left) {
    if (spec.valign != VAlign::Baseline && spec.align) base = *spec.align;
  } else if (!stretch && spec.align) {
    base = *spec.align;
  }

  double dx = 0.0;
  if (spec.halign == HAlign::Center || spec.halign == HAlign::Middle) dx = -a / 2.0;
  if (spec.halign == HAlign::Right) dx = -a;
  double dy = 0.0;
  if (spec.halign == HAlign::Middle) {
    dy = -h / 2.0;
  } else {
    switch (spec.valign) {
      case VAlign::Baseline: break;
      case VAlign::Bottom: dy = h / 3.0; break;
      case VAlign::Middle: dy = -h / 2.0; break;
      case VAlign::Top: dy = -h; break;
    }
  }
  const double sx = spec.backward ? -1.0 : 1.0;
  const double sy = spec.upside_down ? -1.0 : 1.0;
  const double cr = std::cos(r);
  const double sr = std::sin(r);
  const auto m = [&](Vec2 p) {
    const double x = sx * (p.x + dx);
    const double y = sy * (p.y + dy);
    return Vec2{base.x + (cr * x - sr * y), base.y + (sr * x + cr * y)};
  };
  run.map(m);

  geom::Bounds2 box;
  for (const Vec2 c : {Vec2{0, -h / 3.0}, Vec2{a, -h / 3.0}, Vec2{a, h}, Vec2{0, h}})
    box.extend(m(c));
  return {std::move(run), box};
}

}  // namespace kavrel::fonts
