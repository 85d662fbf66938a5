// Single-line text: placement in the drawing, the "%%" control codes, the
// stroke-font line width, underline/overline rules and the missing-glyph box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/shaped.hpp"
#include "geom/bounds.hpp"

namespace kavrel::fonts {

// Placement of one line of text. The alignment codes follow the entity's
// vertical and horizontal alignment enumerations.
struct TextPlacement {
  std::optional<Vec2> align;  // the second point
  Vec2 insert;                // the first point
  double height = 1.0;        // cap height of the stroke font
  double rotation = 0.0;      // radians, counter-clockwise from +x
  double width_factor = 1.0;
  double oblique = 0.0;  // radians; positive leans the tops towards +x
  bool backward = false;     // mirrored in x
  bool upside_down = false;  // mirrored in y
  std::uint8_t valign = 0;   // 0 baseline, 1 bottom, 2 middle, 3 top
  std::uint8_t halign = 0;   // 0 left, 1 center, 2 right, 3 aligned, 4 middle, 5 fit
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
// is the nominal text cell (descender zone to cap height).
std::pair<Shaped, geom::Bounds2> place(const TextFont& font, std::string_view text,
                                       const TextPlacement& spec);

// Expands the "%%" codes: %%o/%%u toggle overline/underline, %%p %%d %%c %%%
// and %%nnn emit characters.
std::vector<DecodedChar> decode_controls(std::string_view text);

// Width of one line in the stroke font, trailing letter spacing excluded.
double line_width(std::string_view text, double height, double width_factor);

// Underline rules (at -0.2·size) then overline rules (at 1.2·size), one per
// run of consecutive flagged items.
std::vector<Polyline> decorations(std::span<const Decoration> items, double size);

// Appends the closed box drawn for a character no face can draw.
void missing_glyph_box(std::vector<Polyline>& polylines, double x, double height, double unit);

}  // namespace kavrel::fonts
