// Table geometry: how a table is cut into break parts and where they stand,
// its box, the cell under a point and its grip points. Pure functions of the
// payload, measured afresh on every call; the row and part caps bound the
// work.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "doc/table.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// Rows from this index on belong to no part: not drawn, measured nor hit.
inline constexpr std::size_t kTableRowCap = 10'000;
// The last part takes every body row left over once this many exist.
inline constexpr std::size_t kTablePartCap = 1'000;

// One fragment of a (possibly broken) table.
struct TablePart {
  std::vector<std::uint64_t> rows;  // table row indices, top to bottom
  geom::Vec2 origin;                // top-left corner

  bool operator==(const TablePart&) const = default;
};

// Never empty; one part with every row (up to the cap) when not broken.
std::vector<TablePart> parts(const Table& table);
// Box of every part; the empty box when nothing finite was added.
geom::Bounds2 bounds(const Table& table);
// (row, column) under p; a point on the line between two rows or columns
// belongs to the upper row and the left column.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_at_point(const Table& table, geom::Vec2 p);
// The insertion point, then the origin of every part after the first.
std::vector<geom::Vec2> grip_points(const Table& table);

}  // namespace kavrel::doc
