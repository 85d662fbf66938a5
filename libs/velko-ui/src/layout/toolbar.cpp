// Toolbar fitting: the whole row when it fits, else the longest prefix that
// fits beside the overflow button.
#include "velko/layout/toolbar.hpp"

#include <cmath>

namespace velko::toolbar {

namespace {
bool in_closed_range(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1000000.0f; }
bool positive_in_range(float v) { return std::isfinite(v) && v > 0.0f && v <= 1000000.0f; }
}  // namespace

// Any width that is zero, negative, non-finite or too large refuses the whole row. With widths 40,
// 40, 40, available 100, spacing 5 and an overflow button of 30, the row needs 130, so the budget
// is 70: the first item is shown and the other two overflow.
std::optional<ToolbarFit> fit_toolbar(std::span<const float> widths, float available, float spacing,
                                      float overflow_width) {
  if (widths.size() > kMaxItems) return std::nullopt;
  if (!in_closed_range(available) || !in_closed_range(spacing) || !positive_in_range(overflow_width))
    return std::nullopt;
  double row = 0.0;
  for (float w : widths) {
    if (!positive_in_range(w)) return std::nullopt;
    row += static_cast<double>(w);
  }
  ToolbarFit out;
  const std::size_t n = widths.size();
  // There is one spacing fewer than items; without the guard, n - 1 would wrap round for an empty
  // row.
  if (n > 0) row += static_cast<double>(n - 1) * static_cast<double>(spacing);
  if (row <= static_cast<double>(available)) {
    for (std::size_t i = 0; i < n; ++i) out.shown.emplace_back(i, widths[i]);
    return out;
  }
  if (available < overflow_width) return std::nullopt;

  const double budget = static_cast<double>(available) - static_cast<double>(overflow_width);
  double sum = 0.0;
  std::size_t k = 0;
  while (k < n) {
    // Each item is charged one spacing after it, which covers the distance to the next item or to
    // the overflow button. If the first item does not fit, k stays 0 and every item overflows.
    const double next = sum + static_cast<double>(widths[k]) + static_cast<double>(spacing);
    if (next > budget) break;
    sum = next;
    ++k;
  }
  for (std::size_t i = 0; i < k; ++i) out.shown.emplace_back(i, widths[i]);
  for (std::size_t i = k; i < n; ++i) out.overflow.push_back(i);
  out.overflow_width = overflow_width;
  return out;
}

}  // namespace velko::toolbar
