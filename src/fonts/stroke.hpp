// The built-in single-stroke font: its glyph table, the stroke reader and the
// shaper of one line. Needs no font file; the fallback when a face fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/shaped.hpp"

namespace kavrel::fonts {

struct LineMap;  // fonts/place.hpp

namespace stroke {

// Grid units: the text height is 6 units; every glyph is followed by this
// letter spacing.
inline constexpr double kUnitsPerHeight = 6.0;
inline constexpr double kLetterSpacing = 1.6;

// The extent of a glyph's points in units; a glyph with a one-point stroke
// (drawn as a dash a fixed length long) is marked so that callers measure
// its points instead.
struct UnitBox {
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;
  bool empty = true;
  bool dash = false;
};

struct Glyph {
  double advance = 0.0;      // the glyph's own width in units
  std::string_view strokes;  // pairs of digit (x) and letter (y) per point
  UnitBox box;               // of the points of strokes
  // What draw_stroke_glyph appends: polylines and their points in all.
  std::uint16_t polylines = 0;
  std::uint16_t points = 0;
  // The strokes as walk_strokes reads them, read once: for each stroke with
  // points its point count, then x and y of each point in grid units.
  std::span<const std::int8_t> code;
  // (advance + kLetterSpacing) / kUnitsPerHeight, rounded as that sum and
  // quotient round: the pen's step per unit of text height.
  double step = 0.0;
};

// The table entry of a character, or null when the font lacks it. The
// entries live as long as the program.
const Glyph* glyph(char32_t c) noexcept;
// The character whose glyph the classic CAD text fonts draw for c: the
// degree sign for U+007F, plus-minus for U+0080, the diameter sign for
// U+0081 (%%127 to %%129); c itself otherwise.
char32_t classic(char32_t c) noexcept;

struct UnitPoint {
  int x = 0;
  int y = 0;
  bool operator==(const UnitPoint&) const = default;
};

// Splits a stroke string into strokes of unit points: blanks lift the pen,
// "0".."9" is x and "a" is y = -2, "c" the baseline, "i" the cap height.
std::vector<std::vector<UnitPoint>> read(std::string_view strokes);

// Width of a trailing letter spacing at height h and width factor w; the
// shaper and the width function subtract the same value.
double trailing_spacing(double h, double w) noexcept;

// Shear of an oblique angle, as the shaper applies it.
double shear(double oblique) noexcept;

// The stroke string's coding, walked the same way by every reader: the
// pieces between blanks are strokes (empty pieces dropped), each read two
// bytes at a time, a pair being a point when its first byte is at least '0'
// and its second at least 'a'. Calls begin(bytes of the piece) before a
// stroke, point(x, y) for each of its points in grid units and end() after
// it. Usable at compile time (the glyphs' boxes are made with it).
template <class Begin, class Point, class End>
constexpr void walk_strokes(std::string_view strokes, Begin&& begin, Point&& point, End&& end) {
  std::size_t i = 0;
  while (i < strokes.size()) {
    if (strokes[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t stop = strokes.find(' ', i);
    if (stop == std::string_view::npos) stop = strokes.size();
    begin(stop - i);
    for (std::size_t j = i; j + 1 < stop; j += 2) {
      const auto a = static_cast<unsigned char>(strokes[j]);
      const auto b = static_cast<unsigned char>(strokes[j + 1]);
      if (a >= '0' && b >= 'a') point(a - '0', (b - 'a') - 2);
    }
    end();
    i = stop;
  }
}

// Calls f with each point draw_stroke_glyph would append for a glyph of the
// table, in the same arithmetic, without building the polylines.
template <class F>
void visit_points(const Glyph& glyph, double pen, double s, double w, double k, F&& f) {
  const double ws = w * s;
  const double ks = k * s;
  const std::int8_t* q = glyph.code.data();
  const std::int8_t* const stop = q + glyph.code.size();
  while (q < stop) {
    const int n = *q++;
    for (int i = 0; i < n; ++i) {
      const double x = q[2 * i];
      const double y = q[2 * i + 1];
      f(Vec2{pen + ws * x + ks * y, s * y});
    }
    if (n == 1) {
      const double x = q[0];
      const double y = q[1];
      f(Vec2{(pen + ws * x + ks * y) + 0.2 * s, s * y});
    }
    q += 2 * n;
  }
}

// A line whose every character is a glyph of the table, white space or a
// zero-width format character, measured before it is drawn: the shaper's
// terms, what it draws (polylines, points) and its advance, all exact.
struct PlainLine {
  double h = 1.0;
  double w = 1.0;
  double s = 1.0;
  double k = 0.0;
  std::size_t polylines = 0;
  std::size_t points = 0;
  double advance = 0.0;
};

// Nothing for a line shaped right to left or with a character drawn from a
// fallback face or as the missing-glyph box: shape_stroke() draws those.
std::optional<PlainLine> plain_line(std::string_view text, double height, double width_factor, double oblique);

// Appends the polylines shape_stroke() draws for a plain line, each point
// already taken through `map`: what shape_stroke() and then Shaped::map(map)
// give, to the bit, without a second pass over the points.
void draw_plain_line(PolylineList& polylines, std::string_view text, const PlainLine& line, const LineMap& map);

}  // namespace stroke

// Appends one polyline per stroke at pen x with unit s, width factor w and
// shear k. A one-point stroke becomes a 0.2-unit dash.
void draw_stroke_glyph(PolylineList& polylines, std::string_view strokes, double pen,
                       double s, double w, double k);

// The same for a glyph of the table, from its strokes read once.
void draw_stroke_glyph(PolylineList& polylines, const stroke::Glyph& glyph, double pen, double s, double w,
                       double k);

// One line in the stroke font, in text space.
Shaped shape_stroke(std::string_view text, double height, double width_factor, double oblique);

}  // namespace kavrel::fonts
