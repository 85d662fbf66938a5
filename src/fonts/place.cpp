// Placement of single-line text, the "%%" control codes and the stroke-font
// line width.
#include "fonts/place.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/complex.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "geom/tol.hpp"

namespace kavrel::fonts {

// [SECTION] Shaped

void PolylineList::push_back(std::span<const Vec2> polyline) {
  const Vec2* const own = points_.data();
  if (!polyline.empty() && polyline.data() >= own && polyline.data() < own + points_.size()) {
    // One of this list's own polylines: its place survives the growth.
    const std::size_t from = static_cast<std::size_t>(polyline.data() - own);
    const std::size_t n = polyline.size();
    points_.resize(points_.size() + n);
    std::copy_n(points_.begin() + static_cast<std::ptrdiff_t>(from), n,
                points_.end() - static_cast<std::ptrdiff_t>(n));
  } else {
    points_.insert(points_.end(), polyline.begin(), polyline.end());
  }
  ends_.push_back(points_.size());
}

void PolylineList::append(const PolylineList& other) {
  if (&other == this) {
    const PolylineList copy = other;
    append(copy);
    return;
  }
  // Grown by insertion, not by an exact reserve, so that a list that
  // gathers many runs grows geometrically.
  const std::size_t base = points_.size();
  const std::size_t first = ends_.size();
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  ends_.insert(ends_.end(), other.ends_.begin(), other.ends_.end());
  for (std::size_t i = first; i < ends_.size(); ++i) ends_[i] += base;
}

ContourGroup ContourGroups::Group::copy() const {
  ContourGroup out;
  out.reserve(count_);
  for (const std::span<const Vec2> c : *this) out.emplace_back(c.begin(), c.end());
  return out;
}

void ContourGroups::append(const ContourGroups& other) {
  if (&other == this) {
    const ContourGroups copy = other;
    append(copy);
    return;
  }
  const std::size_t base = contours_.size();
  const std::size_t first = ends_.size();
  contours_.append(other.contours_);
  ends_.insert(ends_.end(), other.ends_.begin(), other.ends_.end());
  for (std::size_t i = first; i < ends_.size(); ++i) ends_[i] += base;
}

void Shaped::push_glyph(const ContourGroup& group, std::optional<TextGlyph> glyph) {
  if (glyph) {
    glyph->contour = contours.size();
    glyphs.push_back(std::move(*glyph));
  }
  contours.push_back(group);
}

void Shaped::extend(Shaped&& other) {
  const std::size_t base = contours.size();
  const std::size_t first = glyphs.size();
  glyphs.insert(glyphs.end(), std::make_move_iterator(other.glyphs.begin()),
                std::make_move_iterator(other.glyphs.end()));
  for (std::size_t i = first; i < glyphs.size(); ++i) glyphs[i].contour += base;
  if (polylines.empty()) {
    polylines = std::move(other.polylines);
  } else {
    polylines.append(other.polylines);
  }
  if (contours.empty()) {
    contours = std::move(other.contours);
  } else {
    contours.append(other.contours);
  }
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

namespace {

// One character's advance at height h in a stroke-font line, width factor
// not applied: the terms line_width and the box measure share with the
// stroke shaper. `fallback`: the character is drawn from a fallback face.
struct StrokeAdvance {
  double advance = 0.0;
  bool fallback = false;
};
StrokeAdvance stroke_advance(char32_t c, double h) {
  if (const stroke::Glyph* g = stroke::glyph(stroke::classic(c))) {
    return {(g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight * h, false};
  }
  if (is_white_space(c)) return {h * 2.0 / 3.0, false};
  if (const ttf::OutlineRef fb = ttf::fallback_glyph(c)) return {h * fb->advance / fb->ref_height, true};
  return {h * 14.0 / 15.0, false};
}

}  // namespace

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
  for_each_decoded(text, [&](const DecodedChar& dc) {
    if (!is_zero_width_format(dc.ch)) sum += w * stroke_advance(dc.ch, height).advance;
  });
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

void missing_glyph_box(PolylineList& polylines, double x, double height, double unit) {
  const double x1 = x + 4.0 * unit;
  polylines.push_back({{x, 0.0}, {x1, 0.0}, {x1, height}, {x, height}, {x, 0.0}});
}

// [SECTION] Placement

namespace {

// Where a line lands: its size after an aligned or fitted stretch, and the
// map from text space to the drawing.
struct Frame : LineMap {
  double h = 1.0;
  double w = 1.0;
  double r = 0.0;
};

bool stretched(const TextPlacement& spec) {
  return spec.halign == HAlign::Aligned || spec.halign == HAlign::Fit;
}

// Height, width factor and angle before the run is shaped.
Frame size_frame(const std::optional<ttf::Face>& face, std::string_view text, const TextPlacement& spec) {
  Frame f;
  f.h = std::isfinite(spec.height) && spec.height > 0 ? spec.height : 1.0;
  f.r = std::isfinite(spec.rotation) ? spec.rotation : 0.0;
  f.w = spec.width_factor;
  if (stretched(spec) && spec.align) {
    const Vec2 delta = *spec.align - spec.insert;
    const double d = delta.length();
    f.r = geom::norm_angle(std::atan2(delta.y, delta.x));
    std::optional<double> natural;
    if (face) natural = ttf::width(*face, text, f.h, f.w);
    if (!natural) natural = line_width(text, f.h, f.w);
    const double nw = *natural;
    if (d > 1e-12 && nw > 1e-12) {
      if (spec.halign == HAlign::Aligned)
        f.h *= d / nw;
      else
        f.w *= d / nw;
    }
  }
  return f;
}

// The cosine and sine of a turn: those of no turn at all are its own
// values (1, and the angle itself: a zero of either sign) without a call.
std::pair<double, double> cos_sin(double r) {
  if (r == 0.0) return {1.0, r};
  // A drawing's lines come at a few angles, and each line is placed more
  // than once (measured, then drawn): the last angles' values are kept.
  struct Turn {
    double r = 0.0;
    double c = 1.0;
    double s = 0.0;
  };
  thread_local std::array<Turn, 4> kept;
  thread_local std::size_t next = 0;
  for (const Turn& t : kept) {
    if (t.r == r) return {t.c, t.s};
  }
  const double c = std::cos(r), s = std::sin(r);
  kept[next] = Turn{r, c, s};
  next = (next + 1) % kept.size();
  return {c, s};
}

// The map once the run's advance a is known.
void position_frame(Frame& f, double a, const TextPlacement& spec) {
  const double h = f.h;
  f.base = spec.insert;
  if (spec.halign == HAlign::Left) {
    if (spec.valign != VAlign::Baseline && spec.align) f.base = *spec.align;
  } else if (!stretched(spec) && spec.align) {
    f.base = *spec.align;
  }
  if (spec.halign == HAlign::Center || spec.halign == HAlign::Middle) f.dx = -a / 2.0;
  if (spec.halign == HAlign::Right) f.dx = -a;
  if (spec.halign == HAlign::Middle) {
    f.dy = -h / 2.0;
  } else {
    switch (spec.valign) {
      case VAlign::Baseline: break;
      case VAlign::Bottom: f.dy = h / 3.0; break;
      case VAlign::Middle: f.dy = -h / 2.0; break;
      case VAlign::Top: f.dy = -h; break;
    }
  }
  f.sx = spec.backward ? -1.0 : 1.0;
  f.sy = spec.upside_down ? -1.0 : 1.0;
  std::tie(f.cr, f.sr) = cos_sin(f.r);
}

// The nominal text cell of a placed line of advance a: its finite corners
// boxed as Bounds2::extend boxes them, without its calls of fmin and fmax.
// No NaN reaches the comparisons, and on a tie (zeros of both signs) they
// take the corner, as fmin and fmax do.
geom::Bounds2 cell_box(const Frame& f, double a) {
  const double h = f.h;
  geom::Bounds2 box;
  for (const Vec2 c : {Vec2{0, -h / 3.0}, Vec2{a, -h / 3.0}, Vec2{a, h}, Vec2{0, h}}) {
    const Vec2 p = f(c);
    if (!p.is_finite()) continue;
    box.min.x = box.min.x < p.x ? box.min.x : p.x;
    box.min.y = box.min.y < p.y ? box.min.y : p.y;
    box.max.x = box.max.x > p.x ? box.max.x : p.x;
    box.max.y = box.max.y > p.y ? box.max.y : p.y;
  }
  return box;
}

// Most stroke-font lines are measured first, then drawn straight into
// place: no pass over their points once shaped. Such a line is written over
// `out` and its frame given; nothing, with `out` untouched, for any other.
std::optional<Frame> draw_plain_stroke(Shaped& out, std::string_view text, const TextPlacement& spec) {
  Frame f = size_frame(std::nullopt, text, spec);
  const std::optional<stroke::PlainLine> line = stroke::plain_line(text, f.h, f.w, spec.oblique);
  if (!line) return std::nullopt;
  position_frame(f, line->advance, spec);
  out.polylines.clear();
  out.contours.clear();
  out.glyphs.clear();
  out.advance = line->advance;
  stroke::draw_plain_line(out.polylines, text, *line, f);
  return f;
}

}  // namespace

bool place_plain_stroke(Shaped& out, const TextFont& font, std::string_view text, const TextPlacement& spec) {
  return font.is_stroke() && draw_plain_stroke(out, text, spec);
}

std::pair<Shaped, geom::Bounds2> place(const TextFont& font, std::string_view text,
                                       const TextPlacement& spec, std::size_t whole) {
  if (font.is_stroke()) {
    std::pair<Shaped, geom::Bounds2> out;
    if (const std::optional<Frame> f = draw_plain_stroke(out.first, text, spec)) {
      out.second = cell_box(*f, out.first.advance);
      return out;
    }
  }
  std::optional<ttf::Face> face;
  if (font.data) face = ttf::Face{font.data, font.face_index};
  Frame f = size_frame(face, text, spec);
  const double h = f.h;

  std::optional<Shaped> shaped;
  if (face) shaped = ttf::shape(*face, text, h, f.w, spec.oblique, whole);
  if (!shaped) shaped = shape_stroke(text, h, f.w, spec.oblique);
  Shaped run = std::move(*shaped);
  const double a = run.advance;

  position_frame(f, a, spec);
  run.map(f);
  return {std::move(run), cell_box(f, a)};
}

namespace {

// The corners of a text-space box, placed, then boxed: the box of the line
// along its own direction, as the index takes a placed one.
geom::Bounds2 placed_box(const Frame& f, Vec2 lo, Vec2 hi) {
  geom::Bounds2 box;
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return box;
  for (const Vec2 c : {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}}) {
    const Vec2 q = f(c);
    if (q.is_finite()) box.extend(q);
  }
  return box;
}

// The two corners stroke_points() takes of a glyph given by its box, at pen
// `pen`, with the height's scale s and the width's ws.
std::pair<Vec2, Vec2> box_corners(const stroke::UnitBox& b, double pen, double s, double ws) {
  return {Vec2{pen + ws * b.x0, s * b.y0}, Vec2{pen + ws * b.x1, s * b.y1}};
}

// Calls take(p) with the points the stroke shaper draws for a line at
// height h, width factor w and shear k, in its arithmetic, in text space;
// with `extremes`, a glyph of the table that is neither sheared nor holds a
// dash gives only the two corners of its points' box (what a box of the
// points needs, in the shaper's terms at those units). `drawn` counts the
// points the shaper draws (those of glyphs given by their box included).
// A character neither in the table nor white space is handed to
// fallback(c, pen, stop), which gives the fallback outline it is drawn from
// (its advance taken, its points not), null for the missing-glyph box, or
// sets stop to end the walk there (callers that shape lines with fallback
// glyphs in full). The line's advance, or nothing when the walk stopped so
// or stop() said so after a character.
template <class F, class Stop, class Fallback>
std::optional<double> stroke_points(std::string_view text, double h, double w, double k, bool extremes, F&& take,
                                    Stop&& stop, std::uint64_t& drawn, Fallback&& fallback) {
  const double s = h / stroke::kUnitsPerHeight;
  const double ws = w * s;
  double pen = 0.0;
  bool stopped = false;
  double under_start = std::numeric_limits<double>::quiet_NaN();
  double over_start = under_start;
  const auto rule = [&](double x0, double x1, double y) {
    take({x0, y});
    take({x1, y});
    drawn += 2;
  };
  for_each_decoded_while(text, [&](const DecodedChar& dc) {
    const char32_t c = dc.ch;
    if (is_zero_width_format(c)) return true;
    double adv = 0.0;
    if (const stroke::Glyph* g = stroke::glyph(stroke::classic(c))) {
      adv = (g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight * h;
      drawn += g->points;
      const stroke::UnitBox& b = g->box;
      if (extremes && k == 0.0 && !b.dash) {
        if (!b.empty) {
          const auto [lo, hi] = box_corners(b, pen, s, ws);
          take(lo);
          take(hi);
        }
      } else {
        stroke::visit_points(*g, pen, s, w, k, take);
      }
    } else if (is_white_space(c)) {
      adv = h * 2.0 / 3.0;
    } else if (bool end = false; const ttf::GlyphOutline* o = fallback(c, pen, end)) {
      // The shaper's advance past a fallback glyph.
      adv = h * o->advance / o->ref_height;
    } else if (end) {
      stopped = true;
      return false;
    } else {
      // The missing-glyph box.
      adv = h * 14.0 / 15.0;
      const double x1 = pen + 4.0 * (s * w);
      for (const Vec2 p : {Vec2{pen, 0.0}, Vec2{x1, 0.0}, Vec2{x1, h}, Vec2{pen, h}}) take(p);
      drawn += 5;  // the box closed
    }
    if (dc.underline && std::isnan(under_start)) under_start = pen;
    if (!dc.underline && !std::isnan(under_start)) {
      rule(under_start, pen, -0.2 * h);
      under_start = std::numeric_limits<double>::quiet_NaN();
    }
    if (dc.overline && std::isnan(over_start)) over_start = pen;
    if (!dc.overline && !std::isnan(over_start)) {
      rule(over_start, pen, 1.2 * h);
      over_start = std::numeric_limits<double>::quiet_NaN();
    }
    pen += w * adv;
    stopped = stop();
    return !stopped;
  });
  if (stopped) return std::nullopt;
  const double advance = std::max(0.0, pen - stroke::trailing_spacing(h, w));
  if (!std::isnan(under_start)) rule(under_start, advance, -0.2 * h);
  if (!std::isnan(over_start)) rule(over_start, advance, 1.2 * h);
  return advance;
}

// For stroke_points() callers that shape a line with fallback glyphs in full.
const ttf::GlyphOutline* no_fallback(char32_t c, double, bool& stop) {
  stop = ttf::fallback_glyph(c) != nullptr;
  return nullptr;
}

// A stroke-font line measured without shaping it, in one walk: its frame
// once placed and the box of its points in text space.
struct StrokeLine {
  Frame frame;
  double h = 1.0;
  double w = 1.0;
  double k = 0.0;
  geom::Bounds2 local;
  bool finite = true;  // every point in text space
  std::uint64_t points = 0;  // drawn in all
};

// At least how far apart in y points that span dx along a line at angle r
// (cosine c, sine s) and dy across it lie once placed: its topmost and
// lowest points lie dy apart across the line and at most dx along it, its
// first and last the other way round.
double placed_span_at_least(double dx, double dy, double c, double s) {
  return std::fabs(std::fabs(c) * dy - std::fabs(s) * dx);
}

// The shaper's own checks of the height and width factor it is given.
double stroke_height(double h) { return std::isfinite(h) && h > 0 ? h : 1.0; }
double stroke_width_factor(double w) { return std::isfinite(w) && std::fabs(w) > 1e-6 ? w : 1.0; }

// Whether points measured so far, their box `local` in text space (every
// one finite), surely span `low` in y once placed along angle r.
struct SpanTest {
  double c = 1.0;
  double s = 0.0;
  double slack = 0.0;
  double low = std::numeric_limits<double>::infinity();

  SpanTest(std::string_view text, const TextPlacement& spec, double h, double w, double r, double limit)
      : low(limit) {
    std::tie(c, s) = cos_sin(r);
    // Rounding in the placement is far under this.
    slack = 1e-9 * (std::fabs(spec.insert.x) + std::fabs(spec.insert.y) +
                    (spec.align ? std::fabs(spec.align->x) + std::fabs(spec.align->y) : 0.0) +
                    4.0 * h * std::fabs(w) * static_cast<double>(text.size()));
  }
  bool operator()(const geom::Bounds2& local, bool finite) const {
    return local.is_valid() && finite && placed_span_at_least(local.width(), local.height(), c, s) - slack >= low;
  }
};

}  // namespace

bool stroke_first_glyph_spans(std::string_view text, const TextPlacement& spec, double low) {
  // What stroke_line() tells after the first character, in its arithmetic,
  // for a first character decoded as it is, on no rule: not a control
  // code's '%'.
  if (text.empty() || stretched(spec) || spec.oblique != 0.0) return false;
  const auto first = static_cast<unsigned char>(text.front());
  if (first < 0x20 || first > 0x7E || first == '%') return false;
  const stroke::Glyph* g = stroke::glyph(stroke::classic(first));
  if (g == nullptr || g->box.empty || g->box.dash) return false;
  // As stroke_points() takes the extremes of a first glyph, at pen 0.
  const double h = stroke_height(spec.height);
  const double w = stroke_width_factor(spec.width_factor);
  const double s = h / stroke::kUnitsPerHeight;
  const double ws = w * s;
  const auto [lo, hi] = box_corners(g->box, 0.0, s, ws);
  geom::Bounds2 local;
  local.extend_finite(lo);
  local.extend_finite(hi);
  // A placed span is no more than the glyph's larger side (a cosine and a
  // sine are at most 1, and so is each rounded product and the difference):
  // a glyph under the limit both ways (a speck's) is refused before any
  // trigonometry, as the full test would refuse it.
  if (!(std::max(local.width(), local.height()) >= low)) return false;
  const double r = std::isfinite(spec.rotation) ? spec.rotation : 0.0;
  return SpanTest(text, spec, h, w, r, low)(local, lo.is_finite() && hi.is_finite());
}

namespace {

// Nothing as well when `low` is given and the characters measured so far
// already span it surely once placed: such a line is no speck.
std::optional<StrokeLine> stroke_line(std::string_view text, const TextPlacement& spec,
                                      double low = std::numeric_limits<double>::infinity()) {
  StrokeLine l;
  l.frame = size_frame(std::nullopt, text, spec);
  l.h = stroke_height(l.frame.h);
  l.w = stroke_width_factor(l.frame.w);
  l.k = stroke::shear(spec.oblique);
  const SpanTest spans(text, spec, l.h, l.w, l.frame.r, low);
  const auto tall = [&] { return spans(l.local, l.finite); };
  const auto take = [&](Vec2 p) {
    l.finite = l.finite && p.is_finite();
    l.local.extend_finite(p);
  };
  const std::optional<double> advance = stroke_points(text, l.h, l.w, l.k, /*extremes=*/true, take, tall, l.points,
                                                      no_fallback);
  if (!advance) return std::nullopt;
  // The alignment shifts every point by the advance.
  position_frame(l.frame, *advance, spec);
  return l;
}

}  // namespace

std::optional<geom::Bounds2> placed_bounds(const TextFont& font, std::string_view text,
                                           const TextPlacement& spec) {
  // Lines shaped right to left go through the shaper.
  if (is_rtl_line(text)) return std::nullopt;
  if (font.data) {
    const ttf::Face face{font.data, font.face_index};
    Frame f = size_frame(face, text, spec);
    if (const std::optional<ttf::LineExtent> e = ttf::extent(face, text, f.h, f.w, spec.oblique)) {
      position_frame(f, e->advance, spec);
      return placed_box(f, e->min, e->max);
    }
  }
  const std::optional<StrokeLine> line = stroke_line(text, spec);
  if (!line) return std::nullopt;
  return placed_box(line->frame, line->local.min, line->local.max);
}

namespace {

// What outline_points_box() finds over a line's glyphs placed by `f`; over
// only its first `count` (`whole` false), nothing when those already tell
// that the line gives none, else a box that stands for no answer.
std::optional<AxisBox> walk_outline_points(const Frame& f, const ttf::LineGlyphs& line, std::size_t count,
                                           bool whole, double low) {
  const double h = line.height, w = line.width_factor, shear = line.shear;
  // The axis as box_axis takes it from the placed run: the first record's
  // frame placed as Shaped::map places it.
  AxisBox out;
  for (const ttf::LineGlyph& g : line.glyphs) {
    const std::optional<TextGlyph> record = ttf::text_glyph(*g.outline, g.ch, g.pen, h, w, shear);
    if (!record) continue;
    const Vec2 o = f(record->origin);
    const Vec2 x = f(record->origin + record->x_axis) - o;
    if (x.length() > 1e-300) out.axis = x * (1.0 / x.length());
    break;
  }
  const Vec2 d = out.axis;
  if (!d.is_finite()) return std::nullopt;
  const Vec2 n{-d.y, d.x};

  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  bool finite = true;
  const auto take = [&](Vec2 q) {
    const Vec2 p = f(q);
    finite = finite && p.is_finite();
    const double u = p.dot(d), v = p.dot(n);
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  };
  // Square to the axes and unsheared, a placed point's u follows its
  // outline x alone and its v its outline y alone, each through steps that
  // keep order: a glyph's extremes are its ink box's corners placed (equal
  // in value; the sign of a zero aside, which is refused below).
  const bool square = f.sr == 0.0 && d.y == 0.0 && shear == 0.0;
  for (std::size_t i = 0; i < count && i < line.glyphs.size(); ++i) {
    const ttf::LineGlyph& g = line.glyphs[i];
    const ttf::GlyphOutline& o = *g.outline;
    const double k = h / o.ref_height;
    if (square) {
      take(ttf::placed_point(o.ink_min, g.pen, k, w, shear));
      take(ttf::placed_point(o.ink_max, g.pen, k, w, shear));
    } else {
      for (const Contour& c : o.contours) {
        for (const Vec2 p : c) take(ttf::placed_point(p, g.pen, k, w, shear));
      }
    }
    if (!finite || v1 - v0 > low) return std::nullopt;
  }
  if (!whole) return out;
  if (u0 == 0.0 || u1 == 0.0 || v0 == 0.0 || v1 == 0.0) return std::nullopt;
  out.lo = {u0, v0};
  out.hi = {u1, v1};
  return out;
}

}  // namespace

std::optional<AxisBox> outline_points_box(const TextFont& font, std::string_view text, const TextPlacement& spec,
                                          double low) {
  if (font.is_stroke() || !font.data) return std::nullopt;
  const ttf::Face face{font.data, font.face_index};
  Frame f = size_frame(face, text, spec);
  // One thread's glyph list, its room kept from line to line.
  thread_local ttf::LineGlyphs line;
  // Left-aligned, the frame does not wait for the line's advance, and the
  // line's first character is its first glyph (its own record giving the
  // axis) as it is of the first character alone: a line that glyph already
  // tells from a speck (readable text, nearly always) is told so without
  // the rest of its characters looked up. A line far lower than the limit
  // is not asked first: its first glyph would not tell.
  std::size_t first = 0;
  if (spec.halign == HAlign::Left && f.h >= 0.5 * low && text.find("%%") == std::string_view::npos &&
      utf8_next(text, first) && first < text.size() &&
      ttf::line_glyphs(face, text.substr(0, first), f.h, f.w, spec.oblique, line) && line.glyphs.size() == 1 &&
      ttf::text_glyph(*line.glyphs[0].outline, line.glyphs[0].ch, 0, line.height, line.width_factor, line.shear)) {
    Frame at = f;
    position_frame(at, line.advance, spec);
    if (!walk_outline_points(at, line, 1, /*whole=*/false, low)) return std::nullopt;
  }
  if (!ttf::line_glyphs(face, text, f.h, f.w, spec.oblique, line) || line.glyphs.empty()) return std::nullopt;
  position_frame(f, line.advance, spec);
  return walk_outline_points(f, line, line.glyphs.size(), /*whole=*/true, low);
}

bool outline_line(const TextFont& font, std::string_view text, const TextPlacement& spec, ttf::LineGlyphs& line,
                  LineMap& map) {
  if (font.is_stroke() || !font.data) return false;
  const ttf::Face face{font.data, font.face_index};
  Frame f = size_frame(face, text, spec);
  if (!ttf::line_glyphs(face, text, f.h, f.w, spec.oblique, line)) return false;
  position_frame(f, line.advance, spec);
  map = static_cast<const LineMap&>(f);
  return true;
}

bool place_frames(const TextFont& font, std::string_view text, const TextPlacement& spec, ttf::LineGlyphs& line,
                  std::vector<PlacedFrame>& out, std::vector<Vec2>* first_points) {
  out.clear();
  if (first_points != nullptr) first_points->clear();
  if (font.is_stroke() || !font.data) return false;
  // The steps of place(): the same frame, and ttf::shape()'s terms and pen.
  const ttf::Face face{font.data, font.face_index};
  Frame f = size_frame(face, text, spec);
  if (!ttf::line_glyphs(face, text, f.h, f.w, spec.oblique, line)) return false;
  position_frame(f, line.advance, spec);
  const double h = line.height, w = line.width_factor, shear = line.shear;
  out.reserve(line.glyphs.size());
  for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
    const ttf::LineGlyph& g = line.glyphs[i];
    const ttf::GlyphOutline& o = *g.outline;
    const std::optional<ttf::GlyphFrame> r = ttf::glyph_frame(o, g.pen, h, w, shear);
    if (!r) return false;
    // As map_frame() carries a record through the line's map.
    PlacedFrame p;
    p.outline = &o;
    p.origin = f(r->origin);
    p.x_axis = f(r->origin + r->x_axis) - p.origin;
    p.y_axis = f(r->origin + r->y_axis) - p.origin;
    const double k = h / o.ref_height;
    if (!o.contours.front().empty()) p.first = f(ttf::placed_point(o.contours.front().front(), g.pen, k, w, shear));
    if (i == 0 && first_points != nullptr) {
      for (const Contour& c : o.contours) {
        for (const Vec2 q : c) first_points->push_back(f(ttf::placed_point(q, g.pen, k, w, shear)));
      }
    }
    out.push_back(p);
  }
  return true;
}

namespace {

// Points measured in batches, each point in the same steps as one at a time
// and two at a time where SSE2 is: a turned line's box is that of every
// point it draws, hundreds of them. Minima and maxima of the same values
// agree in any order but for the sign of a zero, which only an extreme of
// zero can show: such a batch is measured again one point at a time.
#if defined(__SSE2__)
// A LineMap on two points at once, in its own steps.
struct MapLanes {
  explicit MapLanes(const LineMap& f)
      : dx(_mm_set1_pd(f.dx)), dy(_mm_set1_pd(f.dy)), sx(_mm_set1_pd(f.sx)), sy(_mm_set1_pd(f.sy)),
        cr(_mm_set1_pd(f.cr)), sr(_mm_set1_pd(f.sr)), bx(_mm_set1_pd(f.base.x)), by(_mm_set1_pd(f.base.y)) {}
  // x = sx * (p.x + dx), y = sy * (p.y + dy), then turned and moved to base.
  void apply(__m128d& x, __m128d& y) const {
    const __m128d a = _mm_mul_pd(sx, _mm_add_pd(x, dx));
    const __m128d b = _mm_mul_pd(sy, _mm_add_pd(y, dy));
    x = _mm_add_pd(bx, _mm_sub_pd(_mm_mul_pd(cr, a), _mm_mul_pd(sr, b)));
    y = _mm_add_pd(by, _mm_add_pd(_mm_mul_pd(sr, a), _mm_mul_pd(cr, b)));
  }
  __m128d dx, dy, sx, sy, cr, sr, bx, by;
};

// Running extremes of two lanes, as std::min(acc, t) and std::max(acc, t)
// take them: the accumulator unless t is beyond it (a NaN never is).
struct Extremes {
  void take(__m128d t) {
    lo = _mm_min_pd(t, lo);
    hi = _mm_max_pd(t, hi);
  }
  // Both lanes into lo_out and hi_out.
  void fold_into(double& lo_out, double& hi_out) const {
    alignas(16) double l[2], h[2];
    _mm_store_pd(l, lo);
    _mm_store_pd(h, hi);
    lo_out = std::min({lo_out, l[0], l[1]});
    hi_out = std::max({hi_out, h[0], h[1]});
  }
  __m128d lo = _mm_set1_pd(INFINITY);
  __m128d hi = _mm_set1_pd(-INFINITY);
};

// The dot products of placed points with (ax, ay), as Vec2::dot takes them.
inline __m128d dot_lanes(__m128d x, __m128d y, __m128d ax, __m128d ay) {
  return _mm_add_pd(_mm_mul_pd(x, ax), _mm_mul_pd(y, ay));
}
#endif

bool any_zero(double a, double b, double c, double d) { return a == 0.0 || b == 0.0 || c == 0.0 || d == 0.0; }

// The extremes along d (u) and its normal (v) of points placed by `f`
// (`place` first gives each one in text space), taken into u0..v1: the
// points of each run of `runs` (contiguous ones) in turn.
template <class Place, class Runs>
void take_uv(const LineMap& f, const Runs& runs, const Place& place, Vec2 d, double& u0, double& u1, double& v0,
             double& v1) {
  const Vec2 n{-d.y, d.x};
  const auto take = [&](Vec2 q, double& a0, double& a1, double& b0, double& b1) {
    const Vec2 p = f(place(q));
    const double u = p.dot(d), v = p.dot(n);
    a0 = std::min(a0, u);
    a1 = std::max(a1, u);
    b0 = std::min(b0, v);
    b1 = std::max(b1, v);
  };
#if defined(__SSE2__)
  double a0 = u0, a1 = u1, b0 = v0, b1 = v1;
  const MapLanes map(f);
  const __m128d ux = _mm_set1_pd(d.x), uy = _mm_set1_pd(d.y), nx = _mm_set1_pd(n.x), ny = _mm_set1_pd(n.y);
  Extremes eu, ev;
  for (const auto& run : runs) {
    const Vec2* pts = run.data();
    const std::size_t count = run.size();
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      __m128d x, y;
      place.lanes(&pts[i].x, x, y);
      map.apply(x, y);
      eu.take(dot_lanes(x, y, ux, uy));
      ev.take(dot_lanes(x, y, nx, ny));
    }
    for (; i < count; ++i) take(pts[i], a0, a1, b0, b1);
  }
  eu.fold_into(a0, a1);
  ev.fold_into(b0, b1);
  if (!any_zero(a0, a1, b0, b1)) {
    u0 = a0;
    u1 = a1;
    v0 = b0;
    v1 = b1;
    return;
  }
#endif
  for (const auto& run : runs) {
    for (const Vec2 q : run) take(q, u0, u1, v0, v1);
  }
}

// Text-space points as they are.
struct AsGiven {
#if defined(__SSE2__)
  // Two points' x and y, each pair in its own lanes.
  void lanes(const double* xy, __m128d& x, __m128d& y) const {
    const __m128d p0 = _mm_loadu_pd(xy), p1 = _mm_loadu_pd(xy + 2);
    x = _mm_unpacklo_pd(p0, p1);
    y = _mm_unpackhi_pd(p0, p1);
  }
#endif
};

// Outline points as ttf::placed_point() places them.
struct OutlinePlaced {
  double pen, k, w, shear;
  Vec2 operator()(Vec2 q) const noexcept { return ttf::placed_point(q, pen, k, w, shear); }
#if defined(__SSE2__)
  // {pen + k * x * w + k * y * shear, k * y}
  void lanes(const double* xy, __m128d& x, __m128d& y) const {
    AsGiven{}.lanes(xy, x, y);
    const __m128d vk = _mm_set1_pd(k);
    const __m128d ky = _mm_mul_pd(vk, y);
    x = _mm_add_pd(_mm_add_pd(_mm_set1_pd(pen), _mm_mul_pd(_mm_mul_pd(vk, x), _mm_set1_pd(w))),
                   _mm_mul_pd(ky, _mm_set1_pd(shear)));
    y = ky;
  }
#endif
};

// The box in the drawing's axes of points placed by `f`, as
// Bounds2::extend_finite() takes them, and whether every one is finite.
void take_xy(const LineMap& f, std::span<const Vec2> pts, geom::Bounds2& box, bool& finite) {
#if defined(__SSE2__)
  // Only a box of finite points is used: with any point not finite the
  // caller has no box, so no point needs leaving out here.
  geom::Bounds2 out = box;
  bool all = finite;
  const MapLanes map(f);
  Extremes ex, ey;
  __m128d ok = _mm_castsi128_pd(_mm_set1_epi32(-1));
  std::size_t i = 0;
  for (; i + 2 <= pts.size(); i += 2) {
    __m128d x, y;
    AsGiven{}.lanes(&pts[i].x, x, y);
    map.apply(x, y);
    // x - x is 0 for a finite x, NaN otherwise.
    ok = _mm_and_pd(ok, _mm_cmpeq_pd(_mm_sub_pd(x, x), _mm_sub_pd(y, y)));
    ex.take(x);
    ey.take(y);
  }
  if (!all || _mm_movemask_pd(ok) != 3) {
    finite = false;
    return;
  }
  ex.fold_into(out.min.x, out.max.x);
  ey.fold_into(out.min.y, out.max.y);
  for (; i < pts.size(); ++i) {
    const Vec2 p = f(pts[i]);
    all = all && p.is_finite();
    out.extend_finite(p);
  }
  if (!all || !any_zero(out.min.x, out.min.y, out.max.x, out.max.y)) {
    box = out;
    finite = all;
    return;
  }
#endif
  for (const Vec2 q : pts) {
    const Vec2 p = f(q);
    finite = finite && p.is_finite();
    box.extend_finite(p);
  }
}

}  // namespace

std::optional<geom::Bounds2> stroke_points_bounds(std::string_view text, const TextPlacement& spec, double low) {
  // A line told from its first characters to be no speck (most lines) is
  // not read for right-to-left ones: it gives nothing either way.
  const std::optional<StrokeLine> line = stroke_line(text, spec, low);
  if (!line || !line->finite || is_rtl_line(text)) return std::nullopt;
  const Frame& f = line->frame;
  const geom::Bounds2& local = line->local;
  if (!local.is_valid()) return local;  // nothing drawn
  if (f.sr == 0.0) {
    // Square to the axes (no turn at all), each placed coordinate follows
    // one text-space coordinate alone, and in the same order: the placed
    // corners of the text-space box are the placed points' own extremes.
    geom::Bounds2 box;
    for (const Vec2 c : {local.min, Vec2{local.max.x, local.min.y}, local.max, Vec2{local.min.x, local.max.y}}) {
      const Vec2 q = f(c);
      if (!q.is_finite()) return std::nullopt;
      box.extend_finite(q);
    }
    return box;
  }
  // Turned: every point is placed, gathered first and placed in a batch
  // (one thread's list, its room kept from line to line).
  thread_local std::vector<Vec2> points;
  points.clear();
  const auto take = [](Vec2 p) { points.push_back(p); };
  std::uint64_t drawn = 0;
  (void)stroke_points(text, line->h, line->w, line->k, /*extremes=*/false, take, [] { return false; }, drawn,
                      no_fallback);
  geom::Bounds2 box;
  bool finite = true;
  take_xy(f, points, box, finite);
  if (!finite) return std::nullopt;
  return box;
}

std::optional<AxisBox> stroke_fallback_box(std::string_view text, const TextPlacement& spec, double low) {
  if (is_rtl_line(text)) return std::nullopt;
  // The terms place() shapes the line with, as stroke_line() takes them.
  Frame f = size_frame(std::nullopt, text, spec);
  const double h = stroke_height(f.h);
  const double w = stroke_width_factor(f.w);
  const double k = stroke::shear(spec.oblique);
  // Each character handed to the fallback, in order: its outline (null for
  // the missing-glyph box) and pen. One thread's list, its room kept.
  struct Held {
    ttf::OutlineRef outline;
    double pen = 0.0;
  };
  thread_local std::vector<Held> held;
  struct Release {
    ~Release() { held.clear(); }  // the outlines are not held past the call
  } release;
  held.clear();
  bool any = false;
  const auto look_up = [&](char32_t c, double pen, bool&) -> const ttf::GlyphOutline* {
    held.push_back({ttf::fallback_glyph(c), pen});
    any = any || held.back().outline != nullptr;
    return held.back().outline.get();
  };
  std::uint64_t drawn = 0;
  const std::optional<double> advance =
      stroke_points(text, h, w, k, /*extremes=*/true, [](Vec2) {}, [] { return false; }, drawn, look_up);
  if (!advance || !any) return std::nullopt;
  position_frame(f, *advance, spec);
  // The axis box_axis() takes from the placed run: its first glyph record
  // (that of the first fallback glyph with contours and a frame) carried
  // through the line's map as Shaped::map carries it.
  AxisBox out;
  for (const Held& g : held) {
    if (!g.outline || g.outline->contours.empty()) continue;
    const std::optional<ttf::GlyphFrame> r = ttf::glyph_frame(*g.outline, g.pen, h, w, k);
    if (!r) continue;
    const Vec2 o = f(r->origin);
    out.axis = box_axis_along(f(r->origin + r->x_axis) - o);
    break;
  }
  const Vec2 d = out.axis;
  if (!d.is_finite()) return std::nullopt;
  const Vec2 n{-d.y, d.x};
  // Every point placed, in the run's order (its polylines, then its glyphs'
  // contours), measured as tiny_text() measures them.
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  const auto take = [&](Vec2 q) {
    const Vec2 p = f(q);
    const double u = p.dot(d), v = p.dot(n);
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  };
  const auto spans = [&] { return v1 - v0 > low; };
  // Square to the axes and unsheared, u follows text-space x alone and v
  // text-space y alone, through steps that keep order (as in
  // walk_outline_points()): each glyph's extremes are its box's corners
  // placed, equal in value; the sign of a zero aside, refused below.
  const bool square = f.sr == 0.0 && k == 0.0 && d.y == 0.0;
  std::size_t next = 0;
  const auto again = [&](char32_t, double, bool&) { return held[next++].outline.get(); };
  drawn = 0;
  if (!stroke_points(text, h, w, k, /*extremes=*/square, take, spans, drawn, again)) return std::nullopt;
  for (const Held& g : held) {
    if (!g.outline) continue;
    const ttf::GlyphOutline& o = *g.outline;
    const double kg = h / o.ref_height;
    if (square) {
      if (o.inked) {
        take(ttf::placed_point(o.ink_min, g.pen, kg, w, k));
        take(ttf::placed_point(o.ink_max, g.pen, kg, w, k));
      }
    } else {
      take_uv(f, o.contours, OutlinePlaced{g.pen, kg, w, k}, d, u0, u1, v0, v1);
    }
    if (spans()) return std::nullopt;
  }
  if (square && (u0 == 0.0 || u1 == 0.0 || v0 == 0.0 || v1 == 0.0)) return std::nullopt;
  out.lo = {u0, v0};
  out.hi = {u1, v1};
  return out;
}

std::optional<StrokeReach> stroke_reach(std::string_view text, const TextPlacement& spec) {
  if (is_rtl_line(text)) return std::nullopt;
  const std::optional<StrokeLine> line = stroke_line(text, spec);
  if (!line || !line->finite) return std::nullopt;
  const Frame& f = line->frame;
  const geom::Bounds2& local = line->local;
  StrokeReach out;
  out.points = line->points;
  if (!local.is_valid()) return out;  // nothing drawn
  // The map is affine: every exact point lies inside the box of the exact
  // corners. Each placed coordinate rounds a few times, by under 1e-15 of
  // the magnitudes summed in it; the box is grown far past that.
  double mag = std::fabs(f.base.x) + std::fabs(f.base.y) + std::fabs(f.dx) + std::fabs(f.dy);
  for (const Vec2 c : {local.min, local.max}) mag += std::fabs(c.x) + std::fabs(c.y);
  geom::Bounds2 box;
  for (const Vec2 c : {local.min, Vec2{local.max.x, local.min.y}, local.max, Vec2{local.min.x, local.max.y}}) {
    const Vec2 q = f(c);
    if (!q.is_finite()) return std::nullopt;
    box.extend_finite(q);
  }
  const double slack = 1e-9 * mag;
  if (!std::isfinite(slack)) return std::nullopt;
  out.box = box.grown(slack);
  return out;
}

}  // namespace kavrel::fonts
