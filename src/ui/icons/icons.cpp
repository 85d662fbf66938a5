// The icon painter: the pen (grid to screen, stroke width, colour roles) and
// the figures of the 135 icons.
//
// [SECTION] Colours and pen
// [SECTION] Shared figures (families)
// [SECTION] Figures
#include "ui/icons/icons.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "ui/theme/theme.hpp"

namespace kavrel::ui::icons {

// [SECTION] Colours and pen

namespace {

constexpr float kPi = 3.14159265358979f;

std::uint32_t col(const theme::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return IM_COL32(r, g, b, 255); }

// Every channel times f (premultiplied colours fade that way).
std::uint32_t scaled(std::uint32_t color, float f) {
  // Works byte by byte, alpha included, with 0.5 added for rounding: 200 at f = 0.4 gives 80. The
  // cap at 255 stops a factor above 1 from spilling into the next byte.
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float v = static_cast<float>((color >> shift) & 0xFFu) * f + 0.5f;
    out |= std::min<std::uint32_t>(static_cast<std::uint32_t>(v), 255) << shift;
  }
  return out;
}

struct Pt {
  float x, y;
};

// Turns figures given on a 24-unit grid, with y pointing down, into ImGui draw calls. Positions,
// radii and text sizes are in grid units and scale with the rectangle; the stroke width is in
// pixels. Angles are in degrees, with 0 to the right and 90 at the top.
class Pen {
 public:
  Pen(ImDrawList& dl, const chrome::Rect& r, bool disabled) : dl_(dl), r_(r), disabled_(disabled) {
    // The width alone sets the unit for both axes, so a rectangle that isn't square keeps the
    // figure's proportions, aligned to its top left corner. A width of 18 pixels gives 0.75 pixels
    // per unit.
    u_ = r.width() / 24.0f;
    width = stroke_width(r.width());
    const Tokens t = Tokens::get();
    main = col(t.icon);
    accent = col(t.icon_accent);
    dotc = col(t.icon_warm);
    // Dimming happens once here, so figures that draw with main, accent or dotc need no disabled
    // case of their own. The order matters: dim fades colour and alpha together, then
    // toolkit_colour divides the alpha back out of the colour. An opaque channel of 200 goes to 80
    // with alpha 102, then back to 200 with alpha 102.
    if (disabled) {
      main = toolkit_colour(dim(main));
      accent = toolkit_colour(dim(accent));
      dotc = toolkit_colour(dim(dotc));
    }
  }

  float width = 1;
  std::uint32_t main = 0, accent = 0, dotc = 0;

  // A fixed colour that disabling dims too.
  std::uint32_t fixed(std::uint32_t c) const { return disabled_ ? toolkit_colour(dim(c)) : c; }

  ImVec2 at(float x, float y) const { return ImVec2(r_.x0 + x * u_, r_.y0 + y * u_); }

  void c(std::uint32_t color, float cx, float cy, float r) {
    dl_.AddCircle(at(cx, cy), r * u_, color, segments(r), width);
  }
  void l(float x1, float y1, float x2, float y2) { dl_.AddLine(at(x1, y1), at(x2, y2), main, width); }
  void la(float x1, float y1, float x2, float y2) { dl_.AddLine(at(x1, y1), at(x2, y2), accent, width); }
  void line(std::uint32_t color, float x1, float y1, float x2, float y2) {
    dl_.AddLine(at(x1, y1), at(x2, y2), color, width);
  }
  void arc(std::uint32_t color, float cx, float cy, float r, float start, float end) {
    // One segment for each 10 degrees, at least two, so the division by count - 1 below can't be
    // by zero. A quarter circle takes 10 points and a full one 37. A sweep too long for the 40
    // slots is still covered to its end, in coarser steps.
    const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(end - start) / 10.0f)));
    std::array<ImVec2, 40> pts{};
    const int count = std::min(n + 1, static_cast<int>(pts.size()));
    for (int i = 0; i < count; ++i) {
      const float a = (start + static_cast<float>(i) * (end - start) / static_cast<float>(count - 1)) * kPi / 180.0f;
      // The sine is subtracted because screen y grows downwards; a rising angle therefore runs
      // counterclockwise as seen. An end below the start runs clockwise.
      pts[static_cast<std::size_t>(i)] = at(cx + r * std::cos(a), cy - r * std::sin(a));
    }
    dl_.AddPolyline(pts.data(), count, color, ImDrawFlags_None, width);
  }
  void dot(float x, float y) { disc(dotc, x, y, 1.6f); }
  void disc(std::uint32_t color, float x, float y, float r) { dl_.AddCircleFilled(at(x, y), r * u_, color, segments(r)); }
  void poly(std::initializer_list<Pt> points, bool closed, std::uint32_t color) {
    std::array<ImVec2, 40> pts{};
    int n = 0;
    for (const Pt& p : points) {
      // One slot is held back for the closing point, so 39 points fit and later ones are dropped.
      if (n + 1 >= static_cast<int>(pts.size())) break;
      pts[static_cast<std::size_t>(n++)] = at(p.x, p.y);
    }
    // The outline is closed by repeating the first point, which needs at least one point to exist.
    if (closed && n > 0) pts[static_cast<std::size_t>(n++)] = pts[0];
    dl_.AddPolyline(pts.data(), n, color, ImDrawFlags_None, width);
  }
  // Takes two opposite corners, whereas fill_rect takes one corner with a width and a height.
  void rect(std::uint32_t color, float x0, float y0, float x1, float y1) {
    poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, color);
  }
  void text(std::string_view s, std::uint32_t color, float x, float y, float size) {
    ImFont* font = ImGui::GetFont();
    if (!font) return;
    const float px = size * u_;
    // Measured as a single line: the huge maximum width cuts nothing off and a wrap width of 0
    // turns wrapping off. Half the extent is then subtracted so that (x, y) is the centre of the
    // text.
    const ImVec2 extent = font->CalcTextSizeA(px, 1e9f, 0.0f, s.data(), s.data() + s.size());
    const ImVec2 c = at(x, y);
    dl_.AddText(font, px, ImVec2(c.x - extent.x / 2, c.y - extent.y / 2), color, s.data(), s.data() + s.size());
  }
  void arrow_tip(std::uint32_t color, float tx, float ty, float dx, float dy) {
    // The direction may have any length, as it is normalised here. The floor avoids a division by
    // zero; a zero direction collapses the triangle to a point.
    const float len = std::max(std::hypot(dx, dy), 0.001f);
    dx /= len;
    dy /= len;
    // The head is 3 units long and 2.8 wide, with its point at (tx, ty). For a tip at (12, 2)
    // pointing up, the base corners are (13.4, 5) and (10.6, 5). Shafts that should meet the base
    // therefore stop 3 units short of the tip.
    const float bx = tx - 3 * dx, by = ty - 3 * dy;
    const float mx = 1.4f * -dy, my = 1.4f * dx;
    dl_.AddTriangleFilled(at(tx, ty), at(bx + mx, by + my), at(bx - mx, by - my), color);
  }
  void fill_rect(std::uint32_t color, float x, float y, float w, float h) {
    dl_.AddRectFilled(at(x, y), at(x + w, y + h), color);
  }
  void fill_tri(std::uint32_t color, Pt a, Pt b, Pt cc) {
    dl_.AddTriangleFilled(at(a.x, a.y), at(b.x, b.y), at(cc.x, cc.y), color);
  }
  // A filled convex polygon.
  void fill_convex(std::uint32_t color, std::initializer_list<Pt> points) {
    std::array<ImVec2, 40> pts{};
    int n = 0;
    for (const Pt& p : points) {
      // All 40 slots may be used, since a filled polygon needs no repeated first point.
      if (n >= static_cast<int>(pts.size())) break;
      pts[static_cast<std::size_t>(n++)] = at(p.x, p.y);
    }
    dl_.AddConvexPolyFilled(pts.data(), n, color);
  }
  // A dashed segment: dashes of `dash` grid units with equal gaps.
  void dashed(std::uint32_t color, float x1, float y1, float x2, float y2, float dash) {
    const float len = std::hypot(x2 - x1, y2 - y1);
    // A segment without length has no direction, so it leaves before the division.
    if (len <= 0) return;
    const float dx = (x2 - x1) / len, dy = (y2 - y1) / len;
    // Each step covers a dash and a gap, so dash must be above zero for the loop to advance. A
    // side of 8 units with dashes of 1.5 gets them at 0, 3 and 6; a last dash that would overshoot
    // is cut at the end point.
    for (float s = 0; s < len; s += 2 * dash) {
      const float e = std::min(s + dash, len);
      line(color, x1 + dx * s, y1 + dy * s, x1 + dx * e, y1 + dy * e);
    }
  }

 private:
  // Scales with the radius in pixels: 8 units in a 48 pixel rectangle are 16 pixels and give 24
  // segments. The lower bound keeps small dots round and the upper one limits the vertices.
  int segments(float r) const { return std::clamp(static_cast<int>(r * u_ * 1.5f), 12, 48); }
  // Held by reference, so the pen must not outlive the draw list.
  ImDrawList& dl_;
  chrome::Rect r_;
  float u_ = 1;
  bool disabled_ = false;
};

