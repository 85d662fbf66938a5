// Payloads of hatches, paper-space viewports and raster images, and the
// boundary loop that hatches and regions share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "doc/handle.hpp"
#include "doc/pattern.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

using geom::Vec2;
using geom::Vec3;

// A closed bulge loop: each vertex carries the bulge to the next, the last
// segment returns to the first vertex (which is not repeated).
struct HatchLoop {
  std::vector<geom::PolyVertex> vertices;
  bool outer = false;            // outermost boundary; false for islands and holes
  std::vector<Handle> sources;   // boundary objects it was made from

  bool operator==(const HatchLoop&) const = default;
};

struct Gradient {
  std::string name;
  Color color1;
  Color color2;
  double angle = 0;
  bool centered = false;

  bool operator==(const Gradient&) const = default;
};

// The numbers a file gave a hatch's angle (group 52) and its pattern lines,
// beside the model values they were read as. Turning a file's line into the
// pattern's own frame and back is not exact in floating point, so a save
// writes these, not the model's turned back, as long as the hatch's angle,
// scale, origin and lines are still exactly the ones they were read as.
struct HatchFileNumbers {
  double angle = 0;          // the model's angle (radians) ...
  double angle_degrees = 0;  // ... and the file's
  bool has_lines = false;    // the lines below describe what the hatch draws
  double scale = 1;
  Vec2 origin;
  std::vector<PatternLine> lines;       // the model's lines (at scale 1 and angle 0) ...
  std::vector<PatternLine> file_lines;  // ... and the file's, one for one, in the drawing's frame
};

// A kept copy of a file's numbers is never part of what the hatch means: any
// two compare equal, so comparisons, undo and edits see the model alone, and
// an edit that changes what the numbers describe makes the writer pass them
// over (it checks the model values they were read as).
struct KeptHatchNumbers {
  std::shared_ptr<const HatchFileNumbers> numbers;

  bool operator==(const KeptHatchNumbers&) const noexcept { return true; }
};

struct Hatch {
  std::string pattern = "ANSI31";
  bool solid = false;  // data of its own, not derived from the name
  std::vector<HatchLoop> loops;
  double scale = 1;
  double angle = 0;  // radians
  bool associative = false;
  std::uint8_t style = 0;  // 0 normal, 1 outer, 2 ignore
  double elevation = 0;
  std::optional<Gradient> gradient;
  Vec2 origin;
  std::optional<Color> background;
  std::vector<PatternLine> pattern_lines;  // at scale 1 and angle 0
  KeptHatchNumbers file_numbers;           // what the file said, for saving it unchanged

  bool operator==(const Hatch&) const = default;
};

struct Viewport {
  Vec3 center;  // on the paper
  double width = 0;
  double height = 0;
  Vec2 view_center;        // model point at the viewport's centre
  double view_height = 0;  // height / view_height is the scale
  std::uint32_t id = 0;
  bool locked = false;
  std::vector<std::string> frozen_layers;
  std::vector<std::pair<std::string, Color>> layer_colors;
  std::optional<Handle> clip;  // absent: the rectangle clips
  bool on = true;

  bool operator==(const Viewport&) const = default;
};

struct Image {
  Vec3 insert;  // lower-left corner
  Vec3 u;       // one pixel along the bottom edge
  Vec3 v;       // one pixel along the left edge
  Vec2 size;    // pixels
  std::string path;
  std::string name;
  std::vector<Vec2> clip;  // pixel coordinates; two points: a rectangle
  bool clipping = false;
  std::uint16_t display = 1;  // 1 show, 2 unaligned, 4 clip, 8 transparent
  std::uint8_t brightness = 50;
  std::uint8_t contrast = 50;
  std::uint8_t fade = 0;
  Vec2 pixel_size{1, 1};
  std::uint8_t resolution_units = 0;  // 0 none, 2 centimetres, 5 inches

  bool operator==(const Image&) const = default;
};

}  // namespace kavrel::doc
