// One line of text with one face: one glyph per character (no substitution,
// no kerning), underline and overline rules, and the line's width.
#include "fonts/ttf.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/complex.hpp"
#include "fonts/ft_face.hpp"
#include "fonts/place.hpp"

namespace kavrel::fonts::ttf {

namespace {

bool readable(const Face& face) { return detail::open_face(face.data, face.face_index) != nullptr; }

double usable_width_factor(double w) noexcept {
  return std::isfinite(w) && std::fabs(w) > 1e-6 ? w : 1.0;
}

}  // namespace

std::optional<Shaped> shape(const Face& face, std::string_view text, double height,
                            double width_factor, double oblique, std::size_t whole) {
  if (!readable(face)) return std::nullopt;
  if (is_rtl_line(text)) {
    if (std::optional<Shaped> r = complex::shape(face, text, height, width_factor, oblique))
      return r;
  }
  const double h = std::isfinite(height) && height > 0 ? height : 1.0;
  const double w = usable_width_factor(width_factor);
  double shear = std::tan(oblique);
  shear = std::isnan(shear) ? 0.0 : std::clamp(shear, -10.0, 10.0);

  // Characters up to the byte count, counted cheaply: lead bytes.
  std::size_t chars = 0;
  for (const char b : text) chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  std::vector<std::pair<DecodedChar, const GlyphOutline*>> line;
  line.reserve(chars);
  for_each_decoded(text, [&](const DecodedChar& dc) {
    if (!is_zero_width_format(dc.ch)) line.emplace_back(dc, nullptr);
  });
  // The outlines first, with what they draw in all, so that the run's
  // buffers are sized once. Each distinct character is looked up once, the
  // cached ones together; the line holds them to the end.
  std::vector<char32_t> distinct;
  distinct.reserve(line.size());
  for (const auto& item : line) distinct.push_back(item.first.ch);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<OutlineRef> outlines(distinct.size());
  cached_chars(face, distinct, outlines);
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (!outlines[i] || (!outlines[i]->found && !is_white_space(distinct[i])))
      outlines[i] = glyph_or_fallback(face, distinct[i]);
  }
  std::size_t groups = 0;
  std::size_t contours = 0;
  std::size_t points = 0;
  for (auto& [dc, g] : line) {
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), dc.ch) - distinct.begin();
    g = outlines[static_cast<std::size_t>(at)].get();
    if (is_white_space(dc.ch) || g->contours.empty()) continue;
    if (groups++ >= whole) {
      ++contours;
      ++points;
      continue;
    }
    contours += g->contours.size();
    for (const Contour& c : g->contours) points += c.size();
  }

  Shaped out;
  out.contours.reserve(groups, contours, points);
  out.glyphs.reserve(groups);
  // Only "%%" codes underline or overline: a line without them keeps no
  // decoration items.
  const bool codes = text.find("%%") != std::string_view::npos;
  std::vector<Decoration> items;
  if (codes) items.reserve(line.size());
  double pen = 0.0;
  for (const auto& [dc, g] : line) {
    if (!is_white_space(dc.ch) && !g->contours.empty()) {
      if (std::optional<TextGlyph> record = text_glyph(*g, dc.ch, pen, h, w, shear)) {
        record->contour = out.contours.size();
        out.glyphs.push_back(std::move(*record));
      }
      if (out.contours.size() < whole) {
        place_glyph_into(out.contours, *g, pen, h, w, shear);
      } else {
        place_first_point_into(out.contours, *g, pen, h, w, shear);
      }
    }
    const double adv = w * h * g->advance / g->ref_height;
    if (codes) items.push_back({pen, pen + adv, dc.underline, dc.overline});
    pen += adv;
  }
  for (const Polyline& rule : decorations(items, h)) out.polylines.push_back(rule);
  out.advance = pen;
  return out;
}

