// Icon pictures on a 24-unit grid, scaled into the rectangle given.
#include "ui/chrome/glyphs.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/chrome/draw.hpp"

namespace kavrel::ui::chrome {

// Draws one picture with strokes and fills laid out on the grid. The scale and offsets are worked
// out first, and the small lambdas p, line and box carry them, so the cases give plain grid
// coordinates. Each case draws and returns; a number without a case falls to the default frame.
// Strokes and fills use the caller's colour, dimmed in one case.
void paint_icon(ImDrawList& dl, std::uint32_t icon, const Rect& r, theme::Rgba colour) {
  // The shorter side sets the scale and the picture is centred on the longer one. A rectangle 48
  // by 24 gives s = 1, with 12 points left free on either side.
  const float s = std::min(r.width(), r.height()) / 24.0f;
  const float ox = (r.x0 + r.x1) / 2 - 12 * s;
  const float oy = (r.y0 + r.y1) / 2 - 12 * s;
  const ImU32 c = col(colour);
  // Strokes never get thinner than one point: at 12 points s is 0.5, and 0.75 is raised to 1.
  const float w = std::max(1.0f, 1.5f * s);
  const auto p = [&](float x, float y) { return ImVec2(ox + x * s, oy + y * s); };
  const auto line = [&](float x0, float y0, float x1, float y1) { dl.AddLine(p(x0, y0), p(x1, y1), c, w); };
  const auto box = [&](float x0, float y0, float x1, float y1) { dl.AddRect(p(x0, y0), p(x1, y1), c, 1.5f * s, 0, w); };
  switch (icon) {
    case 112:  // plus
      line(12, 5, 12, 19);
      line(5, 12, 19, 12);
      return;
    case 113:  // sheet with a folded corner
      // The temporary array lives until the end of the full expression, so its pointer stays valid
      // throughout the call.
      dl.AddPolyline(std::array{p(6, 3), p(14, 3), p(19, 8), p(19, 21), p(6, 21)}.data(), 5, c, ImDrawFlags_Closed, w);
      return;
    case 114:  // cross
      line(6, 6, 18, 18);
      line(18, 6, 6, 18);
      return;
    case 116:  // three lines
      for (float y : {7.0f, 12.0f, 17.0f}) line(5, y, 19, y);
      return;
    case 94:  // grid of lines
      box(4, 4, 20, 20);
      // The lines split the 16-unit frame in thirds: 4 + 16/3 = 9.33 and 4 + 32/3 = 14.67.
      for (float v : {9.33f, 14.67f}) {
        line(v, 4, v, 20);
        line(4, v, 20, v);
      }
      return;
    case 95:  // 4 by 4 dots
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) dl.AddCircleFilled(p(6 + 4 * i, 6 + 4 * j), 1.1f * s, c);
      }
      return;
    case 96:  // right angle
      dl.AddPolyline(std::array{p(5, 4), p(5, 19), p(20, 19)}.data(), 3, c, 0, w);
      box(5, 14, 10, 19);
      return;
    case 97:  // angle with an arc
      line(4, 19, 20, 19);
      line(4, 19, 17, 6);
      // Angles grow clockwise because y points down, so -0.785 (minus 45 degrees) lies above the
      // base line. It matches the slanted line, which runs 13 units right and 13 up. PathStroke
      // also empties the path for the next user of the draw list.
      dl.PathArcTo(p(4, 19), 9 * s, -0.785f, 0.0f);
      dl.PathStroke(c, 0, w);
      return;
    case 98:  // square with four ticks
      box(7, 7, 17, 17);
      line(12, 2, 12, 7);
      line(12, 17, 12, 22);
      line(2, 12, 7, 12);
      line(17, 12, 22, 12);
      return;
    case 99:  // square with dashed axes
      box(8, 8, 16, 16);
      // Dashes 2 long start every 4 units from 1 to 21, so the last one ends at 23, mirroring the
      // first.
      for (float x = 1; x < 23; x += 4) line(x, 12, x + 2, 12);
      for (float y = 1; y < 23; y += 4) line(12, y, 12, y + 2);
      return;
    case 100:  // strokes of growing width
      // These widths bypass the one-point minimum of w, which keeps their 1 : 2 : 3.5 ratio at
      // small sizes.
      dl.AddLine(p(4, 6), p(20, 6), c, 1.0f * s);
      dl.AddLine(p(4, 12), p(20, 12), c, 2.0f * s);
      dl.AddLine(p(4, 18), p(20, 18), c, 3.5f * s);
      return;
    case 101:  // two overlapping squares
      box(4, 4, 15, 15);
      // The channels are premultiplied, so scaling all four by 0.5 gives a half-transparent fill
      // and the first square shows through.
      dl.AddRectFilled(p(9, 9), p(20, 20), col(scaled(colour, 0.5f)), 1.5f * s);
      return;
    case 102:  // isometric cube
      dl.AddPolyline(std::array{p(12, 3), p(20, 7.5f), p(20, 16.5f), p(12, 21), p(4, 16.5f), p(4, 7.5f)}.data(), 6, c,
                     ImDrawFlags_Closed, w);
      line(4, 7.5f, 12, 12);
      line(20, 7.5f, 12, 12);
      line(12, 12, 12, 21);
      return;
    case 103:  // input box with a pointer
      box(3, 6, 18, 14);
      dl.AddTriangleFilled(p(14, 12), p(14, 22), p(21, 18), c);
      return;
    case 104:  // panel with a title line
      box(4, 4, 20, 20);
      line(4, 9, 20, 9);
      return;
    case 105:  // gear
      dl.AddCircle(p(12, 12), 6 * s, c, 0, w);
      dl.AddCircle(p(12, 12), 2.5f * s, c, 0, w);
      for (int k = 0; k < 8; ++k) {
        // Teeth stand 45 degrees apart, from radius 6 to 9. For k = 2 the angle is 90 degrees and
        // the tooth runs from (12, 18) to (12, 21), straight down.
        const float a = static_cast<float>(k) * 3.14159265f / 4;
        line(12 + 6 * std::cos(a), 12 + 6 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
      }
      return;
    case 106:  // triangle with an exclamation mark
      dl.AddTriangle(p(12, 3), p(21, 20), p(3, 20), c, w);
      line(12, 9, 12, 14);
      dl.AddCircleFilled(p(12, 17), 1.1f * s, c);
      return;
    case 107:  // window with panes
      box(3, 5, 21, 19);
      line(3, 9, 21, 9);
      line(10, 9, 10, 19);
      return;
    default:
      box(4, 4, 20, 20);
      return;
  }
}

}  // namespace kavrel::ui::chrome
