// The readers of VIEWPORT and WIPEOUT records.
#pragma once

#include <span>

#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// True for the overall paper viewport the writer adds to each layout (first
// 1000 group of the KAVREL data reads "paperview"): it yields no entity.
bool is_paper_view(std::span<const dxf::Tag> tags);

doc::Viewport viewport(std::span<const dxf::Tag> tags);

// A wipeout's clip points mapped into drawing coordinates.
doc::Wipeout wipeout(std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
