// TABLE entities: the grid as fills, joined border lines and cell texts (the
// same geometry the DXF writer turns into the table's block), and its drawing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "doc/table_style.hpp"
#include "render/builder.hpp"

namespace kavrel::doc {
struct Table;
}

namespace kavrel::render::table {

// Grid cap per axis and in positions; past the position cap only the outer
// border is drawn.
inline constexpr std::size_t kMaxAxis = 10'000;
inline constexpr std::uint64_t kMaxPositions = 1'000'000;

struct TableFill {
  std::array<Vec2, 4> corners;  // lower-left, lower-right, upper-right, upper-left
  Color color;
};

struct TableLine {
  Vec2 start;
  Vec2 end;
  Color color;
  Lineweight lineweight;
};

struct TableText {
  std::string style;
  std::string text;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  double x = 0;
  double y = 0;
  double height = 0;
  Color color;
  std::uint8_t align = 1;
};

struct TableGeom {
  std::vector<TableFill> fills;
  std::vector<TableLine> lines;
  std::vector<TableText> texts;
};

// The drawing's table style of the table's style name, else a "Standard" one.
doc::TableStyle table_style_of(const doc::Drawing& drawing, const doc::Table& table);
// Per row of the clamped grid, whether each position is covered by a merge
// that starts in another cell.
std::vector<std::vector<bool>> table_covered(const doc::Table& table);
// Cumulative offsets of the first n values (n + 1 entries, from 0).
std::vector<double> edges(std::span<const double> values, std::size_t n);
// One unbroken grid at the table's insertion point.
TableGeom layout(const doc::Drawing& drawing, const doc::Table& table);
// The whole table with its break settings applied.
TableGeom table_geometry(const doc::Drawing& drawing, const doc::Table& table);

void draw(Builder& b, const Ctx& ctx, const doc::Table& table, const Ink& ink, float width);

}  // namespace kavrel::render::table
