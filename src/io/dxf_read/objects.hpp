// The OBJECTS section: the plot style names the TABLES section needs (read
// before the walk), then everything the finishing passes apply, gathered.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// The most entries a file may put in one list of objects (names, records,
// group members, sort keys): a hostile count cannot exhaust memory.
inline constexpr std::size_t kObjectCap = 1'000'000;

// (entry name, handle key) of one dictionary record: a code 3 name waits for
// the next 350 or 360 handle.
std::vector<std::pair<std::string, std::string>> dictionary_entries(std::span<const dxf::Tag> tags);

// Plot style handle → name, through the root dictionary's ACAD_PLOTSTYLENAME
// entry (at most 100,000 entries).
void plot_style_names(std::span<const dxf::Tag> section, Rx& rx);

// The handles the point references of the section's DIMASSOC objects name,
// into `rx.assoc_named` (at most kObjectCap).
void assoc_named_handles(std::span<const dxf::Tag> section, Rx& rx);

// A SCALE object: a non-blank name and positive units with a positive,
// finite quotient; none otherwise.
std::optional<doc::AnnoScale> read_scale(std::span<const dxf::Tag> tags);

// One LAYOUT object: its entry (name, tab order, block record, page setup);
// its saved paper view goes to `objects`.
LayoutEntry read_layout(std::span<const dxf::Tag> tags, Objects& objects);

// Sorts the section's records into `objects` and the layout entries; each
// list is capped (1,000,000; 1,000 scales).
void collect_objects(std::span<const dxf::Tag> section, Objects& objects, std::vector<LayoutEntry>& layouts);

// The associations other programs' DIMASSOC objects give, kept on each
// dimension that has none of the program's own. A reference to a vertex of
// a polyline (`rx.assoc_vertices`) is kept as a reference to that vertex of
// the polyline the drawing holds: a 2D one is a lightweight polyline.
void apply_dim_assocs(doc::Drawing& d, const Objects& objects, const Rx& rx);

}  // namespace kavrel::io::dxf_read
