// Fitting a row of tabs into a header of fixed width: which tabs are shown,
// how wide each is drawn, and which go to the overflow list.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace velko {

struct TabFit {
  std::vector<std::pair<std::size_t, float>> shown;  // (tab index, drawn width), ascending
  std::vector<std::size_t> overflow;                 // indices not shown, ascending
  float overflow_width = 0.0f;                       // 0 whenever overflow is empty
  friend bool operator==(const TabFit&, const TabFit&) = default;
};

namespace tabs {

// Every input is first brought into 0..1,000,000 (NaN and infinities count
// as 0). Tabs are narrowed before any overflows; the active tab always stays.
TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width,
           float overflow_width);

// Narrows the tabs named by `order` (visited in that order) with a common cap
// so that together they fit into `available`; no tab goes below
// min(its width, min_width) unless the remainder runs out. An index past the
// end of `widths` counts as a tab of width 0. Arguments are used as given.
std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> order,
                                                   float available, float min_width);

}  // namespace tabs
}  // namespace velko
