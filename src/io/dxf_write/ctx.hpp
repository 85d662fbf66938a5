// What the entity writers look up while they write: the drawing, and the
// names and handles the planning fixed before the first section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/version.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_image {
struct Plan;
}
namespace kavrel::io::dxf_mline {
struct Plan;
}

namespace kavrel::io::dxf_write {

struct AssocObj;

// The kinds of entity the drawing holds anywhere (spaces, layouts, blocks),
// found in one pass: the planning passes that look for one kind skip a
// drawing without it instead of looking at every entity again.
class KindsHeld {
 public:
  static KindsHeld of(const doc::Drawing& d);
  bool has(doc::KindId k) const noexcept { return (bits_ >> static_cast<unsigned>(k)) & 1; }

 private:
  static_assert(doc::kKindCount <= 64);
  std::uint64_t bits_ = 0;
};

struct Ctx {
  const doc::Drawing* drawing = nullptr;
  KindsHeld kinds;
  // The version being written: some kinds have a form of their own from a
  // version on.
  dxf::Version version = dxf::Version::R2018;
  // ASCII-upper-cased name -> handle of the written record.
  std::unordered_map<std::string, std::string> block_records;  // drawing blocks and arrow blocks
  std::unordered_map<std::string, std::string> text_styles;
  std::unordered_map<std::string, std::string> linetypes;
  std::unordered_map<std::string, std::string> layers;
  // Dimension handle -> name of its generated block.
  std::unordered_map<std::uint64_t, std::string> dim_blocks;
  // Dimension handle -> where its picture puts the text.
  std::unordered_map<std::uint64_t, geom::Vec2> dim_text_pos;
  // Viewport handle -> size of the sheet whose overall viewport goes first.
  std::unordered_map<std::uint64_t, geom::Vec2> overall_viewports;
  // The codecs' plans of image objects and multiline styles.
  const dxf_image::Plan* images = nullptr;
  const dxf_mline::Plan* mlines = nullptr;
  // Dimension handle -> its associativity objects (assoc.hpp).
  const std::unordered_map<std::uint64_t, AssocObj>* assoc = nullptr;
  // Multileader styles in the drawing's order: (name, handle of its object).
  std::vector<std::pair<std::string, std::string>> mleader_styles;
  // Table styles in the drawing's order: (name, handle of its object).
  std::vector<std::pair<std::string, std::string>> table_styles;
  // Table handle -> (name, record handle) of its generated block.
  std::unordered_map<std::uint64_t, std::pair<std::string, std::string>> tables;

  // The handle of a named record, or empty when there is none.
  static std::string find(const std::unordered_map<std::string, std::string>& map, std::string_view name);
};

}  // namespace kavrel::io::dxf_write
