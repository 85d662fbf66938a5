// Dimensions: the drawn geometry of one DIMENSION (lines, arcs, end marks,
// text outlines and the text placement) for every dimension kind, its text
// as MTEXT source, and the drawing of that geometry into a display list. The
// DXF writer, EXPLODE and object snaps read the same geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/shaped.hpp"
#include "geom/vec.hpp"
#include "render/dim_arrow.hpp"

namespace kavrel::doc {
class Drawing;
struct Common;
struct Dimension;
struct DimStyle;
struct Linetype;
struct TextStyle;
}  // namespace kavrel::doc

namespace kavrel::render {

class Builder;
struct Ctx;

enum class LineRole : std::uint8_t { Dim, Ext };

struct DimGeometry {
  std::vector<std::vector<Vec2>> lines;  // each at least two points
  std::vector<LineRole> roles;           // one per line
  std::vector<std::vector<Vec2>> fills;  // filled triangles, three points each
  fonts::PolylineList text_lines;
  fonts::ContourGroups text_contours;
  std::vector<fonts::TextGlyph> glyphs;
  std::string plain;              // the text with every code decoded
  std::string text;               // the text as MTEXT source
  std::vector<std::size_t> ext2;  // lines of the second extension line
  Vec2 text_pos;
  double text_rotation = 0;
  double text_height = 0;
};

// The font dimension text is drawn with, from the style's text style.
struct DimTextFont {
  fonts::TextFont font;
  double height = 0;  // the text style's fixed height; 0 none
  double width_factor = 1;
  double oblique = 0;
};

DimTextFont dim_text(const doc::Drawing& drawing, const doc::DimStyle& style);
// The same from a text style and its already resolved font.
DimTextFont dim_text_font(const doc::TextStyle& ts, fonts::TextFont font);

namespace dim {

// The full text of a length measurement (prefix, limits or tolerances,
// suffix, alternate units, override, inspection label and rate).
std::string linear_text(const doc::Dimension& d, const doc::DimStyle& style, std::string_view prefix, double value);
// The same before the dimension's own override and inspection label.
std::string linear_measurement(const doc::DimStyle& style, std::string_view prefix, double value);
// A DIMPOST or DIMAPOST applied: each "<>" replaced, else a suffix.
std::string post(std::string_view p, std::string_view text);
std::string inspected(std::string_view text, const doc::Dimension& d);
// The user's override: empty keeps the measurement, blank shows nothing,
// anything else with each "<>" replaced by the measurement.
std::string override_text(std::string_view user, std::string_view measured);

// The definition points a dimension's picture marks with points (which go
// on the layer Defpoints), in the order other programs' pictures hold them,
// so that a picture reaches as far as the dimension's own points.
std::vector<Vec2> defpoints(const doc::Dimension& d);

// The geometry of the dimension under the style (with the entity's
// overrides applied here) and the header DIMSCALE.
DimGeometry dimension_geometry_with(const doc::Dimension& d, const doc::DimStyle& style, const DimTextFont& font,
                                    double header_dimscale);

}  // namespace dim

// The geometry of a dimension in its drawing: style, DIMSCALE and font found.
DimGeometry dimension_in(const doc::Drawing& drawing, const doc::Dimension& d);

// Draws the dimension with the style's colours, lineweights and linetypes.
void dimension(Builder& b, const Ctx& ctx, const doc::Common& common, const doc::Dimension& d,
               const doc::Linetype* entity_linetype, double ltscale, float width);

}  // namespace kavrel::render
