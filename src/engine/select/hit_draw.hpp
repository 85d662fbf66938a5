// Internal to select/: the shape an entity is hit on. Kinds whose picture is
// more than their own curves (block references, dimensions, leaders and
// multileaders, pattern lines of hatches, wide polylines, point figures,
// multilines) are hit on the picture the display draws for them, asked of
// the display-list builder, so a pick never drifts from what is on screen.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/styles.hpp"
#include "engine/select/select.hpp"
#include "fonts/shaped.hpp"

namespace kavrel::engine::select::detail {

// Points a shape of one top-level entity may hold in all; drawing beyond it
// is left out.
inline constexpr std::size_t kPointBudget = 1u << 21;

struct Budget {
  std::size_t points = kPointBudget;
  // Takes n points from the budget; false when they do not fit.
  bool take(std::size_t n) noexcept {
    if (n > points) {
      points = 0;
      return false;
    }
    points -= n;
    return true;
  }
};

// What a pick measures: lines (a one-point line is a point), and filled
// areas (closed polygons, first point not repeated) inside which the
// distance is 0.
struct HitShape {
  HitPolylines lines;
  HitPolylines areas;
};

// Whether the entity is hit on the display's picture of it.
bool drawn_for_hits(const doc::Entity& entity);

// The box an entity is found by: a text's (own_text) laid_out_box alone;
// for tables, dimensions, leaders, point figures and the attributes of
// block references, their stored extents joined with the box of what the
// display draws for them (text is laid out with the real font, and may run
// far past the estimate the extents make).
geom::Bounds2 drawn_bounds(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored);
// The box a text, table or tolerance frame is hit inside: the box of what
// the display draws for it (its stored extents when it draws nothing).
geom::Bounds2 text_box(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored);
// ATTMODE as the display reads it (0 none, 1 visible attributes, 2 all).
std::int64_t attmode(const doc::Drawing& drawing);
// Whether the display draws the attribute under ATTMODE.
bool attrib_drawn(const doc::Drawing& drawing, const doc::Attrib& attrib);
// The same under the given ATTMODE.
bool attrib_drawn(std::int64_t attmode, const doc::Attrib& attrib);
// PDSIZE when it is a size in drawing units, else 0.
double point_size(const doc::Drawing& drawing);
// TEXT, MTEXT and attribute definitions: found by the box they are drawn in.
bool own_text(const doc::Entity& entity);
// The text styles and their fonts of one pass over many texts of a drawing,
// each looked up once (a font is found by its name, which costs more than
// measuring a short line).
class TextFonts {
 public:
  // render::text_style and render::resolve_font of the style's name.
  std::pair<const doc::TextStyle*, const fonts::TextFont*> of(const doc::Drawing& drawing, std::string_view name);

 private:
  struct Found {
    std::string name;
    doc::TextStyle style;
    fonts::TextFont font;
  };
  // A drawing has a few styles; past these, each is looked up anew.
  static constexpr std::size_t kKept = 32;
  std::vector<Found> found_;
  std::size_t last_ = 0;
};
// How laid_out_box measures an MTEXT that is flat in the plane, of one
// column and not annotative: by its layout alone (no glyphs built), or by the
// display's picture, frame and background included.
enum class MTextBy : std::uint8_t { Layout, Picture };
// The box a text of the kinds own_text takes is drawn in: a one-line text's
// placed glyphs, an MTEXT's layout or picture; `stored` when nothing is drawn.
geom::Bounds2 laid_out_box(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored,
                           MTextBy by);
// The same, the styles and fonts looked up through `fonts`.
geom::Bounds2 laid_out_box(const doc::Drawing& drawing, const doc::Entity& entity, const geom::Bounds2& stored,
                           MTextBy by, TextFonts& fonts);
// The boxes of attributes laid out in one pass over a drawing, kept by all
// that places an attribute's text but its point: the references that show
// one block repeat its attributes' texts ("Valve" on every valve), and each
// is laid out once. A fixed number of places, each holding the last text
// met of those that fall to it: a drawing of many different texts asks for
// no memory per text. Keys view the drawing's strings, so the drawing stays
// unchanged while the boxes are kept.
class AttribBoxes {
 public:
  struct Key {
    std::string_view value;
    std::string_view style;
    double height = 0, rotation = 0, width_factor = 0, oblique = 0;
    double align_x = 0, align_y = 0;  // the second point from the first
    bool align = false;
    std::uint8_t halign = 0, valign = 0;
    bool backward = false, upside_down = false;
    bool operator==(const Key&) const = default;
  };
  // The box kept for the key, about the first point; null when none is.
  const geom::Bounds2* find(const Key& key) const;
  void keep(const Key& key, const geom::Bounds2& box);

 private:
  struct Place {
    Key key;
    geom::Bounds2 box;
    bool used = false;
  };
  static constexpr std::size_t kPlaces = 512;
  static std::size_t place_of(const Key& key) noexcept;
  std::vector<Place> places_;
};
// The box an attribute of the reference `owner` is drawn in: its placed
// glyphs, else its picture; the estimate when nothing is drawn.
geom::Bounds2 laid_out_attrib_box(const doc::Drawing& drawing, const doc::Entity& owner, const doc::Attrib& attrib,
                                  AttribBoxes& kept, TextFonts& fonts);
// Whether drawn_bounds may differ from the stored extents.
bool drawn_beyond_extents(const doc::Entity& entity);

// Appends the display's picture of the entity, flattened to the tolerance.
void draw(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance, Budget& budget, HitShape& out);

}  // namespace kavrel::engine::select::detail
