// Single-line text: placement in the drawing, the "%%" control codes, the
// stroke-font line width, underline/overline rules and the missing-glyph box.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "fonts/chars.hpp"
#include "fonts/shaped.hpp"
#include "geom/bounds.hpp"

namespace kavrel::fonts {

namespace ttf {
struct GlyphOutline;
struct LineGlyphs;
}  // namespace ttf

// Horizontal and vertical alignment of one line, as the text entity's own
// alignments (the renderer converts them case by case, so a new one cannot
// slip through as a number).
enum class HAlign : std::uint8_t { Left, Center, Right, Aligned, Middle, Fit };
enum class VAlign : std::uint8_t { Baseline, Bottom, Middle, Top };

// Placement of one line of text.
struct TextPlacement {
  std::optional<Vec2> align;  // the second point
  Vec2 insert;                // the first point
  double height = 1.0;        // cap height of the stroke font
  double rotation = 0.0;      // radians, counter-clockwise from +x
  double width_factor = 1.0;
  double oblique = 0.0;  // radians; positive leans the tops towards +x
  bool backward = false;     // mirrored in x
  bool upside_down = false;  // mirrored in y
  VAlign valign = VAlign::Baseline;
  HAlign halign = HAlign::Left;
};

struct DecodedChar {
  char32_t ch = 0;
  bool underline = false;
  bool overline = false;

  bool operator==(const DecodedChar&) const = default;
};

// One drawn character for underline/overline rules, in text space.
struct Decoration {
  double start = 0.0;
  double end = 0.0;
  bool underline = false;
  bool overline = false;
};

// Shapes and places one line; the run is in drawing coordinates and the box
// is the nominal text cell (descender zone to cap height). An outline
// font's glyphs past the first `whole` may each keep only their first
// contour's first point (see ttf::shape), for a caller that draws them from
// their records; every point kept is placed as in full.
std::pair<Shaped, geom::Bounds2> place(const TextFont& font, std::string_view text,
                                       const TextPlacement& spec, std::size_t whole = SIZE_MAX);

// The run place() gives for a line in the stroke font that it draws straight
// into place (most stroke lines), written over `out`, whose buffers are
// kept: a caller placing line after line then asks for no memory per line.
// False, with `out` left as it was, for any other line.
bool place_plain_stroke(Shaped& out, const TextFont& font, std::string_view text, const TextPlacement& spec);

// The box of what place() would draw for the same text, without shaping it:
// the rectangle around the drawn points along the line's own direction,
// placed, then boxed (the box of the points themselves when the line is
// square to the axes; around it otherwise). Nothing for lines shaped right
// to left and for stroke-font lines with characters drawn from a fallback
// face, which the caller places in full.
std::optional<geom::Bounds2> placed_bounds(const TextFont& font, std::string_view text,
                                           const TextPlacement& spec);

// The box, in the drawing's axes, of the points place() draws for a line in
// the stroke font (the box of the placed points themselves, to the bit),
// without shaping it: enough to tell a line that shows only as a speck.
// An invalid box when nothing is drawn. Nothing for lines shaped right to
// left, for lines with characters drawn from a fallback face, where a placed
// point is not finite, and for a line whose first glyphs' boxes show it
// surely at least `low` high in the drawing's y (read no further): the
// caller shapes those.
std::optional<geom::Bounds2> stroke_points_bounds(std::string_view text, const TextPlacement& spec,
                                                  double low = INFINITY);

// True when the first glyph alone of a stroke-font line shows it surely at
// least `low` high in the drawing's y, as stroke_points_bounds() tells it
// there, told without measuring the line: for lines upright and not
// stretched to fit, led by a printable ASCII character with ink. False for
// any other line, which the caller measures.
bool stroke_first_glyph_spans(std::string_view text, const TextPlacement& spec, double low);

// What place() draws for a line in the stroke font, told without shaping
// it: a box in the drawing's axes around every point it draws (those
// points' text-space box placed, grown well past the placement's rounding;
// invalid when nothing is drawn) and the count of those points. Nothing for
// lines shaped right to left, with characters drawn from a fallback face,
// or where a point is not finite.
struct StrokeReach {
  geom::Bounds2 box;
  std::uint64_t points = 0;
};
std::optional<StrokeReach> stroke_reach(std::string_view text, const TextPlacement& spec);

// The direction a run is boxed along where it shows only as a speck: its
// first glyph record's x axis made a unit; the drawing's x axis for a run
// without records or with a vanishing axis.
inline Vec2 box_axis_along(Vec2 x) {
  if (!(x.length() > 1e-300)) return {1, 0};
  return x * (1.0 / x.length());
}
inline Vec2 box_axis(const Shaped& run) {
  if (run.glyphs.empty()) return {1, 0};
  return box_axis_along(run.glyphs.front().x_axis);
}

// A line's extent along a unit axis (u) and its normal (-axis.y, axis.x)
// (v): lo and hi are the smallest and largest u and v.
struct AxisBox {
  Vec2 axis{1, 0};
  Vec2 lo;
  Vec2 hi;
};

// The extent along box_axis of what place() draws for a line in an outline
// font, of the placed points themselves to the bit, without shaping it:
// what tells a line that shows only as a speck, and the box it is drawn as.
// Nothing for the stroke font, for a face that cannot be read, for lines
// that place() does not draw one glyph per character (see
// ttf::line_glyphs), for a line without ink, where a placed point is not
// finite or an extreme is zero (whose sign a shorter sum may not keep), and
// for a line whose glyphs read so far span more than `low` across: the
// caller shapes those.
std::optional<AxisBox> outline_points_box(const TextFont& font, std::string_view text, const TextPlacement& spec,
                                          double low = INFINITY);

// The same extent for a line in the stroke font with characters drawn from
// a fallback face, as the placed run gives it (boxed along its first glyph
// record): what stroke_points_bounds() leaves to the shaper. Nothing for a
// line without such characters, for lines shaped right to left, where the
// axis is not finite, and for a line whose points read so far span more than
// `low` across. A line that draws nothing gives an empty extent (infinite).
std::optional<AxisBox> stroke_fallback_box(std::string_view text, const TextPlacement& spec, double low = INFINITY);

// The map place() takes a line's text space into the drawing by (turned,
// mirrored and aligned), in its arithmetic.
struct LineMap {
  Vec2 base;
  double dx = 0.0;
  double dy = 0.0;
  double sx = 1.0;
  double sy = 1.0;
  double cr = 1.0;
  double sr = 0.0;

