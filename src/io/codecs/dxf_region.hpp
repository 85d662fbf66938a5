// Regions in DXF: written as closed LWPOLYLINE records, one per loop, the
// first carrying the whole region in the program's extended data so that it
// reads back as one region.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "doc/entity.hpp"
#include "doc/region.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_region {

// The body of one closed loop's polyline after its subclass marker.
std::vector<dxf::Tag> polyline_tags(std::span<const geom::PolyVertex> vertices);

// One LWPOLYLINE body (with its extended data) per loop; none without loops.
std::vector<std::vector<dxf::Tag>> polylines(const doc::Region& region);

// What an LWPOLYLINE record becomes: the polyline itself, a region whose
// first loop it is, or nothing for a continuation part of a region.
std::optional<doc::EntityKind> from_polyline(std::span<const dxf::Tag> tags, doc::LwPolyline polyline);

// What a reader carries from one record of an entity list to the next: how
// many continuation parts the region record just read still owns. Any other
// record in between ends them (the reader sets `parts` to 0).
struct Run {
  std::size_t parts = 0;
};

// The same, for a record of a list read in order: a continuation part is
// left out only while the region just before it owns one; otherwise (its
// region deleted or moved by another program) it stays a closed polyline.
std::optional<doc::EntityKind> from_polyline(std::span<const dxf::Tag> tags, doc::LwPolyline polyline, Run& run);

}  // namespace kavrel::io::dxf_region
