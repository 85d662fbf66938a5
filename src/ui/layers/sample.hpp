// The linetype sample painted in layer rows and linetype lists, and the
// layer-name match of the layer manager's search.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/chrome/rect.hpp"

struct ImDrawList;

namespace kavrel::doc {
struct Linetype;
}

namespace kavrel::ui::layers {

// A plain text matches every name holding it; with "*" or "?" the pattern
// must match the whole name ("*" any run of bytes, "?" one byte).
bool crate_wild(std::string_view pattern, std::string_view text);

// One mark of a sample: a stroke from x0 to x1, or a dot at x0.
struct SampleMark {
  enum class Kind : std::uint8_t { Stroke, Dot };
  Kind kind = Kind::Stroke;
  float x0 = 0, x1 = 0;
};
// At most this many elements are laid out in one sample.
inline constexpr int kSampleElements = 200;
// The marks of a sample across `rect` at its vertical centre: the pattern
// repeated so one repetition spans half the width, or one stroke for a
// continuous line (no linetype, or no element longer than 1e-9). Lengths
// that are not finite count as continuous; the walk is bounded by the
// element count whatever the numbers.
std::vector<SampleMark> sample_marks(const chrome::Rect& rect, const doc::Linetype* linetype);
void lt_sample(ImDrawList& painter, const chrome::Rect& rect, const doc::Linetype* linetype, std::uint32_t colour);

}  // namespace kavrel::ui::layers
