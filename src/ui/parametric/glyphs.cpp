// Constraint glyphs drawn on a 16 x 16 grid laid over the target rectangle.
#include "ui/parametric/glyphs.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavrel::ui::parametric {

namespace {

// Stroke width in screen points, not grid units, so lines stay equally heavy when the rectangle
// grows or shrinks.
constexpr float kStroke = 1.4f;

// Grid points: x by the width, y by the height; radii by the width.
struct Grid {
  IconRect r;
  float w() const { return r.right - r.left; }
  float h() const { return r.bottom - r.top; }
  // Maps a grid point to the screen: in a rectangle 14 points wide whose left edge is at 100, grid
  // x 8 lands at 107.
  ImVec2 at(float a, float b) const { return {r.left + a * w() / 16, r.top + b * h() / 16}; }
  // Scaling by the width alone keeps circles round where the rectangle is not square.
  float radius(float units) const { return units * w() / 16; }
};

void seg(ImDrawList& p, const Grid& g, float a0, float b0, float a1, float b1, std::uint32_t c, float width = kStroke) {
  p.AddLine(g.at(a0, b0), g.at(a1, b1), c, width);
}

void dot(ImDrawList& p, const Grid& g, float a, float b, float r, std::uint32_t c) {
  p.AddCircleFilled(g.at(a, b), g.radius(r), c, 16);
}

void ring(ImDrawList& p, const Grid& g, float a, float b, float r, std::uint32_t c) {
  p.AddCircle(g.at(a, b), g.radius(r), c, 24, kStroke);
}

// The shackle's and the sine wave's unit points, computed once.
struct Curves {
  // Runs over the top from (11, 7) through (8, 3) to (5, 7), y growing downwards; both ends sit on
  // the top edge of the body that lock() fills.
  ImVec2 shackle[11];
  float wave[13];
  Curves() {
    for (int i = 0; i <= 10; ++i) {
      const double a = std::numbers::pi * i / 10;
      shackle[i] = {static_cast<float>(8 + 3 * std::cos(a)), static_cast<float>(7 - 4 * std::sin(a))};
    }
    // One full period about row 8: the height is 3.5 at i = 3 and 12.5 at i = 9. The matching x, 2
    // + i, is added when the glyph is painted.
    for (int i = 0; i <= 12; ++i) wave[i] = static_cast<float>(8 - 4.5 * std::sin(2 * std::numbers::pi * i / 12));
  }
};

const Curves& curves() {
  static const Curves c;
  return c;
}

}  // namespace

// Below 12.8 points the result stops shrinking at 1.12, so a small shackle keeps its weight; 16
// points give 1.4.
float lock_shackle_width(float width) { return 1.4f * std::max(width / 16, 0.8f); }

void lock(ImDrawList& painter, IconRect r, std::uint32_t colour) {
  // One unit serves both axes, unlike Grid::at, so the rectangle's bottom edge has no influence.
  const float u = (r.right - r.left) / 16;
  const auto at = [&](float a, float b) { return ImVec2{r.left + a * u, r.top + b * u}; };
  painter.AddRectFilled(at(3.5f, 7), at(12.5f, 14), colour, 1.0f);
  ImVec2 pts[11];
  for (int i = 0; i <= 10; ++i) pts[i] = at(curves().shackle[i].x, curves().shackle[i].y);
  painter.AddPolyline(pts, 11, colour, ImDrawFlags_None, lock_shackle_width(r.right - r.left));
}

void paint_glyph(ImDrawList& p, IconRect r, std::string_view kind, std::uint32_t c) {
  const Grid g{r};
  if (kind == "Coincident") {
    seg(p, g, 2, 13, 8, 8, c);
    seg(p, g, 8, 8, 14, 12, c);
    dot(p, g, 8, 8, 2.4f, c);
  } else if (kind == "Collinear") {
    seg(p, g, 2, 13, 14, 3, c);
    // The dots follow the line: at x = 4 it has risen from 13 by 10 * 2 / 12, which gives 11.3.
    dot(p, g, 4, 11.3f, 1.6f, c);
    dot(p, g, 8, 8, 1.6f, c);
    dot(p, g, 12, 4.7f, 1.6f, c);
  } else if (kind == "Concentric") {
    ring(p, g, 8, 8, 6, c);
    ring(p, g, 8, 8, 2.6f, c);
  } else if (kind == "Fix") {
    lock(p, r, c);
  } else if (kind == "Parallel") {
    seg(p, g, 3, 13, 9, 3, c);
    seg(p, g, 7, 13, 13, 3, c);
  } else if (kind == "Perpendicular") {
    seg(p, g, 8, 3, 8, 13, c);
    seg(p, g, 2.5f, 13, 13.5f, 13, c);
  } else if (kind == "Horizontal") {
    seg(p, g, 2, 8, 14, 8, c);
    seg(p, g, 2, 5, 2, 11, c);
    seg(p, g, 14, 5, 14, 11, c);
  } else if (kind == "Vertical") {
    seg(p, g, 8, 2, 8, 14, c);
    seg(p, g, 5, 2, 11, 2, c);
    seg(p, g, 5, 14, 11, 14, c);
  } else if (kind == "Tangent") {
    ring(p, g, 8, 10, 4, c);
    seg(p, g, 1.5f, 5.6f, 14.5f, 5.6f, c);
  } else if (kind == "Smooth") {
    ImVec2 pts[13];
    for (int i = 0; i <= 12; ++i) pts[i] = g.at(static_cast<float>(2 + i), curves().wave[i]);
    p.AddPolyline(pts, 13, c, ImDrawFlags_None, kStroke);
  } else if (kind == "Symmetric") {
    seg(p, g, 8, 2, 8, 4.4f, c);
    seg(p, g, 8, 6, 8, 8.4f, c);
    seg(p, g, 8, 10, 8, 12.4f, c);
    p.AddTriangleFilled(g.at(6.5f, 4), g.at(6.5f, 12), g.at(1.5f, 8), c);
    // The mirror image about x = 8, with the last two points swapped so that both triangles wind
    // clockwise, as the toolkit's edge smoothing expects.
    p.AddTriangleFilled(g.at(9.5f, 4), g.at(14.5f, 8), g.at(9.5f, 12), c);
  } else if (kind == "Equal") {
    seg(p, g, 3, 6, 13, 6, c, 1.6f);
    seg(p, g, 3, 10.5f, 13, 10.5f, c, 1.6f);
  } else {
    ring(p, g, 8, 8, 5, c);
  }
}

}  // namespace kavrel::ui::parametric
