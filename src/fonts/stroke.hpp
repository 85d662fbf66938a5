// The built-in single-stroke font: its glyph table, the stroke reader and the
// shaper of one line. Needs no font file; the fallback when a face fails.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fonts/shaped.hpp"

namespace kavrel::fonts {

namespace stroke {

// Grid units: the text height is 6 units; every glyph is followed by this
// letter spacing.
inline constexpr double kUnitsPerHeight = 6.0;
inline constexpr double kLetterSpacing = 1.6;

struct Glyph {
  double advance = 0.0;      // the glyph's own width in units
  std::string_view strokes;  // pairs of digit (x) and letter (y) per point
};

// The table entry of a character, or nothing when the font lacks it.
std::optional<Glyph> glyph(char32_t c) noexcept;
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

}  // namespace stroke

// Appends one polyline per stroke at pen x with unit s, width factor w and
// shear k. A one-point stroke becomes a 0.2-unit dash.
void draw_stroke_glyph(std::vector<Polyline>& polylines, std::string_view strokes, double pen,
                       double s, double w, double k);

// One line in the stroke font, in text space.
Shaped shape_stroke(std::string_view text, double height, double width_factor, double oblique);

}  // namespace kavrel::fonts
