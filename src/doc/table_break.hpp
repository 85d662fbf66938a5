// A table's break settings and its link to an outside data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::doc {

// Where each further part of a broken table stands relative to the previous.
enum class BreakDirection : std::uint8_t { Right, Left, Down };

struct TableBreak {
  bool enabled = false;
  BreakDirection direction = BreakDirection::Right;
  bool repeat_top = true;      // title and header rows start every part
  bool repeat_bottom = false;  // the last row ends every part
  double height = 0;           // largest part height; 0 or less: no limit
  std::vector<double> heights;  // per-part heights where finite and above 0
  double spacing = 0.5;         // gap between neighbouring parts
  std::vector<geom::Vec2> offsets;  // extra displacement of parts 2, 3, ...

  bool operator==(const TableBreak&) const = default;
};

struct DataLink {
  std::string path;
  std::uint64_t start_row = 0;  // first table row the file's rows fill
  // The user named or confirmed this path in this session, so it may be read
  // without asking. A link read from a file never has it: it is neither read
  // nor written by any file format, and equality ignores it.
  bool confirmed = false;

  bool operator==(const DataLink& o) const { return path == o.path && start_row == o.start_row; }
};

}  // namespace kavrel::doc
