// Cutting a rectangle into the two children of a split and the gap between
// them, and turning a requested move of that split into a new size of the
// same kind. Pure geometry: no panels, layouts or actions.
#pragma once

#include <optional>

#include "velko/bounds.hpp"
#include "velko/layout/geometry.hpp"

namespace velko {

struct SplitLayout {
  Bounds first;       // left or top child
  Bounds gap_rect;    // the space between the children, where the handle sits
  Bounds second;      // right or bottom child
  float first_len = 0.0f;
  float available = 0.0f;  // the length along the axis minus the gap

  // The split's new size for a move of `delta` points, of the given kind;
  // none when the inputs are not finite or nothing is shared.
  std::optional<SplitSize> resized(SplitSize size, float delta, float minimum) const;
};

namespace geometry {

// None unless the rectangle, gap, minimum and size value are finite (and not
// negative where a length); a zero-size rectangle is accepted.
std::optional<SplitLayout> split_rect(const Bounds& rect, SplitAxis axis, SplitSize size, float gap, float minimum);

}  // namespace geometry
}  // namespace velko

#include <string>
#include <utility>
#include <array>

#include "velko/gui.hpp"

namespace velko {

// The draggable, keyboard-operable separator between two children.
struct ResizeHandle {
  std::optional<std::array<float, 3>> value;  // current, min, max
  gui::Id id = 0;
  std::string label;
  Bounds rect;
  gui::Color hover_color, drag_color, focus_color;
  float grab_margin = 3.0f;
  float step = 8.0f;
  SplitAxis axis = SplitAxis::Horizontal;

  // The handle's response and the length change it requests (0: none).
  std::pair<gui::Response, float> show() const;
};

}  // namespace velko
