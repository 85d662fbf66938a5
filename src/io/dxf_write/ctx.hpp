// What the entity writers look up while they write: the drawing, and the
// names and handles the planning fixed before the first section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "doc/drawing.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_write {

struct Ctx {
  const doc::Drawing* drawing = nullptr;
  // ASCII-upper-cased name -> handle of the written record.
  std::unordered_map<std::string, std::string> block_records;  // drawing blocks and arrow blocks
  std::unordered_map<std::string, std::string> text_styles;
  std::unordered_map<std::string, std::string> linetypes;
  // Dimension handle -> name of its generated block.
  std::unordered_map<std::uint64_t, std::string> dim_blocks;
  // Dimension handle -> where its picture puts the text.
  std::unordered_map<std::uint64_t, geom::Vec2> dim_text_pos;
  // Viewport handle -> size of the sheet whose overall viewport goes first.
  std::unordered_map<std::uint64_t, geom::Vec2> overall_viewports;

  // The handle of a named record, or empty when there is none.
  static std::string find(const std::unordered_map<std::string, std::string>& map, std::string_view name);
};

}  // namespace kavrel::io::dxf_write
