// The linetype sample and the layer-name match.
#include "ui/layers/sample.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "doc/linetype.hpp"

namespace kavrel::ui::layers {

// Matches a layer name against a search text, and turns a linetype into strokes and dots that are
// then painted. sample_marks works out the geometry without drawing, and lt_sample puts the marks
// at half the rectangle's height. The matcher compares bytes, case included, and returns to the
// latest star alone: "a*c" on "abcc" first fits "abc", then gives the star one more byte so that
// the end fits too.
bool crate_wild(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return true;
  if (pattern.find_first_of("*?") == std::string_view::npos) return text.find(pattern) != std::string_view::npos;
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<SampleMark> sample_marks(const chrome::Rect& rect, const doc::Linetype* linetype) {
  std::vector<SampleMark> out;
  const float left = rect.x0, right = rect.x1;
  bool patterned = false, finite = true;
  double total = 0;
  if (linetype) {
    for (const doc::DashElement& e : linetype->elements) {
      if (!std::isfinite(e.length)) finite = false;
      if (std::fabs(e.length) > 1e-9) patterned = true;
      total += std::fabs(e.length);
    }
  }
  if (!patterned || !finite || !std::isfinite(total)) {
    out.push_back({SampleMark::Kind::Stroke, left, right});
    return out;
  }
  if (!(left < right)) return out;
  // One repetition takes half the width: with a width of 100 and elements 0.5 and -0.25, total is
  // 0.75 and scale 66.7, so the dash gets 33.3 and the gap 16.7.
  const double scale = (static_cast<double>(right) - left) * 0.5 / std::max(total, 1e-9);
  double x = left;
  int drawn = 0;
  while (true) {
    for (const doc::DashElement& e : linetype->elements) {
      const double end = std::min(x + scale * std::fabs(e.length), static_cast<double>(right));
      if (e.length > 0) out.push_back({SampleMark::Kind::Stroke, static_cast<float>(x), static_cast<float>(end)});
      if (e.length == 0) out.push_back({SampleMark::Kind::Dot, static_cast<float>(x), static_cast<float>(x)});
      // Moving on by at least one unit keeps a dot, whose scaled length is zero, from sharing its
      // spot with the next element.
      x = std::max(end, x + 1);
      ++drawn;
    }
    if (x >= right || drawn >= kSampleElements) break;
  }
  return out;
}

void lt_sample(ImDrawList& painter, const chrome::Rect& rect, const doc::Linetype* linetype, std::uint32_t colour) {
  const float cy = (rect.y0 + rect.y1) / 2;
  for (const SampleMark& m : sample_marks(rect, linetype)) {
    if (m.kind == SampleMark::Kind::Dot) {
      painter.AddCircleFilled(ImVec2(m.x0, cy), 0.8f, colour);
    } else {
      painter.AddLine(ImVec2(m.x0, cy), ImVec2(m.x1, cy), colour, 1);
    }
  }
}

}  // namespace kavrel::ui::layers
