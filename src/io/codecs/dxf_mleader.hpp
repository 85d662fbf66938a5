// Multileaders in DXF: the MULTILEADER entity as the program writes it, the
// grammar that reads it back (from this program's files and others'), and
// the passes that settle the references the entity makes by handle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_mleader {

// Handles the writer supplies, upper-case hexadecimal.
struct Refs {
  std::string style_handle;
  std::optional<std::string> text_style_handle;
  std::optional<std::string> block_handle;
};

struct OptPoint {
  std::optional<double> x, y, z;
  bool present() const noexcept { return x.has_value(); }
  geom::Vec3 value() const noexcept { return {x.value_or(0), y.value_or(0), z.value_or(0)}; }
};

struct Root {
  OptPoint point;
  std::optional<double> dogleg;
  std::vector<std::vector<geom::Vec3>> lines;
};

// What the grammar keeps of one entity.
struct Parsed {
  // Entity level.
  OptPoint e_scale;
  std::optional<double> e_dogleg, e_arrow, e_rotation;
  std::optional<std::int64_t> right_type, left_type, line_type, content_type;
  std::optional<bool> dogleg_on;
  bool text_frame = false;
  std::optional<std::string> style_handle, e_text_style, e_block;
  std::vector<std::pair<std::string, std::string>> attribs;  // definition handle, text
  // Context.
  OptPoint base, text_at, text_dir, block_at, block_scale;
  std::optional<double> landing_gap;
  std::optional<double> text_height, text_rotation, text_width, spacing, block_rotation, arrow;
  std::optional<std::int64_t> spacing_style, column;
  std::optional<bool> has_text, has_block;
  std::optional<std::string> contents, text_style, block;
  std::vector<Root> roots;
};

// References left open until the OBJECTS section is read.
struct Pending {
  std::vector<std::pair<std::string, std::string>> attribs;
  std::optional<std::string> style;
};

using NameMap = std::unordered_map<std::string, std::string>;

// Trimmed, upper-cased handle text; none for empty text or "0".
std::optional<std::string> handle(const dxf::Tag& t);

std::vector<dxf::Tag> entity_tags(const doc::Drawing& d, const doc::MLeader& m, const Refs& refs);

Parsed parse(std::span<const dxf::Tag> tags);

// The multileader with provisional names: style "Standard", text style
// "Standard", an empty block name, no attribute values.
doc::MLeader read(std::span<const dxf::Tag> tags);

// Names the text style and content block from the tables; a block content
// whose block cannot be named is removed.
Pending resolve(std::span<const dxf::Tag> tags, doc::MLeader& m, const NameMap& text_styles,
                const NameMap& block_records);

// Settles style names and attribute values once the objects are known.
void apply(doc::Drawing& d, std::span<const std::pair<doc::Handle, Pending>> pending, const NameMap& styles);

}  // namespace kavrel::io::dxf_mleader
