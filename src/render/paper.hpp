// Paper sizes and sheets: the table of standard papers found by loosely typed
// names, and the sheet of a layout (size after orientation and printable area
// in paper units) that the builder stores in a layout's display list.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "geom/bounds.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::render {

// The paper of a layout in paper-space units, lower-left corner at (0, 0).
struct Sheet {
  geom::Bounds2 printable;
  double width = 0;
  double height = 0;
  double unit_mm = 25.4;  // millimetres per paper unit: 1 (metric) or 25.4
  bool operator==(const Sheet&) const = default;
};

struct PaperSize {
  std::string_view name;
  std::span<const std::string_view> aliases;
  double width = 0;  // millimetres, portrait (width <= height)
  double height = 0;
  bool inches = false;
};

namespace paper {

// The 25 built-in papers in search order.
std::span<const PaperSize> sizes() noexcept;

// The paper whose name or alias matches after white space, '-' and '_' are
// dropped and ASCII letters lower-cased; none for no match or an empty key.
std::optional<PaperSize> paper_size(std::string_view name);

// 1 when MEASUREMENT reads as the integer 1, else 25.4.
double paper_unit_mm(const doc::Drawing& drawing);

// The sheet of a layout (exact name first, then ignoring ASCII case); none
// when the drawing has no such layout.
std::optional<Sheet> sheet(const doc::Drawing& drawing, std::string_view layout);

}  // namespace paper
}  // namespace kavrel::render
