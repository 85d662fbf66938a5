// Private: what the two MTEXT layout paths share (usable parameters, the
// piece collection, frame bounds, remembered space widths).
#pragma once

#include "fonts/mtext.hpp"

namespace kavrel::fonts::mtext {

// The width of one space in a format, remembered for the last format asked
// (runs of words share their spaces' format).
class SpaceWidths {
 public:
  double operator()(const std::vector<Fmt>& formats, std::size_t fi);

 private:
  std::size_t last_fmt_ = static_cast<std::size_t>(-1);
  double last_width_ = 0.0;
};

}  // namespace kavrel::fonts::mtext

namespace kavrel::fonts::mtext::detail {

// The parameters made usable.
MTextParams usable(const MTextParams& p);

// A piece's point in text space, moved by (dx, dy), then rotated and moved
// to the insertion point: the one map every placement uses.
struct Placement {
  Vec2 at;
  double c = 1, s = 0;  // cosine and sine of the (usable) rotation
  double dx = 0, dy = 0;
  Vec2 operator()(Vec2 p) const {
    const Vec2 q{p.x + dx, p.y + dy};
    return at + Vec2{c * q.x - s * q.y, s * q.x + c * q.y};
  }
};

// Collects the pieces' outlines and places a piece: shared by both paths.
struct PieceSink {
  const MTextParams& params;  // usable parameters
  MTextLayout& out;
  MTextDraft* draft = nullptr;  // where the pieces wait unplaced, if given
  // Adds a segment shaped in text space, moved by (dx, dy), then rotated
  // and moved to the insertion point.
  void add(Shaped&& shaped, const std::optional<TextColor>& color, double dx, double dy);
  // The layout's bounds: the frame [x0, x1] x [y0, y1] placed and boxed.
  void frame(double x0, double x1, double y0, double y1);
};

// The box of the frame [x0, x1] x [y0, y1] after rotation and translation.
geom::Bounds2 frame_bounds(const MTextParams& params, double x0, double x1, double y0, double y1);

}  // namespace kavrel::fonts::mtext::detail
