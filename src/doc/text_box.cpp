// Text box estimates.
#include "doc/text_box.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/utf8.hpp"

namespace kavrel::doc::extents {
namespace {

// The box of the text-space rectangle (x0, y0)-(x1, y1) turned by `rotation`
// and moved to `at`, from its finite corners.
geom::Bounds2 placed_box(double x0, double y0, double x1, double y1, double rotation, Vec2 at) {
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const std::array<Vec2, 4> corners{Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
  geom::Bounds2 b;
  // The corners are offsets from the reference point, so they turn about it before `at` is added:
  // a quarter turn takes (2, 0) to (at.x, at.y + 2).
  for (const Vec2& p : corners) b.extend_finite(Vec2{at.x + p.x * c - p.y * s, at.y + p.x * s + p.y * c});
  return b;
}

}  // namespace

bool blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A lone backslash at the end does not match the pair; it is decoded below as an ordinary
    // character, so the text is not blank.
    if (text.compare(pos, 2, "\\~") == 0) {
      pos += 2;
      continue;
    }
    const auto c = utf8_next(text, pos);
    if (!c || !is_white_space(*c)) return false;
  }
  return true;
}

geom::Bounds2 text_box(const Text& t, std::size_t n) {
  const double h = t.height;
  // fmax drops a NaN width factor in favour of the smallest one.
  const double wf = std::fmax(std::fabs(t.width_factor), kMinWidthFactor);
  const double w = h * kCharWidth * wf * static_cast<double>(std::max<std::size_t>(n, 1));

  // These justifications are placed from the insertion point; the others use the alignment point,
  // or the insertion point when none is given.
  const bool at_insert = (t.halign == HAlign::Left && t.valign == VAlign::Baseline) || t.halign == HAlign::Aligned ||
                         t.halign == HAlign::Fit;
  const Vec3 ref = at_insert ? t.insert : t.align_pt.value_or(t.insert);

  double dx = 0;
  switch (t.halign) {
    case HAlign::Left:
    case HAlign::Aligned:
    case HAlign::Fit:
      dx = 0;
      break;
    case HAlign::Center:
    case HAlign::Middle:
      dx = -w / 2;
      break;
    case HAlign::Right:
      dx = -w;
      break;
  }
  double dy = 0;
  // Middle centres the box vertically as well, whatever `valign` says.
  if (t.halign == HAlign::Middle) {
    dy = -h / 2;
  } else {
    switch (t.valign) {
      case VAlign::Baseline:
        dy = 0;
        break;
      case VAlign::Bottom:
        // The box starts a third of the height above the reference point: with h = 3 it spans 1 to
        // 4.
        dy = h / 3;
        break;
      case VAlign::Middle:
        dy = -h / 2;
        break;
      case VAlign::Top:
        dy = -h;
        break;
    }
  }
  return placed_box(dx, dy, dx + w, dy + h, t.rotation, ref.xy());
}

geom::Bounds2 text_box(const Text& t) { return text_box(t, utf8_length(t.value)); }

geom::Bounds2 mtext_box(const MText& m) {
  std::size_t lines = 0;
  std::size_t longest = 0;
  std::string_view rest = m.contents;
  for (;;) {
    const std::size_t cut = rest.find("\\P");
    const std::string_view line = rest.substr(0, cut);
    ++lines;
    longest = std::max(longest, utf8_length(line));
    // Leaving here matters, as npos + 2 would wrap round to 1. Text ending in "\P" still counts
    // its empty last line, so "A\PB\P" has three.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }
  const double h = m.height;
  // A NaN width fails the comparison and takes the estimate.
  double width = m.width > 0 ? m.width : static_cast<double>(longest) * h * kMTextCharWidth;
  double height = h * kLinePitch * static_cast<double>(lines);
  if (m.width > 0 && m.columns) {
    // With at least one column the gutter term cannot go negative: three columns of 10 with
    // gutters of 2 take 10 × 3 + 2 × 2 = 34.
    const double c = std::max<double>(m.columns->count, 1);
    width = m.width * c + std::fmax(m.columns->gutter, 0.0) * (c - 1);
    double tallest = m.columns->height;
    for (double ch : m.columns->heights) tallest = std::fmax(tallest, ch);
    if (tallest > 0) height = tallest;
  }
  double dx = 0;
  // The codes run in rows of three: the column sets `dx` here and the row sets `ty` below; any
  // value outside 1 to 9 acts like 1, top left.
  switch (m.attach) {
    case 2:
    case 5:
    case 8:
      dx = -width / 2;
      break;
    case 3:
    case 6:
    case 9:
      dx = -width;
      break;
    default:
      break;
  }
  double ty = 0;
  switch (m.attach) {
    case 4:
    case 5:
    case 6:
      ty = height / 2;
      break;
    case 7:
    case 8:
    case 9:
      ty = height;
      break;
    default:
      break;
  }
  return placed_box(dx, ty - height, dx + width, ty, m.rotation, m.insert.xy());
}

double measure(double height, std::string_view text) {
  // No width factor enters here, and empty text measures 0, whereas text_box keeps one cell.
  return kCharWidth * height * static_cast<double>(utf8_length(text));
}

}  // namespace kavrel::doc::extents