bool line_glyphs(const Face& face, std::string_view text, double height, double width_factor, double oblique,
                 LineGlyphs& out) {
  out.glyphs.clear();
  if (!readable(face) || is_rtl_line(text)) return false;
  // The terms and the pen of shape(), step for step.
  const double h = std::isfinite(height) && height > 0 ? height : 1.0;
  const double w = usable_width_factor(width_factor);
  double shear = std::tan(oblique);
  shear = std::isnan(shear) ? 0.0 : std::clamp(shear, -10.0, 10.0);
  out.height = h;
  out.width_factor = w;
  out.shear = shear;
  // The characters first, then each distinct one looked up once, the cached
  // ones under one hold of the cache: the outlines shape() draws.
  thread_local std::vector<char32_t> chars, distinct;
  std::vector<OutlineRef>& outlines = out.held;
  chars.clear();
  bool ruled = false;
  for_each_decoded(text, [&](const DecodedChar& dc) {
    if (ruled || is_zero_width_format(dc.ch)) return;
    if (dc.underline || dc.overline) {
      ruled = true;
      return;
    }
    chars.push_back(dc.ch);
  });
  if (ruled) return false;
  distinct.assign(chars.begin(), chars.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  outlines.assign(distinct.size(), nullptr);
  cached_chars(face, distinct, outlines);
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (!outlines[i] || (!outlines[i]->found && !is_white_space(distinct[i])))
      outlines[i] = glyph_or_fallback(face, distinct[i]);
  }
  double pen = 0.0;
  for (const char32_t c : chars) {
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), c) - distinct.begin();
    const GlyphOutline* g = outlines[static_cast<std::size_t>(at)].get();
    const double adv = w * h * g->advance / g->ref_height;
    if (!is_white_space(c) && !g->contours.empty()) out.glyphs.push_back({g, c, pen});
    pen += adv;
  }
  out.advance = pen;
  return true;
}

std::optional<LineExtent> extent(const Face& face, std::string_view text, double height,
                                 double width_factor, double oblique) {
  if (!readable(face)) return std::nullopt;
  // The terms of shape() and place_glyph(), at each glyph's extreme points.
  const double h = std::isfinite(height) && height > 0 ? height : 1.0;
  const double w = usable_width_factor(width_factor);
  double shear = std::tan(oblique);
  shear = std::isnan(shear) ? 0.0 : std::clamp(shear, -10.0, 10.0);
  LineExtent out;
  bool any = false;
  const auto take = [&](Vec2 p) {
    if (!any) {
      out.min = out.max = p;
      any = true;
    }
    out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
    out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
  };
  double pen = 0.0;
  for (const DecodedChar& dc : decode_controls(text)) {
    if (is_zero_width_format(dc.ch)) continue;
    const OutlineRef g = glyph_or_fallback(face, dc.ch);
    if (!is_white_space(dc.ch) && g->inked) {
      const double k = h / g->ref_height;
      if (shear == 0.0) {
        take({pen + k * g->ink_min.x * w, k * g->ink_min.y});
        take({pen + k * g->ink_max.x * w, k * g->ink_max.y});
      } else {
        // A sheared glyph's extremes are not its box's: every point.
        for (const Contour& c : g->contours)
          for (const Vec2 p : c) take({pen + k * p.x * w + k * p.y * shear, k * p.y});
      }
    }
    const double adv = w * h * g->advance / g->ref_height;
    // A rule runs over each flagged glyph's advance.
    if (dc.underline) {
      take({pen, -0.2 * h});
      take({pen + adv, -0.2 * h});
    }
    if (dc.overline) {
      take({pen, 1.2 * h});
      take({pen + adv, 1.2 * h});
    }
    pen += adv;
  }
  out.advance = pen;
  return out;
}

std::optional<double> width(const Face& face, std::string_view text, double height,
                            double width_factor) {
  if (!readable(face)) return std::nullopt;
  if (is_rtl_line(text)) {
    if (std::optional<Shaped> r = complex::shape(face, text, height, width_factor, 0.0))
      return r->advance;
  }
  const double w = usable_width_factor(width_factor);
  double sum = 0.0;
  for (const DecodedChar& dc : decode_controls(text)) {
    if (is_zero_width_format(dc.ch)) continue;
    const OutlineRef g = glyph_or_fallback(face, dc.ch);
    sum += w * height * g->advance / g->ref_height;
  }
  return sum;
}

}  // namespace kavrel::fonts::ttf