// [SECTION] Shared figures (families)

void ellipse(Pen& p, std::uint32_t color, float cx, float cy, float rx, float ry) {
  // Draws 36 separate chords of 10 degrees; the last ends at 360 degrees and closes the curve.
  for (int i = 0; i < 36; ++i) {
    const float a0 = static_cast<float>(i) * 10.0f * kPi / 180.0f;
    const float a1 = static_cast<float>(i + 1) * 10.0f * kPi / 180.0f;
    p.line(color, cx + rx * std::cos(a0), cy - ry * std::sin(a0), cx + rx * std::cos(a1), cy - ry * std::sin(a1));
  }
}

// A mouse pointer with its tip at (x, y), `s` grid units tall.
void pointer(Pen& p, std::uint32_t color, float x, float y, float s) {
  // The outline is laid out for s = 15, measured along its left edge. The tail reaches a tenth
  // further: with y = 10 and s = 12 the edge ends at 22 and the tail at 23.2, which matters for
  // fitting the grid.
  const float k = s / 15.0f;
  p.poly({{x, y},
          {x, y + 15 * k},
          {x + 3.5f * k, y + 11.5f * k},
          {x + 6 * k, y + 16.5f * k},
          {x + 8 * k, y + 15.5f * k},
          {x + 5.5f * k, y + 10.5f * k},
          {x + 10 * k, y + 10.5f * k}},
         true, color);
}

void magnifier(Pen& p, float cx, float cy, float r) {
  p.c(p.main, cx, cy, r);
  // 0.7071 is the cosine of 45 degrees, so the handle starts on the rim at the lower right. It
  // runs 6 units along both axes whatever the radius: for centre 10 and radius 6.5, from about
  // 14.6 to 20.6.
  const float d = r * 0.7071f;
  p.l(cx + d, cy + d, cx + d + 6, cy + d + 6);
}

// Two extension lines and the dimension line at y = 8, with its arrowheads touching them. The
// space below that line stays free for the mark or text a case adds.
void dim_base(Pen& p) {
  p.l(4, 18, 4, 5);
  p.l(20, 18, 20, 5);
  p.l(4, 8, 20, 8);
  p.fill_tri(p.main, {4, 8}, {7, 6.6f}, {7, 9.4f});
  p.fill_tri(p.main, {20, 8}, {17, 9.4f}, {17, 6.6f});
}

void leader(Pen& p) {
  p.la(3, 20, 10, 9);
  // The two base corners are fixed numbers that fit the slope of the line from (3, 20) to (10, 9);
  // moving that line means working them out again.
  p.fill_tri(p.accent, {3, 20}, {3.22f, 16.7f}, {5.67f, 18.05f});
  p.la(10, 9, 14, 9);
  p.l(15, 6, 22, 6);
  p.l(15, 10, 21, 10);
}

// The second polyline also draws the middle edge from (9, 20) to (9, 12), so the third leaves it
// out. The cube ends at x = 17, which keeps the right side open for a badge.
void cube(Pen& p) {
  p.poly({{9, 4}, {17, 8}, {9, 12}, {1, 8}}, true, p.main);
  p.poly({{1, 8}, {1, 16}, {9, 20}, {9, 12}}, false, p.main);
  p.poly({{9, 20}, {17, 16}, {17, 8}}, false, p.main);
}

// The lower sheet shows just its front edges, as the upper one would hide the rest. Most badges on
// top of this figure are centred near (18, 17).
void layer_sheet(Pen& p) {
  p.poly({{2, 9}, {10, 5}, {18, 9}, {10, 13}}, true, p.main);
  p.poly({{2, 13}, {10, 17}, {18, 13}}, false, p.main);
}

