// Fitting a toolbar row into a width: a prefix of the items stays visible and
// the rest moves behind an overflow button. Items are never narrowed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velko {

struct ToolbarFit {
  std::vector<std::pair<std::size_t, float>> shown;  // (item index, its width), in order
  std::vector<std::size_t> overflow;                 // a suffix of the items, ascending
  float overflow_width = 0.0f;                       // 0 when overflow is empty
  friend bool operator==(const ToolbarFit&, const ToolbarFit&) = default;
};

namespace toolbar {

inline constexpr std::size_t kMaxItems = 4096;

// None when an input breaks its limits (more than 4096 items; available or
// spacing outside 0..1,000,000; the button or an item width not in
// (0, 1,000,000]; anything not finite) or when not even the button fits.
std::optional<ToolbarFit> fit_toolbar(std::span<const float> widths, float available, float spacing,
                                      float overflow_width);

}  // namespace toolbar
}  // namespace velko
