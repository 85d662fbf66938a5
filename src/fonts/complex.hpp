// Right-to-left and complex-script lines: the shaper that the stroke-font and
// outline shapers hand such a line to before shaping it character by
// character.
#pragma once

#include <optional>
#include <string_view>

#include "fonts/shaped.hpp"
#include "fonts/ttf.hpp"

namespace kavrel::fonts::complex {

// The line shaped in display order with the face (none: the stroke font is
// the main font). Nothing when the line is left to the caller's own
// character-by-character shaping.
std::optional<Shaped> shape(const std::optional<ttf::Face>& font, std::string_view text,
                            double height, double width_factor, double oblique);

}  // namespace kavrel::fonts::complex
