// Split axes, split size rules, rectangles, and the range checks that every
// stored size, height and rect must pass.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

// Rectangle in the dock area's coordinate space: x, y, w, h.
using Rect = std::array<float, 4>;

enum class SplitAxis : std::uint8_t {
  Horizontal,  // `first` left, `second` right
  Vertical,    // `first` above, `second` below
};

// How a split shares its extent between its two children.
struct SplitSize {
  enum class Kind : std::uint8_t {
    Ratio,        // fraction of the extent given to `first`
    FixedFirst,   // fixed extent of `first`
    FixedSecond,  // fixed extent of `second`
  };
  Kind kind = Kind::Ratio;
  float value = 0.5f;

  static constexpr SplitSize ratio(float v) { return {Kind::Ratio, v}; }
  static constexpr SplitSize fixed_first(float v) { return {Kind::FixedFirst, v}; }
  static constexpr SplitSize fixed_second(float v) { return {Kind::FixedSecond, v}; }

  friend constexpr bool operator==(const SplitSize&, const SplitSize&) = default;
};

// The largest coordinate or extent the layout accepts.
inline constexpr float kMaxExtent = 1000000.0f;

// Finite, not negative (negative zero counts as zero) and at most 1 for a
// ratio or kMaxExtent for a fixed extent.
bool acceptable_size(SplitSize size) noexcept;
// Finite, not negative and at most kMaxExtent.
bool acceptable_height(float height) noexcept;
// x, y, w finite with |.| <= kMaxExtent; w and h above 0; h at most kMaxExtent.
bool acceptable_rect(const Rect& rect) noexcept;

}  // namespace velko
