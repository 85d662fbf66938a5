// The stroke font's glyph table and the shaper of one line.
#include "fonts/stroke.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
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
static_assert(std::size(kTable) == 102);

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

// The polylines and points draw_stroke_glyph makes of the strokes (a
// one-point stroke gains a second point), so that a line's buffers are
// sized once.
struct Counts {
  std::uint16_t polylines = 0;
  std::uint16_t points = 0;
};
constexpr Counts counts_of(std::string_view strokes) {
  Counts c;
  int open = 0;
  walk_strokes(
      strokes, [&](std::size_t) { open = 0; }, [&](int, int) { ++open; },
      [&] {
        if (open == 0) return;
        ++c.polylines;
        c.points = static_cast<std::uint16_t>(c.points + (open == 1 ? 2 : open));
      });
  return c;
}

struct Measures {
  UnitBox box;
  Counts counts;
};
constexpr auto kMeasures = [] {
  std::array<Measures, std::size(kTable)> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {box_of(kTable[i].strokes), counts_of(kTable[i].strokes)};
  return out;
}();

// The longest stroke's point count: it is kept in one signed byte.
constexpr int kLongestStroke = [] {
  int longest = 0;
  for (const Entry& e : kTable) {
    int n = 0;
    walk_strokes(
        e.strokes, [&](std::size_t) { n = 0; }, [&](int, int) { ++n; }, [&] { longest = std::max(longest, n); });
  }
  return longest;
}();
static_assert(kLongestStroke <= 127);

// Every glyph's strokes read once (Glyph::code), end to end, and where each
// glyph's part starts.
constexpr std::size_t kCodeSize = [] {
  std::size_t n = 0;
  for (const Measures& m : kMeasures) n += m.counts.polylines + 2u * m.counts.points;
  return n;
}();
struct Code {
  std::array<std::int8_t, kCodeSize> bytes{};
  std::array<std::size_t, std::size(kTable) + 1> starts{};
};
constexpr Code kCode = [] {
  Code c;
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    c.starts[i] = at;
    std::size_t count_at = 0;
    walk_strokes(
        kTable[i].strokes,
        [&](std::size_t) {
          count_at = at;
          c.bytes[at++] = 0;
        },
        [&](int x, int y) {
          ++c.bytes[count_at];
          c.bytes[at++] = static_cast<std::int8_t>(x);
          c.bytes[at++] = static_cast<std::int8_t>(y);
        },
        [&] {
          if (c.bytes[count_at] == 0) at = count_at;  // a stroke without points draws nothing
        });
  }
  c.starts[std::size(kTable)] = at;
  return c;
}();
static_assert(kCode.starts.back() == kCodeSize);

constexpr auto kGlyphs = [] {
  std::array<Glyph, std::size(kTable)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Measures& m = kMeasures[i];
    const std::span<const std::int8_t> code(kCode.bytes.data() + kCode.starts[i],
                                            kCode.starts[i + 1] - kCode.starts[i]);
    out[i] = Glyph{kTable[i].advance, kTable[i].strokes, m.box, m.counts.polylines, m.counts.points, code,
                   (kTable[i].advance + kLetterSpacing) / kUnitsPerHeight};
  }
  return out;
}();

// A character with a glyph (one of the table, or a classic code for one,
// U+007F to U+0081) is never a zero-width format character: a line's walk
// looks its glyph up first and asks about zero width only without one.
static_assert([] {
  for (const Entry& e : kTable)
    if (is_zero_width_format(e.ch)) return false;
  return !is_zero_width_format(0x7F) && !is_zero_width_format(0x80) && !is_zero_width_format(0x81);
}());

// The grid's extent over every glyph: the terms of a plain line's points
// are looked up by grid coordinate.
struct GridRange {
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;
};
constexpr GridRange kGrid = [] {
  GridRange r;
  for (std::size_t i = 0; i < kCodeSize;) {
    const int n = kCode.bytes[i++];
    for (int j = 0; j < n; ++j, i += 2) {
      r.x0 = std::min<int>(r.x0, kCode.bytes[i]);
      r.x1 = std::max<int>(r.x1, kCode.bytes[i]);
      r.y0 = std::min<int>(r.y0, kCode.bytes[i + 1]);
      r.y1 = std::max<int>(r.y1, kCode.bytes[i + 1]);
    }
  }
  return r;
}();
static_assert(kGrid.x0 == 0 && kGrid.x1 < 16 && kGrid.y0 >= -8 && kGrid.y1 < 16);
constexpr int kGridW = kGrid.x1 + 1;
constexpr int kGridH = kGrid.y1 - kGrid.y0 + 1;

