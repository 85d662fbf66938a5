// Multiline records: the style a multiline carries a private copy of, and the
// multiline payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "color/color.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

struct MLineElement {
  double offset = 0;  // left of the direction of travel when positive
  color::Color color;
  std::string linetype = "ByLayer";

  bool operator==(const MLineElement&) const = default;
};

struct MLineCaps {
  bool line = false;
  bool outer_arc = false;
  bool inner_arcs = false;
  double angle = 1.5707963267948966;  // to the direction of travel; π/2 square

  bool operator==(const MLineCaps&) const = default;
};

// Default construction gives "STANDARD": elements at +0.5 and -0.5, square
// caps without lines or arcs, no joints, no fill.
struct MLineStyle {
  std::string name = "STANDARD";
  std::string description;
  std::vector<MLineElement> elements{MLineElement{0.5, {}, "ByLayer"}, MLineElement{-0.5, {}, "ByLayer"}};
  MLineCaps start_caps;
  MLineCaps end_caps;
  bool joints = false;
  std::optional<color::Color> fill;

  bool operator==(const MLineStyle&) const = default;
};

enum class MLineJust : std::uint8_t { Top, Zero, Bottom };

// A gap in one element along the segment that starts at its vertex, as
// distances from the element's own start point; either order.
struct MLineCut {
  std::uint64_t element = 0;
  double start = 0;
  double end = 0;

  bool operator==(const MLineCut&) const = default;
};

struct MLineVertex {
  geom::Vec3 p;
  std::vector<MLineCut> cuts;

  bool operator==(const MLineVertex&) const = default;
};

struct MLine {
  std::string style = "STANDARD";
  MLineStyle def;      // private copy; the geometry reads only this
  double scale = 1;    // negative after a mirror
  MLineJust justification = MLineJust::Top;
  bool closed = false;
  bool no_start_caps = false;
  bool no_end_caps = false;
  std::vector<MLineVertex> vertices;

  bool operator==(const MLine&) const = default;
};

}  // namespace kavrel::doc