// Glyphs the interface font may lack, drawn as strokes centred on (x, y)
// for a text size `s`.
void asterisk(Pen& p, std::uint32_t color, float x, float y, float s) {
  const float r = s * 0.38f;
  // Each stroke runs through the centre from rim to rim, so four strokes over half a turn give
  // eight arms.
  for (int i = 0; i < 4; ++i) {
    const float a = static_cast<float>(i) * kPi / 4;
    p.line(color, x - r * std::cos(a), y - r * std::sin(a), x + r * std::cos(a), y + r * std::sin(a));
  }
}
void snowflake(Pen& p, std::uint32_t color, float x, float y, float s) {
  const float r = s * 0.42f;
  // Three full diameters 60 degrees apart give the six arms; going past half a turn would draw the
  // same strokes again.
  for (int i = 0; i < 3; ++i) {
    const float a = static_cast<float>(i) * kPi / 3;
    p.line(color, x - r * std::cos(a), y - r * std::sin(a), x + r * std::cos(a), y + r * std::sin(a));
  }
}
void check(Pen& p, std::uint32_t color, float x, float y, float s) {
  // The offsets hold for s = 9. At (18, 17) the tick then runs from (14.8, 17) down to (17, 19.6)
  // and up to (21.4, 14).
  const float k = s / 9.0f;
  p.poly({{x - 3.2f * k, y}, {x - 1 * k, y + 2.6f * k}, {x + 3.4f * k, y - 3 * k}}, false, color);
}

void padlock(Pen& p, std::uint32_t color, float cx) {
  p.fill_rect(color, cx - 5, 11, 10, 9);
  // The arc is centred on the top edge of the body at y = 11, so both ends of the shackle stand on
  // it.
  p.arc(color, cx, 11, 4, 0, 180);
}

void gear(Pen& p, float cx, float cy) {
  p.c(p.main, cx, cy, 5.5f);
  // The teeth start at 5.5, the radius of the ring, so they join it without a gap.
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * kPi / 4;
    p.l(cx + 5.5f * std::cos(a), cy - 5.5f * std::sin(a), cx + 8.5f * std::cos(a), cy - 8.5f * std::sin(a));
  }
  p.c(p.accent, cx, cy, 2.2f);
}

// The end of an arc with an arrow tip following the arc's direction.
void arc_arrow(Pen& p, std::uint32_t color, float cx, float cy, float r, float start, float end) {
  p.arc(color, cx, cy, r, start, end);
  const float a = end * kPi / 180;
  // The sign turns the tangent to the way the arc is travelled: rising angles go counterclockwise,
  // falling ones clockwise. From 200 to 50 degrees the sign is -1 and the direction at the end is
  // about (0.77, 0.64), right and down on the screen.
  const float sign = end > start ? 1.0f : -1.0f;
  const float ex = cx + r * std::cos(a), ey = cy - r * std::sin(a);
  const float dx = -std::sin(a) * sign, dy = -std::cos(a) * sign;
  // The tip lies 1.5 units past the end of the arc and the head is 3 long, so half of it covers
  // the stroke.
  p.arrow_tip(color, ex + 1.5f * dx, ey + 1.5f * dy, dx, dy);
}

void bezier(Pen& p, std::uint32_t color, Pt a, Pt b, Pt c, Pt d) {
  Pt prev = a;
  // A cubic curve in 16 chords. It starts at a and ends on d, since at i = 16 the weight s is 0; b
  // and c only pull the curve and usually lie off it.
  for (int i = 1; i <= 16; ++i) {
    const float t = static_cast<float>(i) / 16, s = 1 - t;
    const Pt q{s * s * s * a.x + 3 * s * s * t * b.x + 3 * s * t * t * c.x + t * t * t * d.x,
               s * s * s * a.y + 3 * s * s * t * b.y + 3 * s * t * t * c.y + t * t * t * d.y};
    p.line(color, prev.x, prev.y, q.x, q.y);
    prev = q;
  }
}

// [SECTION] Figures

