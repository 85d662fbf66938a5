// The readers of VIEWPORT and WIPEOUT records.
#pragma once

#include <span>

#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// True for the overall paper viewport the writer adds to each layout (first
// 1000 group of the KAVREL data reads "paperview"): it yields no entity.
bool is_paper_view(std::span<const dxf::Tag> tags);

doc::Viewport viewport(std::span<const dxf::Tag> tags);

// Per-viewport layer colours as other programs keep them: on the layer, an
// XRECORD "ADSK_XREC_LAYER_COLOR_OVR" in its extension dictionary pairs
// viewport handles (335) with colours (420, the kind in the top byte). Each
// becomes an entry of that viewport's layer colours, taking the place of an
// entry for the same layer (the program's own list may be older than what
// another program last changed). Runs once the layouts hold their entities.
void apply_layer_color_overrides(doc::Drawing& d, const Objects& objects, std::span<const dxf::Section> sections);

// A wipeout's clip points mapped into drawing coordinates.
doc::Wipeout wipeout(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