// Every glyph's points end to end without the strokes' counts, and the end
// of each stroke counted from its glyph's first point: a glyph without a
// dash is written in one loop over its points.
constexpr std::size_t kFlatPoints = [] {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kCodeSize; i += 1 + 2 * static_cast<std::size_t>(kCode.bytes[i]))
    n += static_cast<std::size_t>(kCode.bytes[i]);
  return n;
}();
constexpr std::size_t kStrokes = [] {
  std::size_t n = 0;
  for (const Measures& m : kMeasures) n += m.counts.polylines;
  return n;
}();
// A point is its x and its row (y less the grid's lowest), both indices of
// the line's tables as they are.
struct Flat {
  std::array<std::uint8_t, 2 * kFlatPoints> xy{};
  std::array<std::uint16_t, kStrokes> ends{};
  std::array<std::uint16_t, std::size(kTable) + 1> point_starts{};
  std::array<std::uint16_t, std::size(kTable) + 1> stroke_starts{};
};
static_assert(kFlatPoints < 65536 && kStrokes < 65536);
constexpr Flat kFlat = [] {
  Flat f;
  std::size_t point = 0;
  std::size_t stroke = 0;
  for (std::size_t g = 0; g < std::size(kTable); ++g) {
    f.point_starts[g] = static_cast<std::uint16_t>(point);
    f.stroke_starts[g] = static_cast<std::uint16_t>(stroke);
    const std::size_t first = point;
    for (std::size_t i = kCode.starts[g]; i < kCode.starts[g + 1];) {
      const auto n = static_cast<std::size_t>(kCode.bytes[i++]);
      for (std::size_t j = 0; j < n; ++j, ++point) {
        f.xy[2 * point] = static_cast<std::uint8_t>(kCode.bytes[i++]);
        f.xy[2 * point + 1] = static_cast<std::uint8_t>(kCode.bytes[i++] - kGrid.y0);
      }
      f.ends[stroke++] = static_cast<std::uint16_t>(point - first);
    }
  }
  f.point_starts[std::size(kTable)] = static_cast<std::uint16_t>(point);
  f.stroke_starts[std::size(kTable)] = static_cast<std::uint16_t>(stroke);
  return f;
}();

// Two doubles worked on together, lane by lane (x then y of a point).
using Pair = double __attribute__((vector_size(16)));

}  // namespace

char32_t classic(char32_t c) noexcept {
  switch (c) {
    case 0x7F: return 0x00B0;
    case 0x80: return 0x00B1;
    case 0x81: return 0x2300;
    default: return c;
  }
}

