// The readers of single-line text: TEXT records, attribute definitions and
// the attributes that follow an INSERT, which all share the text groups.
#pragma once

#include <span>
#include <string_view>

#include "doc/text.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The text groups of one record; text whose extrusion points down -Z comes
// back as world-space text with its justification swapped. Never fails.
doc::Text text_from(std::span<const dxf::Tag> tags);

// An ATTDEF record's attribute definition (no property overrides).
doc::Attrib attdef(std::span<const dxf::Tag> tags);

// An ATTRIB record of the INSERT on `insert_layer`: its layer, colour,
// linetype and lineweight groups become overrides (the layer only when it
// differs from the insert's).
doc::Attrib attrib(std::span<const dxf::Tag> tags, std::string_view insert_layer);

}  // namespace kavrel::io::dxf_read
