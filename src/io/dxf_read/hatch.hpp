// The HATCH reader: boundary paths flattened into bulge loops, the pattern's
// own definition lines, gradients and the program's private hatch data.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "doc/common.hpp"
#include "doc/hatch.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The hatch of one HATCH record; none when its boundary data is broken (no
// 91 group, fewer paths than announced, an edge or vertex cut short).
std::optional<doc::Hatch> hatch(std::span<const dxf::Tag> tags);

// One definition line of a hatch's pattern as the file holds it: its angle
// in degrees with the hatch's own, base point and offset in the drawing,
// dashes at the hatch's scale.
struct FilePatternLine {
  double angle = 0;
  geom::Vec2 base;
  geom::Vec2 offset;
  std::vector<double> dashes;
};

// The model's line (at scale 1 and angle 0) of a file's line under the
// hatch's scale, angle and origin; none when a number comes out non-finite.
// Turning a line into the model's frame and back is not exact in floating
// point: of the numbers within a few units in the last place of the direct
// transform, those pattern_line_out turns back into exactly the file's are
// taken, so a value read is written back as it was. Where no such numbers
// exist (a rotation or scale of the hatch's own can leave none) the direct
// transform is taken, and the reader keeps the file's numbers with the
// hatch (`file_numbers`) for the writer to give back while the hatch is
// unchanged.
std::optional<doc::PatternLine> pattern_line_in(const FilePatternLine& f, const doc::Hatch& h);

// The file's line of a model line.
FilePatternLine pattern_line_out(const doc::PatternLine& l, const doc::Hatch& h);

// The hatch angle (radians) of its group 52 (degrees), taken as for
// pattern_line_in so that the writer's degrees are the file's.
double hatch_angle_in(double degrees);

// A hatch whose extrusion points down -Z, brought to world orientation:
// every vertex mirrored in X with its bulge negated, the angle mirrored.
void mirror_hatch(doc::Hatch& h);

}  // namespace kavrel::io::dxf_read
