// Linetype records: a name, a description and the repeating dash pattern,
// whose elements may carry an embedded text or shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavrel::doc {

// One element of a linetype pattern. Default construction gives a plain dot.
struct DashElement {
  std::optional<std::string> text;   // embedded text, when the element has one
  std::optional<std::string> style;  // text style of the embedded text
  double length = 0;     // drawing units: dash (> 0), gap (< 0), dot (0)
  double scale = 1.0;    // of the embedded text or shape
  double rotation = 0;   // radians
  double x_offset = 0;   // of the embedded text or shape from the element's start
  double y_offset = 0;
  std::optional<std::uint16_t> shape;  // shape number; only drawing files set it
  bool absolute = false;  // rotation from the X axis rather than the line

  // A plain element: no text, no shape, scale 1, no rotation or offset.
  static DashElement plain(double length) {
    DashElement e;
    e.length = length;
    return e;
  }

  bool operator==(const DashElement&) const = default;
};

struct Linetype {
  std::string name;
  std::string description;
  std::vector<DashElement> elements;

  // One plain element per length, in order.
  static Linetype simple(std::string name, std::string description, std::span<const double> lengths);

  bool operator==(const Linetype&) const = default;
};

}  // namespace kavrel::doc