const Glyph* glyph(char32_t c) noexcept {
  if (c >= 0x20 && c <= 0x7E) return &kGlyphs[c - 0x20];
  const Entry* it = std::lower_bound(std::begin(kTable) + 95, std::end(kTable), c,
                                     [](const Entry& e, char32_t v) { return e.ch < v; });
  if (it == std::end(kTable) || it->ch != c) return nullptr;
  return &kGlyphs[static_cast<std::size_t>(it - std::begin(kTable))];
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

void draw_stroke_glyph(PolylineList& polylines, std::string_view strokes, double pen,
                       double s, double w, double k) {
  // (w·s)·x is how w·s·x evaluates anyway.
  const double ws = w * s;
  const double ks = k * s;
  stroke::walk_strokes(
      strokes, [](std::size_t) {},
      [&](int gx, int gy) {
        const double x = gx;
        const double y = gy;
        polylines.add_point({pen + ws * x + ks * y, s * y});
      },
      [&] {
        const std::size_t n = polylines.open_points();
        if (n == 0) return;
        if (n == 1) {
          const Vec2 p = polylines.points().back();
          polylines.add_point({p.x + 0.2 * s, p.y});
        }
        polylines.close_polyline();
      });
}

void draw_stroke_glyph(PolylineList& polylines, const stroke::Glyph& glyph, double pen, double s, double w,
                       double k) {
  // The terms of the walk over the strokes above, in the same order.
  const double ws = w * s;
  const double ks = k * s;
  const std::int8_t* q = glyph.code.data();
  const std::int8_t* const stop = q + glyph.code.size();
  while (q < stop) {
    const int n = *q++;
    for (int i = 0; i < n; ++i) {
      const double x = q[2 * i];
      const double y = q[2 * i + 1];
      polylines.add_point({pen + ws * x + ks * y, s * y});
    }
    if (n == 1) {
      const Vec2 p = polylines.points().back();
      polylines.add_point({p.x + 0.2 * s, p.y});
    }
    polylines.close_polyline();
    q += 2 * n;
  }
}

double stroke::shear(double oblique) noexcept {
  // Upright text (nearly all) asks no tangent: that of a zero is the zero.
  if (oblique == 0.0) return oblique;
  const double k = std::tan(oblique);
  if (std::isnan(k)) return 0.0;
  return std::clamp(k, -10.0, 10.0);
}

namespace stroke {
namespace {

// The terms of a placed point that its grid coordinates alone decide, each
// rounded as draw_stroke_glyph() and the map round it: the text-space point
// is (pen + ws·x) + ks·y, s·y, and the map takes its y to my = sy·(s·y + dy)
// before turning it.
struct PointTerms {
  LineMap map;
  double dash = 0.0;                 // a one-point stroke's length in text space
  Pair base{0.0, 0.0};               // the map's base point
  Pair axes{1.0, 0.0};               // cos and sin of the turn
  // Written in full for every line before a point is read.
  std::array<double, kGridW> wx;  // ws·x
  std::array<double, kGridH> ky;  // ks·y
  std::array<double, kGridH> sy;  // s·y
  std::array<Pair, kGridH> turn;  // -(sr·my), cr·my
  // A NaN among the base and the turned terms: the sign of the NaN a point
  // gets would hang on the order of operands, so such a line's points go
  // through the map itself.
  bool nan = false;
};

struct Cursor {
  Vec2* pt;
  std::size_t* end;
};

// The placed point of grid row yi at text-space x tx: the map's
// base + (cr·xm − sr·my, sr·xm + cr·my) with xm = sx·(tx + dx), both lanes
// at once (a − b is a + (−b), to the bit, for any b but a NaN).
template <bool kPaired>
inline void write_point(Vec2* pt, double tx, std::size_t yi, const PointTerms& t, double sx, double dx) {
  if constexpr (kPaired) {
    const double xm = sx * (tx + dx);
    const Pair p = t.base + (t.axes * xm + t.turn[yi]);
    std::memcpy(static_cast<void*>(pt), &p, sizeof p);
  } else {
    *pt = t.map(Vec2{tx, t.sy[yi]});
  }
}

// Writes a glyph's strokes at pen, placed; `first` is where the list's
// point `base` lies, for the ends.
template <bool kPaired>
Cursor write_glyph(const Glyph& g, double pen, const PointTerms& t, Cursor at, const Vec2* first,
                   std::size_t base) {
  // Copied out, so that they stay in registers across the points written.
  const double sx = t.map.sx, dx = t.map.dx, dash = t.dash;
  Vec2* pt = at.pt;
  std::size_t* end = at.end;
  const std::int8_t* q = g.code.data();
  const std::int8_t* const stop = q + g.code.size();
  while (q < stop) {
    const int n = *q++;
    double tx = 0.0;
    std::size_t yi = 0;
    for (int i = 0; i < n; ++i, q += 2) {
      yi = static_cast<std::size_t>(q[1] - kGrid.y0);
      tx = (pen + t.wx[static_cast<std::size_t>(q[0])]) + t.ky[yi];
      write_point<kPaired>(pt++, tx, yi, t, sx, dx);
    }
    // A one-point stroke is a dash from that point.
    if (n == 1) write_point<kPaired>(pt++, tx + dash, yi, t, sx, dx);
    *end++ = base + static_cast<std::size_t>(pt - first);
  }
  return {pt, end};
}

// The underline and overline runs of a line as its pen walks it: a run is
// drawn by `rule(x0, x1, y)` when the pen passes its end, and the runs still
// open at the line's end reach its advance.
class RuleRuns {
 public:
  template <class Rule>
  void step(const DecodedChar& dc, double pen, double h, Rule&& rule) {
    if (dc.underline && std::isnan(under_)) under_ = pen;
    if (!dc.underline && !std::isnan(under_)) {
      rule(under_, pen, -0.2 * h);
      under_ = kClosed;
    }
    if (dc.overline && std::isnan(over_)) over_ = pen;
    if (!dc.overline && !std::isnan(over_)) {
      rule(over_, pen, 1.2 * h);
      over_ = kClosed;
    }
  }
  template <class Rule>
  void finish(double advance, double h, Rule&& rule) {
    if (!std::isnan(under_)) rule(under_, advance, -0.2 * h);
    if (!std::isnan(over_)) rule(over_, advance, 1.2 * h);
  }

 private:
  // A run's start x, or NaN while none is open.
  static constexpr double kClosed = std::numeric_limits<double>::quiet_NaN();
  double under_ = kClosed;
  double over_ = kClosed;
};

// write_glyph() for a glyph without a dash (every glyph of the table today):
// its points in one loop, then its strokes' ends. Unsheared (kSheared
// false: every ks·y a zero), the zero is not added: pen + ws·x is never a
// negative zero (the pen starts at +0 and a sum is -0 only of two), and
// adding a zero of either sign to anything else leaves it as it was.
template <bool kPaired, bool kSheared>
[[gnu::always_inline]] inline Cursor write_glyph_points(const Glyph& g, double pen, const PointTerms& t, Cursor at,
                                                       const Vec2* first, std::size_t base) {
  const auto gi = static_cast<std::size_t>(&g - kGlyphs.data());
  const double sx = t.map.sx, dx = t.map.dx;
  Vec2* pt = at.pt;
  const std::uint8_t* q = kFlat.xy.data() + 2 * std::size_t{kFlat.point_starts[gi]};
  const std::uint8_t* const stop = kFlat.xy.data() + 2 * std::size_t{kFlat.point_starts[gi + 1]};
  for (; q < stop; q += 2) {
    const std::size_t yi = q[1];
    double tx = pen + t.wx[q[0]];
    if constexpr (kSheared) tx += t.ky[yi];
    write_point<kPaired>(pt++, tx, yi, t, sx, dx);
  }
  const std::size_t from = base + static_cast<std::size_t>(at.pt - first);
  std::size_t* end = at.end;
  for (std::size_t i = kFlat.stroke_starts[gi]; i < kFlat.stroke_starts[gi + 1]; ++i) *end++ = from + kFlat.ends[i];
  return {pt, end};
}

// glyph() with the printable ASCII characters (nearly all text) looked up
// in line.
inline const Glyph* glyph_of(char32_t c) noexcept {
  if (c >= 0x20 && c <= 0x7E) return &kGlyphs[c - 0x20];
  return glyph(classic(c));
}

}  // namespace
}  // namespace stroke

std::optional<stroke::PlainLine> stroke::plain_line(std::string_view text, double height, double width_factor,
                                                   double oblique) {
  if (is_rtl_line(text)) return std::nullopt;
  // shape_stroke()'s terms, and its pen walked the same way.
  PlainLine l;
  l.h = std::isfinite(height) && height > 0 ? height : 1.0;
  l.w = std::isfinite(width_factor) && std::fabs(width_factor) > 1e-6 ? width_factor : 1.0;
  l.s = l.h / kUnitsPerHeight;
  l.k = shear(oblique);
  const double h = l.h;
  double pen = 0.0;
  bool plain = true;
  bool under = false;
  bool over = false;
  for_each_decoded(text, [&](const DecodedChar& dc) __attribute__((always_inline)) {
    if (!plain) return;
    double adv = 0.0;
    if (const Glyph* g = glyph_of(dc.ch)) {
      adv = g->step * h;
      l.polylines += g->polylines;
      l.points += g->points;
    } else if (is_zero_width_format(dc.ch)) {
      return;
    } else if (is_white_space(dc.ch)) {
      adv = h * 2.0 / 3.0;
    } else {
      plain = false;
      return;
    }
    // Each run of a rule is one line of two points.
    const std::size_t rules = std::size_t{dc.underline && !under} + std::size_t{dc.overline && !over};
    l.polylines += rules;
    l.points += 2 * rules;
    under = dc.underline;
    over = dc.overline;
    pen += l.w * adv;
  });
  if (!plain) return std::nullopt;
  l.advance = std::max(0.0, pen - trailing_spacing(h, l.w));
  return l;
}

void stroke::draw_plain_line(PolylineList& polylines, std::string_view text, const PlainLine& line,
                             const LineMap& map) {
  const double h = line.h, w = line.w, s = line.s;
  const double ws = w * s;
  const double ks = line.k * s;
  stroke::PointTerms t;
  t.map = map;
  t.dash = 0.2 * s;
  t.base = stroke::Pair{map.base.x, map.base.y};
  t.axes = stroke::Pair{map.cr, map.sr};
  t.nan = std::isnan(map.base.x) || std::isnan(map.base.y);
  for (int x = 0; x < stroke::kGridW; ++x) t.wx[static_cast<std::size_t>(x)] = ws * static_cast<double>(x);
  for (int i = 0; i < stroke::kGridH; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const double y = static_cast<double>(i + stroke::kGrid.y0);
    t.ky[at] = ks * y;
    t.sy[at] = s * y;
    const double my = map.sy * (t.sy[at] + map.dy);
    const double sry = map.sr * my;
    const double cry = map.cr * my;
    t.turn[at] = stroke::Pair{-sry, cry};
    t.nan = t.nan || std::isnan(sry) || std::isnan(cry);
  }

  // A zero of either sign (upright text): every ks·y is a zero.
  const bool sheared = !(ks == 0.0);

  const PolylineList::Room room = polylines.add_room(line.polylines, line.points);
  const Vec2* const first = room.points.data();
  stroke::Cursor at{room.points.data(), room.ends.data()};
  const auto rule = [&](double x0, double x1, double y) {
    at.pt[0] = map(Vec2{x0, y});
    at.pt[1] = map(Vec2{x1, y});
    at.pt += 2;
    *at.end++ = room.base + static_cast<std::size_t>(at.pt - first);
  };

  // shape_stroke()'s walk over a line without fallback glyphs or boxes.
  double pen = 0.0;
  stroke::RuleRuns rules;
  for_each_decoded(text, [&](const DecodedChar& dc) __attribute__((always_inline)) {
    const char32_t c = dc.ch;
    const stroke::Glyph* g = stroke::glyph_of(c);
    if (!g && is_zero_width_format(c)) return;
    double adv = 0.0;
    if (g) {
      adv = g->step * h;
      if (g->box.dash) {
        at = t.nan ? stroke::write_glyph<false>(*g, pen, t, at, first, room.base)
                   : stroke::write_glyph<true>(*g, pen, t, at, first, room.base);
      } else if (t.nan) {
        at = stroke::write_glyph_points<false, true>(*g, pen, t, at, first, room.base);
      } else if (sheared) {
        at = stroke::write_glyph_points<true, true>(*g, pen, t, at, first, room.base);
      } else {
        at = stroke::write_glyph_points<true, false>(*g, pen, t, at, first, room.base);
      }
    } else {
      adv = h * 2.0 / 3.0;  // white space: plain_line() let no other character through
    }
    rules.step(dc, pen, h, rule);
    pen += w * adv;
  });
  rules.finish(line.advance, h, rule);
  assert(at.pt == room.points.data() + room.points.size() && at.end == room.ends.data() + room.ends.size());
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
  {
    // The buffers sized once for what the characters draw: a glyph its own
    // counts, a missing glyph its box, each run of a rule one line.
    std::size_t lines = 0;
    std::size_t points = 0;
    bool under = false;
    bool over = false;
    for_each_decoded(text, [&](const DecodedChar& dc) {
      if (const stroke::Glyph* g = stroke::glyph(stroke::classic(dc.ch))) {
        lines += g->polylines;
        points += g->points;
      } else if (!is_white_space(dc.ch)) {
        lines += 1;
        points += 5;
      }
      const std::size_t rules = std::size_t{dc.underline && !under} + std::size_t{dc.overline && !over};
      lines += rules;
      points += 2 * rules;
      under = dc.underline;
      over = dc.overline;
    });
    out.polylines.reserve(lines, points);
  }
  double pen = 0.0;
  stroke::RuleRuns rules;
  const auto rule = [&](double x0, double x1, double y) {
    out.polylines.push_back({{x0, y}, {x1, y}});
  };
  for_each_decoded(text, [&](const DecodedChar& dc) {
    const char32_t c = dc.ch;
    if (is_zero_width_format(c)) return;
    const stroke::Glyph* g = stroke::glyph(stroke::classic(c));
    double adv = 0.0;
    if (g) {
      adv = (g->advance + stroke::kLetterSpacing) / stroke::kUnitsPerHeight * h;
      draw_stroke_glyph(out.polylines, *g, pen, s, w, k);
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
    rules.step(dc, pen, h, rule);
    pen += w * adv;
  });
  out.advance = std::max(0.0, pen - stroke::trailing_spacing(h, w));
  rules.finish(out.advance, h, rule);
  return out;
}

}  // namespace kavrel::fonts
