// Multilines in DXF: the MLINE entity, and the MLINESTYLE objects with the
// ACAD_MLINESTYLE dictionary that holds them. Gaps travel in the element
// parameters as the drawn pieces of each element.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/mline.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_mline {

struct Plan {
  std::string dict_handle;
  std::vector<std::pair<doc::MLineStyle, std::string>> styles;  // style, handle

  // The handle of the style of that name (trimmed, case ignored), else
  // STANDARD's, else "0".
  std::string handle(std::string_view name) const;
};

Plan plan(const doc::Drawing& d, std::span<const doc::Entity* const> entities, dxf_write::W& w);

// The MLINE body after its subclass marker.
std::vector<dxf::Tag> entity_tags(const doc::MLine& ml, const std::string& style_handle);

// The ACAD_MLINESTYLE dictionary and one MLINESTYLE per planned style.
std::vector<dxf::Tag> objects(const Plan& plan, const std::string& owner);

// An MLINE record with a provisional style copy rebuilt from its own groups.
doc::MLine read_entity(std::span<const dxf::Tag> tags);

// Reads the MLINESTYLE objects into the drawing's table and gives each
// multiline a copy of its table style when the element counts agree.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing);

// The drawn stretches of a length L between sorted gaps.
std::vector<std::pair<double, double>> on_pieces(std::span<const std::pair<double, double>> gaps, double length);

}  // namespace kavrel::io::dxf_mline
