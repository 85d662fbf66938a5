// One line of text with one face: one glyph per character (no substitution,
// no kerning), underline and overline rules, and the line's width.
#include "fonts/ttf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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

constexpr std::uint32_t kNoSlot = UINT32_MAX;

// One thread's room for a line's characters, kept from line to line; the
// room a long line needed is given back at the next line.
struct LineRoom {
  std::vector<DecodedChar> chars;
  std::vector<char32_t> distinct;
  std::vector<std::uint32_t> slots;
  std::vector<OutlineRef> outlines;
  std::vector<std::pair<char32_t, std::uint32_t>> others;  // characters from U+0100 on, and where
  std::vector<std::uint32_t> missing;                        // distinct characters not cached
};

constexpr std::size_t kKeptChars = 4096;

LineRoom& line_room() {
  thread_local LineRoom room;
  if (room.chars.capacity() > kKeptChars) room = LineRoom{};
  return room;
}

// Numbers the n characters char_at(i) of a line by their places among its
// distinct characters: `distinct` lists each once, `slots` gives each
// character's place there. Below U+0100 a table answers, and a first
// appearance takes the next place without a branch on the text: a sort and
// a binary search per character mispredicted on every line not shaped just
// before, so a user's first shaping of a line, its glyphs all cached, cost
// far more than shaping the same line again. The other characters are
// sorted, and numbered after those.
template <class CharAt>
void number_chars(std::size_t n, CharAt&& char_at, LineRoom& room) {
  std::vector<char32_t>& distinct = room.distinct;
  std::vector<std::uint32_t>& slots = room.slots;
  distinct.resize(n);
  slots.resize(n);
  std::array<std::uint32_t, 256> place;
  place.fill(kNoSlot);
  std::uint32_t next = 0;
  bool wide = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = char_at(i);
    if (c >= place.size()) {
      wide = true;
      slots[i] = kNoSlot;
      continue;
    }
    const std::uint32_t was = place[c];
    const bool fresh = was == kNoSlot;
    const std::uint32_t slot = fresh ? next : was;
    place[c] = slot;
    distinct[next] = c;  // kept only when fresh: the next one writes here
    next += fresh ? 1 : 0;
    slots[i] = slot;
  }
  if (wide) {
    std::vector<std::pair<char32_t, std::uint32_t>>& others = room.others;
    others.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (slots[i] == kNoSlot) others.emplace_back(char_at(i), static_cast<std::uint32_t>(i));
    std::sort(others.begin(), others.end());
    for (std::size_t k = 0; k < others.size(); ++k) {
      if (k == 0 || others[k].first != others[k - 1].first) distinct[next++] = others[k].first;
      slots[others[k].second] = next - 1;
    }
  }
  distinct.resize(next);
}

// The outlines of the distinct characters: the cached ones under one hold
// of the cache, then the rest drawn or found in a fallback face, in code
// point order as the fallback search has always met them.
void distinct_outlines(const Face& face, LineRoom& room, std::vector<OutlineRef>& outlines) {
  const std::vector<char32_t>& distinct = room.distinct;
  outlines.assign(distinct.size(), nullptr);
  cached_chars(face, distinct, outlines);
  std::vector<std::uint32_t>& missing = room.missing;
  missing.clear();
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (!outlines[i] || (!outlines[i]->found && !is_white_space(distinct[i])))
      missing.push_back(static_cast<std::uint32_t>(i));
  }
  if (missing.empty()) return;
  std::sort(missing.begin(), missing.end(),
            [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
  for (const std::uint32_t i : missing) outlines[i] = glyph_or_fallback(face, distinct[i]);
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

  LineRoom& room = line_room();
  std::vector<DecodedChar>& line = room.chars;
  line.clear();
  for_each_decoded(text, [&](const DecodedChar& dc) {
    if (!is_zero_width_format(dc.ch)) line.push_back(dc);
  });
  // The outlines first, with what they draw in all, so that the run's
  // buffers are sized once. Each distinct character is looked up once; the
  // line holds their outlines to the end.
  number_chars(line.size(), [&](std::size_t i) { return line[i].ch; }, room);
  std::vector<OutlineRef>& outlines = room.outlines;
  distinct_outlines(face, room, outlines);
  const std::vector<std::uint32_t>& slots = room.slots;
  std::size_t groups = 0;
  std::size_t contours = 0;
  std::size_t points = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const GlyphOutline& g = *outlines[slots[i]];
    if (is_white_space(line[i].ch) || g.contours.empty()) continue;
    if (groups++ >= whole) {
      ++contours;
      ++points;
      continue;
    }
    contours += g.contours.size();
    points += g.point_count;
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
  for (std::size_t i = 0; i < line.size(); ++i) {
    const DecodedChar& dc = line[i];
    const GlyphOutline& g = *outlines[slots[i]];
    if (!is_white_space(dc.ch) && !g.contours.empty()) {
      if (std::optional<TextGlyph> record = text_glyph(g, dc.ch, pen, h, w, shear)) {
        record->contour = out.contours.size();
        out.glyphs.push_back(std::move(*record));
      }
      if (out.contours.size() < whole) {
        place_glyph_into(out.contours, g, pen, h, w, shear);
      } else {
        place_first_point_into(out.contours, g, pen, h, w, shear);
      }
    }
    const double adv = w * h * g.advance / g.ref_height;
    if (codes) items.push_back({pen, pen + adv, dc.underline, dc.overline});
    pen += adv;
  }
  // The outlines are held no longer than the line.
  outlines.clear();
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
  // The characters first, then each distinct one looked up once: the
  // outlines shape() draws.
  LineRoom& room = line_room();
  std::vector<DecodedChar>& chars = room.chars;
  chars.clear();
  bool ruled = false;
  for_each_decoded(text, [&](const DecodedChar& dc) {
    if (ruled || is_zero_width_format(dc.ch)) return;
    if (dc.underline || dc.overline) {
      ruled = true;
      return;
    }
    chars.push_back(dc);
  });
  if (ruled) return false;
  number_chars(chars.size(), [&](std::size_t i) { return chars[i].ch; }, room);
  distinct_outlines(face, room, out.held);
  double pen = 0.0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].ch;
    const GlyphOutline* g = out.held[room.slots[i]].get();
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
