// Raster images in DXF: the IMAGE entity and, in OBJECTS, one IMAGEDEF per
// image file, one IMAGEDEF_REACTOR per image, the ACAD_IMAGE_DICT dictionary
// and the RASTERVARIABLES object.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_image {

struct PlannedDef {
  std::string handle;
  std::string name;  // unique in the plan ignoring case and surrounding blanks
  std::string path;
  std::vector<std::pair<std::string, doc::Handle>> reactors;  // reactor handle, image
  geom::Vec2 size;
  geom::Vec2 pixel_size;
  std::uint8_t units = 0;
};

struct Plan {
  std::vector<PlannedDef> defs;
  std::string dict_handle;  // empty without definitions
  std::string vars_handle;
  // Image handle -> (IMAGEDEF handle, IMAGEDEF_REACTOR handle).
  std::unordered_map<std::uint64_t, std::pair<std::string, std::string>> by_image;

  bool has_defs() const noexcept { return !defs.empty(); }
};

// Plans definitions and reactors over the entities in writing order, with
// handles from the writer's counter.
Plan plan(std::span<const doc::Entity* const> entities, dxf_write::W& w);

// The IMAGE body after its subclass marker.
std::vector<dxf::Tag> entity_tags(const doc::Image& image, const std::string& def_handle,
                                  const std::string& reactor_handle);

// The dictionary, definitions with their reactors and the raster variables;
// empty when the plan holds no definition.
std::vector<dxf::Tag> objects(const Plan& plan, const std::string& owner);

// An IMAGE record as an image; the file and pixel size come from `resolve`.
doc::Image read_entity(std::span<const dxf::Tag> tags);

// Fills every image of the drawing from the IMAGEDEF its 340 group names,
// finding the images by the handles of their records.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing);

// One image as the reader placed it: the handle it finally has (which is not
// the record's when that was zero or repeated) and the IMAGEDEF handle its
// record names, trimmed and upper-cased.
using ImageRef = std::pair<doc::Handle, std::string>;

// The same, with the images the reader placed.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing, std::span<const ImageRef> images);

}  // namespace kavrel::io::dxf_image
