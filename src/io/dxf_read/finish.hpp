// The finishing passes: after the section walk has gathered everything they
// build the layouts, place block contents and entities, apply what the
// OBJECTS section and the private records say, fix the handle seed and make
// sure layer "0" exists. Their order is fixed.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

struct Gathered {
  std::vector<PendingBlock> blocks;
  std::vector<PendingEntity> entities;  // of the (last) ENTITIES section
  // Whether their handles rise from each entity to the next.
  bool entities_rising = false;
  std::vector<LayoutEntry> layouts;
  Objects objects;
  // The ENTITIES sections' records that may carry data kept for writing
  // back, listed while the records were cut.
  std::vector<dxf_raw::Rec> entity_records_with_extra;
  // What they view when the ENTITIES section was read in parts, whose groups
  // went part by part: the groups of its records listed above.
  std::deque<std::vector<dxf::Tag>> entity_groups_kept;
};

// Every entity of the finished drawing has a handle no other entity has
// (model space, layouts and blocks together): a repeat met while placing is
// renumbered from the seed, the ENTITIES section's entities keeping theirs
// first.
void finish(doc::Drawing& drawing, Rx& rx, HandleSource& handles, Gathered gathered,
            std::span<const dxf::Section> sections);

}  // namespace kavrel::io::dxf_read
