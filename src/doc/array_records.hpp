// Associative array records: the parameters an array's anonymous block
// carries so the array can be edited and rebuilt, the placement of its items,
// the item inserts, re-synchronisation with the block's content, and the JSON
// form kept in the block's private extended data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

class Drawing;
class EntityStore;

// Items along a column axis turned by axis_angle (radians), rows across it.
struct RectArray {
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
  double col_spacing = 0;
  double row_spacing = 0;
  double axis_angle = 0;     // radians counter-clockwise from +x
  double row_elevation = 0;  // z rise per row
  bool operator==(const RectArray&) const = default;
};

// Items around a centre, rings stepping away from it.
struct PolarArray {
  geom::Vec2 center;
  std::uint32_t items = 1;
  double fill = 360;  // degrees; positive counter-clockwise
  bool rotate = true;
  std::uint32_t rows = 1;
  double row_spacing = 0;
  double row_elevation = 0;
  bool operator==(const PolarArray&) const = default;
};

using ArrayKind = std::variant<RectArray, PolarArray>;

// One item drawn with another block than the source.
struct ReplacedItem {
  std::uint32_t i = 0;  // column or item number
  std::uint32_t j = 0;  // row or ring number
  std::uint32_t level = 0;
  std::string block;
  bool operator==(const ReplacedItem&) const = default;
};

// State of an open in-place edit of the array's source (memory only).
struct SourceEdit {
  std::vector<Handle> copies;  // working copies placed in the drawing
  Handle array_insert;
  std::uint64_t copies_seed = 0;  // the handle seed right after the copies
  std::array<std::uint32_t, 3> edited_item{};  // column or item, row, level
  bool operator==(const SourceEdit&) const = default;
};

// One computed placement, in the anonymous block's coordinates.
struct ArrayItem {
  geom::Vec3 offset;
  double rotation = 0;  // radians
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  std::uint32_t level = 0;
  bool operator==(const ArrayItem&) const = default;
};

struct ArrayParams {
  // Most items (and replaced entries) a record may have.
  static constexpr std::uint64_t kMaxItems = 10'000'000;

  std::string source;  // block every item shows unless replaced
  ArrayKind kind;
  std::uint32_t levels = 1;
  double level_spacing = 0;
  std::vector<ReplacedItem> replaced;
  std::optional<SourceEdit> source_edit;  // never written to JSON

  // (cols or items) × rows × levels, saturating at the largest 64-bit value.
  std::uint64_t item_count() const noexcept;
  // Counts of at least 1, at most kMaxItems items, a source name that is not
  // blank, finite numbers, at most kMaxItems replaced entries.
  bool is_valid() const noexcept;
  // Every placement, level by level, row by row, item by item; none when
  // the record is not valid.
  std::optional<std::vector<ArrayItem>> items() const;
  // One insert per item with handles from `handseed`, which advances. None
  // when the record is not valid or the seed cannot supply a distinct,
  // non-zero handle for every item (the seed is then left unchanged).
  std::optional<std::vector<Entity>> item_entities(std::uint64_t& handseed) const;
  // The same with the drawing's handle seed.
  std::optional<std::vector<Entity>> item_entities(Drawing& drawing) const;
  // Re-derives the source and replaced block names from the anonymous
  // block's inserts; false (record unchanged) when they no longer match.
  bool sync_names(const EntityStore& block_entities);

  bool operator==(const ArrayParams&) const = default;
};

// Compact text in key order; an empty "replaced" is left out.
void write_json(JsonWriter& w, const ArrayParams& p);
std::string to_json_text(const ArrayParams& p);
// Keys in any order (the layout's "type" anywhere in its object), unknown
// keys skipped, a repeated key refused; also the array forms.
[[nodiscard]] JsonResult<ArrayParams> read_array_params(JsonReader& r);

}  // namespace kavrel::doc
