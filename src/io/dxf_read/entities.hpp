// The entity stream: a run of DXF records (the ENTITIES section, or the
// contents of one block definition) becomes entities with handles, owners
// and paper-space flags; polylines with their vertices, inserts with their
// attributes and meshes with their faces are grouped here.
#pragma once

#include <span>
#include <vector>

#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// Handles: a usable handle of the file is kept (the seed stays above it); a
// missing, zero or unusable one takes a fresh handle; a handle repeated in
// this list is given a fresh one at the end (the first keeps it).
// A long list is decoded in several runs at once (`Rx::entity_runs`); the
// result is the same whatever the runs.
// `rising`, when given, tells whether the handles of the list rise from each
// entity to the next.
std::vector<PendingEntity> parse_entities(std::span<const dxf::Section> records, HandleSource& handles, Rx& rx,
                                          bool* rising = nullptr);

}  // namespace kavrel::io::dxf_read
