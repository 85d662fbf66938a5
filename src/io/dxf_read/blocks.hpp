// The BLOCKS section: each BLOCK ... ENDBLK definition becomes a pending
// block (its entities read by the entity stream), and external-reference
// paths are noted. The finishing passes place them.
#pragma once

#include <span>
#include <vector>

#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

void read_blocks(std::span<const dxf::Tag> section, HandleSource& handles, Rx& rx, std::vector<PendingBlock>& out);

// True when the name is one of the built-in arrowhead blocks (ASCII case
// ignored).
bool is_arrowhead_block(std::string_view name) noexcept;

}  // namespace kavrel::io::dxf_read
