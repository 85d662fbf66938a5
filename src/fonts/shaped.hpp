// The records every text shaper hands over: shaped runs of lines and filled
// outlines, glyph records for real font text, and the resolved font handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::fonts {

using geom::Vec2;

// A font file's bytes, shared by every face, glyph record and cache entry
// that refers to the file; never changed once read.
using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

using Polyline = std::vector<Vec2>;
using Contour = std::vector<Vec2>;
// The closed contours of one glyph, filled together as one shape.
using ContourGroup = std::vector<Contour>;

// A resolved font: one face of a font file, or no data for the built-in
// stroke font.
struct TextFont {
  FontBytes data;
  std::uint32_t face_index = 0;

  bool is_stroke() const noexcept { return data == nullptr; }

  // The font of a text style's font name: the matched face, else FONTALT's
  // face, else the stroke font.
  static TextFont resolve(std::string_view name);
};

// One glyph of an outline font, kept so that text output can write real font
// text. A point (u, v) in em units lands at origin + u·x_axis + v·y_axis.
struct TextGlyph {
  FontBytes font;
  std::uint32_t face_index = 0;
  std::size_t contour = 0;  // index of the glyph's group in Shaped::contours
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
  char32_t ch = 0;
  std::uint16_t glyph_id = 0;
};

// A shaped run of text. Closed polylines repeat their first point at the end.
struct Shaped {
  std::vector<Polyline> polylines;
  std::vector<ContourGroup> contours;
  std::vector<TextGlyph> glyphs;
  double advance = 0.0;

  // Appends one outline glyph; the record (when given) points at the group.
  void push_glyph(ContourGroup group, std::optional<TextGlyph> glyph);

  // Appends another run, renumbering its glyph records past this run's groups.
  // The advance is left as it is: callers laying runs end to end set it.
  void extend(Shaped&& other);

  // Applies a point map to glyph frames, polylines and contours in place.
  template <class F>
  void map(F&& f) {
    for (TextGlyph& g : glyphs) {
      const Vec2 o = f(g.origin);
      const Vec2 xa = f(g.origin + g.x_axis) - o;
      const Vec2 ya = f(g.origin + g.y_axis) - o;
      g.origin = o;
      g.x_axis = xa;
      g.y_axis = ya;
    }
    for (Polyline& pl : polylines)
      for (Vec2& p : pl) p = f(p);
    for (ContourGroup& group : contours)
      for (Contour& c : group)
        for (Vec2& p : c) p = f(p);
  }
};

}  // namespace kavrel::fonts
