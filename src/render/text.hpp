// Text entities on the display list: the text style of a text, the font it
// resolves to, single-line placement of TEXT, ATTRIB and ATTDEF records, and
// MTEXT drawn line by line from its plain text until paragraph layout is in
// the fonts module.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "fonts/shaped.hpp"
#include "geom/bounds.hpp"
#include "render/display_list.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::render {

class Builder;
struct Ctx;

// The drawing's style of that name (ASCII case ignored), else the built-in
// "Standard" style with the stroke font.
doc::TextStyle text_style(const doc::Drawing& drawing, std::string_view name);

// A style's font: the stroke font for an empty name or the stroke font's own
// name; else an installed font file whose name matches (FONTALT's font next);
// else the stroke font.
fonts::TextFont resolve_font(const doc::Drawing& drawing, std::string_view name);

// The string placed as the text record says, in entity coordinates.
std::pair<fonts::Shaped, geom::Bounds2> place_text_entity(const doc::Drawing& drawing, const doc::Text& text,
                                                          std::string_view value);
// The same with the builder's per-build font cache.
fonts::Shaped place_text(Builder& b, const doc::Text& text, std::string_view value);

// Draws an MTEXT: each paragraph of its plain text as one line.
void mtext(Builder& b, const Ctx& ctx, const doc::MText& text, const Ink& ink, float width);

// The paragraphs of MTEXT contents with the formatting codes taken out
// (stacks written numerator "/" denominator).
std::vector<std::string> mtext_paragraphs(std::string_view contents);

}  // namespace kavrel::render
