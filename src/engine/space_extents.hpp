// The extents of a space of a document's drawing, worked out once for each
// version of the drawing: opening a large drawing fits its view to them, and
// the canvas's zoom to extents on its first frame asks again at once (tens
// of milliseconds each at a million entities).
#pragma once

#include <cstddef>
#include <optional>

#include "doc/drawing.hpp"
#include "engine/doc_state.hpp"
#include "geom/bounds.hpp"

namespace kavrel::engine {

// Drawing::extents of the document's drawing (with wrapped texts as laid
// out, below), remembered for the drawing version (the very shared drawing
// and its document's write generation) and space it was asked for last.
geom::Bounds2 space_extents(const DocState& doc, const doc::Space& space);
// The extents space_extents remembers for this very drawing version and
// space, without working them out; none when it remembers none.
std::optional<geom::Bounds2> known_space_extents(const DocState& doc, const doc::Space& space);

// Drawing::extents with the space's own texts (TEXT, MTEXT, attribute
// definitions) as the fonts lay them out and the display draws them, in
// place of the font-free estimates: a fitted text spans its two points, a
// wrapped or column text runs as far down as its lines do. A dimension
// drawn from its own geometry (it has no picture block) counts as drawn,
// its text with it.
geom::Bounds2 laid_out_extents(const doc::Drawing& drawing, const doc::Space& space);

// How laid_out_extents went, and what a test may change of it. A text whose
// sure box (a box that holds its laid-out box whatever its characters are,
// from their count and the font's widest glyph) lies inside the box gathered
// so far cannot grow it and is not laid out: the result is the same to the
// bit whether texts are pruned or not.
struct LaidOutPass {
  bool prune = true;
  // Taken off each side of the sure boxes, in the text's height: a sure box
  // made too small shows in a result that differs.
  double shrink = 0;
  // Out: the space's texts and attributes laid out, and those the sure box
  // ruled out.
  std::size_t laid_out = 0;
  std::size_t pruned = 0;
};
geom::Bounds2 laid_out_extents(const doc::Drawing& drawing, const doc::Space& space, LaidOutPass& pass);

}  // namespace kavrel::engine
