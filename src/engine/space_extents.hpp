// The extents of a space of a document's drawing, worked out once for each
// version of the drawing: opening a large drawing fits its view to them, and
// the canvas's zoom to extents on its first frame asks again at once (tens
// of milliseconds each at a million entities).
#pragma once

#include "doc/drawing.hpp"
#include "engine/doc_state.hpp"
#include "geom/bounds.hpp"

namespace kavrel::engine {

// Drawing::extents of the document's drawing, remembered for the drawing
// version (the very shared drawing, its document's revision and write
// generation) and space it was asked for last.
geom::Bounds2 space_extents(const DocState& doc, const doc::Space& space);

}  // namespace kavrel::engine