void figure(Pen& p, unsigned n) {
  const std::uint32_t M = p.main, A = p.accent;
  // The case numbers are the values of Icon, as paint casts one to the other. Changing a value
  // there without the label here shows another picture. Colours in M and A are already dimmed when
  // the icon is disabled.
  switch (n) {
    case 0:  // New Drawing
      p.poly({{6, 3}, {15, 3}, {19, 7}, {19, 21}, {6, 21}}, true, M);
      p.poly({{15, 3}, {15, 7}, {19, 7}}, false, M);
      return;
    case 1:  // Open: a folder with its front flap open
      p.poly({{3, 19}, {3, 5}, {9, 5}, {11, 8}, {19, 8}, {19, 11}}, false, M);
      p.poly({{3, 19}, {6.5f, 11}, {22, 11}, {18.5f, 19}}, true, A);
      return;
    case 2:
    case 3:  // Save, Save As
      p.poly({{4, 4}, {17, 4}, {20, 7}, {20, 20}, {4, 20}}, true, M);
      p.rect(M, 8, 4, 16, 9);
      p.rect(M, 7, 13, 17, 20);
      if (n == 3) {
        p.la(15, 22, 22, 15);
        p.disc(A, 15, 22, 1.2f);
      }
      return;
    case 4:  // Undo
      // The sweep falls from 150 to -40 and so passes over the top. The arrow sits at the start of
      // the arc, near (5.9, 9.5), not at its end.
      p.arc(M, 12, 13, 7, 150, -40);
      p.arrow_tip(M, 5, 9, -1, 2.5f);
      return;
    case 5:  // Redo
      // The undo arc mirrored about x = 12: an angle a becomes 180 - a, so 150 and -40 turn into
      // 30 and 220.
      p.arc(M, 12, 13, 7, 30, 220);
      p.arrow_tip(M, 19, 9, 1, 2.5f);
      return;
    case 6:  // Print: a printer with the sheet coming out
      p.rect(M, 7, 3, 17, 9);
      p.poly({{7, 17}, {3, 17}, {3, 9}, {21, 9}, {21, 17}, {17, 17}}, false, M);
      p.rect(A, 7, 14, 17, 21);
      p.dot(18, 12);
      return;
    case 7:  // Batch Publish: a stack of sheets
      p.poly({{9, 6}, {9, 3}, {21, 3}, {21, 16}, {18, 16}}, false, M);
      p.poly({{6, 9}, {6, 6}, {18, 6}, {18, 19}, {15, 19}}, false, M);
      p.rect(A, 3, 9, 15, 22);
      return;
    case 8:  // Page Setup: a sheet and its printable area
      p.rect(M, 5, 3, 19, 21);
      p.dashed(A, 8, 6, 16, 6, 1.5f);
      p.dashed(A, 16, 6, 16, 18, 1.5f);
      p.dashed(A, 16, 18, 8, 18, 1.5f);
      p.dashed(A, 8, 18, 8, 6, 1.5f);
      return;
    case 9:  // Plot Preview: a sheet under a magnifier
      // The sheet's outline stays open at the lower right, where the lens would cross it.
      p.poly({{11, 21}, {4, 21}, {4, 3}, {16, 3}, {16, 8}}, false, M);
      p.c(A, 15, 14, 4.5f);
      p.la(18.2f, 17.2f, 22, 21);
      return;
    case 10:  // Import: into the tray
      p.poly({{3, 14}, {3, 21}, {21, 21}, {21, 14}}, false, M);
      // The shaft stops at y = 14, where the base of the 3-unit head with its tip at 17 begins.
      p.la(12, 3, 12, 14);
      p.arrow_tip(A, 12, 17, 0, 1);
      return;
    case 11:  // Export: out of the tray
      p.poly({{3, 14}, {3, 21}, {21, 21}, {21, 14}}, false, M);
      p.la(12, 17, 12, 6);
      p.arrow_tip(A, 12, 3, 0, -1);
      return;
    case 12:  // Attach: a paper clip
      p.l(8, 17, 8, 7);
      // Falling from 180 to 0 takes the arc over the top, joining the strokes at x = 8 and x = 14.
      // The lower bend falls from 0 to -180 and so passes underneath.
      p.arc(M, 11, 7, 3, 180, 0);
      p.l(14, 7, 14, 18);
      p.arc(M, 12, 18, 2, 0, -180);
      p.l(10, 18, 10, 9);
      p.rect(A, 16, 12, 22, 21);
      return;
    case 13:  // Share
      p.l(18, 5, 6, 12);
      p.l(6, 12, 18, 19);
      p.c(A, 18, 5, 2.5f);
      p.c(A, 6, 12, 2.5f);
      p.c(A, 18, 19, 2.5f);
      return;
    case 14:  // Zoom Window
      magnifier(p, 10, 10, 6.5f);
      p.rect(A, 7, 7, 13, 13);
      return;
    case 15:  // Pan: four ways
      p.l(12, 4, 12, 20);
      p.l(4, 12, 20, 12);
      p.arrow_tip(M, 12, 2, 0, -1);
      p.arrow_tip(M, 12, 22, 0, 1);
      p.arrow_tip(M, 2, 12, -1, 0);
      p.arrow_tip(M, 22, 12, 1, 0);
      p.c(A, 12, 12, 2.5f);
      return;
    case 16:  // Orbit
      p.c(M, 12, 12, 7);
      ellipse(p, A, 12, 12, 10.5f, 3.5f);
      p.arrow_tip(A, 3.5f, 14.5f, -1, -0.9f);
      return;
    case 17:  // Zoom Extents
      magnifier(p, 11, 11, 4.5f);
      p.poly({{3, 7}, {3, 3}, {7, 3}}, false, A);
      p.poly({{17, 3}, {21, 3}, {21, 7}}, false, A);
      p.poly({{3, 17}, {3, 21}, {7, 21}}, false, A);
      p.poly({{21, 17}, {21, 21}, {17, 21}}, false, A);
      return;
    case 18:  // Properties: a panel of rows
      p.rect(M, 4, 3, 20, 21);
      for (float y : {8.0f, 12.0f, 16.0f}) {
        p.l(7, y, 11, y);
        p.la(13, y, 17, y);
      }
      return;
    case 19:  // Blocks
      p.poly({{12, 3}, {20, 7}, {12, 11}, {4, 7}}, true, A);
      p.poly({{4, 7}, {4, 16}, {12, 20}, {20, 16}, {20, 7}}, false, M);
      p.l(12, 11, 12, 20);
      return;
    case 20:
    case 80:  // Layer properties: a stack of sheets, the top one marked
      p.poly({{3, 8}, {12, 4}, {21, 8}, {12, 12}}, true, A);
      p.poly({{3, 12}, {12, 16}, {21, 12}}, false, M);
      p.poly({{3, 16}, {12, 20}, {21, 16}}, false, M);
      if (n == 80) p.dot(19, 19);
      return;
    case 21:  // Help
      p.c(M, 12, 12, 9);
      p.text("?", A, 12, 12, 13);
      return;
    case 22:  // Line
      p.la(4, 20, 20, 4);
      p.dot(4, 20);
      p.dot(20, 4);
      return;
    case 23:  // Polyline
      p.poly({{3, 19}, {8, 8}, {14, 15}}, false, A);
      // The end is written as 380, not 20, to keep the angle rising: the arc then goes round by
      // the bottom and the right. From 220 down to 20 it would go over the top.
      p.arc(A, 17, 11, 5, 220, 380);
      p.dot(3, 19);
      p.dot(8, 8);
      p.dot(14, 15);
      return;
    case 24:  // Circle
      p.c(A, 12, 12, 8);
      p.dot(12, 12);
      return;
    case 25:  // Arc
      p.arc(A, 12, 15, 8, 15, 165);
      // 0.966 and 0.259 are the cosine and sine of 15 degrees, which puts these two dots on the
      // ends of the arc at 15 and 165 degrees. The third marks its top, 15 - 8 = 7.
      p.dot(12 + 8 * 0.966f, 15 - 8 * 0.259f);
      p.dot(12 - 8 * 0.966f, 15 - 8 * 0.259f);
      p.dot(12, 7);
      return;
    case 26:  // Rectangle
      p.rect(A, 4, 6, 20, 18);
      p.dot(4, 18);
      p.dot(20, 6);
      return;
    case 27:  // Polygon
      // A regular hexagon of radius 9 around (12, 12): 9 times 0.866 is 7.8 sideways, and half the
      // radius is 4.5 up and down.
      p.poly({{12, 3}, {19.8f, 7.5f}, {19.8f, 16.5f}, {12, 21}, {4.2f, 16.5f}, {4.2f, 7.5f}}, true, A);
      p.dot(12, 12);
      return;
    case 28:  // Ellipse
      ellipse(p, A, 12, 12, 9.5f, 6);
      p.dot(12, 12);
      return;
    case 29:  // Spline
      // Only the first and last points are on the curve, so only they get dots.
      bezier(p, A, {3, 18}, {8, 1}, {15, 23}, {21, 6});
      p.dot(3, 18);
      p.dot(21, 6);
      return;
    case 30:  // Multiple Point
      for (Pt q : {Pt{6, 7}, Pt{17, 6}, Pt{9, 17}, Pt{18, 17}}) {
        p.l(q.x - 3, q.y, q.x + 3, q.y);
        p.l(q.x, q.y - 3, q.x, q.y + 3);
        p.dot(q.x, q.y);
      }
      return;
    case 31:  // Construction Line
      p.la(2, 19, 22, 5);
      p.dot(12, 12);
      return;
    case 32:  // Ray
      p.la(4, 19, 19, 7.8f);
      // The direction (1, -0.75) follows the slope of the shaft, 11.2 up over 15 across, so the
      // head lines up with it.
      p.arrow_tip(A, 22, 5.5f, 1, -0.75f);
      p.dot(4, 19);
      return;
    case 33:  // Donut
      p.c(A, 12, 12, 8.5f);
      p.c(A, 12, 12, 4);
      p.dot(12, 12);
      return;
    case 34:  // Revision Cloud
      // Eight bumps sit on a ring of radius 7. Each arc covers 75 degrees to both sides of its
      // outward direction, which leaves the inner part of the small circles undrawn.
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 45.0f;
        const float r = a * kPi / 180;
        p.arc(A, 12 + 7 * std::cos(r), 12 - 7 * std::sin(r), 3.1f, a - 75, a + 75);
      }
      return;
    case 35: {  // Hatch
      p.rect(M, 3, 3, 21, 21);
      for (int k = 0; k < 5; ++k) {
        // Each line joins points whose x + y equals s, cut to the square from 3 to 21. The first
        // has s = 15 and runs from (3, 12) to (12, 3); the last has s = 33 and runs from (12, 21)
        // to (21, 12).
        const float s = 15.0f + 4.5f * static_cast<float>(k);
        const float xa = std::max(3.0f, s - 21), xb = std::min(21.0f, s - 3);
        p.la(xa, s - xa, xb, s - xb);
      }
      return;
    }
    case 36:  // Gradient
      // Nine strips 2 units wide fill the square from 3 to 21 exactly. The channels stay below
      // 256: the last strip is (216, 208, 232). The frame is drawn afterwards, over the edges of
      // the strips.
      for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<unsigned>(i);
        p.fill_rect(p.fixed(rgb(40 + 22 * k, 80 + 16 * k, 160 + 9 * k)), 3.0f + 2.0f * static_cast<float>(i), 3, 2, 18);
      }
      p.rect(M, 3, 3, 21, 21);
      return;
    case 37:  // Boundary: the region three lines enclose
      p.l(3, 18, 21, 18);
      p.l(5, 21, 13, 3);
      p.l(19, 21, 11, 3);
      // The corners are the crossings of the three lines: the slanted ones meet y = 18 at x = 6.33
      // and 17.67, and each other at (12, 5.25). Moving a line means recomputing them.
      p.poly({{6.33f, 18}, {12, 5.25f}, {17.67f, 18}}, true, A);
      return;
    case 38:  // Region
      // A closed area: filled faintly, outlined in the accent colour.
      p.fill_convex(scaled(A, 0.3f), {{3, 9}, {9, 3}, {21, 6}, {19, 20}, {6, 21}});
      // Uses the same five corners as the fill; the two lists have to change together.
      p.poly({{3, 9}, {9, 3}, {21, 6}, {19, 20}, {6, 21}}, true, A);
      return;
    case 39:  // Wipeout: a frame that masks what lies behind
      p.l(3, 6, 21, 6);
      // The frame has no fill of its own, so the lines behind are broken at its sides, x = 7 and x
      // = 17.
      p.l(3, 12, 7, 12);
      p.l(17, 12, 21, 12);
      p.l(3, 18, 7, 18);
      p.l(17, 18, 21, 18);
      p.rect(A, 7, 9, 17, 21);
      return;
    case 40:  // Table
      p.rect(M, 3, 5, 21, 19);
      p.la(3, 9, 21, 9);
      p.l(3, 14, 21, 14);
      p.l(10, 9, 10, 19);
      p.l(16, 9, 16, 19);
      return;
    case 41:  // Single Line Text
      p.text("A", A, 10, 11, 15);
      p.l(3, 20, 21, 20);
      p.l(18, 5, 18, 17);
      return;
    case 42:  // Multiline Text
      p.text("A", A, 6.5f, 7.5f, 10);
      p.l(12, 6, 21, 6);
      p.l(3, 13, 21, 13);
      p.l(3, 18, 16, 18);
      return;
    case 43:  // Move
      p.la(12, 3, 12, 21);
      p.la(3, 12, 21, 12);
      p.arrow_tip(A, 12, 2, 0, -1);
      p.arrow_tip(A, 12, 22, 0, 1);
      p.arrow_tip(A, 2, 12, -1, 0);
      p.arrow_tip(A, 22, 12, 1, 0);
      return;
    case 44:  // Copy
      p.rect(M, 3, 10, 12, 19);
      p.rect(A, 12, 4, 21, 13);
      p.dot(12, 13);
      return;
    case 45:  // Rotate
      p.rect(M, 8, 9, 16, 17);
      arc_arrow(p, A, 12, 13, 9, 200, 50);
      return;
    case 46:  // Scale
      p.rect(A, 3, 3, 21, 21);
      p.rect(M, 3, 13, 11, 21);
      p.la(9, 15, 17, 7);
      p.arrow_tip(A, 18.5f, 5.5f, 1, -1);
      return;
    case 47:  // Mirror
      p.poly({{3, 18}, {10, 18}, {10, 6}}, true, M);
      // The first triangle reflected about the dashed axis: x becomes 24 - x.
      p.poly({{14, 18}, {21, 18}, {14, 6}}, true, A);
      p.dashed(M, 12, 3, 12, 21, 2);
      return;
    case 48:  // Offset
      p.arc(M, 4, 20, 8, 0, 90);
      p.arc(A, 4, 20, 14, 0, 90);
      p.l(4, 12, 4, 20);
      p.l(12, 20, 18, 20);
      return;
    case 49:  // Trim
      p.l(12, 3, 12, 21);
      p.la(3, 12, 12, 12);
      // The dashed half stands for the piece that is cut away at the edge.
      p.dashed(M, 13, 12, 21, 12, 1.5f);
      p.dot(12, 12);
      return;
    case 50:  // Extend
      p.l(20, 3, 20, 21);
      p.l(3, 12, 11, 12);
      p.la(11, 12, 17, 12);
      p.arrow_tip(A, 20, 12, 1, 0);
      return;
    case 51:  // Fillet
      p.l(4, 20, 4, 12);
      p.l(12, 4, 20, 4);
      // The quarter arc runs from (12, 4) to (4, 12), exactly the ends of the two legs, and meets
      // both without a corner.
      p.arc(A, 12, 12, 8, 90, 180);
      return;
    case 52:  // Chamfer
      p.l(4, 20, 4, 10);
      p.l(10, 4, 20, 4);
      p.la(4, 10, 10, 4);
      return;
    case 53:  // Explode
      p.poly({{3, 7}, {3, 3}, {7, 3}}, false, M);
      p.poly({{17, 3}, {21, 3}, {21, 7}}, false, M);
      p.poly({{21, 17}, {21, 21}, {17, 21}}, false, M);
      p.poly({{7, 21}, {3, 21}, {3, 17}}, false, M);
      p.la(10, 10, 7, 7);
      p.la(14, 10, 17, 7);
      p.la(14, 14, 17, 17);
      p.la(10, 14, 7, 17);
      p.dot(12, 12);
      return;
    case 54:  // Erase
      p.poly({{3, 14}, {12, 5}, {20, 13}, {11, 22}}, true, M);
      p.la(7.5f, 9.5f, 15.5f, 17.5f);
      p.l(14, 22, 22, 22);
      return;
    case 55:  // Stretch
      p.poly({{13, 8}, {3, 8}, {3, 18}, {13, 18}}, false, M);
      p.poly({{13, 8}, {21, 8}, {21, 18}, {13, 18}}, false, A);
      p.la(14, 13, 18, 13);
      p.arrow_tip(A, 20.5f, 13, 1, 0);
      return;
    case 56:  // Rectangular Array
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
          const float x = 3 + 7 * static_cast<float>(k), y = 3 + 7 * static_cast<float>(i);
          // The top left square is in the main colour as the source, the rest in the accent colour
          // as its copies. A pitch of 7 with squares of 4 ends at 21.
          p.rect(i == 0 && k == 0 ? M : A, x, y, x + 4, y + 4);
        }
      }
      return;
    case 57:  // Polar Array
      for (int k = 0; k < 8; ++k) {
        // The quarter turn added here puts the first circle, the one in the main colour, at the
        // top.
        const float a = static_cast<float>(k) * kPi / 4 + kPi / 2;
        p.c(k == 0 ? M : A, 12 + 7.5f * std::cos(a), 12 - 7.5f * std::sin(a), 1.8f);
      }
      p.dot(12, 12);
      return;
    case 58:  // Break
      p.l(3, 12, 9, 12);
      p.l(15, 12, 21, 12);
      p.la(9, 8, 9, 16);
      p.la(15, 8, 15, 16);
      return;
    case 59:  // Join
      p.l(3, 16, 10, 16);
      p.l(14, 8, 21, 8);
      p.la(10, 16, 14, 8);
      p.dot(10, 16);
      p.dot(14, 8);
      return;
    case 60:  // Lengthen
      p.l(3, 21, 12, 12);
      p.la(12, 12, 19, 5);
      p.arrow_tip(A, 21, 3, 1, -1);
      p.dot(12, 12);
      return;
    case 61:  // Match Properties: a brush
      p.l(12, 12, 20, 4);
      p.poly({{10, 11}, {13, 14}, {11, 16}, {8, 13}}, true, M);
      p.poly({{8, 13}, {11, 16}, {6, 21}, {3, 21}, {3, 18}}, true, A);
      return;
    case 62:
      dim_base(p);
      p.text("1.5", A, 12, 14.5f, 6);
      return;
    case 63:
      dim_base(p);
      return;
    case 64:  // Radius
      p.arc(M, 12, 14, 8, 0, 180);
      // The line leaves the centre at 45 degrees; 5.6 is about 8 times 0.7071, so the arrow ends
      // on the arc.
      p.la(12, 14, 17.6f, 8.4f);
      p.arrow_tip(A, 17.6f, 8.4f, 1, -1);
      p.dot(12, 14);
      return;
    case 65:  // Diameter
      p.c(M, 12, 12, 8);
      p.la(6.4f, 17.6f, 17.6f, 6.4f);
      p.arrow_tip(A, 17.6f, 6.4f, 1, -1);
      p.arrow_tip(A, 6.4f, 17.6f, -1, 1);
      return;
    case 66:  // Angular
      p.l(4, 20, 20, 20);
      p.l(4, 20, 16, 6);
      // 49 degrees is the slope of the second leg, 14 up over 12 across, so the arc ends on it.
      p.arc(A, 4, 20, 11, 0, 49);
      return;
    case 67:  // Arc Length
      p.arc(M, 12, 18, 8, 20, 160);
      p.arc(A, 12, 18, 12, 25, 155);
      return;
    case 68:  // Ordinate
      p.l(4, 20, 4, 4);
      p.l(4, 20, 20, 20);
      p.la(10, 20, 10, 8);
      p.la(16, 20, 16, 11);
      return;
    case 69:
      dim_base(p);
      p.la(4, 4, 13, 4);
      return;
    case 70:
      dim_base(p);
      p.l(12, 18, 12, 5);
      return;
    case 71:
      dim_base(p);
      p.text("Q", A, 12, 15, 7);
      return;
    case 72:
    case 75:
      leader(p);
      return;
    case 73:  // Add Leader: "+"
      leader(p);
      // The plus lies in the corner the leader leaves free. Case 74 draws its horizontal stroke
      // alone, so moving one sign means moving the other.
      p.line(p.dotc, 16.5f, 18, 21.5f, 18);
      p.line(p.dotc, 19, 15.5f, 19, 20.5f);
      return;
    case 74:  // Remove Leader: a minus sign
      leader(p);
      p.line(p.dotc, 16.5f, 18, 21.5f, 18);
      return;
    case 76:
      cube(p);
      asterisk(p, p.dotc, 19, 5, 9);
      return;
    case 77:
      cube(p);
      p.la(14, 20, 22, 20);
      p.arrow_tip(A, 13, 20, -1, 0);
      return;
    case 78:
      cube(p);
      return;
    case 79:
      cube(p);
      p.text("A", A, 19, 19, 9);
      return;
    case 81:
      layer_sheet(p);
      p.disc(rgb(0x8a, 0x8a, 0x5a), 18, 17, 3.5f);
      return;
    case 82:
      layer_sheet(p);
      p.disc(A, 18, 17, 3.5f);
      return;
    case 83:
      layer_sheet(p);
      snowflake(p, rgb(0x9f, 0xd4, 0xff), 18, 17, 9);
      return;
    case 84:
      layer_sheet(p);
      p.rect(rgb(0xe6, 0xb4, 0x3c), 15, 16, 21, 21);
      return;
    case 85:
      layer_sheet(p);
      p.la(14, 17, 22, 17);
      return;
    case 86:
      layer_sheet(p);
      check(p, rgb(0x6f, 0xe0, 0x6f), 18, 17, 9);
      return;
    case 87:
    case 134:
      layer_sheet(p);
      // Three quarters of a ring: the gap from 0 to 90 degrees is at the upper right.
      p.arc(A, 18, 17, 3.5f, 90, 360);
      return;
    case 88:
    case 89:  // Layer on / off: a bulb
      // These colours are literals and not taken from the pen, so they pass through fixed to fade
      // on a disabled icon.
      p.disc(p.fixed(n == 88 ? rgb(0xf5, 0xd0, 0x3b) : rgb(0x70, 0x78, 0x86)), 12, 10, 6);
      p.fill_rect(p.fixed(rgb(0xb0, 0xb4, 0xba)), 9.5f, 15, 5, 4);
      return;
    case 90:
    case 91: {  // Locked / unlocked
      const std::uint32_t c = p.fixed(rgb(0xe6, 0xb4, 0x3c));
      p.fill_rect(c, 6, 11, 12, 9);
      if (n == 90) {
        p.arc(c, 12, 11, 4, 0, 180);
      } else {
        // The open shackle is moved 3 units right and 2 up, so both its ends hang above the body's
        // top edge at y = 11.
        p.arc(c, 15, 9, 4, 0, 180);
      }
      return;
    }
    case 92: {  // Thawed: a sun
      const std::uint32_t c = p.fixed(rgb(0xf5, 0xd0, 0x3b));
      p.disc(c, 12, 12, 4);
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * kPi / 4;
        // The rays start 2 units outside the disc, which keeps them apart from it.
        p.line(c, 12 + 6 * std::cos(a), 12 - 6 * std::sin(a), 12 + 9 * std::cos(a), 12 - 9 * std::sin(a));
      }
      return;
    }
    case 93: {  // Frozen: a snowflake
      const std::uint32_t c = p.fixed(rgb(0x9f, 0xd4, 0xff));
      p.line(c, 4, 12, 20, 12);
      // The arms are diameters of 16 units, 60 degrees apart: 8 times 0.866 is 6.928, hence 12 -
      // 6.928 = 5.072.
      p.line(c, 8, 5.072f, 16, 18.928f);
      p.line(c, 16, 5.072f, 8, 18.928f);
      return;
    }
    case 94:  // Grid
      for (float v : {4.0f, 9.33f, 14.67f, 20.0f}) {
        p.l(v, 4, v, 20);
        p.l(4, v, 20, v);
      }
      return;
    case 95:  // Snap Mode: points of the snap grid and the cursor on one
      for (float y : {5.0f, 10.0f, 15.0f, 20.0f}) {
        // Shifting by half the side of 1.6 centres each small square on its grid point. The ring
        // below is placed at (15, 10), which has to remain one of these points.
        for (float x : {5.0f, 10.0f, 15.0f, 20.0f}) p.fill_rect(M, x - 0.8f, y - 0.8f, 1.6f, 1.6f);
      }
      p.c(A, 15, 10, 2.6f);
      return;
    case 96:  // Ortho Mode
      p.l(5, 4, 5, 19);
      p.l(5, 19, 20, 19);
      p.poly({{5, 14}, {10, 14}, {10, 19}}, false, A);
      return;
    case 97:  // Polar Tracking
      p.l(4, 20, 21, 20);
      p.l(4, 20, 18, 6);
      // The second ray rises 14 over 14, so the arc stops on it at 45 degrees.
      p.arc(M, 4, 20, 9, 0, 45);
      p.c(M, 4, 20, 1.2f);
      return;
    case 98:  // Object Snap
      p.l(3, 21, 12, 12);
      p.l(12, 12, 21, 16);
      p.rect(A, 8, 8, 16, 16);
      return;
    case 99:  // Object Snap Tracking
      p.dashed(M, 3, 14, 21, 14, 1.5f);
      p.dashed(M, 9, 3, 9, 21, 1.5f);
      p.la(13, 8, 17, 12);
      p.la(17, 8, 13, 12);
      p.dot(9, 14);
      return;
    case 100:  // Lineweight
      p.fill_rect(M, 3, 5, 18, 1);
      p.fill_rect(M, 3, 10, 18, 2);
      p.fill_rect(A, 3, 16, 18, 3.5f);
      return;
    case 101:  // Transparency: two squares overlapping, the overlap checked
      p.rect(M, 3, 3, 15, 15);
      p.rect(A, 9, 9, 21, 21);
      // The overlap runs from 9 to 15. Two squares of 3 on its diagonal leave the other two
      // quarters empty, which makes the check pattern.
      p.fill_rect(M, 9, 9, 3, 3);
      p.fill_rect(M, 12, 12, 3, 3);
      return;
    case 102:  // Isometric Drafting
      p.l(12, 12, 12, 19);
      // The upper two axes rise at 30 degrees and are 7 units long: 6.1 across and 3.5 up. The
      // tips lie 10 units from the centre in the same directions.
      p.l(12, 12, 5.9f, 8.5f);
      p.l(12, 12, 18.1f, 8.5f);
      p.arrow_tip(A, 12, 22, 0, 1);
      p.arrow_tip(A, 3.3f, 7, -0.87f, -0.5f);
      p.arrow_tip(A, 20.7f, 7, 0.87f, -0.5f);
      return;
    case 103:  // Dynamic Input
      p.rect(M, 3, 6, 15, 13);
      p.la(6, 9.5f, 12, 9.5f);
      p.l(17, 13, 21, 21);
      p.l(17, 13, 17, 21);
      return;
    case 104:  // Quick Properties
      p.rect(M, 7, 3, 21, 15);
      p.l(10, 7, 18, 7);
      p.l(10, 11, 18, 11);
      pointer(p, A, 3, 10, 12);
      return;
    case 105:  // Drafting Settings: sliders
      p.l(3, 7, 21, 7);
      p.l(3, 12, 21, 12);
      p.l(3, 17, 21, 17);
      p.c(A, 8, 7, 2);
      p.c(A, 15, 12, 2);
      p.c(A, 11, 17, 2);
      return;
    case 106:  // Annotation Visibility: an eye
      // The lids are two flat arcs of radius 10 with centres at y = 19 and y = 5. They reach y = 9
      // and y = 15 in the middle, where the iris of radius 3 touches both.
      p.arc(M, 12, 19, 10, 37, 143);
      p.arc(M, 12, 5, 10, 217, 323);
      p.c(A, 12, 12, 3);
      return;
    case 107:  // Workspace Switching: a gear
      gear(p, 12, 12);
      return;
    case 108:
      // The four chevrons share one shape, 12 units wide and 6 deep, pointing down, up, left and
      // right in the order of their numbers.
      p.poly({{6, 9}, {12, 15}, {18, 9}}, false, M);
      return;
    case 109:
      p.poly({{6, 15}, {12, 9}, {18, 15}}, false, M);
      return;
    case 110:
      p.poly({{15, 6}, {9, 12}, {15, 18}}, false, M);
      return;
    case 111:
      p.poly({{9, 6}, {15, 12}, {9, 18}}, false, M);
      return;
    case 112:  // Plus
      p.l(12, 5, 12, 19);
      p.l(5, 12, 19, 12);
      return;
    case 113:  // Start: a house
      p.poly({{4, 11}, {12, 4}, {20, 11}}, false, M);
      p.poly({{6, 10}, {6, 20}, {18, 20}, {18, 10}}, false, M);
      p.rect(A, 10, 14, 14, 20);
      return;
    case 114:  // Cross
      p.l(6, 6, 18, 18);
      p.l(18, 6, 6, 18);
      return;
    case 115:  // Find
      magnifier(p, 10, 10, 6.5f);
      return;
    case 116:  // Layout list: tabs over a sheet
      p.rect(M, 3, 8, 21, 21);
      // The active tab is in the accent colour; the next one repeats its edge at x = 9 in the main
      // colour, drawn over it.
      p.poly({{3, 8}, {3, 4}, {9, 4}, {9, 8}}, false, A);
      p.poly({{9, 8}, {9, 4}, {15, 4}, {15, 8}}, false, M);
      p.l(6, 13, 18, 13);
      p.l(6, 17, 14, 17);
      return;
    case 117:
    case 126:  // Auto Constrain
      padlock(p, rgb(0xe6, 0xb4, 0x3c), 12);
      return;
    case 118:  // Coincident
      p.l(3, 20, 12, 12);
      p.l(12, 12, 21, 18);
      p.c(A, 12, 12, 3.2f);
      p.dot(12, 12);
      return;
    case 119:  // Parallel
      p.la(4, 17, 13, 4);
      p.la(11, 20, 20, 7);
      return;
    case 120:  // Perpendicular
      p.l(4, 20, 20, 20);
      p.la(12, 20, 12, 4);
      p.poly({{12, 16}, {16, 16}, {16, 20}}, false, M);
      return;
    case 121:  // Horizontal
      p.la(3, 12, 21, 12);
      p.dot(3, 12);
      p.dot(21, 12);
      return;
    case 122:  // Vertical
      p.la(12, 3, 12, 21);
      p.dot(12, 3);
      p.dot(12, 21);
      return;
    case 123:  // Tangent
      p.c(M, 10, 14, 6);
      // The circle's top is at 14 - 6 = 8, so the line touches it at (10, 8), where the dot is.
      p.la(2, 8, 22, 8);
      p.dot(10, 8);
      return;
    case 124:  // Concentric
      p.c(M, 12, 12, 8.5f);
      p.c(A, 12, 12, 4);
      p.dot(12, 12);
      return;
    case 125:  // Equal
      p.la(5, 9, 19, 9);
      p.la(5, 15, 19, 15);
      return;
    case 127:
    case 128:  // Measure Distance
      p.l(3, 16, 21, 16);
      p.l(3, 12, 3, 20);
      p.l(21, 12, 21, 20);
      p.la(6, 8, 18, 8);
      p.arrow_tip(A, 4, 8, -1, 0);
      p.arrow_tip(A, 20, 8, 1, 0);
      return;
    case 129:  // Area
      p.poly({{3, 17}, {8, 4}, {20, 7}, {21, 19}, {10, 21}}, true, A);
      p.dashed(M, 6, 12, 18, 12, 1.2f);
      p.dashed(M, 7, 16, 19, 16, 1.2f);
      // The five dots repeat the corners of the outline and have to move with them.
      p.dot(3, 17);
      p.dot(8, 4);
      p.dot(20, 7);
      p.dot(21, 19);
      p.dot(10, 21);
      return;
    case 130:  // List
      p.rect(M, 5, 3, 19, 21);
      p.la(8, 8, 16, 8);
      p.la(8, 12, 16, 12);
      p.la(8, 16, 13, 16);
      return;
    case 131:  // PICKADD: a pointer with a plus
      pointer(p, M, 4, 3, 17);
      p.la(18, 13, 18, 21);
      p.la(14, 17, 22, 17);
      return;
    case 132:  // Select Objects
      // The sides are drawn one after another around the square, each opening with a dash at its
      // corner. The pointer comes last and lies over them.
      p.dashed(A, 3, 3, 21, 3, 2);
      p.dashed(A, 21, 3, 21, 21, 2);
      p.dashed(A, 21, 21, 3, 21, 2);
      p.dashed(A, 3, 21, 3, 3, 2);
      pointer(p, M, 8, 7, 13);
      return;
    case 133:  // Quick Select: a funnel
      p.poly({{3, 4}, {21, 4}, {14, 12}, {14, 19}, {10, 21}, {10, 12}}, true, M);
      p.la(6, 7, 18, 7);
      return;
    default:
      // A number without a figure leaves its place empty; nothing is reported.
      return;
  }
}

}  // namespace

