// Font-free boxes of single-line and multiline text: a row of equal character
// cells, or a block of equal lines, placed by the justification and turned by
// the rotation. The model's own extents use these estimates; the engine's
// space extents (ZOOM E, the first view) and selection windows measure a
// space's texts as the fonts lay them out instead.
#pragma once

#include <cstddef>
#include <string_view>

#include "doc/text.hpp"
#include "geom/bounds.hpp"

namespace kavrel::doc::extents {

// Character cell width of single-line text per unit of height.
inline constexpr double kCharWidth = 0.9;
// Character width of multiline text per unit of height.
inline constexpr double kMTextCharWidth = 0.8;
// Line pitch of multiline text per unit of height.
inline constexpr double kLinePitch = 1.66;
// Smallest width factor counted.
inline constexpr double kMinWidthFactor = 0.01;

// Empty, or only white space once each "\~" counts as a space.
bool blank(std::string_view text);

// The box of n character cells of the text's height and width factor (at
// least one cell), placed by its justification.
geom::Bounds2 text_box(const Text& text, std::size_t n);
// The same with n the number of characters of the text's value.
geom::Bounds2 text_box(const Text& text);

// The box of the contents' lines (split at "\P"), or of the reference
// rectangle and its columns when it has a width.
geom::Bounds2 mtext_box(const MText& mtext);

// The width an estimated text of height h takes: 0.9 × h per character.
double measure(double height, std::string_view text);

}  // namespace kavrel::doc::extents