  Vec2 operator()(Vec2 p) const {
    const double x = sx * (p.x + dx);
    const double y = sy * (p.y + dy);
    return Vec2{base.x + (cr * x - sr * y), base.y + (sr * x + cr * y)};
  }
};

// The glyphs of a line in an outline font as place() shapes them (`line`,
// filled by ttf::line_glyphs()) and the map it places them by, without
// placing a point; false where ttf::line_glyphs() is (the stroke font too).
bool outline_line(const TextFont& font, std::string_view text, const TextPlacement& spec, ttf::LineGlyphs& line,
                  LineMap& map);

// A glyph of a line where place() puts it: its record's frame and its first
// contour's first point, the bits the run's glyph record and contour group
// hold.
struct PlacedFrame {
  const ttf::GlyphOutline* outline = nullptr;  // held by the line's glyphs
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
  std::optional<Vec2> first;  // none for an empty first contour
};

// The glyphs of a line in an outline font as place() places them, one per
// contour group in order, without building the run: for a caller that draws
// each glyph from its record and reads only its first point. `line` holds
// their outlines (its room reused), and `first_points` (when given) gets
// every point of the first group, in order. False, for the caller to place
// the line, for the stroke font, a face that cannot be read, lines that
// place() does not draw one glyph per character (see ttf::line_glyphs) and
// a glyph without a record.
bool place_frames(const TextFont& font, std::string_view text, const TextPlacement& spec, ttf::LineGlyphs& line,
                  std::vector<PlacedFrame>& out, std::vector<Vec2>* first_points);

// Expands the "%%" codes: %%o/%%u toggle overline/underline, %%p %%d %%c %%%
// and %%nnn emit characters.
std::vector<DecodedChar> decode_controls(std::string_view text);

// Calls f on each character decode_controls(text) gives, in order. A text
// without "%%" (nearly all of them) is decoded as it is read: no list of its
// characters is held beside the outlines being built from them.
template <class F>
void for_each_decoded(std::string_view text, F&& f) {
  if (text.find("%%") != std::string_view::npos) {
    for (const DecodedChar& dc : decode_controls(text)) f(dc);
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    f(DecodedChar{c, false, false});
  }
}

// The same walk while f returns true: a reader that has learnt what it
// needs from a line's first characters decodes none of the rest.
template <class F>
void for_each_decoded_while(std::string_view text, F&& f) {
  if (text.find("%%") != std::string_view::npos) {
    for (const DecodedChar& dc : decode_controls(text)) {
      if (!f(dc)) return;
    }
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (!f(DecodedChar{c, false, false})) return;
  }
}

// Width of one line in the stroke font, trailing letter spacing excluded.
double line_width(std::string_view text, double height, double width_factor);

// Underline rules (at -0.2·size) then overline rules (at 1.2·size), one per
// run of consecutive flagged items.
std::vector<Polyline> decorations(std::span<const Decoration> items, double size);

// Appends the closed box drawn for a character no face can draw.
void missing_glyph_box(PolylineList& polylines, double x, double height, double unit);

}  // namespace kavrel::fonts
