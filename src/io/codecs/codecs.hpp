// The complex-object codecs as the DXF reader calls them: images,
// multilines, multileaders, tables and regions. Their full readers come with
// their own work; until then each call keeps what the entity readers made of
// a record and completes nothing, so a drawing still opens whole.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io {

namespace dxf_region {
// What an LWPOLYLINE record becomes: the polyline itself, a region whose
// first loop it is, or nothing for a continuation part of a region.
std::optional<doc::EntityKind> from_polyline(std::span<const dxf::Tag> tags, doc::LwPolyline polyline);
}  // namespace dxf_region

namespace dxf_image {
// Fills image entities from the IMAGEDEF objects they point to.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing);
}  // namespace dxf_image

namespace dxf_mline {
// Gives each multiline its style from the MLINESTYLE objects.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing);
}  // namespace dxf_mline

}  // namespace kavrel::io
