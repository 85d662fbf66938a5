// Text entities on the display list: the text style of a text, the font it
// resolves to, single-line placement of TEXT, ATTRIB and ATTDEF records, and
// MTEXT laid out by the fonts module and drawn piece by piece in its inline
// colours.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "fonts/mtext.hpp"
#include "fonts/shaped.hpp"
#include "fonts/ttf.hpp"
#include "geom/bounds.hpp"
#include "render/display_list.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::fonts {
struct TextPlacement;
}

namespace kavrel::render {

class Builder;
struct Ctx;

// The drawing's style of that name (ASCII case ignored), else the built-in
// "Standard" style with the stroke font.
doc::TextStyle text_style(const doc::Drawing& drawing, std::string_view name);

// A style's font: the fonts module's match for the name (its alternate font
// next); else the drawing's FONTALT font; else the stroke font.
fonts::TextFont resolve_font(const doc::Drawing& drawing, std::string_view name);

// The value as the text functions below take it: `value` itself, or its
// cut form (its first characters and "...", kMaxTextChars in all) kept in
// `cut`.
std::string_view shown_text(std::string_view value, std::string& cut);

// The string placed as the text record says, in entity coordinates.
std::pair<fonts::Shaped, geom::Bounds2> place_text_entity(const doc::Drawing& drawing, const doc::Text& text,
                                                          std::string_view value);
// The box of what place_text_entity draws, measured without shaping; nothing
// where only shaping tells (see fonts::placed_bounds).
std::optional<geom::Bounds2> text_entity_bounds(const doc::Drawing& drawing, const doc::Text& text,
                                                std::string_view value);
// The same with the text's style and its font looked up already (a pass
// over many texts of a few styles looks each up once).
std::optional<geom::Bounds2> text_entity_bounds(const fonts::TextFont& font, const doc::TextStyle& style,
                                                const doc::Text& text, std::string_view value);
// The same with the builder's per-build font cache.
fonts::Shaped place_text(Builder& b, const doc::Text& text, std::string_view value);

// Draws a single-line text record as draw_shaped draws it placed: a line in
// the stroke font that is tiny on the screen as its box, measured without
// shaping it. A text cut to kMaxTextChars is counted in the list's
// `cut_texts`.
void draw_text(Builder& b, const Ctx& ctx, const Ink& ink, const doc::Text& text, std::string_view value,
               float width);

// What draw_text draws for the record in the context, told without
// drawing it: every vertex inside `box` and at most `vertices` asked for;
// glyph records only where `glyph_records` says it may leave some. For
// lines in the stroke font that fonts::stroke_reach tells, and for lines in
// an outline font in a build for a writer whose model glyphs are drawn as
// their kept meshes' ink boxes (BuildOptions::glyph_records, not plotting,
// filled) whose every glyph is told so from its outline alone; none for
// any other.
struct TextReach {
  Bounds2 box;  // invalid when nothing is drawn
  std::uint64_t vertices = 0;
  bool glyph_records = false;
};
std::optional<TextReach> text_reach(Builder& b, const Ctx& ctx, const doc::Text& text, std::string_view value);

// The laid-out pieces of an MTEXT in entity coordinates.
fonts::MTextLayout layout_mtext_entity(const doc::Drawing& drawing, const doc::MText& text);

// Draws an MTEXT: each laid-out piece in its inline colour or the entity's.
void mtext(Builder& b, const Ctx& ctx, const doc::MText& text, const Ink& ink, float width);

// [SECTION] Glyphs at the detail a view needs
//
// A filled glyph of an outline font is tessellated once per font, glyph and
// level of detail (a GlyphMesh); a screen list refers to the mesh from each
// use, and a plot copies the triangles through the use's frame.
// Level k holds the outline flattened and simplified to within 2^k outline
// units (1000 per em); a view picks the coarsest level within its
// flattening tolerance, so small text costs a few triangles per glyph.

inline constexpr int kFinestGlyphLevel = 0;
inline constexpr int kCoarsestGlyphLevel = 9;

// The level for a glyph whose outline unit measures `unit` display units,
// drawn within `tolerance` display units.
int glyph_level(double unit, double tolerance) noexcept;

// The triangles of an outline within `tol` outline units (uncached).
GlyphMesh mesh_outline(const fonts::ttf::OutlinePath& path, double tol);

// The mesh of a glyph of a face at a level, from the process-wide cache.
std::shared_ptr<const GlyphMesh> glyph_mesh(const fonts::FontBytes& font, std::uint32_t face, std::uint16_t glyph,
                                            int level);

// Draws a shaped run: stroke polylines as they are, filled glyphs from the
// cache at the level the view needs (in plots, with their records for real
// text), and text under a few pixels on the screen as its box.
void draw_shaped(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, float width);
// Draws the line place() makes of the text as draw_shaped() draws it; a
// line in the stroke font goes through the builder's kept run, where a run
// made per line took its buffers from the allocator and gave them back.
void draw_placed(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::TextFont& font, std::string_view text,
                 const fonts::TextPlacement& spec, float width);
// The same for a run of at least two stroke polylines (no contours, no
// glyph records) placed at the origin, each point moved by `at` first (at
// + p, as a dimension moves its turned text): what draw_shaped() draws of
// the moved run, to the bit, without a moved copy of it.
void draw_shaped_moved(Builder& b, const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, Vec2 at, float width);

// The paragraphs of MTEXT contents with the formatting codes taken out
// (stacks written numerator "/" denominator).
std::vector<std::string> mtext_paragraphs(std::string_view contents);

}  // namespace kavrel::render
