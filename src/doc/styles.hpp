// Dimension and text styles: the fields entity operations read. The style
// tables add the rest of each record.
#pragma once

#include <string>

namespace kavrel::doc {

// Default construction gives the built-in style "Standard".
struct DimStyle {
  std::string name = "Standard";  // matched ignoring ASCII case
  // DIMSCALE, the overall scale of the style's sizes; a dimension's override
  // "scale" replaces it for that dimension.
  double scale = 1.0;
  double text_height = 0.18;
  double text_gap = 0.09;
  std::string text_style = "Standard";

  bool operator==(const DimStyle&) const = default;
};

struct TextStyle {
  std::string name = "Standard";  // matched ignoring ASCII case
  double height = 0.0;            // 0: no fixed height

  bool operator==(const TextStyle&) const = default;
};

}  // namespace kavrel::doc