float stroke_width(float rect_width) { return std::clamp(rect_width / 16.0f, 1.0f, 1.6f); }

// Fades alpha as well as colour, so the result is premultiplied and goes through toolkit_colour
// before drawing.
std::uint32_t dim(std::uint32_t color) { return scaled(color, 0.4f); }

std::uint32_t toolkit_colour(std::uint32_t premultiplied) {
  const std::uint32_t a = premultiplied >> IM_COL32_A_SHIFT;
  // Alpha 0 would divide by zero, and at 255 both forms are equal.
  if (a == 0 || a == 255) return premultiplied;
  std::uint32_t out = a << IM_COL32_A_SHIFT;
  for (int shift : {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT}) {
    const std::uint32_t c = (premultiplied >> shift) & 0xFFu;
    // Adding a / 2 rounds to the nearest value: 80 at alpha 102 becomes 200. The cap covers a
    // channel larger than its alpha, which would otherwise run into the neighbouring byte.
    out |= std::min<std::uint32_t>((c * 255 + a / 2) / a, 255) << shift;
  }
  return out;
}

void paint(ImDrawList& painter, const chrome::Rect& rect, Icon icon, bool disabled) {
  // The pen is made anew for each icon and reads the theme tokens then, so a changed theme shows
  // at the next paint.
  Pen pen(painter, rect, disabled);
  figure(pen, static_cast<unsigned>(icon));
}

}  // namespace kavrel::ui::icons
